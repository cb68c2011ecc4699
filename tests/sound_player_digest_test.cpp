// The mixer is integer throughout: a fixed module gives the same output
// bytes on every build (debug, release, sanitizers). The digest below was
// taken once; a change to it means the player's output changed.
#include "sound/modplay_sequencer.h"

#include "support/digest.h"
#include "support/golden.h"
#include "tests/sound_fixture.h"

namespace {

using player_test::FileSample;
using player_test::MixerHarness;
using player_test::ModuleBuilder;

ModuleBuilder busy_module() {
  ModuleBuilder b;
  b.song_length = 2;
  b.orders = {0, 1};
  b.pattern_count = 2;
  std::vector<int8_t> saw(512), noise(3000);
  for (int i = 0; i < 512; ++i) saw[i] = static_cast<int8_t>(i * 4);
  uint32_t seed = 1;
  for (int8_t& n : noise) n = static_cast<int8_t>((seed = seed * 1103515245 + 12345) >> 24);
  b.samples[1] = FileSample{saw, 64, 0, 256};
  b.samples[2] = FileSample{noise, 50};
  b.samples[3] = FileSample{saw, 40, 128, 64};
  const uint16_t bass[] = {856, 640, 570, 428};
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 64; ++r) {
      if (r % 16 == 0) b.cell(p, r, 0) = {bass[(r / 16 + p) % 4], 1, 0x0, 0x37};
      if (r % 8 == 4) b.cell(p, r, 1) = {214, 2, 0xA, 0x02};
      if (r % 4 == 2) b.cell(p, r, 2) = {339, 3, 0x4, 0x46};
      if (r == 32) b.cell(p, r, 3) = {453, 3, 0x3, 0x08};
      if (r == 0) b.cell(p, r, 3) = {226, 3, 0xF, static_cast<uint8_t>(p ? 0x05 : 0x90)};
    }
  return b;
}

class Digest : public player_test::PlayerFixture {};

TEST_F(Digest, AFixedModuleGivesTheSameBytesOnEveryBuild) {
  MixerHarness h(22222, 4);
  int handle = open_bytes(busy_module().bytes());
  vorn::ModuleRecord* m = vorn::MODLoadModule(handle);
  ASSERT_NE(m, nullptr);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, 22222);
  vorn::MODSetMusicVolume(140);
  uint64_t h64 = test_support::kFnvBasis;
  int lowest = 255, highest = 0;
  for (int r = 0; r < 400; ++r) {
    std::vector<uint8_t> half = h.refill();
    for (uint8_t b : half) lowest = std::min<int>(lowest, b), highest = std::max<int>(highest, b);
    h64 = test_support::fnv1a(half.data(), half.size(), h64);
  }
  // A digest of silence or of a clipped mess would prove little.
  EXPECT_LT(highest - lowest, 255);
  EXPECT_GT(highest - lowest, 60);
  EXPECT_EQ(h64, 0x2bd6d544ef9751b4u) << std::hex << h64;
  vorn::MODFreeModule(m);
}

std::string g_trace;
void tick_and_trace() {
  vorn::SequencerTick();
  g_trace += vorn::FormatPlayerState(vorn::CurrentPlayerState()) + "\n";
}

// One line a tick: position in the song, and each voice's period, volume and
// place in its sample. Rewritten by scripts/update-golden.sh, never by hand.
TEST_F(Digest, TickTraceMatchesTheGolden) {
  MixerHarness h(22222, 4);
  vorn::ModuleRecord* m = vorn::MODLoadModule(open_bytes(busy_module().bytes()));
  ASSERT_NE(m, nullptr);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, 22222);
  vorn::SetTickCallback(tick_and_trace);
  g_trace.clear();
  for (int r = 0; r < 400; ++r) h.refill();
  vorn::MODFreeModule(m);
  test_support::expect_golden("player_trace.txt", g_trace);
}

TEST_F(Digest, TheStateLineNamesPositionAndVoices) {
  MixerHarness h(22222, 4);
  ModuleBuilder b;
  b.samples[1] = FileSample{std::vector<int8_t>(100, 1), 64};
  b.cell(0, 0, 0) = {428, 1, 0, 0};
  vorn::ModuleRecord* m = vorn::MODLoadModule(open_bytes(b.bytes()));
  ASSERT_NE(m, nullptr);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, 22222);
  vorn::SequencerTick();
  vorn::SequencerTick();
  EXPECT_EQ(vorn::FormatPlayerState(vorn::CurrentPlayerState()),
            "order 0 pattern 0 row 0 tick 1 speed 6 tempo 125 | 428/64@0 0/0@-1 0/0@-1 0/0@-1");
  vorn::MODFreeModule(m);
}

}  // namespace
