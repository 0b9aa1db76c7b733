#pragma once
// boardsim run end to end as a child process, for the tests of hostile input: its status, what it
// printed, how much memory it held and how long it took.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace test_support {

struct BoardsimRun {
  std::optional<int> status;  // nothing: it did not end within the timeout and was killed
  std::string out, err;
  long peak_rss_kb = 0;
  double wall_seconds = 0;
};

// `program` with `args`, stdin from `in`; its output kept in `scratch` (files "out" and "err").
inline BoardsimRun run_boardsim(const std::string& program, const std::vector<std::string>& args,
                                const ScratchDir& scratch, std::chrono::milliseconds timeout,
                                const std::string& in = "/dev/null") {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  ChildProcess child(argv, scratch.path("out"), scratch.path("err"), in);
  BoardsimRun run;
  run.status = child.wait(timeout);
  run.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_rss_kb = child.peak_rss_kb();
  run.out = read_text(scratch.path("out"));
  run.err = read_text(scratch.path("err"));
  return run;
}

// A FIFO at `path` and a thread that writes `text` into it once a reader opens it (giving up after
// `patience` without one); removed at the end. The test process must ignore SIGPIPE, since the
// reader may close early.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string text,
             std::chrono::milliseconds patience = std::chrono::seconds(60))
      : path_(std::move(path)) {
    ::mkfifo(path_.c_str(), 0600);
    writer_ = std::thread([this, text = std::move(text), patience] {
      const auto deadline = std::chrono::steady_clock::now() + patience;
      int fd = -1;
      // Non-blocking until a reader is there, so that a reader that never comes holds nothing up.
      while ((fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
             std::chrono::steady_clock::now() < deadline && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ~FifoWriter() {
    stop_ = true;
    writer_.join();
    ::unlink(path_.c_str());
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace test_support
