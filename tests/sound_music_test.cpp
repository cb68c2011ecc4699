// The show's music calls (pmod, modend, the master volumes) with sound on
// and off, and the whole chain: a module through the sequencer, the mixer,
// the DMA ring and the emulated card, as the show plays it.
#include "sound/soundmod_module.h"

#include "pc/sound_blaster.h"
#include "sound/modplay_card.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_samples.h"
#include "sound/soundmod_setup.h"
#include "tests/sound_card_fixture.h"
#include "tests/sound_fixture.h"

namespace {

using player_test::FileSample;
using player_test::MixerHarness;
using player_test::ModuleBuilder;

ModuleBuilder tune() {
  ModuleBuilder b;
  b.song_length = 2;
  b.orders = {0, 1};
  b.pattern_count = 2;
  std::vector<int8_t> wave(256);
  for (int i = 0; i < 256; ++i) wave[i] = static_cast<int8_t>(i < 128 ? 90 - i : i - 166);
  b.samples[1] = FileSample{wave, 64, 0, 128};
  b.samples[2] = FileSample{std::vector<int8_t>(3000, 50), 40};
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 64; r += 4) {
      b.cell(p, r, 0) = {vorn::PeriodTable[24 + (r / 4 + p) % 12], 1, 0x0, 0x47};
      b.cell(p, r + 2, 1) = {vorn::PeriodTable[36 + r % 7], 2, 0xA, 0x01};
    }
  return b;
}

class MusicCalls : public player_test::PlayerFixture {
 protected:
  MusicCalls() { vorn::sound_globals_reset(); }
  ~MusicCalls() override {
    vorn::modend();
    vorn::sound_globals_reset();
    vorn::play = 0;
    vorn::Song = nullptr;
  }
  void sound_on() {
    vorn::sb = vorn::kSoundOn;
    vorn::Port = 0x220;  // where the machine's card answers
    vorn::IRQ = 5;
    vorn::DRQ = 1;
  }
};

TEST_F(MusicCalls, WithSoundOffNothingHappens) {
  MixerHarness h(22222, 4);
  vorn::StartSequencer(nullptr, 22222);
  vorn::Channels[0].volume = 64;
  vorn::_voicevolume[0] = 17;
  uint64_t before = pool_used();

  int handle = open_bytes(tune().bytes());
  EXPECT_EQ(vorn::pmod(handle), 0);
  EXPECT_FALSE(is_open(handle));
  EXPECT_EQ(vorn::play, 0);
  EXPECT_EQ(pool_used(), before);

  vorn::MODSetMVolume(140);
  vorn::MODSetSVolume(10);
  EXPECT_EQ(vorn::MusicVolume, 255);
  EXPECT_EQ(vorn::SampleVolume, 255);
  EXPECT_EQ(vorn::_voicevolume[0], 17);

  write_file("s.wav", player_test::wav_bytes(22050, {1, 2}, 2));
  EXPECT_EQ(vorn::MODLoadSample("s.wav"), nullptr);

  vorn::play = 1;  // modend leaves a started section alone with sound off
  vorn::modend();
  EXPECT_EQ(vorn::play, 1);
  vorn::play = 0;
}

TEST_F(MusicCalls, MasterVolumePassesOnlyItsLowByte) {
  sound_on();
  MixerHarness h(22222, 4);
  ModuleBuilder b;
  b.samples[1] = FileSample{std::vector<int8_t>(64, 1), 64};
  b.samples[2] = FileSample{std::vector<int8_t>(64, 1), 1};
  b.cell(0, 0, 0) = {428, 1, 0, 0};
  b.cell(0, 0, 1) = {428, 2, 0, 0};
  vorn::ModuleRecord* m = vorn::MODLoadModule(open_bytes(b.bytes()));
  ASSERT_NE(m, nullptr);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, 22222);
  vorn::SequencerTick();
  struct Case {
    int volume;
    int want0, want1;
  };
  // floor(64 * v / 256) and floor(1 * v / 256), v the low byte.
  const Case cases[] = {{140, 35, 0}, {300, 11, 0}, {255, 63, 0}, {256, 0, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    vorn::MODSetMVolume(c.volume);
    EXPECT_EQ(vorn::MusicVolume, c.volume & 0xFF) << c.volume;
    EXPECT_EQ(vorn::_voicevolume[0], c.want0) << c.volume;
    EXPECT_EQ(vorn::_voicevolume[1], c.want1) << c.volume;
  }
  // The show's fade: 140 falling to 1 ends at silence on every channel.
  for (int v = 140; v >= 1; --v) vorn::MODSetMVolume(v);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(vorn::_voicevolume[k], 0) << k;
  vorn::MODSetSVolume(128 + 256);
  EXPECT_EQ(vorn::SampleVolume, 128);
  vorn::MODFreeModule(m);
}

