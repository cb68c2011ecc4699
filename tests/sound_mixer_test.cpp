// The software mixer: its tables, output bytes, voice ends and loops, the
// tick grid and the half-ring rhythm of the poll.
#include "sound/modplay_mixer.h"

#include <cmath>
#include <random>
#include <string>
#include <tuple>

#include "tests/sound_fixture.h"

namespace {

using player_test::MixerHarness;
using player_test::start_voice;

constexpr uint32_t kOne = 65536;  // one source byte per output sample

// The output byte of accumulator a, as the clip rule states it.
uint8_t clipped(int a) { return a < -256 ? 0 : a > 255 ? 255 : static_cast<uint8_t>((a + 256) / 2); }

TEST(MixerTables, VolumeRowsScaleAndFloor) {
  MixerHarness h(22222, 1);
  struct Case {
    int volume;
    uint8_t byte;
    int want;
  };
  const Case cases[] = {
      {64, 0x7F, 127}, {64, 0x80, -128}, {64, 0x01, 1},  // row 64 reproduces the sample
      {0, 0x7F, 0},    {0, 0x80, 0},                     // row 0 is silence
      {32, 0x7F, 63},  {32, 0x81, -64},                  // -127 / 2 floored
      {1, 0xFF, -1},   {1, 0x01, 0},                     // floored, not towards zero
      {35, 0x80, -70}, {35, 0x7F, 69},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorn::VolumeTable[c.volume * 256 + c.byte], c.want) << c.volume << " " << int{c.byte};
}

TEST(MixerTables, ClipTableHalvesAndLimits) {
  MixerHarness h(22222, 1);
  for (int a : {-1024, -257, -256, -255, -128, -1, 0, 1, 127, 254, 255, 256, 1016, 1023})
    EXPECT_EQ(vorn::ClipTable[1024 + a], clipped(a)) << a;
  EXPECT_EQ(vorn::ClipTable[0], 0);
  EXPECT_EQ(vorn::ClipTable[2047], 255);
  for (int i = 0; i < vorn::kRingBytes; ++i) ASSERT_EQ(h.ring()[i], 0x80) << i;
}

TEST(Mixer, OneVoiceGivesItsBytesThroughTheTables) {
  struct Case {
    uint8_t byte;
    int volume;
    uint8_t want;
  };
  const Case cases[] = {
      {0x7F, 64, 191},   // accumulator 127
      {0x80, 64, 64},    // accumulator -128
      {0x7F, 32, 159},   // accumulator 63
      {0x81, 32, 96},    // accumulator -64
      {0x7F, 200, 191},  // a mix volume above 64 plays as 64, inside the table
      {0x55, 0, 128},
  };
  for (const Case& c : cases) {
    MixerHarness h(22222, 1);
    std::vector<int8_t> bytes(4096, static_cast<int8_t>(c.byte));
    start_voice(0, bytes, 24606, c.volume);
    std::vector<uint8_t> out = h.refill();
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], c.want) << int{c.byte} << "/" << c.volume << " at " << i;
  }
}

TEST(Mixer, SilenceWithoutVoices) {
  MixerHarness h(22222, 8);
  for (int r = 0; r < 3; ++r)
    for (uint8_t b : h.refill()) ASSERT_EQ(b, 0x80);
}

TEST(Mixer, VoicesAddUp) {
  MixerHarness h(22222, 3);
  std::vector<int8_t> a(1024, 40), b(1024, -10), c(1024, 50);
  start_voice(0, a, kOne, 64);
  start_voice(1, b, kOne, 64);
  start_voice(2, c, kOne, 32);
  int32_t acc[64];
  vorn::MixChunk(acc, 64);
  for (int32_t v : acc) ASSERT_EQ(v, 40 - 10 + 25);
}

