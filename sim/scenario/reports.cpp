/*
 * Turns a list of finished scenario results into three report formats: JUnit XML, TAP and GitHub
 * workflow annotations. Each writer walks the results in the order given and streams text straight
 * to the caller's `out`, keeping no state between calls. Pass or fail comes from the verdict, and
 * the place and wording from its optional failure, with a fallback for a run that was stopped.
 * Free text goes through the escaping helper of the target format first, since a stray quote or
 * line break would end a field early.
 */
#include "scenario/reports.h"

#include <cstdio>

namespace scenario {
namespace {

std::string xml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // A literal line break inside an attribute is read back as a space; the character reference
      // survives parsing.
      case '\n':
        out += "&#10;";
        break;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
      // and be replaced by '?'.
      default:
        // Control characters have no place in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
          out += '?';
        else
          out += c;
    }
  }
  return out;
}

// Simulated seconds, as the reports give a scenario's time: the same on every machine.
std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", s);
  return text;
}

// A stop takes precedence over a recorded failure; the text is empty when there is neither.
std::string detail(const Result& r) {
  if (r.verdict.stopped) return "stopped before its end";
  return r.verdict.failure ? failure_line(r.file, *r.verdict.failure) : "";
}

// A YAML double-quoted string.
std::string yaml_quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // Line breaks become spaces too, so the value stays on one line of the YAML block.
    if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// GitHub's workflow commands: % and line breaks escaped in the message, and , and : too in a
// property's value.
std::string github_escape(const std::string& text, bool property) {
  std::string out;
  // One pass over the input, so the % of an escape just added is not escaped again: "5%\n" becomes
  // "5%25%0A".
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

}  // namespace

void write_junit(std::ostream& out, const std::vector<Result>& results) {
  std::size_t failures = 0;
  double total = 0;
  for (const Result& r : results) {
    failures += r.verdict.passed() ? 0 : 1;
    total += r.verdict.seconds;
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"boardsim test\" tests=\"" << results.size() << "\" failures=\""
      << failures << "\" errors=\"0\" time=\"" << seconds(total) << "\">\n";
  // Each round takes one run of neighbouring results with the same file; the inner loop moves `i`
  // on to `end`. Files a, a, b give a suite of 2 (i = 0, end = 2), then one of 1. Results must
  // therefore come grouped by file to get one suite per file.
  for (std::size_t i = 0; i < results.size();) {
    std::size_t end = i;
    std::size_t suite_failures = 0;
    double suite_time = 0;
    while (end < results.size() && results[end].file == results[i].file) {
      suite_failures += results[end].verdict.passed() ? 0 : 1;
      suite_time += results[end].verdict.seconds;
      ++end;
    }
    const std::string& file = results[i].file;
    out << "  <testsuite name=\"" << xml(file) << "\" tests=\"" << end - i << "\" failures=\""
        << suite_failures << "\" errors=\"0\" skipped=\"0\" time=\"" << seconds(suite_time)
        << "\" file=\"" << xml(file) << "\">\n";
    for (; i < end; ++i) {
      const Result& r = results[i];
      // Points at the failing step when there is one, otherwise at the scenario itself.
      const int line = r.verdict.failure ? r.verdict.failure->where.line : r.where.line;
      out << "    <testcase name=\"" << xml(r.scenario) << "\" classname=\"" << xml(file)
          << "\" file=\"" << xml(file) << "\" line=\"" << line << "\" time=\""
          << seconds(r.verdict.seconds) << "\"";
      if (r.verdict.passed()) {
        out << "/>\n";
        continue;
      }
      const std::string message = r.verdict.failure
                                      ? r.verdict.failure->step + ": " + r.verdict.failure->detail
                                      : "stopped before its end";
      out << ">\n      <failure message=\"" << xml(message) << "\" type=\""
          << (r.verdict.stopped ? "stopped" : "expectation") << "\">" << xml(detail(r))
          << "</failure>\n"
          << "    </testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}

void write_tap(std::ostream& out, const std::vector<Result>& results, int version) {
  // The plan line announces the count up front, "1..0" for no results, so the loop must print
  // exactly one test line per result.
  out << "TAP version " << version << "\n1.." << results.size() << "\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    // A '#' in a description would start a directive.
    std::string description = r.file + ": " + r.scenario;
    // A line break would cut the test line in two.
    for (char& c : description)
      if (c == '#' || c == '\n') c = ' ';
    out << (r.verdict.passed() ? "ok " : "not ok ") << i + 1 << " - " << description << "\n";
    if (r.verdict.passed()) continue;
    out << "  ---\n  message: " << yaml_quoted(detail(r)) << "\n";
    if (const auto& f = r.verdict.failure) {
      // `frames` is a count and the report wants a zero-based index: 3 frames give frame 2. Zero
      // is handled apart because there is no last frame to name.
      out << "  severity: fail\n  at:\n    file: " << yaml_quoted(r.file)
          << "\n    line: " << f->where.line << "\n  step: " << yaml_quoted(f->step)
          << "\n  simulated_time_s: " << seconds(f->seconds)
          << "\n  frame: " << (f->frames == 0 ? std::string("none") : std::to_string(f->frames - 1))
          << "\n  effect: " << yaml_quoted(f->effect) << "\n";
    }
    out << "  ...\n";
  }
}

void write_github_annotations(std::ostream& out, const std::vector<Result>& results) {
  for (const Result& r : results) {
    if (r.verdict.passed()) continue;
    const int line = r.verdict.failure ? r.verdict.failure->where.line : r.where.line;
    const std::string message = r.verdict.failure
                                    ? r.verdict.failure->step + ": " + r.verdict.failure->detail
                                    : "stopped before its end";
    // The file and title are properties, where ':' and ',' act as separators; the message after
    // the second "::" may keep them.
    out << "::error file=" << github_escape(r.file, true) << ",line=" << line
        << ",title=" << github_escape("boardsim test: " + r.scenario, true)
        << "::" << github_escape(message, false) << "\n";
  }
}

}  // namespace scenario
