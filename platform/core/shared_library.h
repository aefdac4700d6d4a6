#pragma once
// A shared library opened by path (dlopen), its symbols found by name, closed when the object
// goes unless it was kept loaded.

#include <filesystem>
#include <string>

#include "core/result.h"

namespace velmora::platform {

class SharedLibrary {
 public:
  // The library at `path` with its symbols bound now and kept to itself (RTLD_NOW | RTLD_LOCAL),
  // or the loader's reason (naming the file) when it cannot be loaded.
  static Result<SharedLibrary> open(const std::filesystem::path& path);

  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of the exported `name`, or nullptr.
  void* symbol(const char* name) const;
  template <class Fn>
  Fn* function(const char* name) const {
    return reinterpret_cast<Fn*>(symbol(name));
  }
  // The library stays loaded for the rest of the process (its code or objects may outlive this).
  void keepLoaded() { keep_ = true; }
  const std::filesystem::path& path() const { return path_; }

 private:
  SharedLibrary(void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}
  void close();

  void* handle_ = nullptr;
  bool keep_ = false;
  std::filesystem::path path_;
};

}  // namespace velmora::platform
