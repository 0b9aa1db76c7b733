#include "compare/lockstep_source.h"

#include "app/link_watch.h"

namespace compare {

LockstepSource::LockstepSource(std::string path, const sim::BoardProfile& board,
                               const sim::Limits& limits)
    : path_(std::move(path)), limits_(limits) {
  limits_.frames.reset();
  try {
    image_ = std::make_unique<sim::ElfImage>(sim::ElfImage::load(path_));
  } catch (const sim::ImageError& e) {
    throw InputError{path_ + ": " + e.what()};
  }
  const sim::BoardKind kind = sim::board_from_symbols(*image_).value_or(board.kind);
  if (kind != board.kind)
    throw InputError{path_ + ": an image for the " + std::string(sim::profile(kind).name) +
                     " board, but the compared run is on the " + std::string(board.name) +
                     " board"};
  simulator_ = std::make_unique<sim::Simulator>(*image_, kind);
  simulator_->add_frame_listener([this](const sim::FrameRecord& f) { latched_ = f; });
  watch_ = std::make_unique<boardsim::LinkWatch>(*simulator_);
}

LockstepSource::~LockstepSource() = default;

std::optional<sim::FrameRecord> LockstepSource::next(const std::function<bool()>& stop_requested) {
  latched_.reset();
  sim::Limits one_more = limits_;
  one_more.frames = simulator_->frames() + 1;
  // Without a time or cycle limit, a reference that latches nothing would run for ever.
  const bool can_hang = !limits_.seconds && !limits_.cycles;
  bool quiet = false;
  const sim::Stop stop = simulator_->run(one_more, [&] {
    if (stop_requested && stop_requested()) return true;
    quiet = watch_->poll() && can_hang;
    return quiet;
  });
  if (latched_) return latched_;
  if (quiet) throw ReferenceStalled{path_ + ": the reference run: " + watch_->message()};
  if (stop == sim::Stop::kInterrupted) {
    stopped_ = true;
  } else if (stop == sim::Stop::kFault) {
    end_reason_ =
        "firmware fault in " + simulator_->fault()->where + ": " + simulator_->fault()->cause;
  } else if (stop == sim::Stop::kIdle) {
    end_reason_ = simulator_->idle_reason()->text();
  } else {
    end_reason_ = "run limit reached";
  }
  return std::nullopt;
}

std::string LockstepSource::here() const {
  return path_ + " (frame " + std::to_string(simulator_->frames() - 1) + ")";
}

std::string LockstepSource::end() const {
  return path_ + ": the reference run ended after " + std::to_string(simulator_->frames()) +
         " frames (" + end_reason_ + ")";
}

}  // namespace compare
