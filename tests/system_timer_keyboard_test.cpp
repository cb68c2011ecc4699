// The timer hook, the keyboard handler and the small services around them,
// and the emulated keyboard interface, CMOS and game port they talk to.
#include "pc/cmos.h"
#include "pc/keyboard.h"
#include "pc/pit.h"
#include "system/conio.h"
#include "system_fixture.h"

namespace {

using namespace foundation_test;

class TimerAndKeyboard : public testing::Test {
 protected:
  TimerAndKeyboard() : machine_(machine_for({})) { vorn::system_globals_reset(); }

  void install_keyboard_handler() { machine_.set_vector(0x09, {vorn::int9, 0x0177}); }
  void feed(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) machine_.keyboard().feed(b);
    machine_.delivery_point();
  }

  pc::Machine machine_;
};

// ---- Key flags ------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t key;
  uint16_t flags;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyFlags : public TimerAndKeyboard, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyFlags, FollowTheMakeAndBreakCodes) {
  install_keyboard_handler();
  vorn::key = 255;
  for (uint8_t b : GetParam().bytes) machine_.keyboard().feed(b);
  machine_.delivery_point();
  EXPECT_EQ(vorn::aktkey(), GetParam().key);
  EXPECT_EQ(vorn::aktflag(), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyFlags,
    testing::Values(
        KeyCase{"right_shift", {0x36}, 0x36, 0x01}, KeyCase{"left_shift", {0x2A}, 0x2A, 0x02},
        KeyCase{"ctrl", {0x1D}, 0x1D, 0x04}, KeyCase{"alt", {0x38}, 0x38, 0x08}, KeyCase{"right", {0x4D}, 0x4D, 0x10},
        KeyCase{"left", {0x4B}, 0x4B, 0x20}, KeyCase{"down", {0x50}, 0x50, 0x40}, KeyCase{"up", {0x48}, 0x48, 0x80},
        KeyCase{"all_eight", {0x36, 0x2A, 0x1D, 0x38, 0x4D, 0x4B, 0x50, 0x48}, 0x48, 0xFF},
        KeyCase{"all_released",
                {0x36, 0x2A, 0x1D, 0x38, 0x4D, 0x4B, 0x50, 0x48, 0xB6, 0xAA, 0x9D, 0xB8, 0xCD, 0xCB, 0xD0, 0xC8},
                0xC8,
                0x00},
        KeyCase{"both_shifts_release_right", {0x36, 0x2A, 0xB6}, 0xB6, 0x02},
        KeyCase{"extended_up", {0xE0, 0x48}, 0x48, 0x80}, KeyCase{"extended_prefix_alone", {0x1D, 0xE0}, 0xE0, 0x04},
        KeyCase{"right_ctrl_extended", {0xE0, 0x1D, 0xE0, 0x9D}, 0x9D, 0x00},
        KeyCase{"unmatched_break", {0xB6}, 0xB6, 0x00},
        KeyCase{"unmatched_break_keeps_others", {0x38, 0xB6}, 0xB6, 0x08}, KeyCase{"escape_press", {0x01}, 0x01, 0x00},
        KeyCase{"escape_release", {0x01, 0x81}, 0x81, 0x00}, KeyCase{"other_keys", {0x1E, 0x9E, 0x39}, 0x39, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerAndKeyboard, KeyboardHandlerAcknowledgesEachByte) {
  install_keyboard_handler();
  machine_.bus().record(true);
  feed({0x36});
  machine_.bus().record(false);
  // Data, control port read, pulse bit 7 high then low, end of interrupt.
  const auto& log = machine_.bus().log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], (pc::PortAccess{false, 0x60, 0x36}));
  EXPECT_EQ(log[1].port, 0x61);
  uint8_t b = log[1].value;
  EXPECT_EQ(log[2], (pc::PortAccess{true, 0x61, static_cast<uint8_t>(b | 0x80)}));
  EXPECT_EQ(log[3], (pc::PortAccess{true, 0x61, static_cast<uint8_t>(b & 0x7F)}));
  EXPECT_EQ(log[4], (pc::PortAccess{true, 0x20, 0x20}));
  EXPECT_EQ(machine_.pic().in_service() & 0x02, 0);
}

int g_bytes = 0;
void read_without_acknowledge() {
  ++g_bytes;
  pc::machine().inp(0x60);
  pc::machine().outp(0x20, 0x20);
}

TEST_F(TimerAndKeyboard, NextByteWaitsForTheAcknowledge) {
  g_bytes = 0;
  machine_.set_vector(0x09, {read_without_acknowledge, 0});
  feed({0x1E, 0x9E});
  EXPECT_EQ(g_bytes, 1);
  // With the acknowledge pulse the second byte follows.
  install_keyboard_handler();
  machine_.outp(0x61, 0x80);
  machine_.outp(0x61, 0x00);
  EXPECT_EQ(vorn::key, 0x9E);
}

TEST_F(TimerAndKeyboard, GetkeyPollsEveryTenthOfASecond) {
  install_keyboard_handler();
  vorn::key = 255;
  machine_.keyboard().feed_at(pc::ticks_for_ms(350), 0x1C);
  EXPECT_EQ(vorn::getkey(), 0x1C);
  // Polls at 0, 100, 200, 300 and 400 ms: the byte of 350 ms is seen at 400.
  EXPECT_EQ(machine_.now(), pc::ticks_for_ms(400));
}

// The console's key wait returns on a press only: releases and the 0xE0
// prefix pass by. It looks every 10 ms, so a press at 55 ms is seen at 60.
struct WaitKeyCase {
  const char* name;
  std::vector<std::pair<int, uint8_t>> bytes;  // machine time in ms, keyboard byte
  uint8_t make;
  int returns_ms;
};
void PrintTo(const WaitKeyCase& c, std::ostream* os) { *os << c.name; }

class WaitKey : public TimerAndKeyboard, public testing::WithParamInterface<WaitKeyCase> {};

TEST_P(WaitKey, ReturnsOnAPressWithItsMakeCode) {
  install_keyboard_handler();
  for (const auto& [ms, byte] : GetParam().bytes) machine_.keyboard().feed_at(pc::ticks_for_ms(ms), byte);
  EXPECT_EQ(vorn::con::waitkey(), GetParam().make);
  EXPECT_EQ(machine_.now(), pc::ticks_for_ms(GetParam().returns_ms));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitKey,
    testing::Values(WaitKeyCase{"press", {{55, 0x1E}}, 0x1E, 60},
                    WaitKeyCase{"release_first", {{15, 0x9E}, {55, 0x1E}}, 0x1E, 60},
                    WaitKeyCase{"prefix_then_extended_press", {{15, 0xE0}, {55, 0x48}}, 0x48, 60},
                    WaitKeyCase{"extended_release_then_press", {{15, 0xE0}, {16, 0xC8}, {55, 0x39}}, 0x39, 60},
                    WaitKeyCase{"press_and_release_together", {{55, 0x1E}, {55, 0x9E}}, 0x1E, 60},
                    WaitKeyCase{"escape", {{25, 0x01}, {26, 0x81}}, vorn::kScanEscape, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerAndKeyboard, PressesAreReleasedAfterTheirHoldTime) {
  install_keyboard_handler();
  machine_.keyboard().press_at(pc::ticks_for_ms(100), *pc::key_by_name("up"), pc::ticks_for_ms(200));
  machine_.wait_ms(150);
  EXPECT_EQ(vorn::key, 0x48);
  EXPECT_EQ(vorn::key_flags, 0x80);
  machine_.wait_ms(200);
  EXPECT_EQ(vorn::key, 0xC8);
  EXPECT_EQ(vorn::key_flags, 0x00);
}

// ---- Timer ---------------------------------------------------------------

TEST_F(TimerAndKeyboard, TimerWritesModeAndDivisorWithInterruptsOff) {
  machine_.bus().record(true);
  vorn::timer();
  machine_.bus().record(false);
  EXPECT_EQ(machine_.bus().log(),
            (std::vector<pc::PortAccess>{{true, 0x43, 0x34}, {true, 0x40, 0xA9}, {true, 0x40, 0x04}}));
  EXPECT_TRUE(machine_.interrupts_enabled());
  EXPECT_EQ(machine_.pit().divisor(), 1193u);
  EXPECT_EQ(machine_.pit().mode(), 2);
}

int g_ticks_during_timer = 0;
void tick_during_timer() { ++g_ticks_during_timer; }

TEST_F(TimerAndKeyboard, TimerIsNotInterruptedBetweenItsBytes) {
  // The tick that falls due while timer() writes is taken only at its sti.
  g_ticks_during_timer = 0;
  machine_.set_vector(0x1C, {tick_during_timer, 0});
  machine_.cli();
  machine_.wait_ms(60);  // one tick (54.9 ms) falls due with interrupts off
  EXPECT_EQ(g_ticks_during_timer, 0);
  vorn::timer();
  EXPECT_EQ(g_ticks_during_timer, 1);
}

TEST_F(TimerAndKeyboard, TickRateBeforeAndAfterTimer) {
  machine_.set_vector(0x1C, {vorn::timer_rtn, 0x0177});
  // Power-on divisor 65536: a tick every 65536 / 1193182 s = 54.925 ms.
  machine_.wait_ms(54);
  EXPECT_EQ(vorn::clock_ticks, 0);
  machine_.wait_ms(1);
  EXPECT_EQ(vorn::clock_ticks, 1);
  machine_.wait_ms(945);  // 1 s: 18.2065 ticks
  EXPECT_EQ(vorn::clock_ticks, 18);

  vorn::timer();
  int32_t at_timer = vorn::clock_ticks;
  // Divisor 1193: 1000 ticks take 1193000 / 1193182 s = 0.99985 s.
  machine_.wait_ms(999);
  EXPECT_EQ(vorn::clock_ticks - at_timer, 999);
  machine_.wait_ms(1);
  EXPECT_EQ(vorn::clock_ticks - at_timer, 1000);
  machine_.wait_ms(9000);  // 10 s: 10001.5 ticks
  EXPECT_EQ(vorn::clock_ticks - at_timer, 10001);
}

TEST_F(TimerAndKeyboard, IncframeCountsAndMovesVirtualTimeOneFrame) {
  for (int i = 0; i < 30; ++i) vorn::incframe();
  EXPECT_EQ(vorn::frames, 30u);
  // 30 frames at the default 60 a second: half a second.
  EXPECT_EQ(machine_.now(), pc::kPitHz / 2);
}

// ---- The chips the start-up reads ------------------------------------------

struct CmosCase {
  const char* setting;
  uint8_t equipment, low, high;
};
void PrintTo(const CmosCase& c, std::ostream* os) { *os << c.setting; }

class CmosBytes : public testing::TestWithParam<CmosCase> {};

TEST_P(CmosBytes, StateEquipmentAndExtendedMemory) {
  pc::Machine m(machine_for({std::string("--machine=") + GetParam().setting}));
  auto reg = [&](uint8_t index) {
    m.outp(0x70, index);
    return m.inp(0x71);
  };
  EXPECT_EQ(reg(0x14), GetParam().equipment);
  EXPECT_EQ(reg(0x17), GetParam().low);
  EXPECT_EQ(reg(0x18), GetParam().high);
  EXPECT_EQ(reg(0x80 | 0x17), GetParam().low);  // bit 7 only switches NMI off
}

INSTANTIATE_TEST_SUITE_P(
    Machines, CmosBytes,
    testing::Values(CmosCase{"mem_kb=6000,fpu=1", 0x02, 0x70, 0x13},  // 6000 - 1024 = 4976 = 0x1370
                    CmosCase{"mem_kb=5999,fpu=0", 0x00, 0x6F, 0x13}, CmosCase{"mem_kb=1024", 0x02, 0x00, 0x00},
                    CmosCase{"mem_kb=66559", 0x02, 0xFF, 0xFF}),
    [](const auto& info) { return case_name(info.param.setting); });

TEST(GamePort, AxesNeverDropWithoutAJoystick) {
  pc::Machine m(machine_for({"--machine=joystick=0"}));
  m.outp(0x201, 0);
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(m.inp(0x201) & 0x03, 0x03);
}

TEST(GamePort, AxesDropSoonWithAJoystick) {
  pc::Machine m(machine_for({"--machine=joystick=1"}));
  m.outp(0x201, 0);
  int reads = 1;
  while (m.inp(0x201) & 0x01) ++reads;
  EXPECT_LT(reads, 65535);
  EXPECT_EQ(m.inp(0x201) & 0x03, 0);
  // Stick B is not there; the buttons are up.
  EXPECT_EQ(m.inp(0x201) & 0xFC, 0xFC);
}

TEST(Processor, IdentificationFlagTogglesOnlyOnAPentium) {
  pc::Machine pentium(machine_for({"--machine=cpu=pentium"}));
  pentium.set_flags(pc::Machine::kIdFlag);
  EXPECT_TRUE(pentium.flags() & pc::Machine::kIdFlag);
  pc::Machine i486(machine_for({"--machine=cpu=486"}));
  i486.set_flags(pc::Machine::kIdFlag);
  EXPECT_FALSE(i486.flags() & pc::Machine::kIdFlag);
}

}  // namespace

namespace {

struct PitCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  uint32_t divisor;
};
void PrintTo(const PitCase& c, std::ostream* os) { *os << c.name; }

class PitCount : public testing::TestWithParam<PitCase> {};

TEST_P(PitCount, FollowsTheAccessMode) {
  pc::Machine m(machine_for({}));
  for (auto [port, value] : GetParam().writes) m.outp(port, value);
  EXPECT_EQ(m.pit().divisor(), GetParam().divisor);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PitCount,
    testing::Values(
        PitCase{"low_then_high", {{0x43, 0x34}, {0x40, 0xA9}, {0x40, 0x04}}, 1193},
        PitCase{"zero_is_65536", {{0x43, 0x34}, {0x40, 0xA9}, {0x40, 0x04}, {0x43, 0x34}, {0x40, 0}, {0x40, 0}}, 65536},
        PitCase{"square_wave_52", {{0x43, 0x36}, {0x40, 0x34}, {0x40, 0x00}}, 52},
        PitCase{"low_byte_only", {{0x43, 0x14}, {0x40, 0x40}}, 0x40},
        PitCase{"high_byte_only", {{0x43, 0x24}, {0x40, 0x10}}, 0x1000},
        PitCase{"half_written_keeps_old", {{0x43, 0x34}, {0x40, 0xA9}}, 65536},
        // Channel 2's control word leaves channel 0 in low-byte-only access.
        PitCase{"other_channel_ignored", {{0x43, 0x14}, {0x43, 0xB6}, {0x40, 0x40}}, 0x40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
