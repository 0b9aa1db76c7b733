// duo-effects' Ini_Dark on the built image: from its entry to its return, the calls it makes, with
// their arguments as the core passes them, and the frame they send. Both calls of a show pass (at
// its start and after the breaths); the show leaves the buffer dark before each, so at the entry
// the test fills it with 1 to 48, which the calls must clear before the frame goes out.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "images.h"
#include "sim/simulator.h"

namespace {

struct Call {
  std::string routine;
  std::array<std::uint32_t, 4> args;  // r0 to r3
  std::string caller;                 // the function the return address lies in
};

struct Blanking {
  std::vector<Call> calls;
  std::vector<sim::FrameRecord> frames;
};

class IniDark : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = test_support::image_path("duo-effects");
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not built";
    image_ = std::make_unique<sim::ElfImage>(sim::ElfImage::load(path));
    for (auto [symbol, name] : {std::pair{&ini_dark_, "Ini_Dark"}, std::pair{&led_set_, "LED_Set"},
                                std::pair{&send_data_, "SendData"}, std::pair{&gsdata_, "GSdata"}}) {
      *symbol = image_->find(name);
      ASSERT_NE(*symbol, nullptr) << name;
    }
    sim_ = std::make_unique<sim::Simulator>(*image_, sim::BoardKind::kDuo);
    sim_->add_frame_listener([this](const sim::FrameRecord& f) { frames_.push_back(f); });
  }

  std::string function_at(std::uint32_t address) const {
    const sim::Symbol* f = image_->function_at(address & ~1u);
    return f ? f->plain : "?";
  }

  std::vector<int> buffer() {
    std::vector<int> values(kChannels);
    EXPECT_TRUE(sim_->read_memory(gsdata_->address, {reinterpret_cast<std::uint8_t*>(values.data()),
                                                     values.size() * sizeof(int)}));
    return values;
  }

  void fill_buffer() {
    std::vector<int> values(kChannels);
    for (int c = 0; c < kChannels; ++c) values[static_cast<std::size_t>(c)] = c + 1;
    EXPECT_TRUE(sim_->write_memory(gsdata_->address, {reinterpret_cast<const std::uint8_t*>(values.data()),
                                                      values.size() * sizeof(int)}));
  }

  static constexpr int kChannels = 48;

  // Runs to the next entry of Ini_Dark, then to its return, noting every call of LED_Set and
  // SendData on the way and the frames latched.
  Blanking next_blanking() {
    Blanking b;
    EXPECT_TRUE(sim_->add_breakpoint(ini_dark_->address));
    if (sim_->run({}) != sim::Stop::kBreakpoint || sim_->read_register(15) != ini_dark_->address) {
      ADD_FAILURE() << "Ini_Dark was not called";
      return b;
    }
    sim_->remove_breakpoint(ini_dark_->address);
    fill_buffer();
    const std::uint32_t return_address = sim_->read_register(14) & ~1u;
    const std::size_t frames_before = frames_.size();
    for (std::uint32_t a : {led_set_->address, send_data_->address, return_address})
      EXPECT_TRUE(sim_->add_breakpoint(a));
    for (;;) {
      if (sim_->run({}) != sim::Stop::kBreakpoint) {
        ADD_FAILURE() << "Ini_Dark did not return";
        break;
      }
      const std::uint32_t pc = sim_->read_register(15);
      if (pc == return_address) break;
      b.calls.push_back({function_at(pc),
                         {sim_->read_register(0), sim_->read_register(1), sim_->read_register(2),
                          sim_->read_register(3)},
                         function_at(sim_->read_register(14))});
    }
    for (std::uint32_t a : {led_set_->address, send_data_->address, return_address}) sim_->remove_breakpoint(a);
    b.frames.assign(frames_.begin() + static_cast<std::ptrdiff_t>(frames_before), frames_.end());
    return b;
  }

  std::unique_ptr<sim::ElfImage> image_;
  std::unique_ptr<sim::Simulator> sim_;
  const sim::Symbol* ini_dark_ = nullptr;
  const sim::Symbol* led_set_ = nullptr;
  const sim::Symbol* send_data_ = nullptr;
  const sim::Symbol* gsdata_ = nullptr;
  std::vector<sim::FrameRecord> frames_;
};

TEST_F(IniDark, SetsTheSixteenLedsInOrderThenSendsOneDarkFrame) {
  for (const char* when : {"at the start of the pass", "after the breaths"}) {
    SCOPED_TRACE(when);
    const Blanking b = next_blanking();
    ASSERT_EQ(b.calls.size(), 17u);
    for (std::uint32_t led = 0; led < 16; ++led) {
      SCOPED_TRACE("call " + std::to_string(led + 1));
      const Call& c = b.calls[led];
      EXPECT_EQ(c.routine, "LED_Set");
      EXPECT_EQ(c.args, (std::array<std::uint32_t, 4>{led, 0, 0, 0}));
      EXPECT_EQ(c.caller, "Ini_Dark");
    }
    EXPECT_EQ(b.calls[16].routine, "SendData");
    EXPECT_EQ(b.calls[16].args[0], gsdata_->address);
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(b.frames[0].values, std::vector<int>(kChannels, 0));
    EXPECT_EQ(b.frames[0].effect, "Ini_Dark");
    EXPECT_EQ(buffer(), std::vector<int>(kChannels, 0));
  }
}

}  // namespace