TEST_F(MusicCalls, AFailedLoadLeavesPlaySetAndModendClearsIt) {
  sound_on();
  EXPECT_EQ(vorn::pmod(vorn::dpmi::open("data/missing.dat")), 0);
  EXPECT_EQ(vorn::play, 1);
  EXPECT_EQ(vorn::Song, nullptr);
  vorn::modend();  // stops an output that never started, frees nothing
  EXPECT_EQ(vorn::play, 0);
  vorn::modend();  // twice is harmless
  EXPECT_EQ(vorn::play, 0);
}

TEST_F(MusicCalls, PollingModeRefillsOnlyWhenAsked) {
  sound_on();
  vorn::MODPOLL();  // no output running: nothing to do
  vorn::ModuleRecord* m = vorn::MODLoadModule(open_bytes(tune().bytes()));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(vorn::MODPlayModule(m, 4, 22222, 0x220, 5, 1, 1), 0);
  machine().wait_ms(30);  // past the first half: the first refill is due
  EXPECT_EQ(vorn::NextHalf, 0);
  EXPECT_EQ(vorn::SeqOrderPos, 0);  // nothing ran by itself
  vorn::MODPOLL();
  EXPECT_EQ(vorn::NextHalf, 512);
  EXPECT_EQ(vorn::CurrentPlayerState().row, 0);
  EXPECT_EQ(vorn::MODPlayModule(m, 4, 22222, 0x220, 5, 1, 1), -1);  // already running
  vorn::MODStopModule();
  EXPECT_EQ(vorn::Playing, 0);
  vorn::MODPOLL();
  EXPECT_EQ(vorn::NextHalf, 512);
  vorn::MODFreeModule(m);
}

class MusicWithoutCard : public player_test::PlayerFixture {
 protected:
  MusicWithoutCard() : PlayerFixture(no_card()) { vorn::sound_globals_reset(); }
  ~MusicWithoutCard() override { vorn::sound_globals_reset(); }
  static pc::MachineConfig no_card() {
    pc::MachineConfig c;
    c.sound_card = false;
    return c;
  }
};

TEST_F(MusicWithoutCard, AnOutputThatCannotStartStillCountsAsLoaded) {
  vorn::sb = vorn::kSoundOn;
  vorn::Port = 0x220;
  uint64_t before = pool_used();
  EXPECT_EQ(vorn::pmod(open_bytes(tune().bytes())), 1);
  EXPECT_NE(vorn::Song, nullptr);
  EXPECT_EQ(vorn::Playing, 0);
  EXPECT_EQ(vorn::SeqModule, vorn::Song);  // set before the output start failed
  vorn::modend();
  EXPECT_EQ(vorn::play, 0);
  EXPECT_EQ(pool_used(), before);
}

TEST_F(MusicCalls, TheCardPlaysExactlyWhatTheMixerMakes) {
  // What the mixer makes on its own, from the first refill on.
  std::vector<uint8_t> alone;
  {
    MixerHarness h(22222, 4);
    vorn::ModuleRecord* m = vorn::MODLoadModule(open_bytes(tune().bytes()));
    ASSERT_NE(m, nullptr);
    vorn::SeqModule = m;
    vorn::StartSequencer(m, 22222);
    for (int r = 0; r < 80; ++r) {
      std::vector<uint8_t> half = h.refill();
      alone.insert(alone.end(), half.begin(), half.end());
    }
    vorn::MODFreeModule(m);
  }

  sound_on();
  ASSERT_NE(machine().sound_blaster(), nullptr);
  struct Attached : card_test::Recorder {
    pc::SoundBlaster* card;
    explicit Attached(pc::SoundBlaster* c) : card(c) { card->attach_sink(this); }
    ~Attached() override { card->detach_sink(this); }
  } heard(machine().sound_blaster());
  uint64_t before = pool_used();
  ASSERT_EQ(vorn::pmod(open_bytes(tune().bytes())), 1);
  EXPECT_EQ(vorn::Playing, 1);
  machine().wait_ms(2000);

  // Two seconds: 22222 * 2 / (444 * 6) = 16.7 rows.
  vorn::PlayerState s = vorn::CurrentPlayerState();
  EXPECT_EQ(s.order, 0);
  EXPECT_GE(s.row, 15);
  EXPECT_LE(s.row, 17);

  // The card first plays the silent ring, then the halves as they come. The
  // first half is refilled when the read-back says 512, 1024 - the count,
  // which is when 511 of its bytes have gone: its last byte is always the
  // new one, a refill early.
  const std::vector<uint8_t>& bytes = heard.bytes();
  const size_t from = 1024;
  ASSERT_GT(bytes.size(), from + alone.size());
  for (size_t i = 0; i < from; ++i) ASSERT_EQ(bytes[i], i == 511 ? alone[511] : 0x80) << i;
  for (size_t i = 0; i + 1024 < alone.size(); ++i) {
    size_t made = i % 1024 == 511 ? i + 1024 : i;
    ASSERT_EQ(bytes[from + i], alone[made]) << i;
  }

  vorn::modend();
  EXPECT_EQ(vorn::Playing, 0);
  EXPECT_EQ(vorn::play, 0);
  EXPECT_EQ(vorn::Song, nullptr);
  EXPECT_EQ(pool_used(), before);
}

}  // namespace
