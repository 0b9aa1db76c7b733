#pragma once
// The web player of a run: one self-contained HTML page (no request beyond itself) that plays the
// LED strip at the run's own pace, with the effects marked along a scrubber.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace html {

struct ShowEffect {
  std::string name;
  double start_s;
  double end_s;
};

// An injected fault, marked in red along the scrubber.
struct ShowFault {
  std::string name;
  double at_s;
};

// What the page plays. Frame i is on show from times_s[i] until the next frame (the last until
// end_s) and lights LED n in screen colour rgb[(i * leds + n) * 3 + 0..2].
struct Show {
  std::string title;
  std::string board;
  int leds = 0;
  std::vector<std::uint64_t> indices;  // the frames' numbers in the run
  std::vector<double> times_s;
  std::vector<std::uint8_t> rgb;
  std::vector<ShowEffect> effects;
  std::vector<ShowFault> faults;
  double end_s = 0;
};

// Why `path` cannot take a page judged by its name alone (an ending other than .html or .htm);
// empty when it can.
std::string destination_error(const std::filesystem::path& path);

// The page for `show`: the player template with the show filled in.
std::string render_page(const Show& show);

// Frames kept elsewhere than in a Show (a recording on disk): a walk calls the visitor once for
// each frame in order, with its number, its time and its leds * 3 screen colour bytes, and says
// whether it could read them all. The page asks for the frames several times over.
using FrameVisitor =
    std::function<void(std::uint64_t index, double time_s, const std::uint8_t* rgb)>;
using FrameWalk = std::function<bool(const FrameVisitor&)>;

// The page of `show` with the frames `walk` visits in place of show's own, written to `out` as it
// is made (the same bytes as render_page of the show holding those frames). False when the walk
// failed.
bool stream_page(std::ostream& out, const Show& show, const FrameWalk& walk);

}  // namespace html
