#pragma once
// Chromium without a window, for the player tests: the browser found on PATH (or in $CHROMIUM), a
// fresh profile and home folder for every run (nothing is written under the user's home), no
// background networking, and the sandbox off only for root, as which it would not start at all.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "images.h"
#include "scratch_dir.h"

namespace headless {

using test_support::ChildProcess;
using test_support::read_text;

// The browser to use, empty when there is none.
inline std::string find_chromium() {
  if (const char* setting = std::getenv("CHROMIUM"); setting && *setting) return setting;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return {};
}

class Chromium {
 public:
  // Runs and profiles live under `dir`.
  Chromium(std::string program, std::filesystem::path dir)
      : program_(std::move(program)), dir_(std::move(dir)) {}

  // Opens `url` with `flags` (e.g. --dump-dom, --screenshot=FILE) in a window of `width` x
  // `height` CSS pixels at one device pixel each; stdout goes to `out_path`. The exit status, or
  // nullopt if it overstayed.
  std::optional<int> run(const std::vector<std::string>& flags, const std::string& url,
                         const std::string& out_path, int width = 1100, int height = 420) {
    const std::filesystem::path profile = dir_ / ("profile-" + std::to_string(runs_));
    const std::filesystem::path home = dir_ / ("home-" + std::to_string(runs_++));
    std::filesystem::remove_all(profile);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::vector<std::string> argv = {
        program_,
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--force-color-profile=srgb",
        "--force-device-scale-factor=1",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "--user-data-dir=" + profile.string()};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(url);
    ChildProcess browser(argv, out_path, (dir_ / "chromium.err").string(), "/dev/null",
                         {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                          "XDG_CACHE_HOME=" + (home / ".cache").string(),
                          "XDG_DATA_HOME=" + (home / ".local/share").string()});
    std::optional<int> status = browser.wait(std::chrono::seconds(60));
    std::filesystem::remove_all(profile);
    std::filesystem::remove_all(home);
    return status;
  }

 private:
  std::string program_;
  std::filesystem::path dir_;
  int runs_ = 0;
};

// The data-* attributes of the <body> in a DOM that Chromium dumped, by the name after "data-"
// ("reference-cells" for data-reference-cells).
inline std::map<std::string, std::string> body_data(const std::string& dom) {
  std::map<std::string, std::string> data;
  const std::size_t begin = dom.find("<body");
  const std::size_t end = dom.find('>', begin);
  if (begin == std::string::npos || end == std::string::npos) return data;
  const std::string tag = dom.substr(begin, end - begin);
  for (std::size_t at = tag.find(" data-"); at != std::string::npos;
       at = tag.find(" data-", at + 1)) {
    const std::size_t eq = tag.find("=\"", at);
    const std::size_t close = tag.find('"', eq + 2);
    data[tag.substr(at + 6, eq - at - 6)] = tag.substr(eq + 2, close - eq - 2);
  }
  return data;
}

}  // namespace headless
