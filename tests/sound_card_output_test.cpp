// The card output: the low-memory block's layout, the DMA and DSP set-up,
// the interrupt handlers, start and stop, and the output running in
// virtual time with the timer hook in front of the system's tick.
#include "pc/dma8237.h"
#include "pc/pit.h"
#include "pc/sound_blaster.h"
#include "sound/modplay_mixer.h"
#include "system/dpmi.h"
#include "tests/sound_card_fixture.h"

namespace {

using card_test::Recorder;
using card_test::virtual_machine;
using card_test::writes;
using pc::PortAccess;

struct LayoutCase {
  const char* name;
  uint32_t linear;
  uint32_t dma_buffer, volume_table;  // offsets, worked out by hand
};

TEST(CardLowBlock, RingNeverReachesA64KBoundary) {
  const LayoutCase cases[] = {
      // ring at 0x11000; volume table at 0x11400, already on a 256-byte boundary
      {"aligned_block", 0x10000, 4096, 5120},
      // ring at 0x11010; first multiple of 256 at or after 0x11410 is 0x11500
      {"unaligned_block", 0x10010, 4096, 0x11500 - 0x10010},
      // ring at 0x1FE00 would cross 0x20000: volume table there, ring behind it
      {"ring_would_cross", 0x1EE00, 20992, 4096},
      // ring at 0x1FC00 would end exactly at 0x20000: moved as well
      {"ring_would_touch", 0x1EC00, 20992, 4096},
      // ring at 0x1FBFF ends at 0x1FFFE: stays; volume table at 0x20000
      {"ring_just_fits", 0x1EBFF, 4096, 0x20000 - 0x1EBFF},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::LowBlockLayout l = vorn::LayOutLowBlock(c.linear);
    EXPECT_EQ(l.mix_buffer, 0u);
    EXPECT_EQ(l.clip_table, 2048u);
    EXPECT_EQ(l.dma_buffer, c.dma_buffer);
    EXPECT_EQ(l.volume_table, c.volume_table);
    uint32_t ring = c.linear + l.dma_buffer;
    EXPECT_LE((ring & 0xFFFF) + 1024, 0x10000u);
    EXPECT_EQ((c.linear + l.volume_table) % 256, 0u);
    EXPECT_LE(l.volume_table + 16640, vorn::kLowBlockBytes);
    EXPECT_LE(l.dma_buffer + 1024, vorn::kLowBlockBytes);
    bool apart = l.dma_buffer + 1024 <= l.volume_table || l.volume_table + 16640 <= l.dma_buffer;
    EXPECT_TRUE(apart);
  }
}

struct DmaCase {
  uint8_t channel;
  std::vector<uint16_t> ports;  // mask, flip-flop, mode, address x2, count x2, page, mask
  uint8_t mode;
  uint8_t page_port;
};

TEST(CardOutput, DmaSetUpPortSequence) {
  const DmaCase cases[] = {
      {1, {0x0A, 0x0C, 0x0B, 0x02, 0x02, 0x03, 0x03, 0x83, 0x0A}, 0x59, 0x83},
      {3, {0x0A, 0x0C, 0x0B, 0x06, 0x06, 0x07, 0x07, 0x82, 0x0A}, 0x5B, 0x82},
  };
  for (const DmaCase& c : cases) {
    SCOPED_TRACE(int{c.channel});
    pc::Machine m(virtual_machine());
    vorn::sound_globals_reset();
    vorn::CardDma = c.channel;
    vorn::LowBlock = {0x100, 0x2A000};  // ring at 0x2B000: page 2, address 0xB000
    m.bus().record(true);
    vorn::DmaSetup();
    auto w = writes(m.bus().log());
    ASSERT_EQ(w.size(), c.ports.size());
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].port, c.ports[i]) << i;
    EXPECT_EQ(w[0].value, c.channel + 4);
    EXPECT_EQ(w[2].value, c.mode);
    EXPECT_EQ(w[3].value, 0x00);
    EXPECT_EQ(w[4].value, 0xB0);
    EXPECT_EQ(w[5].value, 0xFF);
    EXPECT_EQ(w[6].value, 0x03);
    EXPECT_EQ(w[7].value, 0x02);
    EXPECT_EQ(w[8].value, c.channel);
  }
}