TEST(Mixer, VoicesAtOrAboveMixVoicesAreNeverHeard) {
  MixerHarness h(22222, 2);
  std::vector<int8_t> a(1024, 10), loud(1024, 127);
  start_voice(0, a, kOne, 64);
  for (int k = 2; k < 8; ++k) start_voice(k, loud, kOne, 64);
  for (uint8_t b : h.refill()) ASSERT_EQ(b, clipped(10));
}

TEST(Mixer, AVoiceEndingMidChunkFallsSilentAfterItsLastByte) {
  // At step 0.375 a 100-byte voice reads byte floor(0.375 j) for output j:
  // outputs 0..266 lie before its end.
  struct Case {
    int ending_voice;
  };
  for (Case c : {Case{0}, Case{1}}) {
    MixerHarness h(22222, 2);
    std::vector<int8_t> ending(100, 20), steady(2048, 5);
    start_voice(c.ending_voice, ending, 24606, 64);
    start_voice(1 - c.ending_voice, steady, kOne, 64);
    int32_t acc[512];
    std::fill(std::begin(acc), std::end(acc), 999);  // voice 0 must clear what it does not play
    vorn::MixChunk(acc, 512);
    for (int j = 0; j < 512; ++j) ASSERT_EQ(acc[j], j < 267 ? 25 : 5) << "voice " << c.ending_voice << " at " << j;
  }
}

TEST(Mixer, ALoopingVoiceCarriesItsOvershootIntoTheLoop) {
  // Bytes 0..7 hold their own index; the loop is bytes 4..7, the step 3.
  // Reads: 0 3 6, then 9 is 1 past the end: 4 + 1 = 5, then 8 -> 4, 7,
  // 10 -> 6, 9 -> 5, 8 -> 4, 7 ...
  MixerHarness h(22222, 1);
  std::vector<int8_t> bytes = {0, 1, 2, 3, 4, 5, 6, 7};
  start_voice(0, bytes, 3 * kOne, 64, 4);
  int32_t acc[12];
  vorn::MixChunk(acc, 12);
  const int want[12] = {0, 3, 6, 5, 4, 7, 6, 5, 4, 7, 6, 5};
  for (int j = 0; j < 12; ++j) EXPECT_EQ(acc[j], want[j]) << j;
}

TEST(Mixer, FractionsCarryAcrossChunks) {
  // Step 1.5 over two chunks reads the same bytes as over one.
  MixerHarness h(22222, 1);
  std::vector<int8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<int8_t>(i / 2);
  start_voice(0, bytes, kOne + kOne / 2, 64);
  int32_t acc[64];
  vorn::MixChunk(acc, 7);
  vorn::MixChunk(acc + 7, 57);
  for (int j = 0; j < 64; ++j) ASSERT_EQ(acc[j], (j * 3 / 2) / 2) << j;
}

TEST(Mixer, AFinishedVoiceKeepsItsPosition) {
  MixerHarness h(22222, 1);
  std::vector<int8_t> bytes(10, 1);
  start_voice(0, bytes, kOne, 64);
  int32_t acc[64];
  vorn::MixChunk(acc, 64);
  EXPECT_EQ(vorn::_voicepos[0], bytes.data() + 10);
  vorn::MixChunk(acc, 64);
  EXPECT_EQ(vorn::_voicepos[0], bytes.data() + 10);
  EXPECT_EQ(acc[0], 0);
}

TEST(MixerTick, TickLengthFollowsTheTempo) {
  struct Case {
    uint16_t rate;
    unsigned bpm;
    uint32_t want;
  };
  // rate * 2.5 / bpm, truncated.
  const Case cases[] = {{22222, 125, 444}, {22222, 32, 1736}, {22222, 255, 217}, {44100, 125, 882}};
  for (const Case& c : cases) {
    MixerHarness h(c.rate, 1);
    vorn::SetTickLength(c.bpm);
    EXPECT_EQ(vorn::SamplesPerTick, c.want) << c.rate << " " << c.bpm;
  }
}

