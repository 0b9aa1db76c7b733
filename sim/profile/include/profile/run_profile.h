#pragma once
// What ran in a run and what it cost, as the simulator's clock charges it: every block's runs per
// effect (whole, with its conditional exit taken or not, or cut short), and the calls (BL/BLX and
// their returns) as a tree of call stacks with their cycles. Fast-forwarded busy-waits count as
// the runs of their loop they stand for, so the totals are the clock's. A branch to the start of
// another function (a tail call) counts as a call that returns where its caller returns.
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "profile/code_map.h"
#include "sim/timing/block_clock.h"

namespace profile {

struct Cost {
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
};

// Where control came into a block from: the last instruction run before it in the same call's
// frame, with kResumed set where the block goes on with the basic block of that instruction (after
// the return of the call that ended it, or after a run cut short); kEntered at a function's entry.
inline constexpr std::uint32_t kResumed = 1;  // code addresses are even
inline constexpr std::uint32_t kEntered = 0xFFFFFFFEu;
inline constexpr std::uint32_t kNoSource = 0xFFFFFFFFu;  // no source is kEntered | kResumed

// One block's runs within one effect.
struct BlockRuns {
  const sim::Block* block;
  int effect;                   // the function main called that was running (-1: none)
  int function;                 // of the block's first instruction
  bool entry;                   // the block starts at its function's first instruction
  std::uint64_t not_taken = 0;  // whole runs that fell through (or had no conditional exit)
  std::uint64_t taken = 0;      // whole runs whose conditional exit branched
  std::map<std::uint32_t, std::uint64_t> cut;  // runs of only the first n instructions, by n
  // The block ends in a call: the stack it last called from, the address called and the
  // callee's stack then.
  struct CallNode* called_from = nullptr;
  std::uint32_t called_address = 0;
  struct CallNode* called = nullptr;
  // The callee's runs when the call returned from its first block last time (in a run profile,
  // the runs of no block when it did not, or when the callee's stack changed since).
  BlockRuns* leaf = nullptr;
  // The runs by where control came from (see kResumed), each source once, the last counted last
  // (sources() has them all). The last source and its runs since it came last are kept beside the
  // list, to be counted at once; its entry in the list has the runs before.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> came_from;
  std::uint32_t last_source = kNoSource;
  std::uint64_t last_source_runs = 0;

  void count_source(std::uint32_t from, std::uint64_t n) {
    if (last_source == from) [[likely]]
      last_source_runs += n;
    else
      add_source(from, n);
  }
  std::vector<std::pair<std::uint32_t, std::uint64_t>> sources() const {
    auto all = came_from;
    if (!all.empty()) all.back().second += last_source_runs;
    return all;
  }
  void add_source(std::uint32_t from, std::uint64_t n);
  // How often instruction k ran.
  std::uint64_t runs_of(std::uint32_t k) const;
  // What instruction k cost over all its runs.
  Cost cost_of(std::uint32_t k) const;
};

// One call stack: a function as called from one call site of its caller's stack.
struct CallNode {
  int function;
  std::uint32_t call_site;  // address of the call instruction (0 for the first function)
  CallNode* parent;
  std::vector<std::unique_ptr<CallNode>> children;
  std::uint64_t self_cycles = 0;
  std::uint64_t calls = 0;
  Cost returned;  // inclusive cost of the calls that returned

  CallNode* child(int callee, std::uint32_t site);
};

class RunProfile final : public sim::ClockObserver {
 public:
  explicit RunProfile(CodeMap& code);

  void charged(const sim::Block& b, std::uint32_t ran, std::uint64_t cycles,
               std::uint32_t next) override;
  void charged_whole(const sim::Block& b, std::uint64_t cycles, std::uint32_t next) override;
  void repeated(const sim::Block& b, std::uint64_t rounds, std::uint64_t cycles) override;

  const CodeMap& code() const { return code_; }
  Cost total() const { return total_; }
  // Every block run, in no particular order.
  std::vector<const BlockRuns*> block_runs() const;
  // nullptr before the first block.
  const CallNode* root() const { return root_.get(); }
  // The inclusive cost of every call through `node`, with the part of calls still open.
  Cost inclusive(const CallNode& node) const;

 private:
  struct Frame {
    CallNode* node;
    std::uint32_t return_address;
    std::uint32_t last = kEntered;  // the last instruction run in this frame (see kResumed)
    Cost entry;
  };
  struct PendingCall {
    std::uint32_t target;
    std::uint32_t return_address;
    BlockRuns* caller;  // the calling block's runs (nullptr: no call pending)
  };
  BlockRuns& runs_of(const sim::Block& b) {
    if (b.start < flash_index_.size() * 2) {
      BlockRuns* r = flash_index_[b.start >> 1];
      if (r->block == &b && r->effect == effect_) [[likely]]
        return *r;
    }
    return find_runs(b);
  }
  BlockRuns& find_runs(const sim::Block& b);
  int function_of(std::uint32_t address) {
    if (address < entry_function_.size() * 2) {
      int& f = entry_function_[address >> 1];
      if (f < 0) f = code_.function_at(address);
      return f;
    }
    return code_.function_at(address);
  }
  [[gnu::noinline]] void charged_called(const sim::Block& b, std::uint64_t cycles,
                                        std::uint32_t next);
  // A whole run of `b` from its latest source, `r` its runs there: the run and its exit counted,
  // and the totals.
  [[gnu::always_inline]] void count_whole_run(BlockRuns& r, const sim::Block& b, std::uint64_t cycles) {
    ++r.last_source_runs;
    // A whole run costs the block's cost, more when its conditional exit branched.
    if (cycles != b.cost)
      ++r.taken;
    else
      ++r.not_taken;
    total_.cycles += cycles;
    total_.instructions += b.count;
  }
  [[gnu::noinline]] void charged_otherwise(const sim::Block& b, std::uint32_t ran, std::uint64_t cycles,
                                           std::uint32_t next);
  void start(const sim::Block& first);
  void enter(CallNode* node, std::uint32_t return_address);
  CallNode* callee_node(const sim::Block& callee, const PendingCall& call);
  void leave();
  void update_effect();
  void set_deep_from(std::size_t size);

  CodeMap& code_;
  int main_function_;
  Cost total_;
  std::unique_ptr<CallNode> root_;
  std::vector<Frame> stack_;
  int main_depth_ = -1;  // index of main's frame in the stack
  // The stack's size from which a call leaves the effect as it is: two frames above main's.
  static constexpr std::size_t kNotDeep = ~std::size_t{0};
  std::size_t deep_from_ = kNotDeep;
  int effect_ = -1;
  PendingCall pending_{0, 0, nullptr};
  std::uint32_t last_exit_ = 0;  // the last instruction of the last whole block
  struct Key {
    const sim::Block* block;
    int effect;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.block) ^
             (static_cast<std::size_t>(k.effect) * 0x9E3779B97F4A7C15u);
    }
  };
  std::unordered_map<Key, std::unique_ptr<BlockRuns>, KeyHash> runs_;
  // The runs of no block: in the index where none was looked up, and a caller's leaf when it has
  // none.
  BlockRuns no_runs_{nullptr, -1, -1, false, 0, 0, {}, nullptr, 0, nullptr, nullptr, {}};
  // The last runs looked up for a flash block, by half-word address of its start.
  std::vector<BlockRuns*> flash_index_;
  std::vector<int> entry_function_;  // by half-word address (-1: not looked up yet)
};

}  // namespace profile
