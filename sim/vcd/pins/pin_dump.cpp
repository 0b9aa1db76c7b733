/*
 * Turns pin changes into a value change dump on a second thread. The simulator's listener packs
 * each change into a 64-bit word and collects the words in chunks; full chunks queue for the
 * writer thread, which unpacks them into the VcdWriter and returns the emptied chunks for reuse.
 * One mutex and one condition variable guard the queue, the spares, the error and the closing
 * flag. Stopping joins the thread, and only then does finishing touch the writer.
 */
#include "vcd/pin_dump.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace vcd {
namespace {

constexpr std::size_t kChunkChanges = 1 << 15;
constexpr std::size_t kChunksInFlight = 4;

// Rounds to nearest, as a product just below a whole nanosecond would otherwise lose one.
std::uint64_t nanoseconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e9)); }

}  // namespace

PinDump::PinDump(sim::Simulator& simulator, std::ostream& out, const std::vector<std::string>& markers)
    : simulator_(simulator) {
  std::vector<std::string> names;
  std::array<int, chain::kLineCount> wire_of{};
  wire_of.fill(-1);
  for (int l = 0; l < chain::kLineCount; ++l) {
    if (!simulator.board().lines[static_cast<std::size_t>(l)]) continue;
    wire_of[static_cast<std::size_t>(l)] = static_cast<int>(names.size());
    names.emplace_back(sim::line_name(static_cast<chain::Line>(l)));
  }
  first_marker_ = static_cast<int>(names.size());
  names.insert(names.end(), markers.begin(), markers.end());
  writer_ = std::make_unique<VcdWriter>(out, names, "board");
  chunk_.reserve(kChunkChanges);
  for (int w : wire_of)
    if (w >= 0) append(0, w, false);
  for (std::size_t m = 0; m < markers.size(); ++m) append(0, first_marker_ + static_cast<int>(m), false);
  thread_ = std::thread([this] { write_chunks(); });
  // wire_of is captured by copy because the local array ends with the constructor.
  simulator.add_pin_listener([this, wire_of](const sim::PinChange& c) {
    const int w = wire_of[static_cast<std::size_t>(c.line)];
    if (w >= 0) append(nanoseconds(simulator_.time().seconds_at(c.cycle)), w, c.level);
  });
}

std::uint64_t PinDump::nanoseconds_at(std::uint64_t cycle) const {
  return nanoseconds(simulator_.time().seconds_at(cycle));
}

PinDump::~PinDump() {
  if (thread_.joinable()) stop_writer();
}

void PinDump::hand_over() {
  std::unique_lock lock(mutex_);
  // Blocks the simulator while four chunks wait, which bounds memory; an error lifts the limit.
  changed_.wait(lock, [this] { return full_.size() < kChunksInFlight || error_; });
  full_.push_back(std::move(chunk_));
  if (!spare_.empty()) {
    chunk_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    chunk_ = Chunk();
    chunk_.reserve(kChunkChanges);
  }
  lock.unlock();
  changed_.notify_all();
}

// The writer thread: formats and writes the chunks in order until closing with none left. After
// an error it only drops what comes, so that the simulator never waits for it.
void PinDump::write_chunks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !full_.empty() || closing_; });
    if (full_.empty()) return;
    Chunk chunk = std::move(full_.front());
    full_.pop_front();
    const bool failed = error_ != nullptr;
    lock.unlock();
    changed_.notify_all();
    if (!failed) {
      try {
        VcdWriter& writer = *writer_;
        // Time sits above bit 3, the wire in bits 1 to 3, the level in bit 0: 805 is time 50, wire
        // 2, level 1.
        for (const std::uint64_t c : chunk) writer.change(c >> 4, (c >> 1) & 7, (c & 1) != 0);
      } catch (...) {
        lock.lock();
        error_ = std::current_exception();
        lock.unlock();
      }
    }
    // Clearing keeps the capacity, so a reused chunk needs no new allocation.
    chunk.clear();
    lock.lock();
    spare_.push_back(std::move(chunk));
  }
}

void PinDump::stop_writer() {
  {
    std::lock_guard lock(mutex_);
    // The last, partly filled chunk is queued before closing is set, so the thread still writes
    // it.
    if (!chunk_.empty()) full_.push_back(std::move(chunk_));
    chunk_ = Chunk();
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint64_t PinDump::finish() {
  stop_writer();
  // Read without the lock, since the thread has been joined.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  const std::uint64_t end = nanoseconds(simulator_.seconds());
  writer_->finish(end);
  return end;
}

}  // namespace vcd