std::vector<long> g_ticks_at;
std::vector<int8_t>* g_clock_sample;
void note_tick() { g_ticks_at.push_back(vorn::_voicepos[0] - g_clock_sample->data()); }

TEST(MixerTick, TicksFallOnTheGridOf64WithTheOvershootCarried) {
  // Voice 0 steps one byte per output sample, so its position at a tick is
  // the output sample the tick came before.
  MixerHarness h(22222, 1);
  std::vector<int8_t> clock(8192, 0);
  g_clock_sample = &clock;
  g_ticks_at.clear();
  start_voice(0, clock, kOne, 64);
  vorn::SetTickLength(125);
  vorn::SetTickCallback(note_tick);
  for (int r = 0; r < 8; ++r) h.refill();
  // Tick k is due at sample 444 k and runs at the next multiple of 64.
  std::vector<long> want;
  for (long k = 0; (444 * k + 63) / 64 * 64 < 8 * 512; ++k) want.push_back((444 * k + 63) / 64 * 64);
  EXPECT_EQ(g_ticks_at, want);
  vorn::ClearTickCallback();
}

TEST(MixerPoll, RefillsTheHalfTheCardIsNotPlaying) {
  MixerHarness h(22222, 1);
  std::vector<int8_t> bytes(8192, 0x7F);
  start_voice(0, bytes, kOne, 64);
  struct Step {
    uint16_t position;
    vorn::PollResult result;
    uint16_t next_half;
  };
  using R = vorn::PollResult;
  const Step steps[] = {
      {1, R::waiting_in_first_half, 0},                             // first half playing, first half due next: wait
      {511, R::waiting_in_first_half, 0}, {512, R::refilled, 512},  // card in the second half: fill the first
      {1024, R::nothing_due, 512},        {200, R::refilled, 0},    // card back in the first: fill the second
      {300, R::waiting_in_first_half, 0},
  };
  for (const Step& s : steps) {
    MixerHarness::set_position(s.position);
    EXPECT_EQ(vorn::PollOutput(), s.result) << s.position;
    EXPECT_EQ(vorn::NextHalf, s.next_half) << s.position;
  }
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(h.ring()[i], 191) << i;
}

}  // namespace

namespace reference {

// The mixing rules one output sample at a time, straight from their
// statement: wrap once at the end (or fall silent), read, then step with an
// 8-bit fraction whose carry moves the position one byte more.
struct Voice {
  std::vector<int8_t>* bytes;
  long pos, end, loop;
  uint32_t frac;  // 0..255
  uint32_t pitch;
  int volume;
};

void mix(std::vector<Voice>& voices, std::vector<int32_t>& acc, int n) {
  for (size_t k = 0; k < voices.size(); ++k) {
    Voice& v = voices[k];
    for (int i = 0; i < n; ++i) {
      if (v.pos >= v.end) {
        long q = v.pos - v.end + v.loop;
        if (q >= v.end) {
          if (k == 0) std::fill(acc.begin() + i, acc.begin() + n, 0);
          break;
        }
        v.pos = q;
      }
      int s = (*v.bytes)[v.pos];
      int scaled = static_cast<int>(std::floor(s * std::min(v.volume, 64) / 64.0));
      acc[i] = k == 0 ? scaled : acc[i] + scaled;
      v.frac += (v.pitch >> 8) & 0xFF;
      v.pos += (v.pitch >> 16) + (v.frac >> 8);
      v.frac &= 0xFF;
    }
  }
}

}  // namespace reference

