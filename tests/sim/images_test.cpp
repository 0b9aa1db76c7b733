// Every built image run in the simulator, end to end: frames against an independent reference of
// the show, the busy-waits measured in cycles, the set-up's register accesses and ROM calls, and
// the board each image is declared for against the board the simulator detects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images.h"
#include "show_reference.h"
#include "sim/simulator.h"

namespace {

using sim::BoardEvent;
using test_support::image_path;

// The built image with its show in it; nullptr (and a failure) when it is not built or has no
// `show_symbol`.
std::unique_ptr<sim::ElfImage> load(const std::string& name, const char* show_symbol) {
  const std::string path = image_path(name);
  if (!std::filesystem::exists(path)) {
    // ADD_FAILURE is used because the ASSERT macros return nothing and cannot stand in a function
    // with a result. It does not stop the test, so callers must check the pointer before they use
    // it.
    ADD_FAILURE() << path << " is not built";
    return nullptr;
  }
  auto image = std::make_unique<sim::ElfImage>(sim::ElfImage::load(path));
  // A null show_symbol skips this check, for callers that need no particular show in the image.
  if (show_symbol && !image->find(show_symbol)) {
    ADD_FAILURE() << name << " has no " << show_symbol << ": its show is missing";
    return nullptr;
  }
  return image;
}

// Frames as latched and, per frame, the longest stretch without any pin change since the previous
// latch: the busy-wait before it (waits change no pin), or the short gaps of the bit loop.
struct Recorder {
  std::vector<sim::FrameRecord> frames;
  std::vector<std::uint64_t> quiet_before;  // per frame
  // Counting starts at cycle 0, so the first frame's stretch includes the start-up before the
  // first pin change.
  std::uint64_t last_change = 0, longest = 0;

