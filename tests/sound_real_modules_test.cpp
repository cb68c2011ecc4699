// Real modules, made by people outside this project, through the loader,
// sequencer and mixer: they load, sound, stay mostly unclipped, and take
// about as long for one pass of their order list as they are known to.
// scripts/real-modules.sh fetches them; without them these tests skip.
#include <filesystem>

#include "sound/modplay_sequencer.h"
#include "tests/sound_fixture.h"

namespace {

using player_test::MixerHarness;

const std::filesystem::path kFolder = std::filesystem::path(VORN_BINARY_DIR) / ".." / "real-modules";

struct Known {
  const char* file;
  double pass_seconds;  // one pass of the order list; 0 = not known
};
void PrintTo(const Known& c, std::ostream* os) { *os << c.file; }
const Known kModules[] = {{"tecno-winn.mod", 201}, {"over-theme.mod", 92}, {"mon-lapin_reg-zbb.mod", 0}};

long g_refill = 0;
long g_pass_end_refill = -1;
bool g_left_start = false;
void watch_tick() {
  vorn::SequencerTick();
  bool at_start = vorn::SeqOrderPos == 1 && vorn::SeqRow == 1;
  if (!at_start) g_left_start = true;
  if (at_start && g_left_start && g_pass_end_refill < 0) g_pass_end_refill = g_refill;
}

class RealModules : public ::testing::TestWithParam<Known> {};

TEST_P(RealModules, PlayThroughOnePass) {
  const Known k = GetParam();
  if (!std::filesystem::exists(kFolder / k.file))
    GTEST_SKIP() << "no real modules: scripts/real-modules.sh fetches them into build/real-modules";
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.root = kFolder;
  pc::Machine machine(c);
  MixerHarness h(22222, 4);
  vorn::ModuleRecord* m = vorn::MODLoadModule(vorn::dpmi::open(k.file));
  ASSERT_NE(m, nullptr) << k.file;
  EXPECT_EQ(m->channels, 4);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, 22222);
  vorn::MODSetMusicVolume(140);
  vorn::SetTickCallback(watch_tick);
  g_pass_end_refill = -1;
  g_left_start = false;

  const long refills = 300L * 22222 / 512;  // five minutes
  // No rule on quiet stretches: these pieces have silent tails of their own.
  long clipped = 0, loud = 0;
  for (g_refill = 0; g_refill < refills; ++g_refill) {
    for (uint8_t b : h.refill()) {
      clipped += b == 0 || b == 255;
      loud += b < 0x7E || b > 0x82;
    }
    if (g_pass_end_refill >= 0) break;
  }
  long samples = (g_refill + 1) * 512;
  EXPECT_LT(clipped, samples / 1000) << k.file;
  EXPECT_GT(loud, samples / 2) << k.file;
  if (k.pass_seconds > 0) {
    ASSERT_GE(g_pass_end_refill, 0) << k.file << ": no end of pass within five minutes";
    double seconds = g_pass_end_refill * 512.0 / 22222;
    EXPECT_NEAR(seconds, k.pass_seconds, k.pass_seconds * 0.02) << k.file;
  }
  vorn::MODFreeModule(m);
}

INSTANTIATE_TEST_SUITE_P(Files, RealModules, ::testing::ValuesIn(kModules), [](const auto& info) {
  std::string n = info.param.file;
  return n.substr(0, n.find_first_of("-."));
});

}  // namespace
