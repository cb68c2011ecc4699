#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

pc::MachineConfig virtual_time() {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  return c;
}

int g_ticks = 0;
void count_tick() { ++g_ticks; }

TEST(Machine, UserTickRunsAtPowerOnRate) {
  pc::Machine m(virtual_time());
  g_ticks = 0;
  m.set_vector(0x1C, {count_tick, 0});
  m.wait_ms(1000);
  // 1193182 / 65536 = 18.2065 ticks a second.
  EXPECT_EQ(g_ticks, 18);
}

TEST(Machine, ReprogrammedTimerRunsAtItsDivisor) {
  pc::Machine m(virtual_time());
  g_ticks = 0;
  m.set_vector(0x1C, {count_tick, 0});
  m.cli();
  m.outp(0x43, 0x34);
  m.outp(0x40, 0xA9);
  m.outp(0x40, 0x04);
  m.sti();
  m.wait_ms(1000);
  // One tick every 1193 input ticks: 1000.15 a second.
  EXPECT_EQ(g_ticks, 1000);
}

void no_eoi() { ++g_ticks; }

TEST(Machine, HandlerWithoutEndOfInterruptBlocksItsLine) {
  pc::Machine m(virtual_time());
  g_ticks = 0;
  m.set_vector(0x08, {no_eoi, 0});
  m.wait_ms(1000);
  EXPECT_EQ(g_ticks, 1);
  EXPECT_EQ(m.pic().in_service() & 1, 1);
}

TEST(Machine, UnownedPortsReadAllOnes) {
  pc::Machine m(virtual_time());
  EXPECT_EQ(m.inp(0x2F7), 0xFF);
}

}  // namespace
