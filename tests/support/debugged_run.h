#pragma once
// boardsim waiting for a debugger on any free port (`--batch --gdb 0 ARGS...`), and that port once
// boardsim has printed it.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace test_support {

class DebuggedRun {
 public:
  DebuggedRun(const std::string& boardsim, const std::vector<std::string>& args, const std::string& out_path,
              const std::string& err_path)
      : err_path_(err_path), process_(command(boardsim, args), out_path, err_path) {}

  // The port of boardsim's "waiting for gdb on 127.0.0.1:PORT" line, or -1 when the line has not
  // come within 30 s.
  int wait_for_port() const {
    using namespace std::chrono_literals;
    const std::string key = "127.0.0.1:";
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
      const std::string text = read_text(err_path_);
      const auto at = text.find(key);
      if (at != std::string::npos && text.find('\n', at) != std::string::npos)
        return std::atoi(text.c_str() + at + key.size());
      if (!process_.started()) break;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  ChildProcess& process() { return process_; }

 private:
  static std::vector<std::string> command(const std::string& boardsim, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {boardsim, "--batch", "--gdb", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::string err_path_;
  ChildProcess process_;
};

}  // namespace test_support
