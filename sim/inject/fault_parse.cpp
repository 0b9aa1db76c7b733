// Reading a fault as written: KIND:KEY=VALUE,... with each value checked as it is read.
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "inject/fault.h"
#include "nearest.h"

namespace inject {
namespace {

// One row per kind. parse_fault accepts the keys of both lists and refuses a fault that lacks a
// required one; a rule across keys, such as flip-memory's choice of address or symbol, is checked
// later in its case.
struct KindKeys {
  Kind kind;
  const char* name;
  std::vector<std::string> required, optional;
};

// Built on first use and never changed, so parse_fault can keep a pointer to a row.
const std::vector<KindKeys>& kinds() {
  static const std::vector<KindKeys> table = {
      {Kind::kStuck, "stuck", {"line", "level", "from"}, {"until"}},
      {Kind::kExtraEdge, "extra-edge", {"frame", "bit"}, {}},
      {Kind::kMissingEdge, "missing-edge", {"frame", "bit"}, {}},
      {Kind::kFlipData, "flip-data", {"frame", "bit"}, {}},
      {Kind::kChainBreak, "chain-break", {"after"}, {"at"}},
      {Kind::kBrownOut, "brown-out", {"at"}, {"drivers"}},
      {Kind::kFlipMemory, "flip-memory", {"bit", "at"}, {"address", "symbol"}},
  };
  return table;
}

[[noreturn]] void fail(const std::string& message) { throw SpecError{message}; }

// Takes decimal, or hexadecimal after 0x: 0x10 gives 16, while 010 is plain 10. The whole text has
// to be used up, so a sign, a space, a bare 0x or a value past 64 bits gives nullopt.
std::optional<std::uint64_t> whole_number(std::string_view v) {
  std::uint64_t n = 0;
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    v.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n, base);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

std::uint64_t number(std::string_view key, std::string_view v) {
  const auto n = whole_number(v);
  if (!n) fail(std::string(key) + "=" + std::string(v) + ": not a whole number");
  return *n;
}

Moment moment(std::string_view key, std::string_view v) {
  const std::string what = std::string(key) + "=" + std::string(v);
  // Tested before the units of time, because cycles ends in s as well.
  if (v.ends_with("cycles")) {
    const auto n = whole_number(v.substr(0, v.size() - 6));
    if (!n) fail(what + ": not a whole number of cycles");
    return {std::nullopt, *n};
  }
  double scale = 0;
  std::string_view digits;
  // s comes last, since ms and us end in it: 300ms matches ms and gives 300 * 0.001 = 0.3 s.
  for (const auto& [unit, factor] : {std::pair{"ms", 1e-3}, {"us", 1e-6}, {"s", 1.0}})
    if (v.ends_with(unit)) {
      scale = factor;
      digits = v.substr(0, v.size() - std::string_view(unit).size());
      break;
    }
  // scale stays 0 only when no unit matched.
  if (scale == 0) fail(what + ": needs its unit (s, ms, us or cycles), e.g. " + std::string(key) + "=2.5s");
  double x = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), x);
  // from_chars reads inf and nan as numbers, hence the isfinite test. Characters left over, as in
  // 2.5 s with a space, are refused too.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      !std::isfinite(x) || x < 0)
    fail(what + ": not a time from 0 on");
  return {x * scale, std::nullopt};
}

// Names stand at the index of their enum value, which lets line_of cast an index back to a Line.
std::vector<std::string> line_names() {
  std::vector<std::string> names;
  names.reserve(chain::kLineCount);
  for (int l = 0; l < chain::kLineCount; ++l)
    names.emplace_back(sim::line_name(static_cast<chain::Line>(l)));
  return names;
}

chain::Line line_of(std::string_view v) {
  const std::vector<std::string> names = line_names();
  for (std::size_t l = 0; l < names.size(); ++l)
    if (names[l] == v) return static_cast<chain::Line>(l);
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  const std::string hint = did_you_mean(v, names);
  fail("line=" + std::string(v) + ": no such line" + (hint.empty() ? " (" + all + ")" : hint));
}

// The word lists decide what is accepted, while no and yes only name the two choices in the
// message: level=high passes as 1 though the message says 0 or 1.
bool choice(std::string_view key, std::string_view v, const char* no, const char* yes,
            const std::vector<std::string>& no_words, const std::vector<std::string>& yes_words) {
  for (const std::string& w : no_words)
    if (v == w) return false;
  for (const std::string& w : yes_words)
    if (v == w) return true;
  fail(std::string(key) + "=" + std::string(v) + ": is neither " + no + " nor " + yes);
}

}  // namespace

std::string_view kind_name(Kind kind) {
  for (const KindKeys& k : kinds())
    if (k.kind == kind) return k.name;
  return "?";
}

// Needs a moment with one member set, as moment() returns: with no cycle it reads seconds.
std::string moment_text(const Moment& at) {
  std::ostringstream out;
  if (at.cycle)
    out << "cycle " << *at.cycle;
  else
    out << *at.seconds << " s";
  return out.str();
}

