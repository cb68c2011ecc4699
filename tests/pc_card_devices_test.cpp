// The emulated card's devices at their ports: the DMA controller's
// registers and transfers, the DSP's answers, commands and timed output, and
// the FM chip's register file.
#include <thread>

#include "pc/dma8237.h"
#include "pc/opl.h"
#include "pc/sound_blaster.h"
#include "tests/sound_card_fixture.h"

namespace {

using card_test::Recorder;
using card_test::virtual_machine;

// ---- DMA controller ----------------------------------------------------------

void program_channel(pc::Machine& m, int ch, uint8_t mode, uint16_t address, uint8_t page, uint16_t count) {
  m.outp(0x0A, static_cast<uint8_t>(ch | 4));
  m.outp(0x0C, 0);
  m.outp(0x0B, static_cast<uint8_t>(mode | ch));
  m.outp(static_cast<uint16_t>(2 * ch), address & 0xFF);
  m.outp(static_cast<uint16_t>(2 * ch), address >> 8);
  m.outp(static_cast<uint16_t>(2 * ch + 1), count & 0xFF);
  m.outp(static_cast<uint16_t>(2 * ch + 1), count >> 8);
  m.outp(pc::dma::kPagePorts[ch], page);
  m.outp(0x0A, static_cast<uint8_t>(ch));
}

uint16_t read_count(pc::Machine& m, int ch) {
  m.outp(0x0C, 0);
  uint8_t low = m.inp(static_cast<uint16_t>(2 * ch + 1));
  uint8_t high = m.inp(static_cast<uint16_t>(2 * ch + 1));
  return static_cast<uint16_t>(low | high << 8);
}

struct TransferCase {
  const char* name;
  uint8_t mode;
  uint16_t address;
  uint8_t page;
  uint16_t count;  // bytes - 1
  size_t asked;
  std::vector<uint32_t> expected;  // physical addresses of the bytes delivered
  bool masked_after;
  uint16_t count_after;
};

// Every byte of real memory holds a value derived from its address, so a
// delivered byte tells where it came from.
uint8_t marker(uint32_t physical) { return static_cast<uint8_t>(physical * 7 + (physical >> 16) * 31); }

TEST(CardDma, TransfersFollowModeCountAndPage) {
  const TransferCase cases[] = {
      {"auto_initialise_goes_round",
       0x58,
       0x1234,
       0x05,
       3,
       6,
       {0x51234, 0x51235, 0x51236, 0x51237, 0x51234, 0x51235},
       false,
       1},
      {"single_pass_masks_itself", 0x48, 0x1234, 0x05, 3, 6, {0x51234, 0x51235, 0x51236, 0x51237}, true, 0xFFFF},
      {"address_wraps_inside_its_page", 0x48, 0xFFFE, 0x01, 3, 4, {0x1FFFE, 0x1FFFF, 0x10000, 0x10001}, true, 0xFFFF},
      {"counting_down", 0x68, 0x0010, 0x02, 2, 3, {0x20010, 0x2000F, 0x2000E}, true, 0xFFFF},
      {"device_to_memory_gives_nothing", 0x44, 0x1234, 0x05, 3, 4, {}, false, 3},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m(virtual_machine());
    for (uint32_t a = 0; a < pc::kRealMemorySize; ++a) *m.real(a) = marker(a);
    program_channel(m, 1, c.mode, c.address, c.page, c.count);
    std::vector<uint8_t> out(c.asked);
    size_t got = m.dma().read_for_device(1, out.data(), out.size());
    ASSERT_EQ(got, c.expected.size());
    for (size_t i = 0; i < got; ++i) EXPECT_EQ(out[i], marker(c.expected[i])) << "byte " << i;
    EXPECT_EQ(m.dma().masked(1), c.masked_after);
    EXPECT_EQ(read_count(m, 1), c.count_after);
  }
}

TEST(CardDma, MaskedChannelDeliversNothingAndStatusShowsTerminalCount) {
  pc::Machine m(virtual_machine());
  program_channel(m, 3, 0x48, 0x0000, 0x03, 1);
  m.outp(0x0A, 4 | 3);
  uint8_t out[4];
  EXPECT_EQ(m.dma().read_for_device(3, out, 4), 0u);
  m.outp(0x0A, 3);
  EXPECT_EQ(m.dma().read_for_device(3, out, 4), 2u);
  EXPECT_EQ(m.inp(0x08) & 0x0F, 1 << 3);
  EXPECT_EQ(m.inp(0x08) & 0x0F, 0);  // a status read clears it
}

TEST(CardDma, AddressReadsBackThroughTheFlipFlop) {
  pc::Machine m(virtual_machine());
  program_channel(m, 1, 0x58, 0xBEEF, 0x00, 0x0102);
  m.outp(0x0C, 0);
  EXPECT_EQ(m.inp(0x02), 0xEF);
  EXPECT_EQ(m.inp(0x02), 0xBE);
  EXPECT_EQ(m.inp(0x83), 0x00);
  EXPECT_EQ(read_count(m, 1), 0x0102);
}

// ---- DSP -----------------------------------------------------------------------

constexpr uint16_t kBase = 0x220;

void dsp(pc::Machine& m, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) m.outp(kBase + 0x0C, b);
}

