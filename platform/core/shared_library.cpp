/*
 * Loads a shared library with dlopen, finds exported symbols with dlsym, and unloads it with
 * dlclose when its object is destroyed or overwritten by a move, unless keepLoaded was called. One
 * object holds a handle at a time: a move passes the handle over and leaves the source null, which
 * close and symbol treat as nothing loaded.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

#include <string>
#include <utility>

namespace velmora::platform {

Result<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path) {
  if (path.empty()) return failure("no library file named");
  // Clears any earlier loader error, so the text read after a failed dlopen belongs to this call.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    std::string why = error ? error : "cannot be loaded";
    // A dependency that cannot be loaded is named without the library that needs it.
    if (why.find(path.string()) == std::string::npos) why = path.string() + ": " + why;
    return failure(why);
  }
  return SharedLibrary(handle, path);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      keep_(other.keep_),
      path_(std::move(other.path_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    // The library held so far is released first; the self-check stops a self-move from closing the
    // handle it would keep.
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    keep_ = other.keep_;
    path_ = std::move(other.path_);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() { close(); }

void SharedLibrary::close() {
  // The handle is nulled before dlclose, so a later close, such as the destructor's after a move,
  // does nothing.
  void* handle = std::exchange(handle_, nullptr);
  if (handle && !keep_) dlclose(handle);
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace velmora::platform
