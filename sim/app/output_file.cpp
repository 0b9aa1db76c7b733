#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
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
  // Writes what is buffered, synchronises a durable file and closes the descriptor (standard
  // output stays open).
  int finish() {
    drain();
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
  if (path_ == "-") {
    fd = STDOUT_FILENO;
    owned = false;
  } else if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw OutputError{fail(errno)};
  } else {
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    std::error_code ec;
    // Through a link, the file it names is replaced and the link kept.
    destination_ = exists ? fs::canonical(path_, ec).string() : path_;
    if (ec) throw OutputError{fail(ec.value())};
    const fs::path dest(destination_);
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    folder_ = folder.string();
    std::string name = (folder / ("." + dest.filename().string() + ".XXXXXX")).string();
    fd = ::mkstemp(name.data());
    if (fd < 0) throw OutputError{fail(errno)};
    temporary_ = name;
    remember_temporary(temporary_);
    mode_t mode = 0;
    if (exists) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
  }
  // Only a file renamed into place is synchronised: a device or a pipe holds nothing to keep.
  buffer_ = std::make_unique<Buffer>(fd, owned, !temporary_.empty());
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
    buffer_->finish();
    closed_ = true;
  }
  return error();
}

std::string OutputFile::commit() {
  if (std::string e = close(); !e.empty()) return e;
  if (temporary_.empty() || committed_) return {};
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
  const fs::path p(path);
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

}  // namespace boardsim