TEST(CardDsp, ResetAnswersAaAndVersionComesFromTheMachine) {
  pc::MachineConfig c = virtual_machine();
  c.dsp_major = 3;
  c.dsp_minor = 2;
  pc::Machine m(c);
  EXPECT_EQ(m.inp(kBase + 0x0E) & 0x80, 0);  // nothing waiting before a reset
  m.outp(kBase + 6, 1);
  m.outp(kBase + 6, 0);
  EXPECT_EQ(m.inp(kBase + 0x0E) & 0x80, 0x80);
  EXPECT_EQ(m.inp(kBase + 0x0A), 0xAA);
  EXPECT_EQ(m.inp(kBase + 0x0E) & 0x80, 0);
  EXPECT_EQ(m.inp(kBase + 0x0C) & 0x80, 0);  // ready for a command
  dsp(m, {0xE1});
  EXPECT_EQ(m.inp(kBase + 0x0A), 3);
  EXPECT_EQ(m.inp(kBase + 0x0A), 2);
}

TEST(CardDsp, ForcedInterruptRaisesTheConfiguredLine) {
  pc::MachineConfig c = virtual_machine();
  c.sb_irq = 7;
  pc::Machine m(c);  // line 7 is masked at power-on, so the request stays visible
  dsp(m, {0xF2});
  EXPECT_EQ(m.pic().requests(), 1 << 7);
}

TEST(CardDsp, MixerRegistersKeepTheirValuesUntilAReset) {
  pc::Machine m(virtual_machine());
  m.outp(kBase + 4, 0x04);
  m.outp(kBase + 5, 0xFF);
  EXPECT_EQ(m.inp(kBase + 5), 0xFF);
  m.outp(kBase + 4, 0x00);
  m.outp(kBase + 5, 0x00);
  EXPECT_NE(m.sound_blaster()->mixer_register(0x04), 0xFF);
}

TEST(CardDsp, WithoutACardNoPortAnswers) {
  pc::MachineConfig c = virtual_machine();
  c.sound_card = false;
  pc::Machine m(c);
  EXPECT_EQ(m.sound_blaster(), nullptr);
  m.outp(kBase + 6, 1);
  m.outp(kBase + 6, 0);
  EXPECT_EQ(m.inp(kBase + 0x0A), 0xFF);
}

// The card restarts its transfer from its interrupt, as the player does.
int g_card_irqs = 0;
void restart_transfer() {
  ++g_card_irqs;
  pc::Machine& m = pc::machine();
  m.inp(kBase + 0x0E);
  dsp(m, {0x14, 0xFF, 0x0F});  // 4096 bytes
  m.outp(0x20, 0x20);
}

