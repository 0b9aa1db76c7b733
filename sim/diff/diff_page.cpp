#include "diff/diff_page.h"

#include <algorithm>
#include <locale>
#include <nlohmann/json.hpp>

#include "diff_template.h"
#include "html/page_encoding.h"
#include "sim/image/name_text.h"
#include "view/strip_view.h"

namespace diff {
namespace {

constexpr std::string_view kPlaceholder = "@DIFF_DATA@";

// JSON that is also safe inside a <script> element: '<', '>' and '&' occur only in strings, where
// they become escapes.
std::string script_json(const nlohmann::json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

char row_letter(Verdict v) {
  switch (v) {
    case Verdict::kEqual: return '=';
    case Verdict::kTiming: return 't';
    case Verdict::kValues: return 'v';
    case Verdict::kFrames: return 'f';
    case Verdict::kMoved: return 'm';
    case Verdict::kMissing: return 'x';
    case Verdict::kNew: return 'n';
  }
  return '=';
}

// One side's frames: "dt" (latch times, ns, as steps), "di" (indices as steps from -1), "kind"
// ("d" or "g" a frame), "rgb" (screen colours of each frame, dark for a dot-correction frame).
bool write_side(std::ostream& out, const ShowDiff& diff, bool reference_side,
                const std::string& name) {
  const sim::BoardProfile& board = diff.board();
  out << "{\"name\":" << script_json(sim::valid_utf8(name)) << ",\"dt\":";
  html::Steps times(out, 0);
  if (!diff.frames(reference_side, [&](const sim::FrameRecord& f) {
        times.add(static_cast<std::int64_t>(std::llround(f.time_s * 1e9)));
      }))
    return false;
  times.finish();
  out << ",\"di\":";
  html::Steps indices(out, -1);
  if (!diff.frames(reference_side, [&](const sim::FrameRecord& f) {
        indices.add(static_cast<std::int64_t>(f.index));
      }))
    return false;
  indices.finish();
  out << ",\"kind\":\"";
  if (!diff.frames(reference_side, [&](const sim::FrameRecord& f) {
        out << (f.kind == chain::FrameKind::kGrayscale ? 'g' : 'd');
      }))
    return false;
  out << "\",\"rgb\":\"";
  html::Base64 rgb(out);
  std::vector<std::uint8_t> colours(3 * static_cast<std::size_t>(board.leds));
  if (!diff.frames(reference_side, [&](const sim::FrameRecord& f) {
        std::fill(colours.begin(), colours.end(), 0);
        if (f.kind == chain::FrameKind::kGrayscale) {
          std::size_t k = 0;
          auto screen = [](int v) {
            return view::to_screen(static_cast<std::uint16_t>(std::clamp(v, 0, 0xffff)));
          };
          for (const sim::Rgb& led : board.colours(f.values)) {
            if (k + 3 > colours.size()) break;
            colours[k++] = screen(led.r);
            colours[k++] = screen(led.g);
            colours[k++] = screen(led.b);
          }
        }
        rgb.add(colours.data(), colours.size());
      }))
    return false;
  rgb.finish();
  out << "\"}";
  return true;
}

// The aligned rows: "r" and "c" the frame of each side (-1: none) and "e" the effect, as steps;
// "v" one letter a row for its verdict; "leds" [row, mask] for the rows whose frames differ in
// values, bit n of the mask set when LED n differs.
bool write_rows(std::ostream& out, const ShowDiff& diff) {
  auto ordinal = [](std::uint64_t o) {
    return o == Row::kNone ? std::int64_t{-1} : static_cast<std::int64_t>(o);
  };
  out << "{\"r\":";
  html::Steps reference(out, -1);
  if (!diff.rows([&](const Row& r) { reference.add(ordinal(r.reference)); })) return false;
  reference.finish();
  out << ",\"c\":";
  html::Steps changed(out, -1);
  if (!diff.rows([&](const Row& r) { changed.add(ordinal(r.changed)); })) return false;
  changed.finish();
  out << ",\"e\":";
  html::Steps effect(out, 0);
  if (!diff.rows([&](const Row& r) { effect.add(r.effect); })) return false;
  effect.finish();
  out << ",\"v\":\"";
  if (!diff.rows([&](const Row& r) { out << row_letter(r.verdict); })) return false;
  out << "\",\"leds\":[";
  std::uint64_t at = 0;
  bool first = true;
  if (!diff.rows([&](const Row& r) {
        if (r.changed_leds) {
          out << (first ? "" : ",") << "[" << at << "," << r.changed_leds << "]";
          first = false;
        }
        ++at;
      }))
    return false;
  out << "]}";
  return true;
}

// Each fault's moment (and a stuck line's release) as the row of NEW's first frame to latch at or
// after it (the last row when none does): "faults" [{name, at, row}].
bool write_fault_rows(std::ostream& out, const ShowDiff& diff, const InjectedFaults& injected) {
  struct Mark {
    std::string name;
    double at;
    std::uint64_t ordinal = Row::kNone;
    std::int64_t row = -1;
  };
  std::vector<Mark> marks;
  for (const InjectedFault& f : injected.faults) {
    if (f.seconds) marks.push_back({f.fault, *f.seconds});
    if (f.released_s) marks.push_back({f.fault + " (released)", *f.released_s});
  }
  std::uint64_t ordinal = 0;
  if (!diff.frames(false, [&](const sim::FrameRecord& f) {
        for (Mark& m : marks)
          if (m.ordinal == Row::kNone && f.time_s >= m.at) m.ordinal = ordinal;
        ++ordinal;
      }))
    return false;
  std::int64_t rows = 0;
  if (!diff.rows([&](const Row& r) {
        for (Mark& m : marks)
          if (m.row < 0 && m.ordinal != Row::kNone && r.changed == m.ordinal) m.row = rows;
        ++rows;
      }))
    return false;
  nlohmann::json list = nlohmann::json::array();
  for (const Mark& m : marks)
    list.push_back({{"name", sim::valid_utf8(m.name)}, {"at", m.at}, {"row", m.row < 0 ? std::max<std::int64_t>(rows - 1, 0) : m.row}});
  out << ",\"faults\":" << script_json(list);
  return true;
}

bool write_data(std::ostream& out, const ShowDiff& diff, const Result& result, const Names& names,
                const std::string& title, const InjectedFaults* injected) {
  const sim::BoardProfile& board = diff.board();
  nlohmann::json effects = nlohmann::json::array();
  for (const EffectDiff& e : result.effects)
    effects.push_back({{"name", sim::valid_utf8(e.name)},
                       {"verdict", verdict_name(e.verdict)},
                       {"detail", effect_detail(e, board)},
                       {"row", e.row},
                       {"frames", e.changed ? e.changed->count : e.reference->count}});
  out << "{\"title\":" << script_json(sim::valid_utf8(title))
      << ",\"board\":" << script_json(std::string(board.name)) << ",\"leds\":" << board.leds
      << ",\"equal\":" << (result.equal() ? "true" : "false")
      << ",\"effects\":" << script_json(effects) << ",\"reference\":";
  if (!write_side(out, diff, true, names.reference)) return false;
  out << ",\"changed\":";
  if (!write_side(out, diff, false, names.changed)) return false;
  out << ",\"rows\":";
  if (!write_rows(out, diff)) return false;
  if (injected && !write_fault_rows(out, diff, *injected)) return false;
  out << "}";
  return true;
}

// With injected faults, a script of their own after the page's: each fault a red mark across the
// band at its row, named in its tooltip, a click going to that row; body.dataset.faults has each
// mark's row and box ("row:left,top,right,bottom") in page pixels. A page without faults has none
// of it.
constexpr std::string_view kFaultMarks = R"js(<script>
"use strict";
(function () {
  const d = JSON.parse(document.getElementById("diff").textContent);
  const band = document.getElementById("band");
  const rows = Number(document.body.dataset.rows);
  const marks = d.faults.map((f) => {
    const mark = document.createElement("div");
    mark.style.cssText = "position: absolute; width: 0; border-left: 2px solid #e03030; cursor: pointer;";
    mark.title = "fault: " + f.name + " (" + f.at.toFixed(6) + " s)";
    mark.addEventListener("click", () => { location.hash = "#row=" + f.row; });
    document.body.append(mark);
    return {row: f.row, mark};
  });
  function place() {
    const b = band.getBoundingClientRect();
    for (const f of marks) {
      const x = b.left + window.scrollX + Math.floor(f.row * b.width / Math.max(rows, 1));
      f.mark.style.left = Math.round(x - 1) + "px";
      f.mark.style.top = Math.round(b.top + window.scrollY - 3) + "px";
      f.mark.style.height = Math.round(b.height + 6) + "px";
    }
    const rect = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round).join(",");
    document.body.dataset.faults = marks.map((f) => f.row + ":" + rect(f.mark.getBoundingClientRect())).join(" ");
  }
  window.addEventListener("resize", place);
  place();
})();
</script>
)js";

}  // namespace

std::string write_page(std::ostream& out, const ShowDiff& diff, const Result& result,
                       const Names& names, const std::string& title, const InjectedFaults* injected) {
  const std::locale previous = out.imbue(std::locale::classic());
  const std::size_t at = kDiffTemplate.find(kPlaceholder);
  out << kDiffTemplate.substr(0, at);
  const bool whole = write_data(out, diff, result, names, title, injected);
  if (whole) {
    const std::string_view rest = kDiffTemplate.substr(at + kPlaceholder.size());
    const std::size_t body_end = rest.rfind("</body>");
    if (!injected || body_end == std::string_view::npos) out << rest;
    else out << rest.substr(0, body_end) << kFaultMarks << rest.substr(body_end);
  }
  out.imbue(previous);
  return whole ? "" : "the frames could not be read back from the temporary files";
}

}  // namespace diff