  // Both listeners hold this pointer, so the recorder must be made before the run it is to see and
  // must stay in place while the simulator runs.
  explicit Recorder(sim::Simulator& s) {
    s.add_pin_listener([this](const sim::PinChange& p) {
      // A stretch is measured when the change that ends it arrives. Changes at cycles 100, 110 and
      // 50110 give stretches of 10 and 50000 after the first, and the longest is kept.
      longest = std::max(longest, p.cycle - last_change);
      last_change = p.cycle;
    });
    s.add_frame_listener([this](const sim::FrameRecord& f) {
      frames.push_back(f);
      quiet_before.push_back(longest);
      // The maximum starts afresh for the next frame, but last_change is left alone: the wait that
      // begins after this latch is measured from the last change before it ended and so counts for
      // the next frame.
      longest = 0;
    });
  }
};

void expect_frames(const Recorder& r, const std::vector<show_reference::Frame>& reference, std::size_t offset = 0) {
  // Guards the indexing below. In a helper a fatal failure leaves only the helper, so the test
  // that called it goes on.
  ASSERT_GE(r.frames.size(), offset + reference.size());
  // Reporting stops after five mismatches, so that one missing frame, which shifts everything
  // after it, does not flood the output.
  int mismatches = 0;
  for (std::size_t i = 0; i < reference.size() && mismatches < 5; ++i) {
    const auto& got = r.frames[offset + i];
    const auto& want = reference[i];
    // A frame matches when channel values, effect name and kind all agree; the reference marks the
    // kind with a flag, hence the comparison of two booleans.
    const bool ok = got.values == want.values && got.effect == want.effect &&
                    (got.kind == chain::FrameKind::kDotCorrection) == want.dot_correction;
    if (!ok) {
      ++mismatches;
      ADD_FAILURE() << "frame " << offset + i << ": effect " << got.effect << " (want " << want.effect << ")";
    }
  }
}

// The quiet stretch between a frame and the next: the reference's busy-wait within 1 %, or no wait
// at all (the few hundred cycles of the next frame's set-up).
void expect_waits(const Recorder& r, const std::vector<show_reference::Frame>& reference, std::size_t offset = 0) {
  int checked_waits = 0, failures = 0;
  // The last reference frame is left out, because its wait ends at a frame that is not part of the
  // reference.
  for (std::size_t i = 0; i + 1 < reference.size() && offset + i + 1 < r.frames.size() && failures < 5; ++i) {
    // The recorder files a wait under the frame that follows it and the reference under the frame
    // before it, hence the + 1. The value is made signed so that the difference below can be
    // negative.
    const auto gap = static_cast<long>(r.quiet_before[offset + i + 1]);
    const long want = reference[i].wait_after;
    if (want > 0) {
      ++checked_waits;
      // Integer arithmetic: for a wait of 120000 cycles the margin is 1200, so 121200 passes and
      // 121201 fails.
      if (std::abs(gap - want) > want / 100) {
        ++failures;
        ADD_FAILURE() << "after frame " << offset + i << ": " << gap << " cycles, want " << want << " within 1 %";
      }
    } else if (gap > 1000) {
      ++failures;
      ADD_FAILURE() << "after frame " << offset + i << ": " << gap << " cycles, want no busy-wait";
    }
  }
  // Without this a reference that holds no waits at all would pass without one having been
  // measured.
  if (failures == 0) {
    EXPECT_GT(checked_waits, 0);
  }
}

TEST(TrioWhite, SendsTwoFramesThenIdlesInTheExitLoop) {
  const auto image = load("trio-white", nullptr);
  ASSERT_TRUE(image);
  sim::Simulator s(*image, sim::BoardKind::kTrio);
  Recorder r(s);
  // Empty limits set no bound on frames or passes, so the run ends by itself once the program has
  // nothing left to do.
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_NE(s.idle_reason()->text().find("exit_loop"), std::string::npos)
      << s.idle_reason()->text();
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0].kind, chain::FrameKind::kDotCorrection);
  // 48 channels with the same value: first the dot correction, then the grayscale frame that
  // lights them.
  EXPECT_EQ(r.frames[0].values, std::vector<int>(48, 60));
  EXPECT_EQ(r.frames[1].kind, chain::FrameKind::kGrayscale);
  EXPECT_EQ(r.frames[1].values, std::vector<int>(48, 4000));
  EXPECT_EQ(r.frames[1].effect, "Ini_White");
  // Taken before the second run, to show that running an idle simulator again neither advances the
  // time nor produces frames.
  const std::uint64_t cycles = s.cycles();
  EXPECT_EQ(s.run({}), sim::Stop::kIdle);  // stays idle
  EXPECT_EQ(s.cycles(), cycles);
  EXPECT_EQ(r.frames.size(), 2u);
  // At rest the five lines of the chain must be low, so that no half-finished clock or latch pulse
  // is left standing.
  for (auto line : {chain::Line::kData, chain::Line::kShiftClock, chain::Line::kLatch, chain::Line::kBlank,
                    chain::Line::kMode})
    EXPECT_FALSE(s.pins().level(line)) << sim::line_name(line);
  EXPECT_TRUE(s.pins().ports().primary_function_output(4, 3));  // the grayscale clock keeps running
}

TEST(TrioEffects, OnePassMatchesTheShowThenTheNextPassBegins) {
  const auto image = load("trio-effects", "breath_fresh_Red");
  ASSERT_TRUE(image);
  const auto reference = show_reference::trio_effects_start();
  // One frame sent ahead of the show and 4484 of the pass itself. Checking the reference's own
  // length keeps a wrong reference from being mistaken for a wrong image.
  ASSERT_EQ(reference.size(), 1u + 4484u);
  sim::Simulator s(*image, sim::BoardKind::kTrio);
  Recorder r(s);
  sim::Limits one_pass;
  one_pass.passes = 1;
  // When the run stops on a fault instead, the message carries its cause.
  ASSERT_EQ(s.run(one_pass), sim::Stop::kBound) << (s.fault() ? s.fault()->cause : "");
  EXPECT_EQ(s.show().passes_completed(), 1u);
  // A plain EXPECT, so that with a wrong count the comparison below still shows where the frames
  // part.
  EXPECT_EQ(r.frames.size(), reference.size());
  expect_frames(r, reference);
  expect_waits(r, reference);
  EXPECT_EQ(s.time().mclk_hz(), 12'000'000u);

  sim::Limits one_more;
  // The frame limit counts from the simulator's start, not from this call: 4486 in total, of which
  // 4485 are already done, so one more frame is sent.
  one_more.frames = reference.size() + 1;
  ASSERT_EQ(s.run(one_more), sim::Stop::kBound);
  ASSERT_EQ(r.frames.size(), reference.size() + 1);
  // The first reference frame belongs to the set-up and is not sent again, so the second pass
  // opens with reference[1].
  EXPECT_EQ(r.frames.back().values, reference[1].values);
  EXPECT_EQ(r.frames.back().effect, "breath_fresh_Red");
  EXPECT_EQ(r.frames.back().kind, chain::FrameKind::kGrayscale);
}