void acknowledge_only() {
  pc::machine().inp(kBase + 0x0E);
  pc::machine().outp(0x20, 0x20);
}

struct Playing {
  pc::Machine m;
  Recorder recorder;
  explicit Playing(pc::MachineConfig config = virtual_machine()) : m(config) {
    g_card_irqs = 0;
    uint32_t ring = 0x20000;
    for (int i = 0; i < 1024; ++i) *m.real(ring + i) = static_cast<uint8_t>(i);
    program_channel(m, 1, 0x58, 0x0000, 0x02, 1023);
    m.set_vector(0x08 + 5, {restart_transfer, 0});
    m.outp(0x21, m.inp(0x21) & ~(1 << 5));
    m.sound_blaster()->attach_sink(&recorder);
  }
  void start() { dsp(m, {0xD1, 0x40, 211, 0x14, 0xFF, 0x0F}); }
  void settle() { m.inp(0x08); }  // any look at the controller brings the card up to date
};

TEST(CardDsp, PlaysTheRingAtItsRateAndInterruptsAfterEachTransfer) {
  Playing p;
  p.start();
  p.m.wait_ms(1000);
  p.settle();
  // Time constant 211: one byte every 45 us, the first 45 us after the
  // command: 22222 bytes in the first second, a transfer of 4096 ending 5 times.
  EXPECT_EQ(p.m.sound_blaster()->rate_hz(), 22222);
  EXPECT_EQ(p.recorder.rate, 22222);
  ASSERT_EQ(p.recorder.bytes().size(), 22222u);
  EXPECT_EQ(g_card_irqs, 5);
  for (size_t i = 0; i < p.recorder.bytes().size(); ++i)
    ASSERT_EQ(p.recorder.bytes()[i], static_cast<uint8_t>(i % 1024)) << i;
  EXPECT_EQ(p.recorder.first_at, pc::ticks_for(45, 1000000));
}

TEST(CardDsp, TheCountMovesWithTimeAndAMaskedChannelStallsTheCard) {
  Playing p;
  p.start();
  p.m.wait_ms(10);  // 222 bytes
  EXPECT_EQ(read_count(p.m, 1), 1023 - 222);
  p.m.outp(0x0A, 4 | 1);
  p.m.wait_ms(10);
  EXPECT_EQ(read_count(p.m, 1), 1023 - 222);
  p.m.outp(0x0A, 1);
  p.m.wait_ms(10);
  p.settle();
  EXPECT_GT(p.recorder.bytes().size(), 222u + 200u);
}

TEST(CardDsp, SpeakerOffPlaysSilence) {
  Playing p;
  dsp(p.m, {0x40, 211, 0x14, 0xFF, 0x00});
  p.m.wait_ms(20);
  p.settle();
  ASSERT_GE(p.recorder.bytes().size(), 256u);
  for (uint8_t b : p.recorder.bytes()) ASSERT_EQ(b, 0x80);
}

TEST(CardDsp, AResetStopsTheTransfer) {
  Playing p;
  p.start();
  p.m.wait_ms(5);
  p.m.outp(kBase + 6, 1);
  p.m.outp(kBase + 6, 0);
  size_t played = p.recorder.bytes().size();
  p.m.wait_ms(100);
  p.settle();
  EXPECT_EQ(p.recorder.bytes().size(), played);
  EXPECT_FALSE(p.m.sound_blaster()->transferring());
}

