// Preloaded into boardsim by the output tests (LD_PRELOAD): notes each fsync(2) and rename(2) the
// program makes, in order, as lines of the file $FSYNC_PROBE_LOG ("fsync PATH", "rename FROM TO"; an
// unnamed file that linkat(2) has named through /proc/self/fd is called by that name),
// and fails the fsync of a path that matches the pattern $FSYNC_PROBE_FAIL (fnmatch) with EIO, as a
// disk that cannot write does. Built without the sanitizers, which want to come first themselves.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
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

// The last name linkat gave a file through /proc/self/fd/N, by N.
constexpr int kMaxFds = 1024;
std::string g_linked[kMaxFds];

std::string path_of(int fd) {
  if (fd >= 0 && fd < kMaxFds && !g_linked[fd].empty()) {
    struct stat named {}, open {};
    if (::stat(g_linked[fd].c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
        named.st_ino == open.st_ino && named.st_dev == open.st_dev)
      return g_linked[fd];
  }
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

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static auto* const real = next<int(int, const char*, int, const char*, int)>("linkat");
  const int r = real(from_dir, from, to_dir, to, flags);
  constexpr const char* kFds = "/proc/self/fd/";
  if (r == 0 && std::strncmp(from, kFds, std::strlen(kFds)) == 0) {
    const int fd = std::atoi(from + std::strlen(kFds));
    if (fd >= 0 && fd < kMaxFds) g_linked[fd] = to;
  }
  return r;
}