TEST(MixerAgainstTheRules, RandomVoicesMixAsOneSampleAtATime) {
  std::mt19937 random(12345);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    int voices = 1 + static_cast<int>(below(8));
    MixerHarness h(22222, static_cast<uint16_t>(voices));
    std::vector<std::vector<int8_t>> samples(voices);
    std::vector<reference::Voice> ref;
    for (int k = 0; k < voices; ++k) {
      samples[k].resize(1 + below(3000));
      for (int8_t& b : samples[k]) b = static_cast<int8_t>(random());
      long length = static_cast<long>(samples[k].size());
      long loop = below(3) == 0 ? length : below(static_cast<uint32_t>(length));
      uint32_t pitch = below(4) == 0 ? below(8 << 16) : 3082 + below(200000);
      int volume = static_cast<int>(below(80));
      uint32_t frac = below(256);
      long pos = below(4) == 0 ? below(static_cast<uint32_t>(2 * length)) : 0;
      vorn::_voicepos[k] = samples[k].data() + pos;
      vorn::_VOICEEND[k] = samples[k].data() + length;
      vorn::_VOICELOOP[k] = samples[k].data() + loop;
      vorn::_VOICEFRAC[k] = frac << 24;
      vorn::_VOICEPITCH[k] = pitch;
      vorn::_voicevolume[k] = volume;
      ref.push_back({&samples[k], pos, length, loop, frac, pitch, volume});
    }
    for (int chunk = 0; chunk < 6; ++chunk) {
      int n = 1 + static_cast<int>(below(512));
      std::vector<int32_t> got(512, 777), want(512, 777);
      vorn::MixChunk(got.data(), n);
      reference::mix(ref, want, n);
      ASSERT_EQ(got, want) << "round " << round << " chunk " << chunk;
      for (int k = 0; k < voices; ++k) {
        ASSERT_EQ(vorn::_voicepos[k] - samples[k].data(), ref[k].pos) << round << " voice " << k;
        ASSERT_EQ(vorn::_VOICEFRAC[k] >> 24, ref[k].frac) << round << " voice " << k;
      }
    }
  }
}

// The vector loops against the plain ones, case by case: steps at and just
// past the limits of their 16- and 8-output blocks, volumes at the table's
// ends and above, ends and loops inside a chunk, positions near or past a
// sample's end, samples shorter than a block's 16 bytes. Each sample is
// its own exactly sized buffer, so a read past it shows under the address
// sanitizer.
class MixerLoops : public ::testing::TestWithParam<vorn::MixLoop> {
 protected:
  void TearDown() override { vorn::UseMixLoop(vorn::MixLoop::widest); }
};

