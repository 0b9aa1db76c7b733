#pragma once
// Checks of what boardsim writes, for the end-to-end tests: a shell command run with its outputs
// kept, and whether each kind of output file is whole.
#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"

namespace test_support {

struct ShellResult {
  int status;  // 128 + N when ended by signal N; -1 when it timed out
  std::string out, err;
};

// Runs `command` with bash (for redirections and process substitution); stdout and stderr are
// kept in `dir`.
inline ShellResult run_shell(const std::string& command, const std::filesystem::path& dir,
                             std::chrono::seconds timeout = std::chrono::seconds(300)) {
  const std::string out = (dir / ".shell_out").string(), err = (dir / ".shell_err").string();
  ChildProcess shell({"/bin/bash", "-c", command}, out, err);
  const auto status = shell.wait(timeout);
  ShellResult r{status.value_or(-1), read_text(out), read_text(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Every line of a JSON Lines text is one JSON object, and the text ends with a newline.
inline bool jsonl_whole(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    const auto line = nlohmann::json::parse(text.substr(begin, end - begin), nullptr, false);
    if (line.is_discarded() || !line.is_object()) return false;
    begin = end + 1;
  }
  return true;
}

// A value change dump that ends with a whole timestamp line.
inline bool vcd_whole(const std::string& text) {
  if (text.rfind("$date", 0) != 0 || text.find("$enddefinitions") == std::string::npos)
    return false;
  if (text.back() != '\n') return false;
  const std::size_t start = text.rfind('\n', text.size() - 2) + 1;
  const std::string last = text.substr(start, text.size() - 1 - start);
  return last.size() > 1 && last[0] == '#' &&
         last.find_first_not_of("0123456789", 1) == std::string::npos;
}

inline bool page_whole(const std::string& text) {
  const std::string end = "</html>\n";
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline bool png_opens(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  const bool ok =
      cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) > 0;
  cairo_surface_destroy(s);
  return ok;
}

// Well-formed XML, by the strict parser of the Python the build already needs.
inline bool xml_well_formed(const std::string& path, const std::filesystem::path& dir) {
  return run_shell(
             "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" +
                 path + "'",
             dir)
             .status == 0;
}

// The names in `dir` that start with '.' and are not the shell's: temporary files left behind.
inline std::vector<std::string> leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name.rfind(".shell_", 0) != 0) names.push_back(name);
  }
  return names;
}

}  // namespace test_support
