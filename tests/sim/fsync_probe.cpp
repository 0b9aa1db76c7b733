// Preloaded into boardsim by the output tests (LD_PRELOAD): notes each fsync(2) and rename(2) the
// program makes, in order, as lines of the file $FSYNC_PROBE_LOG ("fsync PATH", "rename FROM TO"),
// and fails the fsync of a path that matches the pattern $FSYNC_PROBE_FAIL (fnmatch) with EIO, as a
// disk that cannot write does. Built without the sanitizers, which want to come first themselves.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void note(const std::string& line) {
  const char* log = std::getenv("FSYNC_PROBE_LOG");
  if (!log) return;
  const int saved = errno;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
  errno = saved;
}

std::string path_of(int fd) {
  char path[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "fd " + std::to_string(fd);
}

template <typename Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  const std::string path = path_of(fd);
  note("fsync " + path);
  const char* fail = std::getenv("FSYNC_PROBE_FAIL");
  if (fail && ::fnmatch(fail, path.c_str(), 0) == 0) {
    errno = EIO;
    return -1;
  }
  static auto* const real = next<int(int)>("fsync");
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  note(std::string("rename ") + from + " " + to);
  static auto* const real = next<int(const char*, const char*)>("rename");
  return real(from, to);
}
