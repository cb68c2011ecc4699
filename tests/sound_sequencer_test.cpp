// The sequencer: the order walk, row and tick timing, and every effect as
// this player plays it, driven tick by tick on modules built in memory.
#include "sound/modplay_sequencer.h"

#include <memory>

#include "tests/sound_fixture.h"

namespace {

using player_test::FileCell;
using player_test::FileSample;
using player_test::MixerHarness;
using player_test::ModuleBuilder;

constexpr uint32_t kK = 10556079;  // 3579364 * 65536 / 22222
uint32_t step_of(int period) { return kK / (period + 1); }

// Periods of the notes named in the cases (the period table).
constexpr uint16_t kNote25 = 856, kNote37 = 428;

class Sequencer : public player_test::PlayerFixture {
 protected:
  Sequencer() : mixer_(22222, 4) {
    builder.samples[1] = FileSample{std::vector<int8_t>(2048, 64), 48, 512, 512};  // loops 1024..2048
    builder.samples[2] = FileSample{std::vector<int8_t>(1000, 2), 20};
  }
  ~Sequencer() override { vorn::MODFreeModule(module_); }

  // Loads the builder's module (in place of the last one) and starts it.
  void start() {
    vorn::MODFreeModule(module_);
    module_ = vorn::MODLoadModule(open_bytes(builder.bytes()));
    ASSERT_NE(module_, nullptr);
    vorn::SeqModule = module_;
    vorn::StartSequencer(module_, 22222);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) vorn::SequencerTick();
  }
  FileCell& at(int pattern, int row, int channel = 0) { return builder.cell(pattern, row, channel); }
  const vorn::ChannelState& ch(int k = 0) { return vorn::Channels[k]; }
  long position(int k = 0) { return vorn::_voicepos[k] - module_->sampleStart[ch(k).sample]; }
  vorn::ModuleRecord* module() { return module_; }

  ModuleBuilder builder;

 private:
  MixerHarness mixer_;
  vorn::ModuleRecord* module_ = nullptr;
};

TEST(PitchTable, StepIsTheClockOverPeriodPlusOne) {
  vorn::FillPitchTable(22222);
  EXPECT_EQ(vorn::PitchTable[0], kK);
  EXPECT_EQ(vorn::PitchTable[428], 24606u);  // 0.375 source bytes per output sample
  EXPECT_EQ(vorn::PitchTable[3424], kK / 3425);
  vorn::FillPitchTable(44100);
  EXPECT_EQ(vorn::PitchTable[428], uint32_t(3579364ull * 65536 / 44100 / 429));
}

TEST_F(Sequencer, StartStateAndTheFirstRow) {
  at(0, 0) = {kNote37, 1, 0, 0};
  at(0, 1, 3) = {kNote25, 2, 0, 0};
  start();
  EXPECT_EQ(vorn::_TEMPO, 6);
  EXPECT_EQ(vorn::_BPM, 125);
  EXPECT_EQ(vorn::SamplesPerTick, 444u);
  EXPECT_EQ(vorn::TickCallback, &vorn::SequencerTick);
  EXPECT_EQ(vorn::MusicVolume, 255);
  EXPECT_EQ(vorn::SeqTracks, 4);

  ticks(1);  // the first tick is a row tick: row 0 of order 0
  EXPECT_EQ(ch().period, kNote37);
  EXPECT_EQ(ch().volume, 48);
  EXPECT_EQ(vorn::_voicevolume[0], 48 * 255 / 256);
  EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(kNote37));
  EXPECT_EQ(vorn::_voicepos[0], module()->sampleStart[1]);
  EXPECT_EQ(vorn::_VOICEEND[0], module()->sampleStart[1] + 2048);
  EXPECT_EQ(vorn::_VOICELOOP[0], module()->sampleStart[1] + 1024);
  EXPECT_EQ(ch(3).period, 0);

  ticks(5);  // a row lasts six ticks
  EXPECT_EQ(ch(3).period, 0);
  ticks(1);
  EXPECT_EQ(ch(3).period, kNote25);
  EXPECT_EQ(ch(3).volume, 20);
  EXPECT_EQ(vorn::CurrentPlayerState().row, 1);
}

