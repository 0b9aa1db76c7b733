/*
 * Turns YAML text into a ScenarioFile and its loaded ELF image, or throws an InputError.
 * contents() limits the bytes and pre_scan() runs the parser for its events alone, before
 * YAML::Load builds a tree. Reader::read() then works in a fixed order, image, board, main's
 * calls, time limit and steps, because later checks use what earlier ones left in image_, board_,
 * effects_ and seconds_. Steps go through a table from key to parser; a parser returns the step's
 * action and writes the words a verdict shows after the step's name. A Reader serves one read,
 * since the image is moved out at its end.
 */
#include "scenario/reader.h"

#include <sys/stat.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "inject/fault.h"
#include "scenario/main_calls.h"
#include "sim/image/name_text.h"
#include "sim/text/nearest_name.h"

namespace scenario {
namespace {

// Stands for the open side of a Check. number() refuses infinities, so a file cannot write this
// value itself.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// `text` on one line: control characters as \xNN, and valid UTF-8.
std::string one_line_text(std::string_view text) {
  std::string out;
  for (const char c : sim::valid_utf8(text)) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, pass the < 0x20
    // test and have every accented letter escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// "; did you mean X?" for the closest of `known` that is close enough, else "".
std::string did_you_mean(std::string_view word, const std::vector<std::string>& known) {
  const std::string* best = nullptr;
  // The + 1 goes with the strict < below: a word of up to 11 letters accepts a distance of at most
  // 3, one of 12 letters a distance of at most 4. On a tie the earlier name in the list stays.
  std::size_t best_distance = std::max<std::size_t>(3, word.size() / 3) + 1;
  for (const std::string& k : known)
    if (const std::size_t d = sim::edit_distance(word, k); d < best_distance) {
      best = &k;
      best_distance = d;
    }
  return best ? "; did you mean " + one_line_text(*best) + "?" : "";
}

std::string list(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ", ";
    out += one_line_text(w);
  }
  return out;
}

// At most 40 characters of the file's own text, quoted.
std::string quote(const std::string& text) {
  // The cut counts bytes and can split a UTF-8 character, so it comes before one_line_text(),
  // which makes the piece valid again.
  return "\"" + one_line_text(text.substr(0, 40)) + (text.size() > 40 ? "...\"" : "\"");
}

// Counts the file's depth, its aliases and nodes as the parser meets them, and stops it (by
// throwing) as soon as one goes beyond its bound: a deep or exploding file never gets far.
class Bounds : public YAML::EventHandler {
 public:
  // A type of its own, apart from YAML::Exception, so that pre_scan() can tell a broken bound from
  // a syntax error and word the two differently.
  struct Exceeded {
    YAML::Mark mark;
    std::string what;
  };
  void OnDocumentStart(const YAML::Mark& m) override {
    if (++documents_ > 1) throw Exceeded{m, "more than one document"};
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& m, YAML::anchor_t) override { node(m); }
  void OnAlias(const YAML::Mark& m, YAML::anchor_t) override {
    // An alias is one node here, however much it stands for, as the parser reports the alias and
    // not its target. What it expands to is counted later by Reader::count(), when the tree is
    // walked.
    node(m);
    if (++aliases_ > kMaxAliases)
      throw Exceeded{m, "more than " + std::to_string(kMaxAliases) + " aliases"};
  }
  void OnScalar(const YAML::Mark& m, const std::string&, YAML::anchor_t,
                const std::string&) override {
    node(m);
  }
  void OnSequenceStart(const YAML::Mark& m, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    open(m);
  }
  // Closing gives the level back, so the bound is on nesting and not on the number of lists: a
  // thousand lists side by side stay at the same depth.
  void OnSequenceEnd() override { --depth_; }
  void OnMapStart(const YAML::Mark& m, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    open(m);
  }
  void OnMapEnd() override { --depth_; }

