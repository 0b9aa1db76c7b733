/*
 * Stores the frames of one side in a temporary file as they are pulled and groups consecutive
 * frames of one effect into an Occurrence. pull() ends the side on a limit, a stop or the source's
 * own end and notes which it was; after that it reads nothing more. read() turns records back into
 * frames by ordinal, relying on their fixed size and on the same layout that pull() writes.
 */
#include "side.h"

#include <cerrno>
#include <cstring>

namespace diff {
namespace {

// A frame in the file: index, cycle, time, kind, then one 32-bit value per channel.
constexpr std::size_t kHead = 2 * sizeof(std::uint64_t) + sizeof(double) + sizeof(std::uint32_t);

}  // namespace

// A record takes 28 bytes and 4 per channel, so 124 for 24 channels.
ShowDiff::Side::Side(std::size_t channels, const Options& options)
    : channels_(channels),
      options_(options),
      file_(std::tmpfile()),
      record_(kHead + channels * sizeof(std::int32_t)) {
  if (!file_) fail("no temporary file for the frames");
}

// Reads errno, so it must be called right after the call that failed.
void ShowDiff::Side::fail(const std::string& what) const {
  throw compare::InputError{"diff: " + what + ": " + std::strerror(errno)};
}

bool ShowDiff::Side::pull(compare::FrameSource& source,
                          const std::function<bool()>& stop_requested) {
  if (ended_) return false;
  // Tested before reading, so no frame beyond the limit is taken from the source. time_cut_ stays
  // false, so this cut does not make ShowDiff::run trim the other side.
  if (options_.frames && summary_.frames >= *options_.frames) {
    ended_ = summary_.cut = true;
    summary_.end = source.here() + ": the frame limit (" + std::to_string(*options_.frames) + ")";
    return false;
  }
  std::optional<sim::FrameRecord> f = source.next(stop_requested);
  // Looked at before the missing frame, or a stop could pass for the end of the source. A frame
  // that came along with the stop is dropped.
  if (source.stopped() || (stop_requested && stop_requested())) {
    ended_ = stopped_ = true;
    summary_.end = "stopped";
    return false;
  }
  if (!f) {
    ended_ = true;
    summary_.end = source.end();
    time_cut_ = summary_.cut = source.reached_time_limit();
    // An image's run tells its end as a reference's; here either side may be the one.
    if (const std::size_t at = summary_.end.find(": the reference run "); at != std::string::npos)
      summary_.end.replace(at, 20, ": the run ");
    return false;
  }
  // A frame exactly at the limit is kept; the first one after it is dropped.
  if (options_.seconds && f->time_s > *options_.seconds) {
    ended_ = summary_.cut = time_cut_ = true;
    summary_.end = source.here() + ": the time limit";
    return false;
  }
  if (f->values.size() != channels_)
    throw compare::InputError{source.here() + ": " + std::to_string(f->values.size()) +
                              " channel values, but the other side has " +
                              std::to_string(channels_)};
  std::uint8_t* r = record_.data();
  const auto kind = static_cast<std::uint32_t>(f->kind);
  std::memcpy(r, &f->index, 8);
  std::memcpy(r + 8, &f->cycle, 8);
  std::memcpy(r + 16, &f->time_s, 8);
  std::memcpy(r + 24, &kind, 4);
  for (std::size_t c = 0; c < channels_; ++c) {
    const auto v = static_cast<std::int32_t>(f->values[c]);
    std::memcpy(r + kHead + 4 * c, &v, 4);
  }
  if (std::fwrite(r, record_.size(), 1, file_.get()) != 1) fail("the frames' temporary file");

  // A name that returns after another begins a new occurrence: a, a, b, a makes three.
  if (effects_.empty() || effects_.back().effect != f->effect) {
    Occurrence o;
    o.effect = f->effect;
    o.position = effects_.size();
    o.first = summary_.frames;
    o.first_index = f->index;
    // The last frame before the effect, or 0 for the first effect, so the wait before its first
    // frame is part of its timing.
    o.base_cycle = last_cycle_;
    o.base_s = last_s_;
    o.start_s = f->time_s;
    effects_.push_back(std::move(o));
  }
  Occurrence& o = effects_.back();
  ++o.count;
  o.end_s = f->time_s;
  last_cycle_ = f->cycle;
  last_s_ = f->time_s;
  ++summary_.frames;
  return true;
}

bool ShowDiff::Side::read(std::uint64_t first, std::uint64_t count,
                          std::vector<sim::FrameRecord>& out) const {
  out.clear();
  std::FILE* f = file_.get();
  // Flushed first, so that frames still in the write buffer can be read back. Record 10 of 124
  // bytes starts at 1240.
  if (std::fflush(f) != 0 ||
      std::fseek(f, static_cast<long>(first * record_.size()), SEEK_SET) != 0)
    return false;
  // A buffer of its own, as record_ belongs to pull() and this method is const.
  std::vector<std::uint8_t> r(record_.size());
  bool whole = true;
  for (std::uint64_t k = 0; k < count; ++k) {
    if (std::fread(r.data(), r.size(), 1, f) != 1) {
      whole = false;
      break;
    }
    sim::FrameRecord frame{};
    std::uint32_t kind = 0;
    std::memcpy(&frame.index, r.data(), 8);
    std::memcpy(&frame.cycle, r.data() + 8, 8);
    std::memcpy(&frame.time_s, r.data() + 16, 8);
    std::memcpy(&kind, r.data() + 24, 4);
    frame.kind = static_cast<chain::FrameKind>(kind);
    frame.values.resize(channels_);
    for (std::size_t c = 0; c < channels_; ++c) {
      std::int32_t v = 0;
      std::memcpy(&v, r.data() + kHead + 4 * c, 4);
      frame.values[c] = v;
    }
    out.push_back(std::move(frame));
  }
  // Frames read later are appended.
  return std::fseek(f, 0, SEEK_END) == 0 && whole;
}

}  // namespace diff