TEST_F(Sequencer, TheOrderWalkLoopsTheSong) {
  // Each pattern marks itself with a note on row 0: pattern p plays note p + 1.
  builder.song_length = 3;
  builder.orders = {2, 0, 1};
  builder.pattern_count = 3;
  for (int p = 0; p < 3; ++p) at(p, 0).period = vorn::PeriodTable[p];
  start();
  std::vector<int> patterns;
  for (int i = 0; i < 5; ++i) {
    ticks(1);
    patterns.push_back(ch().note - 1);
    ticks(64 * 6 - 1);
  }
  EXPECT_EQ(patterns, (std::vector<int>{2, 0, 1, 2, 0}));
}

TEST_F(Sequencer, SpeedAndTempo) {
  struct Case {
    uint8_t param;
    int want_speed, want_bpm;
    uint32_t want_tick;
    int ticks_in_row;
  };
  const Case cases[] = {
      {0x00, 6, 125, 444, 6},                            // F 00 changes nothing
      {0x1F, 31, 125, 444, 31},                          // the row it stands in already lasts 31 ticks
      {0x01, 1, 125, 444, 1},   {0x20, 6, 32, 1736, 6},  // 32 BPM: 22222 * 2.5 / 32
      {0xFF, 6, 255, 217, 6},
  };
  for (const Case& c : cases) {
    builder = ModuleBuilder{};
    at(0, 0) = {0, 0, 0xF, c.param};
    at(0, 1) = {kNote37, 0, 0, 0};
    start();
    ticks(1);
    EXPECT_EQ(vorn::_TEMPO, c.want_speed) << int{c.param};
    EXPECT_EQ(vorn::_BPM, c.want_bpm) << int{c.param};
    EXPECT_EQ(vorn::SamplesPerTick, c.want_tick) << int{c.param};
    ticks(c.ticks_in_row - 1);
    EXPECT_EQ(ch().note, 0) << int{c.param};
    ticks(1);
    EXPECT_EQ(ch().note, 37) << int{c.param};
  }
}

TEST_F(Sequencer, BreaksAndJumps) {
  // Song of three positions over patterns 0, 1, 2; row r of pattern p plays
  // note 1 + p * 10 + r on channel 0, so each row names itself.
  struct Case {
    const char* what;
    int row;
    uint8_t command, param;
    int want_pattern;
  };
  const Case cases[] = {
      {"D 00 goes to the next position", 5, 0xD, 0x00, 1},     {"D 32 also starts at row 0", 5, 0xD, 0x32, 1},
      {"B 02 jumps to position 2", 5, 0xB, 0x02, 2},           {"B 00 restarts the song", 5, 0xB, 0x00, 0},
      {"B past the song length restarts it", 5, 0xB, 0x05, 0}, {"B 7F likewise", 5, 0xB, 0x7F, 0},
  };
  for (const Case& c : cases) {
    builder = ModuleBuilder{};
    builder.song_length = 3;
    builder.orders = {0, 1, 2};
    builder.pattern_count = 3;
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < 8; ++r) at(p, r).period = vorn::PeriodTable[p * 10 + r];
    at(0, c.row, 1) = {0, 0, c.command, c.param};  // on another channel than the marker
    start();
    ticks(6 * (c.row + 1));
    EXPECT_EQ(ch().note, 1 + c.row) << c.what;
    ticks(1);
    EXPECT_EQ(ch().note, 1 + c.want_pattern * 10) << c.what;
    EXPECT_EQ(vorn::CurrentPlayerState().row, 0) << c.what;
    EXPECT_EQ(vorn::CurrentPlayerState().pattern, c.want_pattern) << c.what;
  }
}