TEST(DuoEffects, OnePassMatchesTheShow) {
  const auto image = load("duo-effects", "breath_fresh_Red");
  ASSERT_TRUE(image);
  const auto reference = show_reference::duo_effects_frames();
  // Unlike the trio image, this reference has no separate frame in front of the pass.
  ASSERT_EQ(reference.size(), 4518u);
  sim::Simulator s(*image, sim::BoardKind::kDuo);
  Recorder r(s);
  sim::Limits one_pass;
  one_pass.passes = 1;
  ASSERT_EQ(s.run(one_pass), sim::Stop::kBound) << (s.fault() ? s.fault()->cause : "");
  EXPECT_EQ(r.frames.size(), reference.size());
  expect_frames(r, reference);
  expect_waits(r, reference);
}

TEST(SingleBreath, TwoBreathsMatchTheProgram) {
  const auto image = load("single-breath", "breath_fresh");
  ASSERT_TRUE(image);
  const auto breath = show_reference::single_breath_breath();
  ASSERT_EQ(breath.size(), 121u);
  sim::Simulator s(*image, sim::BoardKind::kSingle);
  Recorder r(s);
  sim::Limits two;
  // Two passes give 242 frames. Both halves are compared with the same 121-frame reference, the
  // second at offset 121, so anything carried over from the first breath would show.
  two.passes = 2;
  ASSERT_EQ(s.run(two), sim::Stop::kBound) << (s.fault() ? s.fault()->cause : "");
  EXPECT_EQ(r.frames.size(), 2 * breath.size());
  expect_frames(r, breath, 0);
  expect_frames(r, breath, breath.size());
  expect_waits(r, breath, 0);
  // Each call covers the 120 gaps within its own breath.
  expect_waits(r, breath, breath.size());
  EXPECT_EQ(s.time().mclk_hz(), 24'000'000u);
}

// The program's routines and the platform operations are in the symbol table as the program spells
// them (C linkage), so that nm, a disassembly and a debugger see the plain names.
TEST(Symbols, RoutinesCarryTheirPlainNames) {
  const std::vector<std::string> platform = {"GPIO_setAsOutputPin", "GPIO_setOutputHighOnPin",
                                             "GPIO_setOutputLowOnPin", "CS_getACLK", "CS_getMCLK",
                                             "CS_getSMCLK", "CS_getHSMCLK", "CS_getBCLK"};
  // Shared by the trio and duo images; the routines that differ between them are added in the
  // table below.
  const std::vector<std::string> effects = {"breath_fresh_Red", "breath_fresh_BreathingWithCorlorChanging",
                                            "ChasingEffect_Red", "ChasingEffect_Wait", "LED_Set"};
  struct Case {
    const char* image;
    std::vector<std::string> routines;
  };
  // The first list is taken by value and extended, so the shared lists stay unchanged from one row
  // to the next.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"trio-effects", with(with({"SendDCData", "SendGSData", "GPIO_setAsPeripheralModuleFunctionOutputPin"}, effects),
                            platform)},
      {"duo-effects", with(with({"SendData", "Ini_Dark"}, effects), platform)},
      {"single-breath", with({"sentdata", "breath_fresh", "GPIO_setAsPeripheralModuleFunctionOutputPin"}, platform)},
      {"trio-white", with({"SendDCData", "SendGSData", "Ini_White", "LED_Set"}, platform)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    ASSERT_TRUE(std::filesystem::exists(image_path(c.image))) << image_path(c.image) << " is not built";
    const auto image = sim::ElfImage::load(image_path(c.image));
    for (const auto& routine : c.routines) {
      const sim::Symbol* s = image.find(routine);
      // Fatal, because the lines below follow the pointer.
      ASSERT_NE(s, nullptr) << routine;
      EXPECT_EQ(s->name, routine);
      // The name must belong to code; a data symbol with the same spelling does not count.
      EXPECT_TRUE(s->function) << routine;
    }
  }
}