 private:
  void node(const YAML::Mark& m) {
    if (++nodes_ > kMaxNodes)
      throw Exceeded{m, "more than " + std::to_string(kMaxNodes) + " nodes"};
  }
  void open(const YAML::Mark& m) {
    // The container is itself a node, besides its children. Lists and maps share depth_, so a list
    // in a map in a list is 3 deep; the 33rd open level throws.
    node(m);
    if (++depth_ > kMaxDepth)
      throw Exceeded{m, "nested more than " + std::to_string(kMaxDepth) + " deep"};
  }
  int depth_ = 0;
  int documents_ = 0;
  int aliases_ = 0;
  std::size_t nodes_ = 0;
};

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)), shown_(one_line_text(path_)) {}

  // Checks that need the image, the board or the time limit come after the line that stores it;
  // moving a block up would check against empty or default values.
  LoadedFile read() {
    const std::string source = contents();
    // Must come before YAML::Load, which builds the whole tree in memory and does not know the
    // bounds on depth, aliases and nodes.
    pre_scan(source);
    YAML::Node parsed;
    try {
      parsed = YAML::Load(source);
    } catch (const YAML::Exception& e) {
      throw InputError{at(e.mark) + e.msg};
    }
    const YAML::Node& root = parsed;  // looked up without adding keys
    // An empty file parses to a null node and ends here too.
    if (!root.IsMap()) fail(root, "a scenario file is a map of image, steps or scenarios");
    LoadedFile loaded;
    loaded.file.path = path_;
    // Keys are checked before the first lookup: looking up a misspelt optional key merely finds
    // nothing, and the setting would be dropped without a word.
    keys(root, {"image", "board", "limits", "name", "inject", "steps", "scenarios"});
    const YAML::Node image = root["image"];
    if (!image) fail(root, "no image: the file names the image it runs (a path from its folder)");
    loaded.file.image = path_from_file(image, "image");
    try {
      // Kept in the reader while the steps are read, since the effects and the fault specs are
      // checked against it.
      image_ = std::make_unique<sim::ElfImage>(sim::ElfImage::load(loaded.file.image));
    } catch (const sim::ImageError& e) {
      fail(image, one_line_text(loaded.file.image) + ": " + one_line_text(e.what()));
    }
    read_board(root, loaded.file);
    board_ = &sim::profile(loaded.file.board);
    calls_ = main_calls(*image_);
    // From here on effect() can check names. An image without a readable main leaves the list
    // empty, and then every effect name is refused.
    effects_ = effect_names(calls_);
    if (const YAML::Node limits = root["limits"]) {
      map(limits, "limits");
      keys(limits, {"seconds"});
      if (const YAML::Node s = limits["seconds"])
        loaded.file.seconds = seconds(s, "limits: seconds");
    }
    // Has to be set before steps and faults are read: moment() and faults() measure against it.
    // Without a limits key it takes the 60 s default of ScenarioFile.
    seconds_ = loaded.file.seconds;
    const YAML::Node steps = root["steps"];
    const YAML::Node scenarios = root["scenarios"];
    if (steps && scenarios) fail(scenarios, "steps and scenarios: a file has one or the other");
    if (!steps && !scenarios)
      fail(root, "no steps: the file has steps, or scenarios each with steps");
    // The short form: steps at the top level make a single scenario, named by the name key or else
    // by the file, so that tests/boot.yaml gives "boot".
    if (steps) {
      Scenario one;
      one.name = root["name"] ? text(root["name"], "name")
                              : one_line_text(std::filesystem::path(path_).stem().string());
      one.where = where(root);
      // Faults are read before the steps, because read_steps() has to know whether there are any
      // to accept expect_recovery.
      if (root["inject"]) one.inject = faults(root["inject"]);
      one.steps = read_steps(steps, !one.inject.empty());
      loaded.file.scenarios.push_back(std::move(one));
    } else {
      // In the long form a top-level name or inject would apply to no scenario, so it is an error
      // and not ignored.
      if (root["name"]) fail(root["name"], "name: with scenarios, each scenario has its own name");
      if (root["inject"])
        fail(root["inject"], "inject: with scenarios, each scenario has its own faults");
      sequence(scenarios, "scenarios");
      if (scenarios.size() == 0) fail(scenarios, "scenarios: the list is empty");
      for (const YAML::Node& s : scenarios) {
        count();
        map(s, "a scenario");
        keys(s, {"name", "inject", "steps"});
        if (!s["name"]) fail(s, "a scenario has a name");
        if (!s["steps"]) fail(s, "a scenario has steps");
        Scenario one;
        one.name = text(s["name"], "name");
        // Results are reported by file and scenario name, so two equal names in one file could not
        // be told apart.
        for (const Scenario& other : loaded.file.scenarios)
          if (other.name == one.name) fail(s["name"], "a second scenario named " + quote(one.name));
        one.where = where(s);
        if (s["inject"]) one.inject = faults(s["inject"]);
        one.steps = read_steps(s["steps"], !one.inject.empty());
        loaded.file.scenarios.push_back(std::move(one));
      }
    }
    // Hands the image to the caller and leaves image_ null, so read() cannot be called again on
    // this reader.
    loaded.image = std::move(image_);
    return loaded;
  }

 private:
  // The file, read within its bound: a regular file of at most kMaxFileBytes.
  std::string contents() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) throw InputError{shown_ + ": " + std::strerror(errno)};
    // Checked before opening: a FIFO would block the open until something writes to it, and the
    // size of a device says nothing of how much it yields.
    if (!S_ISREG(st.st_mode)) throw InputError{shown_ + ": not a regular file"};
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes)
      throw InputError{shown_ + ": " + std::to_string(st.st_size) +
                       " bytes; a scenario file has at most " + std::to_string(kMaxFileBytes) +
                       " bytes"};
    std::ifstream in(path_, std::ios::binary);
    // One byte more than the bound, so that a file which grew after stat() is noticed: 1,048,577
    // bytes read is above 1,048,576 and refused, where a buffer of the exact size would cut the
    // file silently.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw InputError{shown_ + ": cannot be read"};
    // Drops the unused zero padding. This has to precede the NUL search below, which would
    // otherwise find the padding in any shorter file.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes)
      throw InputError{shown_ + ": a scenario file has at most " + std::to_string(kMaxFileBytes) +
                       " bytes"};
    if (text.find('\0') != std::string::npos)
      throw InputError{shown_ + ": holds a NUL byte: not a text file"};
    return text;
  }

  void pre_scan(const std::string& text) const {
    std::istringstream in(text);
    Bounds bounds;
    try {
      YAML::Parser parser(in);
      // The loop body is empty as the work happens in the handler's callbacks. A second document
      // throws from OnDocumentStart, and the loop ends when the parser finds no further one.
      while (parser.HandleNextDocument(bounds)) {
      }
    } catch (const Bounds::Exceeded& e) {
      throw InputError{at(e.mark) + "the file is " + e.what +
                       "; a scenario file is one document, at most " + std::to_string(kMaxDepth) +
                       " deep, with at most " + std::to_string(kMaxAliases) + " aliases"};
    } catch (const YAML::Exception& e) {
      throw InputError{at(e.mark) + e.msg};
    }
  }

  std::string at(const YAML::Mark& m) const {
    // Some nodes and errors have no position; they get the file's name alone. Otherwise yaml-cpp
    // counts lines and columns from 0 and messages count from 1, so mark 4, 2 reads "5:3".
    if (m.is_null()) return shown_ + ": ";
    return shown_ + ":" + std::to_string(m.line + 1) + ":" + std::to_string(m.column + 1) + ": ";
  }
  Where where(const YAML::Node& n) const { return {n.Mark().line + 1, n.Mark().column + 1}; }
  [[noreturn]] void fail(const YAML::Node& n, const std::string& what) const {
    throw InputError{at(n.Mark()) + what};
  }
  // Every node looked at counts, an alias's expansion each time it is used.
  void count() {
    // Runs over the whole read, across scenarios, and is apart from the count in Bounds. A list of
    // 1,000 nodes behind 50 aliases adds 50,000 here but only 50 there for the aliases.
    if (++nodes_ > kMaxNodes)
      throw InputError{shown_ + ": more than " + std::to_string(kMaxNodes) +
                       " nodes once its aliases are expanded"};
  }

  void map(const YAML::Node& n, const std::string& what) const {
    if (!n.IsMap()) fail(n, what + ": expected a map of keys and values");
  }
  void sequence(const YAML::Node& n, const std::string& what) const {
    if (!n.IsSequence()) fail(n, what + ": expected a list");
  }
  void keys(const YAML::Node& n, const std::vector<std::string>& allowed) {
    std::vector<std::string> seen;
    // The caller makes sure n is a map. Duplicates are looked for here because a lookup by key
    // would give one of the two values and hide the other.
    for (const auto& kv : n) {
      count();
      if (!kv.first.IsScalar()) fail(kv.first, "a key is a plain word");
      const std::string key = kv.first.Scalar();
      if (std::find(seen.begin(), seen.end(), key) != seen.end())
        fail(kv.first, "a second key " + quote(key) + " in the same map");
      seen.push_back(key);
      // The suggestion is drawn from the same list that is allowed at this place, so "witin" in a
      // run_to suggests "within".
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        fail(kv.first, "unknown key " + quote(key) + did_you_mean(key, allowed) +
                           " (known: " + list(allowed) + ")");
    }
  }
  std::string text(const YAML::Node& n, const std::string& what) {
    count();
    if (!n.IsScalar() || n.Scalar().empty()) fail(n, what + ": expected a word");
    // Text that one_line_text() would change holds a control character or invalid UTF-8. Refusing
    // it here lets names go into verdicts and step texts as written, without breaking a line.
    if (one_line_text(n.Scalar()) != n.Scalar())
      fail(n, what + ": " + quote(n.Scalar()) + " is not one line of UTF-8 text");
    return n.Scalar();
  }
  bool flag(const YAML::Node& n, const std::string& what) {
    count();
    bool b = false;
    // yaml-cpp's own conversion decides, so yes, no, on and off are taken as well as true and
    // false.
    if (!n.IsScalar() || !YAML::convert<bool>::decode(n, b))
      fail(n, what + ": expected true or false");
    return b;
  }
  // A whole number from 0 to `most`.
  std::uint64_t whole(const YAML::Node& n, const std::string& what,
                      std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
    count();
    const std::string s = n.IsScalar() ? n.Scalar() : std::string();
    std::uint64_t v = 0;
    // from_chars takes no leading space and, for an unsigned type, no minus sign; a value too
    // large for 64 bits is an error rather than a wrapped number. Comparing end with the end of
    // the text refuses trailing characters, as in "12x".
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || error != std::errc{} || end != s.data() + s.size() || v > most)
      fail(n, what + ": expected a whole number from 0 to " + std::to_string(most) + ", got " +
                  quote(n.IsScalar() ? s : "a " + std::string(n.IsMap() ? "map" : "list")));
    return v;
  }
  // A finite number, with its unit when it is a time ("2.5 s", "300 ms", "20 us"; a bare number
  // of a time is seconds).
  double number(const YAML::Node& n, const std::string& what, bool time) {
    count();
    if (!n.IsScalar()) fail(n, what + ": expected " + (time ? "a time" : "a number"));
    std::string s = n.Scalar();
    double scale = 1;
    if (time) {
      // The order matters: "s" is also the last letter of the other units, so it comes last. "300
      // ms" loses "ms", then its space, and gives 300 * 1e-3 = 0.3. The size test keeps a lone "s"
      // from becoming an empty number.
      for (const auto& [unit, factor] : std::initializer_list<std::pair<const char*, double>>{
               {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}, {"s", 1}}) {
        const std::string u = unit;
        if (s.size() > u.size() && s.compare(s.size() - u.size(), u.size(), u) == 0) {
          s.resize(s.size() - u.size());
          scale = factor;
          break;
        }
      }
      while (!s.empty() && s.back() == ' ') s.pop_back();
    }
    std::string lower;
    // from_chars would accept "inf" and "nan", and YAML's own ".inf" would be called malformed.
    // Both are caught first, in any letter case, to get the message that fits.
    for (const char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* endless : {".inf", "+.inf", "-.inf", "inf", "-inf", "infinity", ".nan", "nan"})
      if (lower == endless) fail(n, what + ": " + quote(n.Scalar()) + " is not a finite number");
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error == std::errc::result_out_of_range && end == s.data() + s.size())
      fail(n, what + ": " + quote(n.Scalar()) + " is not a finite number");
    if (s.empty() || error != std::errc{} || end != s.data() + s.size())
      fail(n, what + ": expected " + (time ? "a time (2.5, 2.5 s, 300 ms, 20 us)" : "a number") +
                  ", got " + quote(n.Scalar()));
    // Catches the spellings that the list above lacks but from_chars accepts, such as "-infinity".
    // Callers can count on a finite value, so their comparisons never meet a NaN.
    if (!std::isfinite(v)) fail(n, what + ": " + quote(n.Scalar()) + " is not a finite number");
    return v * scale;
  }
  // A time above 0, within the file's bound.
  double seconds(const YAML::Node& n, const std::string& what) {
    // The ceiling is a fixed 3600 s and not seconds_, because this also reads limits: seconds,
    // from which seconds_ is set. Zero is refused, unlike in moment(), where 0 is the start of the
    // run.
    const double v = number(n, what, true);
    if (v <= 0) fail(n, what + ": a time above 0, got " + quote(n.Scalar()));
    if (v > 3600) fail(n, what + ": at most 3600 s of simulated time, got " + quote(n.Scalar()));
    return v;
  }
  // A moment in the run, from 0, within the file's bound.
  double moment(const YAML::Node& n, const std::string& what) {
    const double v = number(n, what, true);
    if (v < 0) fail(n, what + ": a moment from 0 s, got " + quote(n.Scalar()));
    // The limit itself is allowed: with 60 s, "60 s" passes and "61 s" fails. A later moment could
    // not be reached, as no scenario runs that long.
    if (v > seconds_)
      fail(n, what + ": " + quote(n.Scalar()) + " is beyond the file's limit of " +
                  shown(seconds_) + " s");
    return v;
  }
  static std::string shown(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }
  std::string effect(const YAML::Node& n, const std::string& what) {
    std::string name = text(n, what);
    // The match is exact, against the plain names of the functions main calls.
    if (std::find(effects_.begin(), effects_.end(), name) == effects_.end())
      fail(n, what + ": the image has no effect " + quote(name) + did_you_mean(name, effects_) +
                  " (its effects: " + list(effects_) + ")");
    return name;
  }

  // A bound on a number: N, {at_least: N}, {at_most: N}, {between: [A, B]}, {about: N,
  // tolerance: T or "P %"}.
  Check check(const YAML::Node& n, const std::string& what, bool time,
              const std::string& unit = "") {
    // With `time` set the bounds are held in seconds whatever unit the file used; `unit` goes into
    // the text alone. So between: [300 ms, 0.5] gives 0.3 to 0.5 and says "in [0.3 s, 0.5 s]".
    const auto value = [&](const YAML::Node& v, const std::string& w) {
      return number(v, w, time);
    };
    const auto say = [&](double v) { return shown(v) + unit; };
    if (n.IsScalar()) {
      // A bare number is an exact match: both ends are the same and holds() includes its ends.
      const double v = value(n, what);
      return {v, v, "= " + say(v)};
    }
    map(n, what);
    keys(n, {"at_least", "at_most", "between", "about", "tolerance"});
    // An empty map would leave both ends infinite, a check that passes for any value. With this
    // and the tolerance test below, one of the four bounds is present further down.
    if (n.size() == 0) fail(n, what + ": no bound given");
    if (n["tolerance"] && !n["about"]) fail(n["tolerance"], what + ": tolerance goes with about");
    // Open at both ends; the branches below close one or both.
    Check c{-kInfinity, kInfinity, ""};
    if (const YAML::Node b = n["between"]) {
      if (n["at_least"] || n["at_most"] || n["about"]) fail(b, what + ": between stands alone");
      if (!b.IsSequence() || b.size() != 2) fail(b, what + ": between: expected [low, high]");
      c.low = value(b[0], what + ": between");
      c.high = value(b[1], what + ": between");
      // Equal ends are allowed and mean an exact value. Ends the wrong way round would make a
      // check that no value can meet.
      if (c.low > c.high) fail(b, what + ": between: the low end is above the high end");
      c.text = "in [" + say(c.low) + ", " + say(c.high) + "]";
      return c;
    }
    if (const YAML::Node a = n["about"]) {
      if (n["at_least"] || n["at_most"]) fail(a, what + ": about stands alone");
      const double centre = value(a, what + ": about");
      // Stays 0 when no tolerance is given, so about: N alone is an exact match.
      double tolerance = 0;
      std::string told = "";
      if (const YAML::Node t = n["tolerance"]) {
        std::string s = t.IsScalar() ? t.Scalar() : std::string();
        // A percentage is of the centre: about 2.19 s with 1 % gives 0.0219, so 2.1681 to 2.2119,
        // told as "2.19 s ± 1 %". Without the sign the tolerance is read like the centre and may
        // have a unit, such as "20 ms".
        if (!s.empty() && s.back() == '%') {
          s.pop_back();
          while (!s.empty() && s.back() == ' ') s.pop_back();
          YAML::Node bare(s);
          const double percent = number(bare, what + ": tolerance", false);
          if (percent < 0) fail(t, what + ": tolerance: not below 0");
          // The absolute value keeps the tolerance positive for a centre below 0, so that low
          // stays below high.
          tolerance = std::abs(centre) * percent / 100;
          told = shown(percent) + " %";
        } else {
          tolerance = value(t, what + ": tolerance");
          if (tolerance < 0) fail(t, what + ": tolerance: not below 0");
          told = say(tolerance);
        }
      }
      c.low = centre - tolerance;
      c.high = centre + tolerance;
      c.text = say(centre) + (told.empty() ? "" : " ± " + told);
      return c;
    }
    // Either or both may be given; the end not named stays infinite. The last branch of the text
    // below relies on at_most being there when at_least is not.
    if (const YAML::Node l = n["at_least"]) c.low = value(l, what + ": at_least");
    if (const YAML::Node h = n["at_most"]) c.high = value(h, what + ": at_most");
    if (c.low > c.high) fail(n, what + ": at_least is above at_most");
    if (n["at_least"] && n["at_most"])
      c.text = "in [" + say(c.low) + ", " + say(c.high) + "]";
    else if (n["at_least"])
      c.text = "≥ " + say(c.low);
    else
      c.text = "≤ " + say(c.high);
    return c;
  }

  // led: N with any of red, green, blue; other keys of the step are `extra`.
  LedCheck led(const YAML::Node& n, const std::string& what, std::vector<std::string> extra) {
    map(n, what);
    // The step's own keys join the common ones before the check, so wait_until can allow within
    // and expect_led frame and time while other keys are still refused.
    extra.insert(extra.end(), {"led", "red", "green", "blue"});
    keys(n, extra);
    if (!n["led"])
      fail(n, what + ": names its led (0 to " + std::to_string(board_->leds - 1) + ")");
    LedCheck c;
    // The cap of 1000 is a first sieve and keeps the later cast to int within range; the board's
    // real count is tested next, with a message that names the board.
    const std::uint64_t number = whole(n["led"], what + ": led", 1000);
    if (number >= static_cast<std::uint64_t>(board_->leds))
      fail(n["led"], what + ": the " + std::string(board_->name) + " board has LEDs 0 to " +
                         std::to_string(board_->leds - 1) + ", not " + std::to_string(number));
    c.led = static_cast<int>(number);
    bool any = false;
    // The index is the one sim::Colour gives: 0 red, 1 green, 2 blue. A colour not named keeps an
    // empty optional and is not compared.
    for (int k = 0; k < 3; ++k) {
      const char* colour = k == 0 ? "red" : k == 1 ? "green" : "blue";
      if (const YAML::Node v = n[colour]) {
        c.colour[static_cast<std::size_t>(k)] = check(v, what + ": " + colour, false);
        any = true;
      }
    }
    if (!any) fail(n, what + ": names a colour to look at (red, green or blue)");
    return c;
  }
  static std::string led_text(const LedCheck& c) {
    std::string out = "LED " + std::to_string(c.led);
    for (int k = 0; k < 3; ++k)
      if (const auto& v = c.colour[static_cast<std::size_t>(k)])
        out += std::string(" ") + (k == 0 ? "red" : k == 1 ? "green" : "blue") + " " + v->text;
    return out;
  }

  std::optional<double> within(const YAML::Node& n, const std::string& what) {
    // Empty when the key is absent, which leaves it to the executor what bounds the step.
    if (const YAML::Node w = n["within"]) return seconds(w, what + ": within");
    return std::nullopt;
  }

  using Parse = std::function<Step::Action(Reader&, const YAML::Node&, std::string&)>;

  static const std::map<std::string, Parse>& step_table() {
    // Built once, on the first call. The map is sorted, so messages list the steps alphabetically.
    // An entry is a member function called with the reader, the step's value and the string for
    // its text; the key here is the word used in files.
    static const std::map<std::string, Parse> table{
        {"run_to", &Reader::run_to},
        {"wait_until", &Reader::wait_until},
        {"expect_led", &Reader::expect_led},
        {"expect_order", &Reader::expect_order},
        {"expect_effect", &Reader::expect_effect},
        {"expect_link", &Reader::expect_link},
        {"expect_no_fault", &Reader::expect_no_fault},
        {"expect_stack", &Reader::expect_stack},
        {"expect_idle", &Reader::expect_idle},
        {"expect_golden", &Reader::expect_golden},
        {"expect_pace", &Reader::expect_pace},
        {"expect_recovery", &Reader::expect_recovery},
    };
    return table;
  }
  static std::vector<std::string> step_names() {
    std::vector<std::string> names;
    for (const auto& [name, parse] : step_table()) names.push_back(name);
    return names;
  }

  // A scenario's faults: a list of --inject specs, each checked against the image, its board and
  // the file's limit of time.
  std::vector<std::string> faults(const YAML::Node& n) {
    sequence(n, "inject");
    if (n.size() == 0) fail(n, "inject: the list is empty");
    std::vector<std::string> specs;
    // Specs are judged against the file's time limit, so seconds_ must be final by now.
    sim::Limits limits;
    limits.seconds = seconds_;
    for (const YAML::Node& f : n) {
      count();
      specs.push_back(text(f, "inject"));
      try {
        // Read one at a time so that an error points at its own list item. The parsed faults are
        // dropped: the scenario keeps the text of the specs, and this call is there for its
        // errors.
        inject::read_faults({specs.back()}, *image_, *board_, limits);
      } catch (const inject::SpecError& e) {
        fail(f, "inject: " + one_line_text(e.message));
      }
    }
    return specs;
  }

  std::vector<Step> read_steps(const YAML::Node& steps, bool injected) {
    sequence(steps, "steps");
    if (steps.size() == 0) fail(steps, "steps: the list is empty");
    std::vector<Step> out;
    for (const YAML::Node& s : steps) {
      count();
      // Steps are a list of one-key maps because their order matters. A bare word such as "-
      // expect_no_fault" without its colon is a scalar and is refused here.
      if (!s.IsMap() || s.size() != 1)
        fail(s, "a step is one key (" + list(step_names()) + ") with its value");
      const auto kv = s.begin();
      // A key that is itself a list or a map becomes an empty name, which the table does not hold,
      // so it ends as an unknown step.
      const std::string name = kv->first.IsScalar() ? kv->first.Scalar() : std::string();
      const auto found = step_table().find(name);
      if (found == step_table().end())
        fail(kv->first, "unknown step " + quote(name) + did_you_mean(name, step_names()) +
                            " (known: " + list(step_names()) + ")");
      // Recovery is measured from the first injected fault, so without one the step has nothing to
      // measure.
      if (name == "expect_recovery" && !injected)
        fail(kv->first, "expect_recovery: the scenario injects no fault (inject: a list of specs)");
      Step step;
      step.where = where(kv->first);
      std::string said;
      // The parser checks the value fully before anything runs and fills `said`; run_to with time:
      // 2.5 then reads "run_to time 2.5 s" in a verdict.
      step.action = found->second(*this, kv->second, said);
      step.text = name;
      if (!said.empty()) step.text += " " + said;
      out.push_back(std::move(step));
    }
    return out;
  }

  Step::Action run_to(const YAML::Node& n, std::string& said) {
    RunTo r;
    // The short form run_to: idle, with no bound of its own; the map form idle: true can be given
    // one.
    if (n.IsScalar() && n.Scalar() == "idle") {
      r.target = RunTo::Target::kIdle;
      said = "idle";
      return r;
    }
    map(n, "run_to");
    keys(n, {"effect", "frame", "time", "idle", "within"});
    const int targets =
        (n["effect"] ? 1 : 0) + (n["frame"] ? 1 : 0) + (n["time"] ? 1 : 0) + (n["idle"] ? 1 : 0);
    // Both no target and two targets are errors, since one step has one place to stop.
    if (targets != 1) fail(n, "run_to: names one of effect, frame, time or idle");
    r.within = within(n, "run_to");
    if (n["effect"]) {
      r.target = RunTo::Target::kEffect;
      r.effect = effect(n["effect"], "run_to: effect");
      said = "effect " + r.effect;
    } else if (n["frame"]) {
      r.target = RunTo::Target::kFrame;
      r.frame = whole(n["frame"], "run_to: frame", 1'000'000'000);
      said = "frame " + std::to_string(r.frame);
    } else if (n["time"]) {
      r.target = RunTo::Target::kTime;
      r.seconds = moment(n["time"], "run_to: time");
      said = "time " + shown(r.seconds) + " s";
    } else {
      // idle: false would leave the step without a target, so it is refused and not taken as
      // absent.
      if (!flag(n["idle"], "run_to: idle")) fail(n["idle"], "run_to: idle: only true");
      r.target = RunTo::Target::kIdle;
      said = "idle";
    }
    return r;
  }
  Step::Action wait_until(const YAML::Node& n, std::string& said) {
    WaitUntil w;
    w.condition = led(n, "wait_until", {"within"});
    if (!n["within"]) fail(n, "wait_until: needs within, its bound in simulated time");
    // within() is empty only when the key is missing, which the line above has ruled out, so the
    // dereference has a value.
    w.within = *within(n, "wait_until");
    said = led_text(w.condition) + " within " + shown(w.within) + " s";
    return w;
  }
  Step::Action expect_led(const YAML::Node& n, std::string& said) {
    ExpectLed e;
    e.check = led(n, "expect_led", {"frame", "time"});
    // Neither is fine and means a look at the moment the step is reached; both could name two
    // different moments.
    if (n["frame"] && n["time"]) fail(n, "expect_led: frame or time, not both");
    said = led_text(e.check);
    if (n["frame"]) {
      e.at.frame = whole(n["frame"], "expect_led: frame", 1'000'000'000);
      said += " at frame " + std::to_string(*e.at.frame);
    }
    if (n["time"]) {
      e.at.seconds = moment(n["time"], "expect_led: time");
      said += " at " + shown(*e.at.seconds) + " s";
    }
    return e;
  }
  Step::Action expect_order(const YAML::Node& n, std::string& said) {
    ExpectOrder e;
    YAML::Node effects = n;
    if (n.IsMap()) {
      keys(n, {"effects", "within"});
      if (!n["effects"]) fail(n, "expect_order: names its effects");
      effects = n["effects"];
      e.within = within(n, "expect_order");
    }
    // Applied to the list itself, so an effect name written without brackets is an error and not a
    // list of one.
    sequence(effects, "expect_order");
    if (effects.size() == 0) fail(effects, "expect_order: the list is empty");
    // A name may come up more than once, for a show that plays an effect again.
    for (const YAML::Node& f : effects) e.effects.push_back(effect(f, "expect_order"));
    said = list(e.effects);
    return e;
  }
  Step::Action expect_effect(const YAML::Node& n, std::string& said) {
    ExpectEffect e;
    map(n, "expect_effect");
    keys(n, {"effect", "duration", "frames", "within"});
    if (!n["effect"]) fail(n, "expect_effect: names its effect");
    e.effect = effect(n["effect"], "expect_effect: effect");
    if (n["duration"]) e.duration = check(n["duration"], "expect_effect: duration", true, " s");
    if (n["frames"]) e.frames = check(n["frames"], "expect_effect: frames", false);
    // Without either bound the step would have nothing to compare once the effect has played.
    if (!e.duration && !e.frames) fail(n, "expect_effect: names a duration or frames to expect");
    e.within = within(n, "expect_effect");
    said = e.effect + (e.duration ? " duration " + e.duration->text : "") +
           (e.frames ? " frames " + e.frames->text : "");
    return e;
  }
  Step::Action expect_link(const YAML::Node& n, std::string& said) {
    ExpectLink e;
    map(n, "expect_link");
    std::vector<std::string> lines;
    // Allows just the lines this board has. The loop below runs over every line the chain knows,
    // but a line the board lacks was already refused by keys() and is skipped there as absent.
    for (int l = 0; l < chain::kLineCount; ++l)
      if (board_->lines[static_cast<std::size_t>(l)])
        lines.emplace_back(sim::line_name(static_cast<chain::Line>(l)));
    keys(n, lines);
    if (n.size() == 0) fail(n, "expect_link: names a line (" + list(lines) + ")");
    for (int l = 0; l < chain::kLineCount; ++l) {
      const std::string name(sim::line_name(static_cast<chain::Line>(l)));
      const YAML::Node v = n[name];
      if (!v) continue;
      count();
      const std::string s = v.IsScalar() ? v.Scalar() : std::string();
      if (s != "low" && s != "high" && s != "0" && s != "1")
        fail(v, "expect_link: " + name + ": expected low or high, got " + quote(s));
      // Sets the level as a definite true or false. Lines left out keep an empty optional, which
      // differs from low.
      const bool high = s == "high" || s == "1";
      e.level[static_cast<std::size_t>(l)] = high;
      said += (said.empty() ? "" : ", ") + name + " " + (high ? "high" : "low");
    }
    return e;
  }
  Step::Action expect_no_fault(const YAML::Node& n, std::string&) {
    // No value at all is the usual form. A scalar goes through flag(), so false is refused here
    // and a word that is no truth value gets flag()'s own message.
    if (!n.IsNull() && !(n.IsScalar() && flag(n, "expect_no_fault")))
      fail(n, "expect_no_fault: takes no value (or true)");
    return ExpectNoFault{};
  }
  Step::Action expect_stack(const YAML::Node& n, std::string& said) {
    ExpectStack e;
    map(n, "expect_stack");
    keys(n, {"at_most"});
    if (!n["at_most"]) fail(n, "expect_stack: at_most: N bytes");
    // The cap of 1,048,576 bytes fits in 32 bits, so the cast loses nothing.
    e.at_most = static_cast<std::uint32_t>(whole(n["at_most"], "expect_stack: at_most", 1u << 20));
    said = "at most " + std::to_string(e.at_most) + " bytes";
    return e;
  }
  Step::Action expect_idle(const YAML::Node& n, std::string& said) {
    ExpectIdle e;
    // Without a value the image must idle at the moment of the step; an empty map means the same.
    if (!n.IsNull()) {
      map(n, "expect_idle");
      keys(n, {"within"});
      e.within = within(n, "expect_idle");
      if (e.within) said = "within " + shown(*e.within) + " s";
    }
    return e;
  }
  Step::Action expect_golden(const YAML::Node& n, std::string& said) {
    ExpectGolden e;
    map(n, "expect_golden");
    keys(n, {"log", "timing", "tolerance"});
    if (!n["log"]) fail(n, "expect_golden: names its log (a path from the file's folder)");
    // Resolved and checked for existence now, so a missing log stops the read and not a run in
    // progress. Its content is not looked at here.
    e.log = path_from_file(n["log"], "expect_golden: log");
    if (n["timing"]) e.timing = flag(n["timing"], "expect_golden: timing");
    if (n["tolerance"]) {
      // Tests the value and not the key, so timing: false with a tolerance is refused as well.
      if (!e.timing) fail(n["tolerance"], "expect_golden: tolerance goes with timing: true");
      e.tolerance = whole(n["tolerance"], "expect_golden: tolerance");
    }
    // The path as the file wrote it, which is shorter in a verdict than the resolved one.
    said = n["log"].Scalar() + (e.timing ? " with timing" : "");
    return e;
  }
  Step::Action expect_pace(const YAML::Node& n, std::string& said) {
    ExpectPace e;
    map(n, "expect_pace");
    keys(n, {"one_bit", "zero_bit"});
    if (n.size() == 0) fail(n, "expect_pace: names one_bit or zero_bit");
    // The 1-bit comes first, which sets the order in the step's text; the place in `cost` is by
    // the bit's value, so 1-bit costs land at index 1.
    for (const bool bit : {true, false}) {
      const char* key = bit ? "one_bit" : "zero_bit";
      const YAML::Node b = n[key];
      if (!b) continue;
      map(b, std::string("expect_pace: ") + key);
      keys(b, {"instructions", "cycles"});
      if (b.size() == 0) fail(b, std::string("expect_pace: ") + key + ": instructions or cycles");
      for (const int k : {0, 1}) {
        const char* what = k == 0 ? "instructions" : "cycles";
        if (const YAML::Node v = b[what]) {
          Check c = check(v, std::string("expect_pace: ") + key + ": " + what, false);
          // The text is taken before the move below, which leaves c.text unspecified.
          said += (said.empty() ? "" : ", ") + std::string(bit ? "1-bit " : "0-bit ") + what + " " +
                  c.text;
          e.cost[bit ? 1 : 0][static_cast<std::size_t>(k)] = std::move(c);
        }
      }
    }
    return e;
  }

  Step::Action expect_recovery(const YAML::Node& n, std::string& said) {
    ExpectRecovery e;
    // Both bounds are optional: with no value the step asks that the show has recovered by now,
    // however long it took.
    if (!n.IsNull()) {
      map(n, "expect_recovery");
      keys(n, {"frames", "seconds"});
      if (n["frames"]) e.frames = check(n["frames"], "expect_recovery: frames", false);
      if (n["seconds"]) e.seconds = check(n["seconds"], "expect_recovery: seconds", true, " s");
      said = std::string(e.frames ? "frames " + e.frames->text : "") + (e.frames && e.seconds ? ", " : "") +
             (e.seconds ? "seconds " + e.seconds->text : "");
    }
    return e;
  }

  void read_board(const YAML::Node& root, ScenarioFile& file) const {
    // What the image's own symbols say about its board, empty when they do not settle it. It wins
    // over the file: a board key may confirm it or fill the gap, but a contradiction is an error.
    const std::optional<sim::BoardKind> told = sim::board_from_symbols(*image_);
    if (const YAML::Node b = root["board"]) {
      const std::string name = b.IsScalar() ? b.Scalar() : std::string();
      std::vector<std::string> names;
      for (const auto& p : sim::boards()) names.emplace_back(p.name);
      const std::optional<sim::BoardKind> asked = sim::board_from_name(name);
      if (!asked)
        fail(b, "board: no board " + quote(name) + did_you_mean(name, names) +
                    " (boards: " + list(names) + ")");
      if (told && *told != *asked)
        fail(b, "board: the image is for the " + std::string(sim::profile(*told).name) +
                    " board, not the " + name + " board");
      file.board = *asked;
      return;
    }
    // The position given is that of the image key, as there is no board key to point at.
    if (!told)
      fail(root["image"], "the image has no link routine (" + sim::link_routines() +
                              ") to tell its board; name it with board:");
    file.board = *told;
  }

  // A path written in the file, taken from the file's folder; it must exist.
  std::string path_from_file(const YAML::Node& n, const std::string& what) {
    const std::string written = text(n, what);
    std::filesystem::path p(written);
    // Relative to the scenario file and not to the working directory, so a run gives the same
    // result from anywhere. For tests/a.yaml, "../fw.elf" becomes "tests/../fw.elf" and is
    // returned as "fw.elf".
    if (p.is_relative()) p = std::filesystem::path(path_).parent_path() / p;
    std::error_code ec;
    // The error_code overloads report through `ec` instead of throwing, so a path that cannot be
    // looked up ends as "no such file" with its position in the scenario file.
    if (!std::filesystem::exists(p, ec))
      fail(n, what + ": " + one_line_text(p.string()) + ": no such file");
    if (!std::filesystem::is_regular_file(p, ec))
      fail(n, what + ": " + one_line_text(p.string()) + ": not a regular file");
    return p.lexically_normal().string();
  }

  std::string path_;
  std::string shown_;  // path_ as messages give it
  // Owned here until read() moves it into the LoadedFile.
  std::unique_ptr<sim::ElfImage> image_;
  // Null until read() has settled the board; led(), expect_link() and faults() use it without a
  // test.
  const sim::BoardProfile* board_ = nullptr;
  std::vector<MainCall> calls_;
  std::vector<std::string> effects_;
  // The longest simulated time a scenario may run, as moment() and faults() see it.
  double seconds_ = 60;
  std::size_t nodes_ = 0;
};

}  // namespace

// The reader lives for this call alone; the result owns its data and the image.
LoadedFile read_scenario_file(const std::string& path) { return Reader(path).read(); }

}  // namespace scenario
