/*
 * Runs another image in its own simulator on a second thread and hands its frames over through a
 * bounded queue. The first next() starts the thread; the frame listener fills ahead_, next()
 * empties it, and both sides wait on changed_ under mutex_. When the run is over, run_reference()
 * publishes how it ended, and next() gives out the frames still queued before it reports that end.
 * The destructor cancels the run and joins the thread.
 */
#include "lockstep_source.h"

#include <chrono>
#include <stdexcept>

#include "sim/run/link_watch.h"

namespace compare {
namespace {

constexpr std::size_t kFramesAhead = 64;
// How often a wait for the reference looks at the caller's stop request.
constexpr std::chrono::milliseconds kStopPoll{20};

}  // namespace

LockstepSource::LockstepSource(
    std::string path, const sim::BoardProfile& board, const sim::Limits& limits,
    const std::function<std::unique_ptr<RunAttachment>(sim::Simulator&)>& attach)
    : path_(std::move(path)), limits_(limits) {
  if (!attach) limits_.frames.reset();
  try {
    image_ = std::make_unique<sim::ElfImage>(sim::ElfImage::load(path_));
  } catch (const sim::ImageError& e) {
    throw InputError{path_ + ": " + e.what()};
  }
  // An image whose symbols don't tell its board is taken to be for the compared run's board.
  const sim::BoardKind kind = sim::board_from_symbols(*image_).value_or(board.kind());
  if (kind != board.kind())
    throw InputError{path_ + ": an image for the " + std::string(sim::profile(kind).name) +
                     " board, but the compared run is on the " + std::string(board.name) +
                     " board"};
  try {
    simulator_ = std::make_unique<sim::Simulator>(*image_, kind);
  } catch (const std::runtime_error& e) {  // an engine for the reference cannot start
    throw InputError{path_ + ": " + e.what()};
  }
  // On the reference thread: waits while the frames ahead are enough.
  simulator_->add_frame_listener([this](const sim::FrameRecord& f) {
    std::unique_lock lock(mutex_);
    // Without cancelled_ in the condition, a reference blocked on 64 queued frames would never
    // wake, and the destructor's join would hang.
    changed_.wait(lock, [this] { return ahead_.size() < kFramesAhead || cancelled_; });
    if (cancelled_) return;
    ahead_.push_back(f);
    lock.unlock();
    changed_.notify_all();
  });
  watch_ = std::make_unique<sim::LinkWatch>(*simulator_);
  if (attach) attachment_ = attach(*simulator_);
}

LockstepSource::~LockstepSource() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
  // Not joinable when next() was never called, as the thread starts there.
  if (thread_.joinable()) thread_.join();
  attachment_.reset();  // before the simulator it holds on to
}

void LockstepSource::run_reference() {
  std::string reason;
  std::optional<std::string> stalled;
  bool at_limit = false;
  // Without a time or cycle limit, a reference that latches nothing would run for ever.
  const bool can_hang = !limits_.seconds && !limits_.cycles &&
                        !(attachment_ && attachment_->link_may_stay_quiet());
  try {
    bool quiet = false;
    const sim::Stop stop = simulator_->run(limits_, [&] {
      {
        std::lock_guard lock(mutex_);
        if (cancelled_) return true;
      }
      // Polled first, so the watch sees every slice that isn't cancelled, even when a quiet link
      // must not end the run.
      quiet = watch_->poll() && can_hang;
      return quiet;
    });
    if (quiet) {
      stalled = path_ + ": the reference run: " + watch_->message();
    } else if (stop == sim::Stop::kFault) {
      reason =
          "firmware fault in " + simulator_->fault()->where + ": " + simulator_->fault()->cause;
    } else if (stop == sim::Stop::kIdle) {
      reason = simulator_->idle_reason()->text();
    } else {
      reason = "run limit reached";
      at_limit = stop == sim::Stop::kBound &&
                 simulator_->limit_reached(limits_) == sim::Limit::kSeconds;
    }
    if (attachment_) attachment_->finish();
  } catch (...) {
    std::lock_guard lock(mutex_);
    // Kept for next() to rethrow on the caller's thread; leaving the thread function, it would
    // terminate the process.
    error_ = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    end_reason_ = std::move(reason);
    stalled_ = std::move(stalled);
    frames_at_end_ = simulator_->frames().total();
    time_limit_reached_ = at_limit;
    // Set under the same lock as the results above, so whoever sees ended_ sees them too.
    ended_ = true;
  }
  changed_.notify_all();
}

std::optional<sim::FrameRecord> LockstepSource::next(const std::function<bool()>& stop_requested) {
  if (!thread_.joinable()) thread_ = std::thread([this] { run_reference(); });
  std::unique_lock lock(mutex_);
  // False after 20 ms with neither a frame nor the end; only then is the stop request looked at,
  // so a queued frame is returned without asking.
  while (!changed_.wait_for(lock, kStopPoll, [this] { return !ahead_.empty() || ended_; })) {
    if (stop_requested && stop_requested()) {
      stopped_ = true;
      return std::nullopt;
    }
  }
  // Empty here means the run has ended.
  if (ahead_.empty()) {
    if (error_) std::rethrow_exception(error_);
    if (stalled_) throw ReferenceStalled{*stalled_};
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
  // Frames count from 0: after the third next() this says "frame 2". Needs a frame already
  // returned.
  return path_ + " (frame " + std::to_string(returned_ - 1) + ")";
}

bool LockstepSource::reached_time_limit() const {
  std::lock_guard lock(mutex_);
  return time_limit_reached_;
}

std::string LockstepSource::end() const {
  std::lock_guard lock(mutex_);
  return path_ + ": the reference run ended after " + std::to_string(frames_at_end_) +
         " frames (" + end_reason_ + ")";
}

}  // namespace compare
