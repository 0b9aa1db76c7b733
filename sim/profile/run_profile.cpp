#include "profile/run_profile.h"

#include <bit>

#include "sim/machine/memory_map.h"

namespace profile {

// cut maps the number of instructions executed to how often a run stopped there. With 10 whole
// runs and cut[2] = 4, instructions 0 and 1 ran 14 times and instruction 2 ran 10 times.
std::uint64_t BlockRuns::runs_of(std::uint32_t k) const {
  std::uint64_t n = not_taken + taken;
  for (auto it = cut.upper_bound(k); it != cut.end(); ++it) n += it->second;
  return n;
}

// The source last counted stays last, so a block entered from one place again and again finds it
// at once.
void BlockRuns::add_source(std::uint32_t from, std::uint64_t n) {
  if (!came_from.empty()) came_from.back().second += last_source_runs;
  last_source_runs = 0;
  last_source = from;
  for (auto& s : came_from)
    if (s.first == from) {
      std::swap(s, came_from.back());
      came_from.back().second += n;
      return;
    }
  came_from.emplace_back(from, n);
}

Cost BlockRuns::cost_of(std::uint32_t k) const {
  const std::uint64_t n = runs_of(k);
  // prefix holds running cycle sums, so it needs one entry more than the block has instructions.
  std::uint64_t cycles = n * (block->prefix[k + 1] - block->prefix[k]);
  // The taken branch's extra cycle belongs to the branch, the block's last instruction.
  if (block->conditional_exit && k + 1 == block->count) cycles += taken;
  return {cycles, n};
}

CallNode* CallNode::child(int callee, std::uint32_t site) {
  for (auto& c : children)
    if (c->function == callee && c->call_site == site) return c.get();
  // Nodes are held by pointer, so the stack and the cached callees stay valid when children grows.
  children.push_back(std::make_unique<CallNode>(CallNode{callee, site, this, {}, 0, 0, {}}));
  return children.back().get();
}

RunProfile::RunProfile(CodeMap& code)
    : code_(code),
      main_function_(code.find("main")),
      flash_index_(sim::memory_map::kFlashSize / 2, &no_runs_),
      entry_function_(sim::memory_map::kFlashSize / 2, -1) {}

BlockRuns& RunProfile::find_runs(const sim::Block& b) {
  auto& slot = runs_[Key{&b, effect_}];
  if (!slot) {
    const int f = function_of(b.start);
    const Function& fn = code_.functions()[static_cast<std::size_t>(f)];
    slot = std::make_unique<BlockRuns>(BlockRuns{
        &b, effect_, f, fn.address == b.start, 0, 0, {}, nullptr, 0, nullptr, &no_runs_, {}});
  }
  // A block of no instructions keeps out of the index, so that the runs found there count.
  if (b.start < flash_index_.size() * 2 && b.count != 0) flash_index_[b.start >> 1] = slot.get();
  return *slot;
}

// Charges outside the clock's common path (a block settled by the block entry, a run cut short)
// take the general way.
void RunProfile::charged(const sim::Block& b, std::uint32_t ran, std::uint64_t cycles,
                         std::uint32_t next) {
  charged_otherwise(b, ran, cycles, next);
}

// Most blocks: a whole run of a flash block seen before in this effect, coming from where its
// runs came from last, with no call pending, not returning from the running function and not
// starting another (a tail call): it only counts, and a call it ends in is left pending. The
// first block of a pending call has a way of its own. Everything is checked before anything
// changes, and the rest goes out of line, so that this calls nothing and needs few registers.
void RunProfile::charged_whole(const sim::Block& b, std::uint64_t cycles, std::uint32_t next) {
  if (pending_.caller) return charged_called(b, cycles, next);
  // A block outside flash finds the slot of a flash block's runs, not its own.
  static_assert(std::has_single_bit(sim::memory_map::kFlashSize));
  BlockRuns* r = flash_index_[(b.start & (sim::memory_map::kFlashSize - 1)) >> 1];
  // A block's runs are indexed once the first block started the stack.
  if (r->block != &b || r->effect != effect_) [[unlikely]]
    return charged_otherwise(b, b.count, cycles, next);
  Frame& top = stack_.back();
  if ((r->entry && r->function != top.node->function) || r->last_source != top.last ||
      (!b.ends_with_call && next == top.return_address && &top != stack_.data())) [[unlikely]]
    return charged_otherwise(b, b.count, cycles, next);
  top.last = b.exit_address;
  if (b.ends_with_call) {
    top.last |= kResumed;
    pending_ = {next, b.fall_through, r};  // the block's end
  }
  count_whole_run(*r, b, cycles);
  top.node->self_cycles += cycles;
  last_exit_ = b.exit_address;
}

// The first block of a pending call that returned from it last time (the pin operations), when it
// does again: the call is counted without a frame of its own. The caller's leaf was kept for the
// stack it called from (a frame's depth and return address are its node's), deeper than the frame
// above main's, so that the effect stays, and with a return that does not return from the caller
// too.
void RunProfile::charged_called(const sim::Block& b, std::uint64_t cycles, std::uint32_t next) {
  const BlockRuns& caller = *pending_.caller;
  BlockRuns* r = caller.leaf;
  if (r->block != &b || b.start != pending_.target || r->last_source != kEntered ||
      next != pending_.return_address || caller.called_from != stack_.back().node) [[unlikely]]
    return charged_otherwise(b, b.count, cycles, next);
  CallNode& callee = *caller.called;
  ++callee.calls;
  callee.returned.cycles += cycles;
  callee.returned.instructions += b.count;
  callee.self_cycles += cycles;
  pending_.caller = nullptr;
  count_whole_run(*r, b, cycles);
  last_exit_ = b.exit_address;
}

void RunProfile::charged_otherwise(const sim::Block& b, std::uint32_t ran, std::uint64_t cycles,
                                   std::uint32_t next) {
  bool called = false;
  BlockRuns* const caller = pending_.caller;
  if (caller) {
    // The call's target starts (a run stopped before it never enters it).
    called = b.start == pending_.target;
    if (called) enter(callee_node(b, pending_), pending_.return_address);
    pending_.caller = nullptr;
  }
  if (!root_) start(b);
  BlockRuns* r = &runs_of(b);
  if (r->entry && !called && r->function != stack_.back().node->function) [[unlikely]] {
    // A tail call: the callee returns where its caller would have.
    const int effect = effect_;
    enter(stack_.back().node->child(r->function, last_exit_), stack_.back().return_address);
    if (effect_ != effect) r = &runs_of(b);
  }
  const bool whole = ran == b.count;
  if (ran > 0) {
    Frame& frame = stack_.back();
    r->count_source(frame.last, 1);
    frame.last = !whole ? b.address[ran - 1] | kResumed
                        : b.ends_with_call ? b.exit_address | kResumed : b.exit_address;
  }
  if (!whole)
    ++r->cut[ran];
  else if (b.conditional_exit && next != b.end())
    ++r->taken;
  else
    ++r->not_taken;
  total_.cycles += cycles;
  total_.instructions += ran;
  stack_.back().node->self_cycles += cycles;
  if (!whole) return;
  last_exit_ = b.exit_address;
  if (b.ends_with_call) {
    pending_ = {next, b.end(), r};
    return;
  }
  if (called) {
    // A call that returns from its first block takes the short way next time from the same stack,
    // if it leaves the effect as it is and the caller goes on after it.
    const std::size_t callers = stack_.size() - 1;
    caller->leaf = ran > 0 && next == stack_.back().return_address && callers >= deep_from_ &&
                           (callers == 1 || next != stack_[callers - 1].return_address)
                       ? r
                       : &no_runs_;
  }
  while (stack_.size() > 1 && next == stack_.back().return_address) leave();
}

void RunProfile::repeated(const sim::Block& b, std::uint64_t rounds, std::uint64_t cycles) {
  if (!root_) start(b);
  BlockRuns& r = runs_of(b);
  r.taken += rounds;
  // Each round comes from the loop's own branch back.
  r.count_source(b.exit_address, rounds);
  stack_.back().last = b.exit_address;
  total_.cycles += cycles;
  total_.instructions += rounds * b.count;
  stack_.back().node->self_cycles += cycles;
}

// The first block's function is the root of the call tree.
void RunProfile::start(const sim::Block& first) {
  root_ = std::make_unique<CallNode>(
      CallNode{code_.function_at(first.start), 0, nullptr, {}, 0, 1, {}});
  stack_.push_back({root_.get(), 0, kEntered, total_});
  update_effect();
}

// The callee's stack, as the calling block found it last time when called from the same stack.
CallNode* RunProfile::callee_node(const sim::Block& callee, const PendingCall& call) {
  BlockRuns& caller = *call.caller;
  CallNode* from = stack_.back().node;
  if (caller.called_from != from || caller.called_address != callee.start) {
    caller.called_from = from;
    caller.called_address = callee.start;
    caller.called = from->child(function_of(callee.start), caller.block->exit_address);
    caller.leaf = &no_runs_;
  }
  return caller.called;
}

void RunProfile::enter(CallNode* node, std::uint32_t return_address) {
  ++node->calls;
  stack_.push_back({node, return_address, kEntered, total_});
  const int depth = static_cast<int>(stack_.size()) - 1;
  if (node->function == main_function_ && main_depth_ < 0) {
    main_depth_ = depth;
    set_deep_from(static_cast<std::size_t>(depth) + 2);
  }
  // The effect is the frame above main's: a deeper call leaves it as it is.
  if (main_depth_ < 0 || depth <= main_depth_ + 1) update_effect();
}

void RunProfile::leave() {
  const Frame f = stack_.back();
  stack_.pop_back();
  f.node->returned.cycles += total_.cycles - f.entry.cycles;
  f.node->returned.instructions += total_.instructions - f.entry.instructions;
  if (static_cast<int>(stack_.size()) <= main_depth_) {
    main_depth_ = -1;
    set_deep_from(kNotDeep);
  }
  // Returning from deeper than the frame above main's leaves the effect as it is.
  if (main_depth_ < 0 || static_cast<int>(stack_.size()) <= main_depth_ + 1) update_effect();
}

// The short ways kept for calls were for the depth that left the effect as it is.
void RunProfile::set_deep_from(std::size_t size) {
  deep_from_ = size;
  for (const auto& [key, r] : runs_) r->leaf = &no_runs_;
}

// The effect is the function that main called and that is still running.
void RunProfile::update_effect() {
  const std::size_t above_main = static_cast<std::size_t>(main_depth_) + 1;
  // With main at index 1 and three frames, the effect is the function at index 2; with main on top
  // it is -1.
  effect_ = main_depth_ >= 0 && stack_.size() > above_main ? stack_[above_main].node->function : -1;
}

std::vector<const BlockRuns*> RunProfile::block_runs() const {
  std::vector<const BlockRuns*> out;
  out.reserve(runs_.size());
  for (const auto& [key, r] : runs_) out.push_back(r.get());
  return out;
}

Cost RunProfile::inclusive(const CallNode& node) const {
  Cost c = node.returned;
  // A node entered at cycle 100 and still open at 250, with 400 cycles from earlier calls, gives
  // 550.
  for (const Frame& f : stack_)
    if (f.node == &node) {
      c.cycles += total_.cycles - f.entry.cycles;
      c.instructions += total_.instructions - f.entry.instructions;
    }
  return c;
}

}  // namespace profile
