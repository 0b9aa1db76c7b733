/*
 * Turns a Show into one HTML page: the built-in player template with the show's JSON written where
 * its placeholder stands. stream_page takes the frames from a walk and render_page from the
 * vectors in the Show itself; both wrap their source as Fields, so the same functions write either
 * page. The JSON holds times, indices and colours as three runs one after another, so a walk is
 * run once for each and has to give the same frames every time. A walk that fails ends the page
 * midway and comes back as false.
 */
#include "html/show_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <locale>
#include <span>
#include <sstream>
#include <string_view>

#include "html/page_encoding.h"
#include "player_template.h"

namespace html {
namespace {

constexpr std::string_view kPlaceholder = "@SHOW_DATA@";

// A JSON string that is also safe inside a <script> element: no '<', so no "</script>".
std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Unsigned, so that bytes of 0x80 and up, as in UTF-8 text, compare as large values and are
    // copied unchanged; a negative char would count as a control character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, and the player's JSON.parse would refuse them, so they become 0.
// Nine decimals are written even when they are zeros: 2.5 gives 2.500000000.
std::string json_number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9f", std::isfinite(value) ? value : 0.0);
  return buf;
}

// Where the show's JSON gets the frames' fields from: each walk visits one field of every frame in
// order and says whether it could.
template <typename T>
using FieldWalk = std::function<bool(const std::function<void(T)>&)>;
struct Fields {
  FieldWalk<double> times_s;
  FieldWalk<std::uint64_t> indices;
  FieldWalk<std::span<const std::uint8_t>> rgb;
};

// The show's JSON: frame times as nanoseconds, frame numbers from -1, the colours in base64.
bool stream_show_json(std::ostream& out, const Show& show, const Fields& fields) {
  out << "{\"title\":" << json_string(show.title) << ",\"board\":" << json_string(show.board)
      << ",\"leds\":" << show.leds << ",\"end\":" << json_number(show.end_s) << ",\"effects\":[";
  for (std::size_t i = 0; i < show.effects.size(); ++i) {
    const ShowEffect& e = show.effects[i];
    out << (i ? "," : "") << "{\"name\":" << json_string(e.name)
        << ",\"start\":" << json_number(e.start_s) << ",\"end\":" << json_number(e.end_s) << "}";
  }
  out << "]";
  // Left out altogether when there are no faults; the marks' script reads this key, and
  // stream_fields adds that script only when there are some.
  if (!show.faults.empty()) {
    out << ",\"faults\":[";
    for (std::size_t i = 0; i < show.faults.size(); ++i)
      out << (i ? "," : "") << "{\"name\":" << json_string(show.faults[i].name)
          << ",\"at\":" << json_number(show.faults[i].at_s) << "}";
    out << "]";
  }
  out << ",\"dt\":";
  Steps times(out, 0);
  // Rounded to the nearest nanosecond, so a product that falls just short of a whole number does
  // not lose one: 0.25 s gives 250000000.
  if (!fields.times_s([&](double t) { times.add(std::llround(t * 1e9)); })) return false;
  times.finish();
  out << ",\"di\":";
  Steps indices(out, -1);
  if (!fields.indices([&](std::uint64_t i) { indices.add(static_cast<std::int64_t>(i)); }))
    return false;
  indices.finish();
  out << ",\"rgb\":\"";
  Base64 rgb(out);
  if (!fields.rgb([&](std::span<const std::uint8_t> c) { rgb.add(c.data(), c.size()); }))
    return false;
  rgb.finish();
  out << "\"}";
  return true;
}

// The fields a Show holds.
Fields own_fields(const Show& show) {
  return {[&show](const std::function<void(double)>& visit) {
            for (double t : show.times_s) visit(t);
            return true;
          },
          [&show](const std::function<void(std::uint64_t)>& visit) {
            for (std::uint64_t i : show.indices) visit(i);
            return true;
          },
          [&show](const std::function<void(std::span<const std::uint8_t>)>& visit) {
            // One span covers the colours of all frames, where walked_fields gives a span per
            // frame; the encoder is fed the same bytes in the same order.
            visit(show.rgb);
            return true;
          }};
}

// The fields of the frames a walk visits.
Fields walked_fields(const FrameWalk& walk, int leds) {
  // Three bytes per LED, so 10 LEDs give spans of 30 bytes; a negative count is taken as 0 before
  // the cast could turn it into a huge size.
  const auto bytes = static_cast<std::size_t>(std::max(leds, 0)) * 3;
  return {[&walk](const std::function<void(double)>& visit) {
            return walk([&](std::uint64_t, double t, const std::uint8_t*) { visit(t); });
          },
          [&walk](const std::function<void(std::uint64_t)>& visit) {
            return walk([&](std::uint64_t i, double, const std::uint8_t*) { visit(i); });
          },
          [&walk, bytes](const std::function<void(std::span<const std::uint8_t>)>& visit) {
            return walk([&](std::uint64_t, double, const std::uint8_t* c) { visit({c, bytes}); });
          }};
}

// With injected faults, a script of their own after the player's: each fault a red mark through
// the effects' marks and the scrubber at its moment, named in its tooltip; body.dataset.faults has
// each mark's box (left,top,right,bottom) in page pixels. A page without faults has none of it.
constexpr std::string_view kFaultMarks = R"js(<script>
"use strict";
(function () {
  const show = JSON.parse(document.getElementById("show").textContent);
  const box = document.getElementById("effects");
  const marks = show.faults.map((f) => {
    const mark = document.createElement("div");
    mark.style.cssText = "position: absolute; top: 0; bottom: -22px; border-left: 2px solid #e03030;";
    mark.title = "fault: " + f.name + " (" + f.at.toFixed(6) + " s)";
    box.append(mark);
    return {at: f.at, mark};
  });
  function place() {
    for (const f of marks) f.mark.style.left = Math.round(box.clientWidth * f.at / show.end) + "px";
    const rect = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round).join(",");
    document.body.dataset.faults = marks.map((f) => rect(f.mark.getBoundingClientRect())).join(" ");
  }
  window.addEventListener("resize", place);
  place();
})();
</script>
)js";