// The set-up of every declared image: SystemInit's register accesses, the run-time start-up's CPACR
// write, then the ROM calls (their order and arguments for the images listed here).
struct Access {
  BoardEvent::Kind kind;
  std::uint32_t address;
  // Left empty for reads in the list below: the access must happen in its place, but what it
  // returned is not compared.
  std::optional<std::uint32_t> value;
};

std::vector<Access> system_init() {
  using K = BoardEvent::Kind;
  // The order is part of the expectation. Address 0x40010400, for example, gets 0x695A before the
  // accesses to 0x40010404 and 0x40010408 and 0 after them. The last read and write, on the
  // address the list also starts with, are the start-up's CPACR access.
  return {{K::kRead, 0xE000ED88, {}},        {K::kWrite, 0xE000ED88, 0x00F00000}, {K::kWrite, 0x4000480C, 0x5A80},
          {K::kWrite, 0xE0043014, 0x80},     {K::kWrite, 0x40010400, 0x695A},     {K::kWrite, 0x40010404, 0x00010000},
          {K::kRead, 0x40010408, {}},        {K::kWrite, 0x40010408, 0x33},       {K::kWrite, 0x40010400, 0},
          {K::kRead, 0x40011010, {}},        {K::kWrite, 0x40011010, 0},          {K::kRead, 0x40011014, {}},
          {K::kWrite, 0x40011014, 0},        {K::kRead, 0xE000ED88, {}},          {K::kWrite, 0xE000ED88, 0x00F00000}};
}

// Each image's declaration names its board (BOARD in firmware/images.cmake), which the pin
// agreement check is generated from: it must be the board the simulator detects for the image.
class DeclaredBoard : public testing::TestWithParam<std::string> {};

TEST_P(DeclaredBoard, IsTheBoardTheSimulatorDetects) {
  const std::string& name = GetParam();
  const auto image = load(name, nullptr);
  ASSERT_TRUE(image);
  const std::string declared = test_support::declared_board(name);
  // Checked first, so that a misspelt declaration is reported as such and not as a disagreement
  // with the simulator.
  ASSERT_TRUE(sim::board_from_name(declared)) << name << " declares BOARD '" << declared
                                              << "', which the board table lacks";
  // Detection looks at the symbols of the image alone and knows nothing of the declaration, which
  // makes the comparison below one of two separate sources.
  const auto detected = sim::board_from_symbols(*image);
  ASSERT_TRUE(detected) << name << " has none of the link routines " << sim::link_routines();
  EXPECT_EQ(sim::profile(*detected).name, declared);
}

// The names come from the list of declared images, so a newly declared image gets its test without
// a change here.
INSTANTIATE_TEST_SUITE_P(Images, DeclaredBoard, testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName());

struct RomCall {
  const char* name;
  std::array<std::uint32_t, 3> args;
  // How many of the three arguments are compared; the rest are zero here and say nothing about the
  // call.
  int arg_count;
};

struct SetUpCase {
  std::string image;
  std::vector<RomCall> calls;
  std::uint32_t mclk;
};

