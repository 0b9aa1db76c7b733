#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <streambuf>
#include <vector>

namespace boardsim {
namespace {

namespace fs = std::filesystem;

// The temporary files still open, for remove_temporaries_now(): fixed storage, so that a signal
// handler can read it while the program adds and removes names.
constexpr std::size_t kMaxTemporaries = 8;
constexpr std::size_t kMaxTemporaryPath = 4096;
std::array<std::array<char, kMaxTemporaryPath>, kMaxTemporaries> g_temporaries{};
std::array<volatile std::sig_atomic_t, kMaxTemporaries> g_temporary_used{};

void remember_temporary(const std::string& path) {
  if (path.size() >= kMaxTemporaryPath) return;
  for (std::size_t i = 0; i < kMaxTemporaries; ++i) {
    if (g_temporary_used[i]) continue;
    std::memcpy(g_temporaries[i].data(), path.c_str(), path.size() + 1);
    g_temporary_used[i] = 1;
    return;
  }
}

void forget_temporary(const std::string& path) {
  for (std::size_t i = 0; i < kMaxTemporaries; ++i)
    if (g_temporary_used[i] && path == g_temporaries[i].data()) g_temporary_used[i] = 0;
}

std::string reason(int error) { return std::strerror(error); }

// Flushes what was written to `fd` to the disk; the error, 0 when done or when `fd` is of a kind
// that cannot be synchronised (EINVAL, EROFS): then there is nothing more to make durable.
int sync_to_disk(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

// This process's part of a temporary file's name, "HOSTID-PID": a later run on the same machine
// can tell that the process which made the file is gone.
std::string own_tag() {
  std::array<char, 32> tag{};
  std::snprintf(tag.data(), tag.size(), "%08lx-%ld",
                static_cast<unsigned long>(::gethostid()) & 0xffffffffUL,
                static_cast<long>(::getpid()));
  return tag.data();
}

// Whether `rest` (what follows ".NAME." in a temporary file's name) is "HOSTID-PID.XXXXXX" from a
// process of this machine that no longer runs.
bool stale(const std::string& rest) {
  const std::string mine = own_tag();
  const std::size_t dash = mine.find('-');
  if (rest.size() < dash + 9 || rest.compare(0, dash + 1, mine, 0, dash + 1) != 0) return false;
  const std::size_t dot = rest.find('.', dash + 1);
  if (dot == std::string::npos || dot == dash + 1 || rest.size() != dot + 7) return false;
  long pid = 0;
  for (std::size_t i = dash + 1; i < dot; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || pid > 1L << 32) return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of this output's name that runs killed outright left in `folder`:
// regular files of this user, made on this machine by a process that is gone.
void remove_stale_temporaries(const std::string& folder, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0 || !stale(name.substr(prefix.size())))
      continue;
    struct stat st {};
    const std::string full = it->path().string();
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(full.c_str());
  }
}

// A file made with O_TMPFILE can be given a name through /proc/self/fd.
bool can_link_unnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

// Replaces the trailing X's of `name` with random letters and digits (from the kernel, else from
// the clock and a count, which only need to differ between tries).
void random_suffix(std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t tries = 0;
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint64_t>(
               std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (++tries * 0x9E37'79B9'7F4A'7C15u);
  for (std::size_t at = name.size() - 6; at < name.size(); ++at) {
    name[at] = kChars[bits % (sizeof kChars - 1)];
    bits /= sizeof kChars - 1;
  }
}

// The name a new file at `path` gets: `path` itself, or for a link that points at nothing (yet),
// the name it points at, so that the link is kept.
std::string link_target(const std::string& path) {
  std::string at = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return at;
    const fs::path from(at);
    at = (target.is_absolute() || !from.has_parent_path() ? target : from.parent_path() / target)
             .string();
  }
  return at;
}

}  // namespace

// A stream buffer over a file descriptor that keeps the first error of write(2), fsync(2) or
// close(2).
class OutputFile::Buffer final : public std::streambuf {
 public:
  // `durable`: synchronised to the disk before it is closed.
  Buffer(int fd, bool owned, bool durable)
      : fd_(fd), owned_(owned), durable_(durable), data_(1 << 16) {
    setp(data_.data(), data_.data() + data_.size());
  }
  ~Buffer() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  int error() const { return error_; }
  // Writes what is buffered, calls `before_close` with the descriptor (its error kept too),
  // synchronises a durable file and closes it (standard output stays open).
  int finish(const std::function<int(int fd)>& before_close) {
    drain();
    if (error_ == 0 && fd_ >= 0) error_ = before_close(fd_);
    if (durable_ && error_ == 0 && fd_ >= 0) error_ = sync_to_disk(fd_);
    if (owned_ && fd_ >= 0) {
      if (::close(fd_) != 0 && error_ == 0) error_ = errno;
      fd_ = -1;
    }
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return drain() ? 0 : -1; }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n >= static_cast<std::streamsize>(data_.size())) {
      if (!drain() || !write_all(s, static_cast<std::size_t>(n))) return 0;
      return n;
    }
    return std::streambuf::xsputn(s, n);
  }