// The read-out names the row that sounds: a jump or break only picks the
// next row, so the rest of its own row still belongs to it. BFF points far
// past the 128-entry order table and must still read only inside it.
TEST_F(Sequencer, TheStateNamesTheSoundingRowAroundAJump) {
  struct Case {
    const char* what;
    uint8_t command, param;
    int next_order;  // where the row after the jump plays
  };
  const Case cases[] = {
      {"B FF", 0xB, 0xFF, 0},
      {"B 02", 0xB, 0x02, 2},
      {"B 00", 0xB, 0x00, 0},
      {"D 00", 0xD, 0x00, 2},
      {"D 37 (parameter ignored)", 0xD, 0x37, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    builder = ModuleBuilder{};
    builder.song_length = 3;
    builder.orders = {2, 0, 1};
    builder.pattern_count = 3;
    at(0, 5) = {0, 0, c.command, c.param};  // pattern 0 plays at order position 1
    start();
    ticks(6 * 64);     // order 0 (pattern 2) whole
    ticks(6 * 5 + 1);  // order 1 up to the row tick of row 5
    for (int tick = 0; tick < 6; ++tick) {
      vorn::PlayerState s = vorn::CurrentPlayerState();
      EXPECT_EQ(s.order, 1) << "tick " << tick;
      EXPECT_EQ(s.pattern, 0) << "tick " << tick;
      EXPECT_EQ(s.row, 5) << "tick " << tick;
      EXPECT_EQ(s.tick, tick);
      ticks(1);
    }
    vorn::PlayerState s = vorn::CurrentPlayerState();
    EXPECT_EQ(s.order, c.next_order);
    EXPECT_EQ(s.pattern, builder.orders[c.next_order]);
    EXPECT_EQ(s.row, 0);
  }
}

TEST_F(Sequencer, BeforeTheFirstRowTheStateNamesNoRow) {
  start();
  vorn::PlayerState s = vorn::CurrentPlayerState();
  EXPECT_EQ(s.order, -1);
  EXPECT_EQ(s.pattern, -1);
  EXPECT_EQ(s.row, -1);
}

TEST_F(Sequencer, ASongOfOnePatternRepeats) {
  at(0, 0) = {kNote25, 1, 0, 0};
  at(0, 63) = {kNote37, 1, 0, 0};
  start();
  ticks(1 + 63 * 6);
  EXPECT_EQ(ch().period, kNote37);
  ticks(6);
  EXPECT_EQ(ch().period, kNote25);
  EXPECT_EQ(vorn::CurrentPlayerState().order, 0);
}

TEST_F(Sequencer, ArpeggioCyclesThroughItsThreeNotes) {
  // 37 on note 25 (856): note + 3 is 720, note + 7 is 570.
  at(0, 0) = {kNote25, 1, 0x0, 0x37};
  start();
  ticks(1);
  EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(856));  // the row tick keeps the note
  std::vector<uint32_t> steps;
  for (int i = 0; i < 5; ++i) {
    ticks(1);
    steps.push_back(vorn::_VOICEPITCH[0]);
  }
  EXPECT_EQ(steps, (std::vector<uint32_t>{step_of(720), step_of(570), step_of(856), step_of(720), step_of(570)}));
  EXPECT_EQ(ch().period, 856);
}

TEST_F(Sequencer, ArpeggioPastTheLastNoteStaysOnIt) {
  at(0, 0) = {vorn::PeriodTable[80], 1, 0x0, 0xF9};  // note 81 + 15, + 9: beyond 84
  start();
  ticks(3);
  EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(28));
  ticks(1);
  EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(vorn::PeriodTable[80]));
}

TEST_F(Sequencer, TonePortamentoSlidesWithoutRestartingAndRemembersItsSpeed) {
  at(0, 0) = {kNote25, 1, 0, 0};
  at(0, 1) = {kNote37, 0, 0x3, 0x40};  // towards 428 by 64 a tick
  at(0, 2) = {0, 0, 0x3, 0x00};        // same speed
  at(0, 3) = {kNote25, 0, 0x5, 0x00};  // 5 restarts the sample
  start();
  ticks(6);
  long before = position();
  ticks(1);  // row 1: the note sets only the target
  EXPECT_EQ(ch().period, 856);
  EXPECT_EQ(ch().portaTarget, 428);
  EXPECT_EQ(position(), before);
  ticks(5);
  EXPECT_EQ(ch().period, 856 - 5 * 64);
  EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(856 - 5 * 64));
  ticks(6);  // row 2 with 3 00: 64 again, and it stops at the target
  EXPECT_EQ(ch().portaSpeed, 0x40);
  EXPECT_EQ(ch().period, 428);
  EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(428));
  ticks(1);  // row 3: a note with 5 restarts the sample at its period
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(ch().period, 856);
}

