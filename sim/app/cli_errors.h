#pragma once
// The command line's checks and messages, all in one form: "WHAT: PROBLEM", printed by the caller
// after "boardsim: " on one line.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

// Value checks whose messages name the value and what it should be.
extern const CLI::Validator kPortNumber;     // 0 to 65535
extern const CLI::Validator kPositiveCount;  // a whole number, at least 1
extern const CLI::Validator kMegabytes;      // a positive count of MB whose bytes a size_t holds
extern const CLI::Validator kPositiveNumber;  // finite, above 0
extern const CLI::Validator kCycleCount;      // a whole number, 0 to 2^64 - 1
extern const CLI::Validator kFileName;        // not empty
extern const CLI::Validator kBoardName;  // trio, duo or single

// The parser's own message reworded into that form.
std::string usage_error(const CLI::ParseError& error);

// The first "--name" among `args` that `app` does not know, as "--name: no such option; did you
// mean --other?" (the closest known option by edit distance), or nothing. Checked before parsing,
// so that a mistyped option is what gets the blame, not the arguments after it. A value given to
// an option that takes one is not looked at, nor anything after "--".
std::optional<std::string> unknown_option(const CLI::App& app,
                                          const std::vector<std::string>& args);

}  // namespace boardsim