bool stream_fields(std::ostream& out, const Show& show, const Fields& fields) {
  const std::size_t at = kPlayerTemplate.find(kPlaceholder);
  if (at == std::string_view::npos) {
    out << kPlayerTemplate;
    return true;
  }
  out << kPlayerTemplate.substr(0, at);
  if (!stream_show_json(out, show, fields)) return false;
  const std::string_view rest = kPlayerTemplate.substr(at + kPlaceholder.size());
  // The search runs from the end, so the script lands before the last closing tag; with no such
  // tag the page goes out without the script.
  const std::size_t body_end = rest.rfind("</body>");
  if (show.faults.empty() || body_end == std::string_view::npos) {
    out << rest;
    return true;
  }
  out << rest.substr(0, body_end) << kFaultMarks << rest.substr(body_end);
  return true;
}

}  // namespace

// An empty result means the path is accepted. Case is ignored, so Show.HTML passes, while the
// message quotes the ending as it was typed.
std::string destination_error(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending == ".html" || ending == ".htm") return {};
  return "unknown page type '" + path.extension().string() + "' for " + path.string() +
         " (use .html)";
}

bool stream_page(std::ostream& out, const Show& show, const FrameWalk& walk) {
  // Under a locale that groups digits, the stream would write 1000 LEDs as 1,000 and break the
  // JSON. The caller's locale is put back afterwards, on a failed walk too.
  const std::locale previous = out.imbue(std::locale::classic());
  const bool whole = stream_fields(out, show, walked_fields(walk, show.leds));
  out.imbue(previous);
  return whole;
}

std::string render_page(const Show& show) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  stream_fields(out, show, own_fields(show));
  return std::move(out).str();
}

}  // namespace html