TEST_P(MixerLoops, GiveThePlainLoopsNumbersAndPositions) {
  struct Case {
    const char* name;
    uint32_t pitch;  // 16.16
    int volume;
    size_t length, loop;  // loop == length: none
    size_t pos;
    uint32_t frac;
    int n;  // samples a chunk
  };
  const Case cases[] = {
      {"slow", 16000, 64, 3000, 3000, 0, 0, 512},
      {"one byte a sample, the 16-block limit", kOne, 64, 3000, 3000, 0, 255, 512},
      {"just past it: 8-blocks", kOne + 256, 37, 3000, 3000, 0, 17, 512},
      {"the 8-block limit", 548 << 8 | 0xFF, 64, 4000, 4000, 0, 255, 448},
      {"past it: one at a time", 549 << 8, 64, 4000, 4000, 0, 0, 448},
      {"eight bytes a sample", 8 * kOne, 64, 3000, 1000, 0, 0, 512},
      {"fraction bits below the step's", kOne / 3 + 77, 50, 3000, 3000, 0, 128, 512},
      {"silent row", 30000, 0, 3000, 3000, 0, 0, 512},
      {"volume above the table", 30000, 200, 3000, 3000, 0, 0, 512},
      {"negative volume plays as 64", 30000, -5, 3000, 3000, 0, 0, 512},
      {"ends inside the chunk", 40000, 64, 300, 300, 0, 0, 512},
      {"long loop inside the chunk", 50000, 64, 400, 100, 0, 0, 512},
      {"loop shorter than a block's bytes", 50000, 64, 400, 390, 0, 0, 512},
      {"sample shorter than 16 bytes", 20000, 64, 9, 3, 0, 0, 512},
      {"sample of exactly 16 bytes", 20000, 64, 16, 0, 0, 0, 512},
      {"starts near the end", 60000, 64, 2000, 2000, 1990, 200, 512},
      {"starts past the end, wraps", 60000, 64, 2000, 1500, 2100, 0, 512},
      {"starts past the end, finished", 60000, 64, 2000, 2000, 2100, 0, 512},
      {"odd chunk lengths", 45000, 64, 5000, 1000, 0, 3, 37},
      {"one sample a chunk", 45000, 64, 5000, 1000, 0, 3, 1},
      {"tick-grid chunks", 33000, 64, 5000, 2000, 0, 9, 64},
  };
  std::mt19937 random(77);
  for (const Case& c : cases) {
    // Eight voices of the case, each with its own bytes and a spread of
    // pitches and starting fractions, so that sums reach the clip's ends.
    std::vector<std::vector<int8_t>> samples(vorn::kVoiceCount);
    for (auto& s : samples) {
      s.resize(c.length);
      for (int8_t& b : s) b = static_cast<int8_t>(random());
      if (!s.empty()) s[0] = -128, s.back() = 127;
    }
    auto run = [&](vorn::MixLoop loop) {
      vorn::UseMixLoop(loop);
      MixerHarness h(22222, vorn::kVoiceCount);
      for (int k = 0; k < vorn::kVoiceCount; ++k) {
        start_voice(k, samples[k], c.pitch + static_cast<uint32_t>(k) * 97, c.volume, c.loop);
        vorn::_voicepos[k] = samples[k].data() + c.pos;
        vorn::_VOICEFRAC[k] = (c.frac + static_cast<uint32_t>(k) * 31) % 256 << 24;
      }
      std::vector<int32_t> mixed;
      std::vector<uintptr_t> states;
      for (int chunk = 0; chunk < 12; ++chunk) {
        std::vector<int32_t> acc(c.n, 777);
        vorn::MixChunk(acc.data(), c.n);
        mixed.insert(mixed.end(), acc.begin(), acc.end());
        for (int k = 0; k < vorn::kVoiceCount; ++k)
          states.push_back(reinterpret_cast<uintptr_t>(vorn::_voicepos[k]) -
                           reinterpret_cast<uintptr_t>(samples[k].data()) + (vorn::_VOICEFRAC[k] >> 24 << 24));
      }
      std::vector<uint8_t> bytes = h.refill();
      return std::tuple(mixed, states, bytes);
    };
    const auto want = run(vorn::MixLoop::plain);
    const auto got = run(GetParam());
    EXPECT_EQ(std::get<0>(got), std::get<0>(want)) << c.name << ": sums";
    EXPECT_EQ(std::get<1>(got), std::get<1>(want)) << c.name << ": positions";
    EXPECT_EQ(std::get<2>(got), std::get<2>(want)) << c.name << ": output bytes";
  }
}

TEST_P(MixerLoops, ClipEveryAccumulatorAsTheTable) {
  // Eight voices at full volume of one byte each cover the accumulators
  // -1024..1016 in steps of 8; one voice of each byte the rest near 0.
  for (int voices : {1, 8})
    for (int b = -128; b < 128; ++b) {
      vorn::UseMixLoop(GetParam());
      MixerHarness h(22222, static_cast<uint16_t>(voices));
      std::vector<std::vector<int8_t>> samples(voices, std::vector<int8_t>(600, static_cast<int8_t>(b)));
      for (int k = 0; k < voices; ++k) start_voice(k, samples[k], kOne, 64);
      const uint8_t want = clipped(b * voices);
      for (uint8_t got : h.refill()) ASSERT_EQ(got, want) << voices << " voices of " << b;
    }
}

std::string loop_name(const ::testing::TestParamInfo<vorn::MixLoop>& info) {
  static const char* const kNames[] = {"widest", "wide", "narrow"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Loops, MixerLoops,
                         ::testing::Values(vorn::MixLoop::widest, vorn::MixLoop::wide, vorn::MixLoop::narrow),
                         loop_name);
