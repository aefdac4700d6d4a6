// A print module of another version: its entry has the name of another version, and calling it
// with this program's host ends the process.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void* velmora_print_actions(const void*) {
  std::fputs("a print module of another version was called\n", stderr);
  std::abort();
}
