#include "compare/lockstep_source.h"

namespace compare {
namespace {

constexpr std::size_t kFramesAhead = 64;

}  // namespace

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
  // On the reference thread: waits while the frames ahead are enough.
  simulator_->add_frame_listener([this](const sim::FrameRecord& f) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ahead_.size() < kFramesAhead || cancelled_; });
    if (cancelled_) return;
    ahead_.push_back(f);
    lock.unlock();
    changed_.notify_all();
  });
}

LockstepSource::~LockstepSource() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LockstepSource::run_reference() {
  std::string reason;
  try {
    const sim::Stop stop = simulator_->run(limits_, [this] {
      std::lock_guard lock(mutex_);
      return cancelled_;
    });
    if (stop == sim::Stop::kFault) {
      reason =
          "firmware fault in " + simulator_->fault()->where + ": " + simulator_->fault()->cause;
    } else if (stop == sim::Stop::kIdle) {
      reason = simulator_->idle_reason()->text();
    } else {
      reason = "run limit reached";
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    error_ = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    end_reason_ = std::move(reason);
    frames_at_end_ = simulator_->frames();
    ended_ = true;
  }
  changed_.notify_all();
}

std::optional<sim::FrameRecord> LockstepSource::next() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run_reference(); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ahead_.empty() || ended_; });
  if (ahead_.empty()) {
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
  }
  sim::FrameRecord f = std::move(ahead_.front());
  ahead_.pop_front();
  ++returned_;
  lock.unlock();
  changed_.notify_all();
  return f;
}

std::string LockstepSource::here() const {
  return path_ + " (frame " + std::to_string(returned_ - 1) + ")";
}

std::string LockstepSource::end() const {
  std::lock_guard lock(mutex_);
  return path_ + ": the reference run ended after " + std::to_string(frames_at_end_) + " frames (" +
         end_reason_ + ")";
}

}  // namespace compare
