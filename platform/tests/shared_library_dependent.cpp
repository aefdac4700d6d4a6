// A library that needs another (shared_library_dependency.cpp), built where the loader does not
// look for it.
int sharedLibraryDependency();

extern "C" __attribute__((visibility("default"))) int sharedLibraryDependent() {
  return sharedLibraryDependency() + 1;
}