class CardOutputRun : public ::testing::Test {
 protected:
  explicit CardOutputRun(pc::MachineConfig config = virtual_machine()) : m_(config) { vorn::sound_globals_reset(); }
  bool start(uint8_t poll_mode = 0) {
    const auto& c = m_.config();
    return vorn::StartOutput(22222, 4, c.sb_port, c.sb_irq, c.sb_dma, poll_mode);
  }
  ~CardOutputRun() override { vorn::StopOutput(); }
  pc::Machine m_;
};

TEST_F(CardOutputRun, StartSetsUpTheCardAndStopPutsEverythingBack) {
  pc::FarPtr timer = m_.get_vector(0x08), card = m_.get_vector(0x0D);
  uint16_t masks = m_.pic().mask();
  ASSERT_TRUE(start());
  EXPECT_EQ(vorn::Playing, 1);
  EXPECT_EQ(m_.get_vector(0x08).handler, vorn::TimerInterrupt);
  EXPECT_EQ(m_.get_vector(0x0D).handler, vorn::CardInterrupt);
  EXPECT_EQ(m_.pit().divisor(), 52u);
  EXPECT_EQ(m_.sound_blaster()->rate_hz(), 22222);
  EXPECT_TRUE(m_.sound_blaster()->speaker());
  EXPECT_TRUE(m_.sound_blaster()->transferring());
  EXPECT_FALSE(m_.dma().masked(1));
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(vorn::DmaBuffer[i], 0x80);

  vorn::StopOutput();
  EXPECT_EQ(vorn::Playing, 0);
  EXPECT_EQ(m_.get_vector(0x08), timer);
  EXPECT_EQ(m_.get_vector(0x0D), card);
  EXPECT_EQ(m_.pic().mask(), masks);
  EXPECT_EQ(m_.pit().divisor(), 65536u);  // 18.2 Hz
  EXPECT_FALSE(m_.sound_blaster()->speaker());
  EXPECT_TRUE(m_.dma().masked(1));
  // The low block is free again: the next start gets the same one.
  uint16_t selector = 0;
  uint32_t linear = 0;
  ASSERT_TRUE(vorn::dpmi::alloc_dos_memory(vorn::kLowBlockParagraphs, selector, linear));
  EXPECT_EQ(linear, vorn::LowBlock.linear);
}

TEST_F(CardOutputRun, SecondStartFailsAndStopWhileStoppedDoesNothing) {
  ASSERT_TRUE(start());
  uint32_t block = vorn::LowBlock.linear;
  m_.bus().record(true);
  EXPECT_FALSE(start());
  EXPECT_TRUE(m_.bus().log().empty());
  EXPECT_EQ(vorn::LowBlock.linear, block);
  EXPECT_EQ(vorn::Playing, 1);

  vorn::StopOutput();
  m_.bus().record(true);
  vorn::StopOutput();
  EXPECT_TRUE(m_.bus().log().empty());
  EXPECT_EQ(vorn::Playing, 0);
}

TEST_F(CardOutputRun, StartFailsWithoutCardOrLowMemory) {
  pc::MachineConfig c = virtual_machine();
  c.sound_card = false;
  {
    pc::Machine none(c);
    EXPECT_FALSE(vorn::StartOutput(22222, 4, 0x220, 5, 1, 0));
    EXPECT_EQ(vorn::Playing, 0);
  }
  // Fill conventional memory so that 22016 bytes no longer fit.
  uint16_t selector = 0;
  uint32_t linear = 0;
  while (vorn::dpmi::alloc_dos_memory(0x1000, selector, linear)) {
  }
  while (vorn::dpmi::alloc_dos_memory(0x100, selector, linear)) {
  }
  EXPECT_FALSE(start());
  EXPECT_EQ(vorn::Playing, 0);
  EXPECT_NE(m_.get_vector(0x08).handler, vorn::TimerInterrupt);
  EXPECT_NE(m_.get_vector(0x0D).handler, vorn::CardInterrupt);
}

TEST_F(CardOutputRun, RingIsMovedWhenTheBlockLiesAcrossA64KBoundary) {
  // A block before it puts the low block at 0x1EE00 (the first starts at 0x10000).
  uint16_t selector = 0;
  uint32_t linear = 0;
  ASSERT_TRUE(vorn::dpmi::alloc_dos_memory(0xEE0, selector, linear));
  ASSERT_TRUE(start());
  ASSERT_EQ(vorn::LowBlock.linear, 0x1EE00u);
  EXPECT_EQ(vorn::DmaBuffer, vorn::dpmi::linear(0x1EE00 + 20992));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(vorn::VolumeTable), vorn::dpmi::linear(0x1FE00));
  EXPECT_EQ(m_.dma().page(1), 0x02);
  EXPECT_EQ(m_.dma().base_address(1), 0x4000);
}

