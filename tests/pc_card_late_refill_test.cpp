// The card counts the halves of its ring that it plays again because the
// program's refill came too late, in both of its pacings.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dma8237.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"

namespace {

constexpr uint32_t kRing = 0x20000;  // physical address of the ring
constexpr int kRingBytes = 1024, kHalf = 512;
constexpr int kHalves = 20;  // each run plays this many halves in full

// A program that plays a ring by auto-initialising DMA and refills the half
// the card has left, as the show's player does; it can skip refills.
class Ring {
 public:
  enum class Content { varying, one_level };

  Ring(pc::Machine& m, Content content) : m_(m), content_(content) {
    fill(0);
    fill(1);
    m.outp(0x0A, 0x05);  // mask channel 1
    m.outp(0x0C, 0);
    m.outp(0x0B, 0x59);  // single, auto-initialise, memory to device, channel 1
    m.outp(0x02, kRing & 0xFF);
    m.outp(0x02, (kRing >> 8) & 0xFF);
    m.outp(0x03, (kRingBytes - 1) & 0xFF);
    m.outp(0x03, (kRingBytes - 1) >> 8);
    m.outp(0x83, kRing >> 16);
    m.outp(0x0A, 0x01);
    m.outp(0x226, 1);
    m.outp(0x226, 0);
    for (uint8_t b : {0xD1, 0x40, 211, 0x14, 0xFF, 0xFF}) m.outp(0x22C, b);
  }

  // After the card moved on: refill the half it left, unless this refill
  // is one to skip (numbered from 0).
  void look(const std::vector<int>& skipped) {
    int at = (m_.dma().current_address(1) - (kRing & 0xFFFF)) & 0xFFFF;
    int playing = at < kHalf ? 0 : 1;
    if (playing == next_) return;  // the half to refill is the one playing
    if (std::find(skipped.begin(), skipped.end(), refills_) == skipped.end()) fill(next_);
    ++refills_;
    next_ ^= 1;
  }

 private:
  void fill(int half) {
    ++generation_;
    uint8_t* p = m_.real(kRing + half * kHalf);
    for (int i = 0; i < kHalf; ++i)
      p[i] = content_ == Content::one_level ? 0x80 : static_cast<uint8_t>(i * 7 + generation_ * 13);
  }

  pc::Machine& m_;
  Content content_;
  int next_ = 0;  // the half the program fills next
  int refills_ = 0;
  int generation_ = 0;
};

struct Case {
  const char* name;
  bool device_pacing;
  Ring::Content content;
  bool refill;
  std::vector<int> skipped;
  uint64_t played_again;
  size_t pull = 256;  // bytes the audio thread takes at a time
};

TEST(CardLateRefill, HalvesPlayedAgainAreCounted) {
  const Case cases[] = {
      {"refilled in time", false, Ring::Content::varying, true, {}, 0},
      {"never refilled", false, Ring::Content::varying, false, {}, kHalves - 2},
      {"two refills missed", false, Ring::Content::varying, true, {4, 9}, 2},
      {"silence never refilled", false, Ring::Content::one_level, false, {}, 0},
      {"device: refilled in time", true, Ring::Content::varying, true, {}, 0},
      {"device: never refilled", true, Ring::Content::varying, false, {}, kHalves - 2},
      {"device: one refill missed", true, Ring::Content::varying, true, {6}, 1},
      // Takes that end inside a half, and ones that cross a half and the ring's end.
      {"device: odd takes, one refill missed", true, Ring::Content::varying, true, {6}, 1, 300},
      {"device: takes longer than a half, never refilled", true, Ring::Content::varying, false, {}, kHalves - 2, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::MachineConfig config;
    config.time = pc::TimeMode::virtual_;
    pc::Machine m(config);
    Ring ring(m, c.content);
    pc::SoundBlaster& card = *m.sound_blaster();
    if (c.device_pacing) {
      // The test's thread stands in for the audio thread.
      card.set_device_pacing(true);
      std::vector<uint8_t> out(c.pull);
      for (size_t done = 0; done < size_t{kHalves} * kHalf; done += c.pull) {
        card.pull(out.data(), out.size());
        if (c.refill) ring.look(c.skipped);
      }
      card.set_device_pacing(false);
    } else {
      // One byte each 45 us: the 20 halves and a few bytes more.
      for (int ms = 0; ms < kHalves * kHalf * 45 / 1000 + 1; ++ms) {
        m.wait_ms(1);
        if (c.refill) ring.look(c.skipped);
      }
    }
    EXPECT_EQ(card.halves_played_again(), c.played_again);
  }
}

}  // namespace