 private:
  bool drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(data_.data(), data_.data() + data_.size());
    return n == 0 ? error_ == 0 : write_all(data_.data(), n);
  }
  bool write_all(const char* s, std::size_t n) {
    if (error_ != 0) return false;
    while (n > 0) {
      const ssize_t done = ::write(fd_, s, n);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        error_ = done < 0 ? errno : EIO;
        return false;
      }
      s += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  }

  int fd_;
  bool owned_;
  bool durable_;
  std::vector<char> data_;
  int error_ = 0;
};

OutputFile::OutputFile(std::string option, std::string path)
    : option_(std::move(option)), path_(std::move(path)) {
  int fd = -1;
  bool owned = true;
  struct stat st {};
  const bool exists = path_ != "-" && ::stat(path_.c_str(), &st) == 0;
  if (path_ == "-") {
    fd = STDOUT_FILENO;
    owned = false;
  } else if (exists && !S_ISREG(st.st_mode)) {
    fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw OutputError{fail(errno)};
  } else {
    // A file that may not be written is not replaced either, as a shell's > refuses it (a file
    // without any write permission is refused even to root).
    if (exists && (st.st_mode & 0222) == 0) throw OutputError{fail(EACCES)};
    if (exists && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
      throw OutputError{fail(errno)};
    // Through a link, the file it names is replaced (or created) and the link kept.
    std::error_code ec;
    destination_ = exists ? fs::canonical(path_, ec).string() : link_target(path_);
    if (ec) throw OutputError{fail(ec.value())};
    const fs::path dest(destination_);
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    folder_ = folder.string();
    temporary_prefix_ = (folder / ("." + dest.filename().string() + "." + own_tag() + ".")).string();
    remove_stale_temporaries(folder_, "." + dest.filename().string() + ".");
    mode_t mode = 0;
    if (exists) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    // Unnamed until it is complete, where the file system allows it: a run killed outright leaves
    // nothing behind. Otherwise a named temporary file, which a later run removes.
    fd = can_link_unnamed() ? ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
      unnamed_ = true;
    } else {
      std::string name = temporary_prefix_ + "XXXXXX";
      fd = ::mkstemp(name.data());
      if (fd < 0) throw OutputError{fail(errno)};
      temporary_ = name;
      remember_temporary(temporary_);
    }
    ::fchmod(fd, mode);
  }
  // Only a file renamed into place is synchronised: a device or a pipe holds nothing to keep.
  buffer_ = std::make_unique<Buffer>(fd, owned, replaced());
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

OutputFile::~OutputFile() {
  stream_.reset();
  buffer_.reset();
  if (!temporary_.empty() && !committed_) {
    ::unlink(temporary_.c_str());
    forget_temporary(temporary_);
  }
}

bool OutputFile::failed() const { return buffer_->error() != 0; }

std::string OutputFile::error() const { return failed() ? fail(buffer_->error()) : std::string(); }

std::string OutputFile::fail(int error) const {
  return option_ + " " + path_ + ": " + reason(error);
}

std::string OutputFile::close() {
  if (!closed_) {
    stream_->flush();
    // An unnamed file gets its temporary name once it is whole, before it is synchronised.
    buffer_->finish([this](int fd) { return unnamed_ ? name_unnamed(fd) : 0; });
    closed_ = true;
  }
  return error();
}

int OutputFile::name_unnamed(int fd) {
  const std::string from = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_prefix_ + "XXXXXX";
    random_suffix(name);
    remember_temporary(name);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = name;
      return 0;
    }
    const int error = errno;
    forget_temporary(name);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

std::string OutputFile::commit() {
  if (std::string e = close(); !e.empty()) return e;
  if (!replaced() || committed_) return {};
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return fail(errno);
  committed_ = true;
  forget_temporary(temporary_);
  return {};
}

std::string OutputFile::sync_folder() const {
  if (folder_.empty()) return {};
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const int error = sync_to_disk(fd);
  ::close(fd);
  return error == 0 ? std::string() : fail(error);
}

std::optional<FileIdentity> identify(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (path == "-") return FileIdentity{0, 0, "-"};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, {}};
  // A link to a file not there yet stands for the file it will make.
  const fs::path p(link_target(path));
  std::error_code ec;
  const fs::path folder = fs::canonical(p.has_parent_path() ? p.parent_path() : fs::path("."), ec);
  if (ec) return FileIdentity{0, 0, fs::absolute(p, ec).lexically_normal().string()};
  return FileIdentity{0, 0, (folder / p.filename()).string()};
}

bool is_stream(const std::string& path) {
  if (path == "-") return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void remove_temporaries_now() {
  for (std::size_t i = 0; i < kMaxTemporaries; ++i)
    if (g_temporary_used[i]) ::unlink(g_temporaries[i].data());
}

std::string write_text(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace boardsim
