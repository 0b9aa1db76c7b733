#pragma once
// A shell command run for a test: its exit status and what it printed (stdout and stderr).
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandResult {
  int status;
  std::string output;
};

inline CommandResult run(const std::string& command) {
  CommandResult r{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