// Device pacing: another thread pulls the bytes, as the audio callback does,
// while the program reads the count, writes the ring and takes the card's
// interrupts. Run under ThreadSanitizer this shows the sharing is sound.
TEST(CardDsp, AudioThreadPullsWhileTheProgramRuns) {
  Playing p(pc::MachineConfig{});  // real time
  pc::SoundBlaster& card = *p.m.sound_blaster();
  card.set_device_pacing(true);
  p.start();
  std::atomic<bool> done{false};
  std::vector<uint8_t> heard;
  std::thread audio([&] {
    uint8_t buffer[256];
    for (int i = 0; i < 200; ++i) {
      card.pull(buffer, sizeof buffer);
      heard.insert(heard.end(), buffer, buffer + sizeof buffer);
    }
    done = true;
  });
  while (!done) {
    read_count(p.m, 1);
    for (int i = 0; i < 512; ++i)
      std::atomic_ref<uint8_t>(*p.m.real(0x20000 + i)).store(static_cast<uint8_t>(i), std::memory_order_relaxed);
    p.m.delivery_point();
    std::this_thread::yield();
  }
  audio.join();
  card.set_device_pacing(false);
  p.m.delivery_point();
  // 51200 bytes pulled; a transfer is 4096, so the card interrupted.
  EXPECT_GE(g_card_irqs, 1);
  ASSERT_EQ(heard.size(), 51200u);
  EXPECT_EQ(heard[0], 0);
  EXPECT_EQ(heard[1000], static_cast<uint8_t>(1000 % 1024));
}

// A transfer ends inside a device buffer: the card goes on taking bytes
// until the program has taken the interrupt and restarted it, and those
// bytes count against the restart, so the stream has no gap.
TEST(CardDsp, DevicePacingPlaysOnThroughARestart) {
  Playing p(pc::MachineConfig{});  // real time
  pc::SoundBlaster& card = *p.m.sound_blaster();
  card.set_device_pacing(true);
  p.start();  // 4096 bytes
  std::vector<uint8_t> heard(8192);
  card.pull(heard.data(), 3000);
  card.pull(heard.data() + 3000, 3000);  // the transfer ends at 4096
  EXPECT_EQ(g_card_irqs, 0);             // not taken yet
  p.m.delivery_point();                  // the handler restarts it
  EXPECT_EQ(g_card_irqs, 1);
  card.pull(heard.data() + 6000, 2192);  // 4096 - the 1904 taken ahead
  p.m.delivery_point();
  EXPECT_EQ(g_card_irqs, 2);
  for (size_t i = 0; i < 8192; ++i) ASSERT_EQ(heard[i], static_cast<uint8_t>(i % 1024)) << i;
  // Without a restart the card goes on for 2048 bytes, then holds its level.
  p.m.set_vector(0x08 + 5, {acknowledge_only, 0});
  std::vector<uint8_t> more(4096 + 3000);
  card.pull(more.data(), 4096);
  p.m.delivery_point();
  card.pull(more.data() + 4096, 3000);
  for (size_t i = 0; i < 4096 + 2048; ++i) ASSERT_EQ(more[i], static_cast<uint8_t>((8192 + i) % 1024)) << i;
  for (size_t i = 4096 + 2048; i < more.size(); ++i) ASSERT_EQ(more[i], more[4096 + 2047]) << i;
  card.set_device_pacing(false);
}

// ---- FM chip ---------------------------------------------------------------------

TEST(CardFmChip, KeepsRegistersAndFlagsStartedTimers) {
  pc::Machine m(virtual_machine());
  m.outp(0x388, 0x29);
  m.outp(0x389, 0x5A);
  EXPECT_EQ(m.opl().reg(0x29), 0x5A);
  // The usual detection: reset the flags, start timer 1, see it run out.
  auto set = [&](uint8_t r, uint8_t v) { m.outp(0x388, r), m.outp(0x389, v); };
  set(0x04, 0x60);
  set(0x04, 0x80);
  EXPECT_EQ(m.inp(0x388) & 0xE0, 0x00);
  set(0x02, 0xFF);
  set(0x04, 0x21);
  EXPECT_EQ(m.inp(0x388) & 0xE0, 0xC0);
}

}  // namespace