TEST_F(Sequencer, VibratoRemembersEachNibble) {
  at(0, 0) = {kNote37, 1, 0x4, 0x48};
  at(0, 1) = {0, 0, 0x4, 0x40};  // speed 4, the depth of before
  at(0, 2) = {0, 0, 0x4, 0x05};  // the speed of before, depth 5
  start();
  ticks(1);
  EXPECT_EQ(ch().vibratoParam, 0x48);
  ticks(6);
  EXPECT_EQ(ch().vibratoParam, 0x48);
  EXPECT_EQ(ch().effect & 0xFF, 0x48);
  ticks(6);
  EXPECT_EQ(ch().vibratoParam, 0x45);
}

TEST_F(Sequencer, VibratoFollowsTheSineAndLeavesThePeriod) {
  at(0, 0) = {kNote37, 1, 0x4, 0xCF};  // phase 48 a tick, depth 15
  start();
  ticks(1);
  // Phases 0, 48, 96, 144, 192: sine entries 0, 12, 24, 4, 16 = 0, 236, 180,
  // 98, 255; times 15 / 128, floored, negated from phase 128 on.
  const int offsets[] = {0, 27, 21, -11, -29};
  for (int d : offsets) {
    ticks(1);
    EXPECT_EQ(vorn::_VOICEPITCH[0], step_of(428 + d)) << d;
    EXPECT_EQ(ch().period, 428);
  }
}

TEST_F(Sequencer, SlidesStopAtTheirLimits) {
  struct Case {
    const char* what;
    uint16_t period;
    uint8_t command, param;
    int ticks;
    int want_period;
    uint32_t want_step;
  };
  const Case cases[] = {
      {"portamento up stops at 28", vorn::PeriodTable[80], 0x1, 0xFF, 5, 28, step_of(28)},
      {"portamento down stops at 3424", 3424, 0x2, 0xFF, 5, 3424, step_of(3424)},
      {"vibrato stays above 28", 28, 0x4, 0xFF, 4, 28, step_of(28)},  // phase 180: -28
      {"portamento up by 1", kNote37, 0x1, 0x01, 3, 425, step_of(425)},
  };
  for (const Case& c : cases) {
    builder = ModuleBuilder{};
    builder.samples[1] = FileSample{std::vector<int8_t>(64, 1), 64};
    at(0, 0) = {c.period, 1, c.command, c.param};
    start();
    ticks(1 + c.ticks);
    EXPECT_EQ(ch().period, c.want_period) << c.what;
    EXPECT_EQ(vorn::_VOICEPITCH[0], c.want_step) << c.what;
  }
}

TEST_F(Sequencer, VolumeCommands) {
  struct Case {
    const char* what;
    uint8_t start_volume, command, param;
    int ticks;
    int want;
  };
  const Case cases[] = {
      {"C 7F is limited to 64", 10, 0xC, 0x7F, 0, 64},
      {"C 20", 10, 0xC, 0x20, 0, 32},
      {"slide 0F from 10 reaches 0 and stays", 10, 0xA, 0x0F, 5, 0},
      {"slide F0 from 60 stops at 64", 60, 0xA, 0xF0, 5, 64},
      {"slide 21: the up nibble wins", 30, 0xA, 0x21, 3, 36},
      {"slide 02", 30, 0xA, 0x02, 5, 20},
      {"slide with portamento", 30, 0x5, 0x03, 2, 24},
      {"slide with vibrato", 30, 0x6, 0x20, 2, 34},
  };
  for (const Case& c : cases) {
    builder = ModuleBuilder{};
    builder.samples[1] = FileSample{std::vector<int8_t>(64, 1), c.start_volume};
    at(0, 0) = {kNote37, 1, c.command, c.param};
    start();
    ticks(1 + c.ticks);
    EXPECT_EQ(ch().volume, c.want) << c.what;
    EXPECT_EQ(vorn::_voicevolume[0], c.want * 255 / 256) << c.what;
  }
}