Fault parse_fault(std::string_view text) {
  // Without a colon the kind is the whole text and no keys follow, so stuck alone fails further on
  // for want of line.
  const std::size_t colon = text.find(':');
  const std::string_view kind_text = text.substr(0, colon);
  const KindKeys* kind = nullptr;
  std::vector<std::string> kind_names;
  for (const KindKeys& k : kinds()) {
    kind_names.emplace_back(k.name);
    if (kind_text == k.name) kind = &k;
  }
  if (!kind) {
    std::string all;
    for (const std::string& n : kind_names) all += (all.empty() ? "" : ", ") + n;
    const std::string hint = did_you_mean(kind_text, kind_names);
    fail("no such fault '" + std::string(kind_text) + "'" + (hint.empty() ? " (" + all + ")" : hint));
  }
  std::map<std::string, std::string, std::less<>> given;
  std::string_view rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  std::vector<std::string> keys = kind->required;
  keys.insert(keys.end(), kind->optional.begin(), kind->optional.end());
  // Each turn cuts one item at the next comma, and then at its first =, so a value may hold = but
  // not a comma.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0)
      fail("'" + std::string(item) + "' is not KEY=VALUE");
    const std::string key(item.substr(0, eq));
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      std::string all;
      for (const std::string& k : keys) all += (all.empty() ? "" : ", ") + k;
      const std::string hint = did_you_mean(key, keys);
      fail(std::string(kind->name) + " has no key '" + key + "'" +
           (hint.empty() ? " (" + all + ")" : hint));
    }
    // emplace keeps the first value and reports a repeated key, which is refused rather than
    // overwritten.
    if (!given.emplace(key, std::string(item.substr(eq + 1))).second)
      fail(key + " given twice");
  }
  for (const std::string& k : kind->required)
    if (!given.contains(k)) fail(std::string(kind->name) + " needs " + k + "=...");

  Fault f;
  f.kind = kind->kind;
  f.text = std::string(text);
  // Points into given, which no longer changes. Required keys are dereferenced without a test
  // below because the loop above has found them; optional ones give nullptr when absent.
  const auto value = [&](const char* key) -> const std::string* {
    const auto it = given.find(key);
    return it == given.end() ? nullptr : &it->second;
  };
  switch (f.kind) {
    case Kind::kStuck:
      f.line = line_of(*value("line"));
      f.level = choice("level", *value("level"), "0", "1", {"0", "low"}, {"1", "high"});
      f.at = moment("from", *value("from"));
      if (const std::string* u = value("until")) {
        f.until = moment("until", *u);
        // Seconds and cycles cannot be compared here, so both ends need the same kind. After that,
        // from=2s with until=500ms is refused, as 0.5 is not past 2.
        if (f.at.seconds.has_value() != f.until->seconds.has_value())
          fail("until=" + *u + ": give it as from is given, both in time or both in cycles");
        if (f.at.seconds ? *f.until->seconds <= *f.at.seconds : *f.until->cycle <= *f.at.cycle)
          fail("until=" + *u + ": not after from=" + *value("from"));
      }
      break;
    case Kind::kExtraEdge:
    case Kind::kMissingEdge:
    case Kind::kFlipData:
      f.frame = number("frame", *value("frame"));
      f.bit = number("bit", *value("bit"));
      break;
    case Kind::kChainBreak: {
      const std::uint64_t after = number("after", *value("after"));
      // Checked before the cast to int; check_fault narrows the range to the board's own drivers.
      if (after < 1 || after > 64) fail("after=" + *value("after") + ": drivers count from 1");
      f.after = static_cast<int>(after);
      // Without at, the chain is broken from the start of the run.
      f.at = value("at") ? moment("at", *value("at")) : Moment{0.0, std::nullopt};
      break;
    }
    case Kind::kBrownOut:
      f.at = moment("at", *value("at"));
      if (const std::string* d = value("drivers"))
        f.drivers_keep = choice("drivers", *d, "lose", "keep", {"lose"}, {"keep"});
      break;
    case Kind::kFlipMemory: {
      f.at = moment("at", *value("at"));
      f.bit = number("bit", *value("bit"));
      if (f.bit > 7) fail("bit=" + *value("bit") + ": a byte's bits are 0 to 7");
      const std::string* a = value("address");
      const std::string* s = value("symbol");
      // Equal means that both or neither were given.
      if ((a != nullptr) == (s != nullptr)) fail("flip-memory needs one of address=... and symbol=...");
      if (a) {
        const std::uint64_t address = number("address", *a);
        // Tested on the 64-bit value, as the cast would drop the upper bits: 0x120000000 would
        // become 0x20000000.
        if (address > 0xFFFF'FFFFu) fail("address=" + *a + ": past the 32-bit address space");
        f.address = static_cast<std::uint32_t>(address);
      } else {
        // table+4 gives the symbol table and offset 4; check_fault turns them into an address once
        // it has the image.
        const std::size_t plus = s->find('+');
        f.symbol = s->substr(0, plus);
        if (f.symbol.empty()) fail("symbol=" + *s + ": needs a name");
        if (plus != std::string::npos)
          f.offset = static_cast<std::int64_t>(number("symbol offset", s->substr(plus + 1)));
      }
      break;
    }
  }
  return f;
}

}  // namespace inject
