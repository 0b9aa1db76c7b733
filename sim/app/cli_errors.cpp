/*
 * Checks option values as they are parsed and rewords the parser's complaints. A validator returns
 * an empty string to accept a value and a message to refuse it; the parser carries that message in
 * a ParseError, which usage_error() brings into its final wording. unknown_option() works apart
 * from this, on the raw arguments before parsing, and asks sim::nearest_name() for a suggestion.
 * usage_error() matches the parser's English texts, so a text it does not recognise is passed on
 * unchanged.
 */
#include "cli_errors.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "sim/board/board_profile.h"
#include "sim/text/nearest_name.h"

namespace boardsim {
namespace {

// The whole of `input` as a finite number (not inf or nan), or nothing.
std::optional<double> number(const std::string& input) {
  // strtod sets errno only on failure, so it is cleared first. Requiring end at the terminator
  // refuses trailing text such as 3x, and ERANGE refuses values such as 1e999.
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(input.c_str(), &end);
  if (input.empty() || end == input.c_str() || *end != '\0' || errno == ERANGE ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Digits only, so signs, blanks and points are refused, and a std::stoul or std::stoull after it
// can fail only on size.
bool whole(const std::string& input) {
  return !input.empty() && input.find_first_not_of("0123456789") == std::string::npos;
}

// Empty both when the prefix is absent and when nothing follows it; callers take either as no
// match.
std::string after(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix ? std::string(text.substr(prefix.size()))
                                                 : std::string();
}

}  // namespace

const CLI::Validator kPortNumber(
    [](const std::string& input) -> std::string {
      // The length test comes before std::stoul, which throws on overflow; 00080 passes, 000080 is
      // refused for its length.
      if (whole(input) && input.size() <= 5 && std::stoul(input) <= 65535) return {};
      return input + " is not a port number (0 to 65535)";
    },
    "PORT");

const CLI::Validator kPositiveCount(
    [](const std::string& input) -> std::string {
      // Eighteen digits stay below 10^18, which fits 64 bits, so std::stoull cannot throw.
      if (whole(input) && input.size() <= 18 && std::stoull(input) > 0) return {};
      return input + " is not a positive whole number";
    },
    "N");

const CLI::Validator kMegabytes(
    [](const std::string& input) -> std::string {
      // Shifting right by 20 divides by the bytes in a megabyte: with a 64-bit size_t the most is
      // 17592186044415.
      constexpr unsigned long long kMost = std::numeric_limits<std::size_t>::max() >> 20;
      if (whole(input) && input.size() <= 18 && std::stoull(input) > 0 && std::stoull(input) <= kMost)
        return {};
      return input + " is not a number of megabytes (1 to " + std::to_string(kMost) + ")";
    },
    "MB");

const CLI::Validator kPositiveNumber(
    [](const std::string& input) -> std::string {
      if (const auto v = number(input); v && *v > 0) return {};
      return input + " is not a positive number";
    },
    "X");

const CLI::Validator kCycleCount(
    [](const std::string& input) -> std::string {
      if (whole(input)) {
        // strtoull returns the largest value both for 18446744073709551615 and for an overflow;
        // only errno tells them apart.
        errno = 0;
        std::strtoull(input.c_str(), nullptr, 10);
        if (errno != ERANGE) return {};
      }
      return input + " is not a whole number of cycles (0 to 18446744073709551615)";
    },
    "CYCLES");

const CLI::Validator kFileName(
    [](const std::string& input) -> std::string {
      if (!input.empty()) return {};
      return "an empty file name";
    },
    "FILE");

const CLI::Validator kBoardName(
    [](const std::string& input) -> std::string {
      if (sim::board_from_name(input)) return {};
      return input + " is not a board (" + sim::board_names() + ")";
    },
    "BOARD");

std::string usage_error(const CLI::ParseError& error) {
  std::string what = error.what();
  // "The following argument(s) was/were not expected: A B"
  for (std::string_view prefix : {"The following argument was not expected: ",
                                  "The following arguments were not expected: "}) {
    const std::string extras = after(what, prefix);
    if (extras.empty()) continue;
    // Only the first extra is named. A lone - counts as an argument, not an option.
    const std::string first = extras.substr(0, extras.find(' '));
    if (first.size() > 1 && first[0] == '-') return first + ": no such option (see --help)";
    return first + ": one IMAGE only; this is one argument too many";
  }
  // "IMAGE is required"
  if (what.size() > 12 && what.compare(what.size() - 12, 12, " is required") == 0)
    return what.substr(0, what.size() - 12) +
           ": missing: name the firmware image (ELF) to run (see --help)";
  // "Could not convert: --gdb = 70000"
  if (const std::string conv = after(what, "Could not convert: "); !conv.empty()) {
    // The example becomes "--gdb: 70000 is not a value it takes".
    const auto eq = conv.find(" = ");
    if (eq != std::string::npos)
      return conv.substr(0, eq) + ": " + conv.substr(eq + 3) + " is not a value it takes";
  }
  // "--frames: 1 required N missing", "--frames: At Most 1 required but received 2", ...
  if (const auto colon = what.find(": "); colon != std::string::npos && what[0] == '-') {
    const std::string rest = what.substr(colon + 2);
    if (rest.find("required") != std::string::npos && rest.find("missing") != std::string::npos)
      return what.substr(0, colon) + ": needs a value";
    if (rest.rfind("At Most", 0) == 0) return what.substr(0, colon) + ": given more than once";
  }
  return what;  // already "WHAT: PROBLEM" (the checks above) or as plain as it gets
}

std::optional<std::string> unknown_option(const CLI::App& app,
                                          const std::vector<std::string>& args) {
  const std::vector<const CLI::Option*> options = app.get_options();
  const auto known = [&](std::string_view name) -> const CLI::Option* {
    for (const CLI::Option* o : options)
      for (const std::string& n : o->get_lnames())
        if (name == n) return o;
    return nullptr;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    // Short options and plain arguments are left to the parser.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
    // For --frames=5 the = stands at 8, so 6 characters are taken; without one, npos - 2 is still
    // past the end and substr stops there.
    const std::string name = arg.substr(2, arg.find('=') - 2);
    if (const CLI::Option* o = known(name)) {
      // Its value is the next argument, unless given after '=' or the next is an option itself.
      if (o->get_items_expected_max() > 0 && arg.find('=') == std::string::npos &&
          i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0)
        ++i;
      continue;
    }
    std::vector<std::string> names;
    for (const CLI::Option* o : options)
      for (const std::string& n : o->get_lnames()) names.push_back(n);
    std::string message = "--" + name + ": no such option";
    if (const auto closest = sim::nearest_name(name, names))
      message.append("; did you mean --").append(*closest).append("?");
    else
      message.append(" (see --help)");
    return message;
  }
  return std::nullopt;
}

}  // namespace boardsim