class CardOutputOnLine10 : public CardOutputRun {
 protected:
  static pc::MachineConfig line10() {
    pc::MachineConfig c = virtual_machine();
    c.sb_irq = 10;
    return c;
  }
  CardOutputOnLine10() : CardOutputRun(line10()) {}
};

TEST_F(CardOutputOnLine10, CardInterruptEndsOnBothControllersSlaveFirst) {
  ASSERT_TRUE(start());
  // Vector: the slave's base 70h + 2.
  EXPECT_EQ(m_.get_vector(0x72).handler, vorn::CardInterrupt);
  EXPECT_EQ(m_.pic().mask() & (1 << 10), 0);
  m_.bus().record(true);
  vorn::CardInterrupt();
  std::vector<PortAccess> expected = {{true, 0xA0, 0x20}, {true, 0x20, 0x20}, {false, 0x22E, 0}};
  auto log = m_.bus().log();
  ASSERT_GE(log.size(), 3u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(log[i], expected[i]) << i;
  EXPECT_FALSE(log[2].write);
  EXPECT_EQ(log[2].port, 0x22E);
  auto dsp = writes(log, {0x22C});
  ASSERT_EQ(dsp.size(), 3u);
  EXPECT_EQ(dsp[0].value, 0x14);
  EXPECT_EQ(dsp[1].value, 0xFF);
  EXPECT_EQ(dsp[2].value, 0xFF);
  vorn::StopOutput();
  EXPECT_NE(m_.get_vector(0x72).handler, vorn::CardInterrupt);
}

TEST_F(CardOutputRun, DspStartSendsSpeakerTimeConstantAndLength) {
  vorn::CardPort = 0x220;
  m_.bus().record(true);
  vorn::DspStart(22222);
  auto w = writes(m_.bus().log(), {0x22C});
  std::vector<uint8_t> values;
  for (auto& a : w) values.push_back(a.value);
  // 256 - 1000000 / 22222 = 256 - 45
  EXPECT_EQ(values, (std::vector<uint8_t>{0xD1, 0x40, 211, 0x14, 0xFF, 0xFF}));
}

// The system's tick, counted.
int g_user_ticks = 0;
void count_user_tick() { ++g_user_ticks; }

void system_rate_1000() {
  pc::Machine& m = pc::machine();
  m.cli();
  m.outp(0x43, 0x34);
  m.outp(0x40, 0xA9);  // 1193: 1000.15 Hz
  m.outp(0x40, 0x04);
  m.sti();
}

TEST_F(CardOutputRun, TickReachesTheSystemAboutHalfAsOftenWhileTheCardPlays) {
  Recorder recorder;
  m_.sound_blaster()->attach_sink(&recorder);
  g_user_ticks = 0;
  m_.set_vector(0x1C, {count_user_tick, 0});
  ASSERT_TRUE(start());
  system_rate_1000();
  m_.wait_ms(10000);
  m_.inp(0x08);
  // 10 s of 1000 ticks: the hook passes on those that come while the first
  // half plays after the second was filled, half of the time.
  EXPECT_GT(g_user_ticks, 4500);
  EXPECT_LT(g_user_ticks, 5500);
  // The card plays 22222 bytes a second without a gap, its transfer
  // restarted by its interrupt every 65536 bytes.
  size_t played = recorder.bytes().size();
  EXPECT_GE(played, 222222u - 1);
  EXPECT_LE(played, 222222u + 1);
  // Nothing was mixed in (no voices): silence throughout.
  for (uint8_t b : recorder.bytes()) ASSERT_EQ(b, 0x80);
  m_.sound_blaster()->detach_sink(&recorder);
}

TEST_F(CardOutputRun, DmaPositionFollowsThePlayedBytes) {
  ASSERT_TRUE(start(1));
  EXPECT_EQ(vorn::DmaPosition(), 1);  // count 1023 before the first byte
  m_.wait_ms(10);                     // 222 bytes
  EXPECT_EQ(vorn::DmaPosition(), 1 + 222);
  m_.wait_ms(30);  // 888 bytes
  EXPECT_EQ(vorn::DmaPosition(), 1 + 888);
  m_.wait_ms(10);  // 1111 bytes: round the ring once
  EXPECT_EQ(vorn::DmaPosition(), 1 + 1111 - 1024);
}

}  // namespace
