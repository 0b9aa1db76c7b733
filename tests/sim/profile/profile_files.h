/*
 * Reads tracefiles, callgrind profiles and folded stacks into maps that tests can compare with a
 * run. The tracefile and callgrind readers keep the current test and source, or function and
 * callee, from one line to the next, so the order of lines decides where a record goes. Costs that
 * repeat for one function, call or stack are added up, while a repeated tracefile record replaces
 * the one before. A file that cannot be opened gives an empty result, and a field that should
 * start with a number and does not makes std::stoi or std::stoull throw.
 */
#pragma once
// The files --coverage and --profile write, read back as the tools that take them read them.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace profile_test {

// One test's records of one source file.
struct SourceRecords {
  std::map<std::string, int> function_lines;     // FN: name -> line
  std::map<std::string, std::uint64_t> entries;  // FNDA
  std::map<int, std::uint64_t> lines;            // DA
  struct Branch {
    int line;
    std::string taken, not_taken;  // counts, or "-" where the branch never ran
  };
  std::map<std::uint64_t, Branch> branches;      // BRDA by block (the branch's address)
  std::map<std::string, std::uint64_t> summary;  // FNF, FNH, BRF, BRH, LF, LH
};
// Test name -> source path -> records.
using Tracefile = std::map<std::string, std::map<std::string, SourceRecords>>;

inline Tracefile read_tracefile(const std::string& path) {
  Tracefile t;
  std::ifstream in(path);
  std::string test, source;
  for (std::string l; std::getline(in, l);) {
    const auto colon = l.find(':');
    // An end_of_record line has no colon, so it is skipped here and the current test and source
    // stay set.
    if (colon == std::string::npos) continue;
    const std::string key = l.substr(0, colon), value = l.substr(colon + 1);
    if (key == "TN") {
      test = value;
      continue;
    }
    if (key == "SF") {
      source = value;
      // Indexing creates the entry, so a source with no further records still shows up under its
      // test.
      t[test][source];
      continue;
    }
    SourceRecords& r = t[test][source];
    // FN and FNDA have the number first and the name second, DA the line and then its count:
    // "FN:12,main" sets function_lines["main"] to 12, "DA:12,3" sets lines[12] to 3. Cutting at
    // the first comma keeps later commas in a function's name.
    const auto comma = value.find(',');
    if (key == "FN")
      r.function_lines[value.substr(comma + 1)] = std::stoi(value.substr(0, comma));
    else if (key == "FNDA")
      r.entries[value.substr(comma + 1)] = std::stoull(value.substr(0, comma));
    else if (key == "DA")
      r.lines[std::stoi(value.substr(0, comma))] = std::stoull(value.substr(comma + 1));
    else if (key == "BRDA") {
      std::istringstream fields(value);
      std::string line, block, branch, taken;
      std::getline(fields, line, ',');
      std::getline(fields, block, ',');
      std::getline(fields, branch, ',');
      std::getline(fields, taken);
      auto& b = r.branches[std::stoull(block)];
      b.line = std::stoi(line);
      (branch == "0" ? b.taken : b.not_taken) = taken;
    } else if (key != "end_of_record")
      r.summary[key] = std::stoull(value);
  }
  return t;
}

struct CallgrindCall {
  std::uint64_t count;
  std::uint64_t cycles, instructions;  // inclusive
};
struct CallgrindProfile {
  std::vector<std::string> events;
  std::vector<std::uint64_t> summary, totals;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>
      self;  // function -> cycles, instructions
  std::map<std::pair<std::string, std::string>, CallgrindCall> calls;  // (caller, callee)
};

// The name of a "fn=(3) name" or "fn=(3)" line, with the format's compressed names resolved.
inline std::string compressed_name(const std::string& value,
                                   std::map<std::string, std::string>& names) {
  const auto close = value.find(')');
  const std::string id = value.substr(0, close + 1);
  // "(3) main" stores "main" under "(3)", skipping the space after the parenthesis; a later "(3)"
  // alone only looks it up. An id not defined before gives an empty name.
  if (close + 1 < value.size()) names[id] = value.substr(close + 2);
  return names[id];
}

inline std::vector<std::uint64_t> numbers(const std::string& text) {
  std::vector<std::uint64_t> out;
  std::istringstream in(text);
  // Stops at the first token that is not a number, so text without one gives an empty vector.
  for (std::uint64_t n; in >> n;) out.push_back(n);
  return out;
}

inline CallgrindProfile read_callgrind(const std::string& path) {
  CallgrindProfile p;
  std::ifstream in(path);
  // Shared by fn= and cfn= lines, as a name defined on one may be used by its id on the other.
  std::map<std::string, std::string> fn_names;
  std::string function, callee;
  std::uint64_t call_count = 0;
  bool call_line_next = false;
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    if (l.rfind("events: ", 0) == 0) {
      std::istringstream e(l.substr(8));
      for (std::string name; e >> name;) p.events.push_back(name);
    } else if (l.rfind("summary: ", 0) == 0) {
      p.summary = numbers(l.substr(9));
    } else if (l.rfind("totals: ", 0) == 0) {
      p.totals = numbers(l.substr(8));
    } else if (l.rfind("fn=", 0) == 0) {
      function = compressed_name(l.substr(3), fn_names);
    } else if (l.rfind("cfn=", 0) == 0) {
      callee = compressed_name(l.substr(4), fn_names);
    } else if (l.rfind("calls=", 0) == 0) {
      call_count = numbers(l.substr(6)).at(0);
      call_line_next = true;
    } else if (std::isdigit(static_cast<unsigned char>(l[0]))) {
      const auto n = numbers(l);  // position, cycles, instructions
      // The cost line right after calls= is the call's inclusive cost and must stay out of the
      // caller's self cost. After "fn=(1) main", "cfn=(2) f" and "calls=3 0", the line "12 100 40"
      // adds 3 calls, 100 cycles and 40 instructions to {main, f}.
      if (call_line_next) {
        // A new entry starts with zeros, so several call sites of one pair add up.
        auto& c = p.calls[{function, callee}];
        c.count += call_count;
        c.cycles += n.at(1);
        c.instructions += n.at(2);
        call_line_next = false;
      } else {
        p.self[function].first += n.at(1);
        p.self[function].second += n.at(2);
      }
    }
  }
  return p;
}

// "stack weight" lines.
inline std::map<std::string, std::uint64_t> read_folded(const std::string& path) {
  std::map<std::string, std::uint64_t> stacks;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) {
    // The weight follows the last space, so spaces within frame names stay in the stack.
    const auto space = l.rfind(' ');
    stacks[l.substr(0, space)] += std::stoull(l.substr(space + 1));
  }
  return stacks;
}

// A stack of one frame has no semicolon: find gives npos and the whole string is the root.
inline std::string root_frame(const std::string& stack) { return stack.substr(0, stack.find(';')); }

}  // namespace profile_test
