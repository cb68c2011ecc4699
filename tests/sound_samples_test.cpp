// Loose samples: the WAV loader, the voice-level calls, the interactive
// sample test, and the oscilloscope bars.
#include "sound/soundmod_samples.h"

#include "pc/keyboard.h"
#include "pc/text_console.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_oscilloscope.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_setup.h"
#include "system/conio.h"
#include "system/system.h"
#include "tests/sound_fixture.h"

namespace {

using player_test::MixerHarness;
using player_test::wav_bytes;

// Sound is switched on for each test because MODLoadSample returns null while sb is off, which
// would make every load here look like a refusal. It goes off again afterwards so the global
// doesn't leak into other tests.
class Samples : public player_test::PlayerFixture {
 protected:
  Samples() { vorn::sb = vorn::kSoundOn; }
  ~Samples() override { vorn::sb = vorn::kSoundOff; }
  // Each call overwrites the same file. The result is null when the loader refuses the file;
  // otherwise the caller frees it.
  vorn::SampleRecord* load(const std::vector<uint8_t>& file) {
    write_file("s.wav", file);
    return vorn::MODLoadSample("s.wav");
  }
};

TEST_F(Samples, RateGivesThePeriodAndBytesBecomeSigned) {
  struct Case {
    uint32_t rate;
    uint16_t period;
  };
  // 3579364 / rate, truncated.
  const Case cases[] = {{22050, 162}, {11025, 324}, {8000, 447}, {1046, 3421}, {3579364, 1}, {4000000, 0}};
  // The two ends matter: 1046 gives 3421, still inside the table that ends at 3424, and 4000000
  // truncates to period 0, which is accepted rather than refused.
  for (const Case& c : cases) {
    vorn::SampleRecord* s = load(wav_bytes(c.rate, {0x00, 0x80, 0xFF, 0x7F, 0x81}, 5));
    ASSERT_NE(s, nullptr) << c.rate;
    EXPECT_EQ(s->period, c.period) << c.rate;
    EXPECT_EQ(s->volume, 64);
    EXPECT_EQ(s->length, 5u);
    // Each byte less 0x80: 0x00 becomes -128, 0x80 becomes 0 and 0xFF becomes 127.
    const int want[] = {-128, 0, 127, -1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s->data[i], want[i]) << i;
    vorn::MODFreeSample(s);
  }
}

TEST_F(Samples, OnlyRateAndLengthOfTheHeaderCount) {
  std::vector<uint8_t> file = wav_bytes(22050, std::vector<uint8_t>(10, 0x90), 10);
  std::memcpy(file.data(), "JUNK", 4);
  file[22] = 2;   // "stereo"
  file[34] = 16;  // "16-bit"
  vorn::SampleRecord* s = load(file);
  ASSERT_NE(s, nullptr);
  // Had the loader believed the stereo or 16-bit fields, ten bytes would make fewer samples. It
  // counts plain bytes.
  EXPECT_EQ(s->length, 10u);
  EXPECT_EQ(s->data[9], 0x10);
  vorn::MODFreeSample(s);
}

TEST_F(Samples, BadFilesAreRefusedWithNothingLeftBehind) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // A plain WAV header has 44 bytes, so this one ends a byte early.
  std::vector<uint8_t> short_header = wav_bytes(22050, {}, 0);
  short_header.resize(43);
  const Case cases[] = {
      {"rate 0", wav_bytes(0, {1, 2}, 2)},
      {"rate 1045: period 3425 is past the table", wav_bytes(1045, {1, 2}, 2)},
      {"header short", short_header},
      {"data shorter than the header says", wav_bytes(22050, {1, 2, 3}, 4)},
      {"a length no memory holds", wav_bytes(22050, {1, 2, 3}, 0xFFFFFFF0u)},
  };
  // Some refusals come only after the header has been read, so the pool is compared after each
  // case to catch memory kept on a failure path.
  uint64_t before = pool_used();
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.file), nullptr) << c.what;
    EXPECT_EQ(pool_used(), before) << c.what;
  }
  EXPECT_EQ(vorn::MODLoadSample("missing.wav"), nullptr);
  vorn::MODFreeSample(nullptr);
}

TEST_F(Samples, APlayedSampleRunsOnceOnItsVoice) {
  MixerHarness h(22222, 8);
  // With no module nothing is sequenced, so only the calls below change the voice.
  vorn::StartSequencer(nullptr, 22222);
  vorn::MODSetSampleVolume(128);
  vorn::SampleRecord* s = load(wav_bytes(22222, std::vector<uint8_t>(100, 0xC0), 100));  // +64
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->period, 161);
  vorn::MODPlaySample(7, s);
  EXPECT_EQ(vorn::_VOICEPITCH[7], vorn::PitchTable[161]);
  // 64 * 128 / 256: the sample's volume scaled by the sample master volume. The channel keeps the
  // unscaled 64.
  EXPECT_EQ(vorn::_voicevolume[7], 32);
  EXPECT_EQ(vorn::Channels[7].volume, 64);
  int32_t acc[512];
  vorn::MixChunk(acc, 512);
  // Step 10556079 / 162, of which the mixer takes 65024 / 65536 = 0.992
  // bytes a sample: output 100 still reads byte 99, output 101 is past it.
  EXPECT_EQ(acc[0], 32);
  EXPECT_EQ(acc[100], 32);
  EXPECT_EQ(acc[101], 0);
  // Stopped before the free, so the voice no longer points into the sample's data.
  vorn::MODSTOPSAMPLE(7);
  EXPECT_EQ(vorn::_voicepos[7], nullptr);
  vorn::MODFreeSample(s);
}

