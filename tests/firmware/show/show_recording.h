#pragma once
// Runs firmware code on the host backend and keeps what the drivers received: the latched frames,
// decoded by the chain model, and the show's busy-waits (any wait longer than the link's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "chain_probe.h"
#include "platform_host/recorder.h"
#include "show_reference.h"

namespace show_reference {

// The link's own waits inside a frame are 3, 6 and 15 cycles.
inline constexpr std::uint32_t kLongestLinkWait = 15;

struct Recording {
  Timeline timeline;                          // grayscale frames and pauses
  std::vector<std::vector<int>> dot_corrections;
  std::vector<std::size_t> dot_correction_at;  // grayscale frames sent before each one
  int brightest = 0;                          // largest grayscale value latched
};

// Plays `run` until it returns or `frame_limit` grayscale frames have been latched.
inline Recording record(const Image& image, const std::function<void()>& run,
                        std::size_t frame_limit = std::numeric_limits<std::size_t>::max()) {
  using platform_host::Event;
  using platform_host::EventKind;
  using platform_host::recorder;

  Recording out;
  const bool trio = image.layout == Layout::kPlanar;
  test_support::ChainProbe probe(
      trio ? chain::DriverKind::kSixteenChannel : chain::DriverKind::kTwentyFourChannel,
      image.drivers,
      trio ? std::span<const test_support::LineWiring>(test_support::kTrioWiring)
           : std::span<const test_support::LineWiring>(test_support::kTwentyFourChannelWiring));

  recorder().reset();
  recorder().keep_events(false);
  recorder().set_listener([&](const Event& e) {
    if (e.kind == EventKind::kWait && e.value > kLongestLinkWait) out.timeline.pause(e.value);
    probe.feed(e);
    auto& frames = probe.frames();
    if (frames.empty()) return;
    for (const chain::Frame& f : frames) {
      if (f.kind == chain::FrameKind::kDotCorrection) {
        out.dot_corrections.push_back(f.values);
        out.dot_correction_at.push_back(out.timeline.frames.size());
        continue;
      }
      for (int v : f.values) out.brightest = std::max(out.brightest, v);
      out.timeline.show(leds_of(f.values, image.layout));
    }
    frames.clear();
    if (out.timeline.frames.size() >= frame_limit) throw platform_host::Stop{};
  });
  try {
    run();
  } catch (const platform_host::Stop&) {
  }
  recorder().set_listener(nullptr);
  return out;
}

// Compares frame by frame and reports the first difference only, to keep failures readable.
inline ::testing::AssertionResult same_frames(const std::vector<Leds>& actual,
                                              const std::vector<Leds>& expected,
                                              std::size_t first = 0) {
  for (std::size_t f = 0; f < expected.size(); ++f) {
    if (first + f >= actual.size())
      return ::testing::AssertionFailure() << "only " << actual.size() << " frames recorded";
    for (int n = 0; n < kLeds; ++n) {
      const auto led = static_cast<std::size_t>(n);
      if (actual[first + f][led] != expected[f][led])
        return ::testing::AssertionFailure()
               << "frame " << f << " (0-based), LED " << n << ": " << actual[first + f][led]
               << ", expected " << expected[f][led];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace show_reference
