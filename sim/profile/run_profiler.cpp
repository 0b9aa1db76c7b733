#include "profile/run_profiler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "profile/callgrind_writer.h"
#include "profile/folded_writer.h"
#include "profile/lcov_writer.h"

namespace profile {

std::optional<ProfileFormat> profile_format(const std::string& path) {
  const std::string ending = std::filesystem::path(path).extension().string();
  if (ending == ".callgrind") return ProfileFormat::kCallgrind;
  if (ending == ".folded") return ProfileFormat::kFolded;
  return std::nullopt;
}

std::string output_clash(const std::string& output, const std::vector<std::string>& others) {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path mine = fs::weakly_canonical(output, e);
  for (const std::string& other : others) {
    if (other.empty()) continue;
    std::error_code ignored;
    if (fs::equivalent(output, other, ignored) ||
        (!e && mine == fs::weakly_canonical(other, ignored))) {
      std::string message = output;
      message.append(": is also ").append(other).append("; it would be overwritten");
      return message;
    }
  }
  return {};
}

std::string write_beside(const std::string& path, const std::function<void(std::ostream&)>& write) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return path + ": cannot be written";
    write(out);
    out.flush();
    if (!out) {
      out.close();
      std::remove(part.c_str());
      return path + ": write failed";
    }
  }
  std::error_code e;
  std::filesystem::rename(part, path, e);
  if (e) {
    std::remove(part.c_str());
    return path + ": cannot be written (" + e.message() + ")";
  }
  return {};
}

RunProfiler::RunProfiler(const std::string& image_path, sim::Simulator& simulator)
    : simulator_(simulator),
      lines_(SourceLines::load(image_path)),
      code_(simulator.image(), lines_),
      run_(code_) {
  simulator_.set_clock_observer(&run_);
}

RunProfiler::~RunProfiler() { simulator_.set_clock_observer(nullptr); }

std::vector<std::string> RunProfiler::effects() const {
  std::vector<std::string> out;
  for (const sim::EffectSegment& s : simulator_.effect_segments())
    if (std::find(out.begin(), out.end(), s.effect) == out.end()) out.push_back(s.effect);
  return out;
}

std::string RunProfiler::write_coverage(const std::string& path,
                                        const std::vector<SourcePrefix>& prefixes,
                                        const WriteFile& write) const {
  const CoverageOptions options{effects(), prefixes};
  return write(path, [&](std::ostream& out) { write_lcov(out, run_, options); });
}

std::string RunProfiler::write_profile(const std::string& path,
                                       const std::vector<SourcePrefix>& prefixes,
                                       const std::string& command, const WriteFile& write) const {
  if (profile_format(path) == ProfileFormat::kFolded) {
    const std::vector<std::string> names = effects();
    return write(path, [&](std::ostream& out) { write_folded(out, run_, names); });
  }
  const CallgrindOptions options{command, prefixes};
  return write(path, [&](std::ostream& out) { write_callgrind(out, run_, options); });
}

}  // namespace profile
