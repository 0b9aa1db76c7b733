#include "edges/edge_recorder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace edges {
namespace {

// Words in a block (128 KiB): one hand-over, a lock and a wake-up of the thread, in 16384 edges.
constexpr std::size_t kBlockWords = 1 << 14;
constexpr std::size_t kBlocksInFlight = 8;
// The time bases before the present one that the thread keeps (MCLK changes a few times a run).
constexpr std::size_t kEarlierClocks = 16;

std::uint64_t nanoseconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e9)); }

}  // namespace

Wires::Wires(const sim::BoardProfile& board, const std::vector<std::string>& markers) {
  of_line.fill(-1);
  for (int l = 0; l < chain::kLineCount; ++l) {
    if (!board.lines[static_cast<std::size_t>(l)]) continue;
    of_line[static_cast<std::size_t>(l)] = static_cast<int>(names.size());
    names.emplace_back(sim::line_name(static_cast<chain::Line>(l)));
  }
  first_marker = names.size();
  names.insert(names.end(), markers.begin(), markers.end());
}

EdgeRecorder::EdgeRecorder(sim::Simulator& simulator, const Wires& wires,
                           std::vector<EdgeFormatter*> formatters)
    : time_(simulator.time()),
      simulator_(simulator),
      wire_of_(wires.of_line),
      first_marker_(wires.first_marker),
      wire_count_(wires.names.size()),
      formatters_(std::move(formatters)),
      clock_(simulator.time().save()),
      errors_(formatters_.size()),
      thread_clock_(clock_) {
  if (wires.names.size() > kMaxWires)
    throw std::invalid_argument("edge recorder: " + std::to_string(wires.names.size()) +
                                " wires, more than " + std::to_string(kMaxWires));
  take_fresh_block();
  thread_ = std::thread([this] { run_thread(); });
  // Only `this` is captured, so that the listener is stored in place.
  simulator.add_pin_listener([this](const sim::PinChange& c) {
    const int w = wire_of_[static_cast<std::size_t>(c.line)];
    if (w >= 0) record(c.cycle, static_cast<std::uint32_t>(w), c.level);
  });
}

EdgeRecorder::~EdgeRecorder() {
  if (thread_.joinable()) stop(false, 0);
}

// Notes the time base the word's cycle counts in, then records the word.
void EdgeRecorder::record_with_new_clock(std::uint64_t word) {
  clock_ = time_.save();
  block_.clocks.push_back({static_cast<std::size_t>(next_ - block_.words.data()), clock_});
  store_word(next_++, word);
  if (next_ == end_) hand_over();
}

void EdgeRecorder::take_fresh_block() {
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      block_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  block_.words.resize(kBlockWords);  // only the first time: a spare block keeps its room
  block_.count = 0;
  block_.clocks.clear();
  block_.last = false;
  next_ = block_.words.data();
  end_ = next_ + block_.words.size();
}

// The block in hand, as far as it is recorded, to the thread; waits while too many are in flight.
void EdgeRecorder::send(Block block) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return full_.size() < kBlocksInFlight; });
  full_.push_back(std::move(block));
  lock.unlock();
  changed_.notify_all();
}

// The block in hand is recorded up to next_, its words stored before what follows.
void EdgeRecorder::close_block() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
  block_.count = static_cast<std::size_t>(next_ - block_.words.data());
}

void EdgeRecorder::hand_over() {
  close_block();
  send(std::move(block_));
  block_ = Block();
  take_fresh_block();
}

void EdgeRecorder::stop(bool finished, std::uint64_t end_ns) {
  close_block();
  block_.last = finished;
  block_.end_ns = end_ns;
  send(std::move(block_));
  block_ = Block();
  next_ = end_ = nullptr;
  wire_of_.fill(-1);  // the pins' changes from now on are not recorded
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint64_t EdgeRecorder::finish() {
  if (!thread_.joinable()) throw std::logic_error("edge recorder: finished twice");
  const std::uint64_t end = nanoseconds(simulator_.seconds());
  stop(true, end);
  for (std::exception_ptr& e : errors_)
    if (e) std::rethrow_exception(std::exchange(e, nullptr));
  return end;
}

// The thread: converts the blocks in order and hands them on until closing with none left. A
// formatter that threw gets nothing more; the blocks are still taken, so that the simulator never
// waits for it.
void EdgeRecorder::run_thread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !full_.empty() || closing_; });
    if (full_.empty()) return;
    Block block = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    changed_.notify_all();
    deliver(block);
    lock.lock();
    spare_.push_back(std::move(block));
  }
}

// Seconds at `cycle` by the time base in effect then: the present one, or for a cycle from before
// it began (a fault marker's end is given at the next pin change, which can come after the
// firmware set MCLK anew), the latest one kept that had begun by then.
double EdgeRecorder::seconds_at(const sim::TimeBase& time, std::uint64_t cycle) const {
  if (cycle >= time.save().base_cycle) [[likely]]
    return time.seconds_at(cycle);
  const auto then = std::find_if(earlier_clocks_.rbegin(), earlier_clocks_.rend(),
                                 [cycle](const sim::TimeBase::State& s) { return s.base_cycle <= cycle; });
  if (then != earlier_clocks_.rend()) {
    sim::TimeBase earlier(0);
    earlier.restore(*then);
    return earlier.seconds_at(cycle);
  }
  // Before every time base kept: counted back at the present rate.
  const sim::TimeBase::State& now = time.save();
  return now.mclk_hz == 0 ? now.base_s
                          : now.base_s - static_cast<double>(now.base_cycle - cycle) / now.mclk_hz;
}

void EdgeRecorder::change_clock(sim::TimeBase& time, const sim::TimeBase::State& next) {
  if (earlier_clocks_.size() == kEarlierClocks) earlier_clocks_.erase(earlier_clocks_.begin());
  earlier_clocks_.push_back(time.save());
  time.restore(next);
}

void EdgeRecorder::deliver(const Block& block) {
  edges_.resize(block.count);
  sim::TimeBase time(0);
  time.restore(thread_clock_);
  auto note = block.clocks.begin();
  for (std::size_t i = 0; i < block.count; ++i) {
    for (; note != block.clocks.end() && note->at == i; ++note) change_clock(time, note->state);
    const std::uint64_t w = block.words[i];
    edges_[i] = {nanoseconds(seconds_at(time, w >> kCycleShift)),
                 static_cast<std::uint32_t>(w >> 1 & (kMaxWires - 1)), (w & 1) != 0};
  }
  for (; note != block.clocks.end(); ++note) change_clock(time, note->state);
  thread_clock_ = time.save();
  for (std::size_t f = 0; f < formatters_.size(); ++f) {
    if (errors_[f]) continue;
    try {
      if (!edges_.empty()) formatters_[f]->write(edges_);
      if (block.last) formatters_[f]->finish(block.end_ns);
    } catch (...) {
      errors_[f] = std::current_exception();
    }
  }
}

}  // namespace edges