TEST_F(Sequencer, TremoloMovesTheMixVolumeOnly) {
  builder.samples[1].volume = 32;
  at(0, 0) = {kNote37, 1, 0x7, 0x4F};  // phase 16 a tick, depth 15
  start();
  vorn::MODSetMusicVolume(128);
  ticks(1);
  // Phases 0, 16, 32: sine entries 0, 4, 8; d = sine * 15 / 64.
  const int sine[] = {0, 98, 180};
  for (int s : sine) {
    ticks(1);
    int w = std::min(32 + s * 15 / 64, 64);
    EXPECT_EQ(vorn::_voicevolume[0], w * 128 / 256) << s;
    EXPECT_EQ(ch().volume, 32);
  }
}

TEST_F(Sequencer, SampleOffsetOnALoopingSample) {
  // Sample 1: 2048 bytes, looping from 1024 to 2048.
  at(0, 0) = {kNote37, 1, 0x9, 0x0A};  // byte 2560: wraps once to 1536
  at(0, 1) = {0, 0, 0x9, 0x10};        // byte 4096: wraps to 3072, past the end: silent
  at(0, 2) = {0, 0, 0x9, 0x00};        // without a note: back to the start
  at(0, 3) = {0, 0, 0x9, 0x10};
  at(0, 4) = {kNote37, 1, 0, 0};  // a note plays again
  start();
  int32_t acc[64];
  ticks(1);
  vorn::MixChunk(acc, 1);
  EXPECT_EQ(position(), 1536);

  ticks(6);
  vorn::MixChunk(acc, 64);
  EXPECT_EQ(acc[0], 0);
  EXPECT_EQ(acc[63], 0);

  ticks(6);
  EXPECT_EQ(position(), 0);
  ticks(6);
  vorn::MixChunk(acc, 64);
  EXPECT_EQ(acc[0], 0);
  ticks(6);
  vorn::MixChunk(acc, 3);
  EXPECT_EQ(acc[0], 64 * (48 * 255 / 256) / 64);
  EXPECT_EQ(position(), 1);  // three steps of 0.375
}

TEST_F(Sequencer, SampleOffsetOnAVoicePlayingAnotherSampleSilencesIt) {
  at(0, 0) = {kNote37, 2, 0, 0};
  at(0, 1) = {0, 1, 0x9, 0x01};  // sample 1 named without a note: sample 2 still plays
  start();
  ticks(7);
  int32_t acc[8];
  vorn::MixChunk(acc, 8);
  for (int32_t a : acc) EXPECT_EQ(a, 0);
}

TEST_F(Sequencer, ASampleWithoutANoteChangesVolumeNotSound) {
  at(0, 0) = {kNote37, 1, 0, 0};
  at(0, 1) = {0, 2, 0, 0};
  at(0, 2) = {kNote25, 0, 0, 0};
  start();
  ticks(7);
  EXPECT_EQ(ch().sample, 2);
  EXPECT_EQ(ch().volume, 20);
  EXPECT_EQ(vorn::_VOICEEND[0], module()->sampleEnd[1]);
  ticks(6);
  EXPECT_EQ(vorn::_voicepos[0], module()->sampleStart[2]);
}

TEST_F(Sequencer, ANoteWithoutAnySampleIsSilent) {
  at(0, 0) = {kNote37, 0, 0, 0};
  start();
  ticks(1);
  EXPECT_EQ(vorn::_voicepos[0], nullptr);
  int32_t acc[4];
  vorn::MixChunk(acc, 4);
  EXPECT_EQ(acc[0], 0);
}