TEST(SetUp, RegisterAccessesAndRomCallsInOrder) {
  const std::vector<RomCall> common_tail = {{"CS_configureSignal", {1, 2, 0x10000000}, 3},
                                            {"CS_configureSignal", {4, 3, 0x10000000}, 3},
                                            {"CS_configureSignal", {8, 3, 0x20000000}, 3},
                                            {"CS_configureSignal", {0x10000000, 2, 0}, 3}};
  // Puts the calls that are particular to an image in front of the four shared ones: two for the
  // 12 MHz images, which makes six, and three for single-breath, which makes seven.
  auto calls = [&](std::vector<RomCall> head) {
    head.insert(head.end(), common_tail.begin(), common_tail.end());
    return head;
  };
  const std::vector<RomCall> twelve = calls({{"ROM_preludeCall", {}, 0}, {"CS_configureSignal", {2, 4, 0x10000000}, 3}});
  const SetUpCase cases[] = {
      {"trio-white", twelve, 12'000'000},
      {"trio-effects", twelve, 12'000'000},
      {"duo-effects", twelve, 12'000'000},
      {"single-breath",
       calls({{"ROM_preludeCall", {}, 0}, {"CS_setDcoTarget", {8330000}, 1}, {"CS_configureSignal", {2, 4, 0}, 3}}),
       24'000'000},
  };
  const auto images = test_support::firmware_images();
  // The loop below goes by the declared images and looks the cases up by name, so a case for an
  // undeclared image would otherwise be passed over in silence.
  for (const auto& c : cases)
    EXPECT_NE(std::find(images.begin(), images.end(), c.image), images.end()) << c.image << " is not declared";
  for (const std::string& name : images) {
    SCOPED_TRACE(name);
    const auto image = load(name, nullptr);
    ASSERT_TRUE(image);
    const auto board = sim::board_from_symbols(*image);
    ASSERT_TRUE(board) << "no board for " << name;
    sim::Simulator s(*image, *board);
    // The run stops at the first frame, when the set-up is over, so the log ends there too.
    sim::Limits first_frame;
    first_frame.frames = 1;
    ASSERT_EQ(s.run(first_frame), sim::Stop::kBound);
    const auto& log = s.registers().log.events();

    const auto expected = system_init();
    // The log must hold at least the expected accesses before it is indexed; what follows them is
    // not compared here.
    ASSERT_GE(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(log[i].kind, expected[i].kind);
      EXPECT_EQ(log[i].address, expected[i].address);
      if (expected[i].value) {
        EXPECT_EQ(log[i].value, *expected[i].value);
      }
      if (i > 0) {
        // Equal cycles are allowed, going back in time is not.
        EXPECT_GE(log[i].cycle, log[i - 1].cycle);
      }
    }
    std::vector<const BoardEvent*> rom;
    for (const auto& e : log)
      if (e.kind == BoardEvent::Kind::kRomCall) rom.push_back(&e);
    // Checked before front() is used, which needs at least one element.
    ASSERT_FALSE(rom.empty());
    // The ROM calls come after SystemInit and the start-up, in main.
    EXPECT_GT(rom.front()->cycle, log[expected.size() - 1].cycle);
    EXPECT_TRUE(s.registers().page<sim::Watchdog>().held());
    EXPECT_TRUE(s.registers().page<sim::SystemControlBlock>().fpu_enabled());
    EXPECT_TRUE(s.registers().page<sim::ClockSystem>().locked());
    // Besides ending locked, the clock registers must not have been written while they were
    // locked, hence a count of zero.
    EXPECT_EQ(s.registers().page<sim::ClockSystem>().locked_writes(), 0u);

    const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const SetUpCase& k) { return k.image == name; });
    // An image without a case of its own has passed the checks common to all images and is done;
    // the exact calls and the clock are compared for the listed ones.
    if (c == std::end(cases)) continue;
    // The counts must agree first, since the loop indexes both lists with one number.
    ASSERT_EQ(rom.size(), c->calls.size());
    for (std::size_t i = 0; i < rom.size(); ++i) {
      SCOPED_TRACE(c->calls[i].name);
      EXPECT_EQ(rom[i]->rom_name, c->calls[i].name);
      for (int a = 0; a < c->calls[i].arg_count; ++a) EXPECT_EQ(rom[i]->args[a], c->calls[i].args[a]);
    }
    EXPECT_EQ(s.time().mclk_hz(), c->mclk);
  }
}

}  // namespace
