// The sanitizer build reports fontconfig's process-lifetime caches (made when a window first
// asks for a font) as leaks; they belong to the system library, not to us.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