TEST_F(Sequencer, StoppingAMusicVoiceSilencesItUntilTheNextNote) {
  at(0, 0) = {kNote37, 1, 0, 0};
  at(0, 1) = {0, 0, 0xC, 0x20};  // no note: stays silent
  at(0, 2) = {kNote37, 0, 0, 0};
  start();
  ticks(1);
  vorn::MODSTOPSAMPLE(0);
  int32_t acc[8];
  ticks(6);
  vorn::MixChunk(acc, 8);
  EXPECT_EQ(acc[0], 0);
  ticks(6);
  vorn::MixChunk(acc, 8);
  EXPECT_EQ(acc[0], 64 * (32 * 255 / 256) / 64);
}

std::vector<int8_t> g_clock(8192);
std::vector<long> g_row_starts;
void tick_and_note_rows() {
  vorn::SequencerTick();
  if (vorn::CurrentPlayerState().tick == 0) g_row_starts.push_back(vorn::_voicepos[4] - g_clock.data());
}

TEST_F(Sequencer, ARowLastsSixTicksOf444Samples) {
  // Voice 4, beside the four music voices, steps one byte a sample: its
  // position at a row tick is the output sample the row starts at.
  start();
  vorn::MixVoices = 5;
  vorn::_voicepos[4] = g_clock.data();
  vorn::_VOICEEND[4] = vorn::_VOICELOOP[4] = g_clock.data() + g_clock.size();
  vorn::_VOICEPITCH[4] = 65536;
  g_row_starts.clear();
  vorn::SetTickCallback(tick_and_note_rows);
  for (int half = 0; half < 14; ++half) {
    MixerHarness::set_position(vorn::NextHalf == 0 ? 700 : 100);
    vorn::PollOutput();
  }
  // Row r is due at sample 6 * 444 * r and runs at the next multiple of 64.
  ASSERT_GE(g_row_starts.size(), 3u);
  for (long r = 0; r < 3; ++r) EXPECT_EQ(g_row_starts[r], (2664 * r + 63) / 64 * 64) << r;
}

TEST_F(Sequencer, MusicVolumeScalesEveryMusicVoice) {
  builder.samples[1].volume = 64;
  builder.samples[3] = FileSample{{1, 1}, 1};
  at(0, 0) = {kNote37, 1, 0, 0};
  at(0, 0, 1) = {kNote37, 3, 0, 0};
  start();
  ticks(1);
  vorn::MODSetMusicVolume(140);
  EXPECT_EQ(vorn::_voicevolume[0], 35);
  EXPECT_EQ(vorn::_voicevolume[1], 0);
  vorn::MODSetMusicVolume(static_cast<uint8_t>(300));
  EXPECT_EQ(vorn::_voicevolume[0], 64 * 44 / 256);
}

TEST_F(Sequencer, MasterVolumesTouchOnlyTheirOwnVoices) {
  start();  // four music channels
  for (int k = 0; k < 8; ++k) vorn::Channels[k].volume = 64;
  vorn::MODSetSampleVolume(128);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(vorn::_voicevolume[k], 0) << k;
  for (int k = 4; k < 8; ++k) EXPECT_EQ(vorn::_voicevolume[k], 32) << k;
  vorn::MODSetMusicVolume(64);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(vorn::_voicevolume[k], 16) << k;
  for (int k = 4; k < 8; ++k) EXPECT_EQ(vorn::_voicevolume[k], 32) << k;
}

class MasterVolume : public player_test::PlayerFixture {};

TEST_F(MasterVolume, WithoutMusicVoiceZeroStillFollows) {
  MixerHarness h(22222, 8);
  vorn::StartSequencer(nullptr, 22222);
  vorn::Channels[0].volume = 64;
  vorn::Channels[1].volume = 64;
  vorn::MODSetMusicVolume(128);
  EXPECT_EQ(vorn::_voicevolume[0], 32);
  EXPECT_EQ(vorn::_voicevolume[1], 0);
  EXPECT_NE(vorn::TickCallback, &vorn::SequencerTick);  // nothing is sequenced
}

}  // namespace
