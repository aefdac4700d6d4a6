// The library shared_library_dependent.cpp needs.
__attribute__((visibility("default"))) int sharedLibraryDependency() { return 1; }