TEST_F(Samples, VoiceCallsKeepToTheirTables) {
  MixerHarness h(22222, 8);
  vorn::StartSequencer(nullptr, 22222);
  vorn::MODSETPERIOD(3, 428);
  EXPECT_EQ(vorn::_VOICEPITCH[3], 24606u);
  vorn::MODSETPERIOD(3, 60000);  // beyond the table: its last entry
  EXPECT_EQ(vorn::_VOICEPITCH[3], vorn::PitchTable[3424]);
  vorn::MODSetSampleVolume(200);
  vorn::MODSETVOLUME(0, 64);  // the sample master volume, whichever voice
  // 50. The channel keeps 64, so a later master volume starts from the full value and not from one
  // already scaled.
  EXPECT_EQ(vorn::_voicevolume[0], 64 * 200 / 256);
  EXPECT_EQ(vorn::Channels[0].volume, 64);
}

TEST_F(Samples, TheSampleTestPlaysOnEveryKeyUntilEscape) {
  MixerHarness h(22222, 8);
  vorn::StartSequencer(nullptr, 22222);
  write_file("t.wav", wav_bytes(11025, std::vector<uint8_t>(300, 0x80), 300));
  // Key presses arrive through interrupt 9, so the program's handler must be in place before the
  // test loop waits for them.
  machine().set_vector(0x09, {vorn::int9, 0});
  auto& kb = machine().keyboard();
  // One second in ticks of the PC timer clock. The keys are queued ahead because TestSample
  // returns only after Escape.
  pc::Ticks second = 1193182;
  kb.press_at(second / 10, {0x1E}, second / 20);      // a
  kb.press_at(second * 3 / 10, {0x1E}, second / 20);  // a again
  kb.press_at(second / 2, {pc::scan::kEscape}, second / 20);
  vorn::TestSample("t.wav");
  std::vector<std::string> lines = machine().console().transcript();
  int plays = 0;
  // A line starting with the sample's length, 300, counts as one play. Two presses of a give two,
  // and Escape adds none.
  for (const std::string& l : lines) plays += l.rfind("300", 0) == 0;  // trailing blanks trimmed
  EXPECT_EQ(plays, 2);
  EXPECT_EQ(lines.at(0).rfind("Press any key to test the WAV file and ESC to exit.", 0), 0u);
  EXPECT_EQ(vorn::_VOICEPITCH[7], vorn::PitchTable[324]);
}

// The bar of voice k as drawn: the column's colour at each y of 244..314.
std::string bar(int k) {
  std::string column;
  for (int y = 244; y <= 314; ++y) column += static_cast<char>('0' + vorn::con::graphics_pixel(332 + 10 * k, y));
  return column;
}
// 71 rows in all. Height 34 gives 36 background rows, y 244 to 279, then 35 level rows, y 280 to
// 314; height 0 still leaves one.
std::string bar_of(int height) { return std::string(70 - height, '8') + std::string(height + 1, '3'); }

TEST(Oscilloscope, BarsJumpToTheVolumeAndSink) {
  // Only the addresses matter: a voice counts as moving when its position differs from the one at
  // the last draw.
  int8_t bytes[4] = {};
  // The voices and bar levels are globals and this test has no fixture, so it clears them itself.
  for (int k = 0; k < 8; ++k) {
    vorn::_voicepos[k] = nullptr;
    vorn::_voicevolume[k] = 0;
  }
  for (int k = 0; k < vorn::kScopeVoices; ++k) vorn::voice[k] = 0, vorn::voice2[k] = 0;

  vorn::_voicepos[0] = bytes;
  vorn::_voicevolume[0] = 35;
  vorn::_voicepos[1] = bytes;
  vorn::_voicevolume[1] = 64;
  vorn::_voicepos[4] = bytes;  // voices 4..7 are not shown
  vorn::_voicevolume[4] = 64;
  vorn::drawos();
  // The bar jumps to 35 and sinks by one within the same draw, so 34 is both stored and drawn.
  EXPECT_EQ(vorn::voice2[0], 34);
  EXPECT_EQ(bar(0), bar_of(34));  // level from y 280 to 314, background above
  EXPECT_EQ(vorn::con::graphics_pixel(330, 280), 3);
  EXPECT_EQ(vorn::con::graphics_pixel(335, 279), 8);
  EXPECT_EQ(vorn::con::graphics_pixel(336, 300), 0);  // six pixels wide
  EXPECT_EQ(bar(1), bar_of(63));
  EXPECT_EQ(bar(2), bar_of(0));  // a silent voice: one row at y 314
  // Where a fifth bar would stand, 332 + 10 * 4.
  EXPECT_EQ(vorn::con::graphics_pixel(372, 300), 0);

  vorn::_voicepos[1] = bytes + 1;  // voice 1 moves on, voice 0 stands still
  vorn::drawos();
  EXPECT_EQ(vorn::voice2[0], 33);
  // Back up to 64, then down one, while voice 0 merely sinks from 34 to 33.
  EXPECT_EQ(vorn::voice2[1], 63);
  for (int i = 0; i < 40; ++i) vorn::drawos();
  EXPECT_EQ(vorn::voice2[0], 0);  // sunk to nothing and stays there
  EXPECT_EQ(bar(0), bar_of(0));
  // 63 less 40 draws, as its position no longer changes.
  EXPECT_EQ(vorn::voice2[1], 23);
  EXPECT_EQ(bar(1), bar_of(23));
}

}  // namespace
