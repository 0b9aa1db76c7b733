// Watchpoints on the simulator: an access stops the run when any byte of it falls in the watched
// range, whether it starts there, inside it, or below it (a wider access that reaches in), and not
// when it ends just below or starts just past it; loads and stores each hit only their own kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;

constexpr std::uint32_t kBase = 0x2000'0100;  // RAM, word aligned

// r1 = kBase + offset, r0 and r2 something to store, then one access and the idle loop.
Code access_at(std::uint16_t offset, std::initializer_list<std::uint16_t> access) {
  return Code()
      .movw(1, static_cast<std::uint16_t>((kBase & 0xFFFF) + offset))
      .movt(1, static_cast<std::uint16_t>(kBase >> 16))
      .movw(0, 0x1234)
      .movw(2, 0x5678)
      .hs(access)
      .branch_to_self();
}

constexpr std::uint16_t kStrb = 0x7008, kStrh = 0x8008, kStr = 0x6008;  // rX, [r1]
constexpr std::uint16_t kLdrb = 0x7808, kLdr = 0x6808;
constexpr std::uint16_t kStrd[] = {0xE9C1, 0x0200};  // strd r0, r2, [r1]
constexpr std::uint16_t kLdrd[] = {0xE9D1, 0x0200};  // ldrd r0, r2, [r1]

TEST(Watchpoint, AnyByteOfAnAccessInTheRangeHits) {
  const struct {
    const char* name;
    sim::WatchKind kind;
    std::uint32_t watched, length;  // from kBase
    std::uint16_t at;               // where the access starts, from kBase
    std::initializer_list<std::uint16_t> access;
    bool hits;
    std::uint32_t first;  // the first watched byte touched, from kBase
  } cases[] = {
      {"a byte store on it", sim::WatchKind::kWrite, 4, 1, 4, {kStrb}, true, 4},
      {"a word store that starts below it", sim::WatchKind::kWrite, 6, 2, 4, {kStr}, true, 6},
      {"a word store over its last byte", sim::WatchKind::kWrite, 7, 1, 4, {kStr}, true, 7},
      {"a halfword store inside a wider range", sim::WatchKind::kWrite, 0, 8, 2, {kStrh}, true, 2},
      {"a doubleword store that starts 4 below", sim::WatchKind::kWrite, 12, 4, 8,
       {kStrd[0], kStrd[1]}, true, 12},
      {"a doubleword store that starts 7 below", sim::WatchKind::kWrite, 15, 1, 8,
       {kStrd[0], kStrd[1]}, true, 15},
      {"a doubleword load that starts below", sim::WatchKind::kRead, 13, 2, 8,
       {kLdrd[0], kLdrd[1]}, true, 13},
      {"a word load that starts below, an access watchpoint", sim::WatchKind::kAccess, 5, 1, 4,
       {kLdr}, true, 5},
      {"a word store that ends just below", sim::WatchKind::kWrite, 8, 4, 4, {kStr}, false, 0},
      {"a doubleword store that ends just below", sim::WatchKind::kWrite, 16, 4, 8,
       {kStrd[0], kStrd[1]}, false, 0},
      {"a byte store just past", sim::WatchKind::kWrite, 4, 2, 6, {kStrb}, false, 0},
      {"a load on a write watchpoint", sim::WatchKind::kWrite, 4, 4, 4, {kLdrb}, false, 0},
      {"a store on a read watchpoint", sim::WatchKind::kRead, 4, 4, 4, {kStr}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = sim_test::image(access_at(c.at, c.access));
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_TRUE(s.add_watchpoint(c.kind, kBase + c.watched, c.length));
    const sim::Stop stop = s.run({});
    if (!c.hits) {
      EXPECT_EQ(stop, sim::Stop::kIdle);
      EXPECT_FALSE(s.watch_hit());
      continue;
    }
    ASSERT_EQ(stop, sim::Stop::kWatchpoint);
    ASSERT_TRUE(s.watch_hit());
    EXPECT_EQ(s.watch_hit()->address, kBase + c.first);
    EXPECT_EQ(s.watch_hit()->kind, c.kind);
    // Stopped after the access: at the idle loop.
    EXPECT_EQ(s.read_register(15), sim_test::kCodeBase + 16 + 2 * c.access.size());
  }
}

}  // namespace
