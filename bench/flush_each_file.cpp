// Preloaded into a peer that never flushes (storescp): every regular file it wrote is flushed to
// disk with fsync before it is closed, as our receiver flushes each file it stores.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool writtenRegularFile(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  struct stat st {};
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0 &&
         S_ISREG(st.st_mode);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fclose(std::FILE* file) {
  static const auto real = next<int (*)(std::FILE*)>("fclose");
  const int fd = file ? ::fileno(file) : -1;
  if (fd >= 0 && writtenRegularFile(fd) && std::fflush(file) == 0) ::fsync(fd);
  return real(file);
}

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  if (writtenRegularFile(fd)) ::fsync(fd);
  return real(fd);
}
