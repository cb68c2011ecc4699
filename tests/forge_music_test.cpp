// The forged music: every module loads with the show's loader and, played
// by the show's sequencer and mixer for one pass of its order list at the
// show's music volume, never falls silent for long, hardly clips, and has a
// level that suits its section.
// The voice bank holds plausible FM instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "pc/machine.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_module.h"
#include "support/run_command.h"
#include "system/dpmi.h"
#include "tests/sound_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn::ModuleRecord;

constexpr int kRate = 22222;       // the show's mixing rate
constexpr int kMusicVolume = 140;  // what the script sets after each start

fs::path data_dir() { return fs::path(VORN_BINARY_DIR) / "data"; }

std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A machine whose files are the forged data set, as the show sees it.
class ForgedMusic : public ::testing::Test {
 protected:
  ForgedMusic() : machine_(config()) {}
  static pc::MachineConfig config() {
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = VORN_BINARY_DIR;
    return c;
  }
  ModuleRecord* load(const std::string& name) {
    return vorn::MODLoadModule(vorn::dpmi::open(("data/" + name).c_str()));
  }

 private:
  pc::Machine machine_;
};

// One pass of the order list through the show's sequencer and mixer at the
// show's music volume: the bytes the card would play. The pass is over when
// a pattern starts at an order position already played (the song has come
// round, from its end or through a position jump).
bool g_played[128];
int g_last_row = -1;
bool g_pass_over = false;
void watch_tick() {
  vorn::SequencerTick();
  int row = vorn::SeqOrderPos * 64 + vorn::SeqRow;
  if (row == g_last_row || vorn::SeqRow != 1) return;  // not the first tick of a pattern's first row
  g_last_row = row;
  int position = vorn::SeqOrderPos - 1;
  if (g_played[position]) g_pass_over = true;
  g_played[position] = true;
}

std::vector<uint8_t> one_pass(ModuleRecord* m) {
  player_test::MixerHarness h(kRate, m->channels);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, kRate);
  vorn::MODSetMusicVolume(kMusicVolume);
  vorn::SetTickCallback(watch_tick);
  std::fill(std::begin(g_played), std::end(g_played), false);
  g_last_row = -1;
  g_pass_over = false;
  std::vector<uint8_t> out;
  // The tick that starts the next pass falls inside the last refill; the
  // few milliseconds of it that belong to the next pass do not matter here.
  while (!g_pass_over && out.size() < 20u * 60 * kRate) {
    std::vector<uint8_t> half = h.refill();
    out.insert(out.end(), half.begin(), half.end());
  }
  vorn::ClearTickCallback();
  vorn::SeqModule = nullptr;
  return out;
}

struct Measure {
  double seconds;
  double longest_silence;  // seconds with every byte within one step of 0x80
  double clipped;          // fraction of bytes at 0 or 255
  double rms;              // of the bytes around 0x80
};

Measure measure(const std::vector<uint8_t>& out) {
  Measure m{static_cast<double>(out.size()) / kRate, 0, 0, 0};
  size_t quiet = 0, longest = 0, clips = 0;
  double sum = 0;
  for (uint8_t b : out) {
    int d = b - 128;
    quiet = std::abs(d) <= 1 ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
    clips += b == 0 || b == 255;
    sum += d * d;
  }
  m.longest_silence = static_cast<double>(longest) / kRate;
  m.clipped = static_cast<double>(clips) / out.size();
  m.rms = std::sqrt(sum / out.size());
  return m;
}

struct Piece {
  const char* file;
  int channels;
  double min_seconds;  // one pass should last at least this long
};
// Section 4 runs its scenes for 397240 ticks of the scene clock, which
// counts about 500 a second while music plays: 794 s, plus 26 waits of
// 100 ms and the closing fade of 140 x 30 ms. The clock gets a little under
// half the timer's ticks (only those that find the second half of the ring
// already filled), so the piece keeps 5 % in hand. The other pieces may loop.
constexpr double kJourneySeconds = (397240 / 500.0 + 2.6 + 4.2) * 1.05;
const Piece kPieces[] = {
    {"rcore.dat", 4, 40},  {"jazzy.dat", 6, 90}, {"firewalk.dat", 8, 60}, {"heaven.dat", 8, kJourneySeconds},
    {"reggae.dat", 6, 60}, {"end.dat", 4, 70},
};

TEST_F(ForgedMusic, EveryPieceLoadsAndPlaysWell) {
  std::map<std::string, Measure> measures;
  for (const Piece& piece : kPieces) {
    SCOPED_TRACE(piece.file);
    ModuleRecord* m = load(piece.file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->channels, piece.channels);
    Measure r = measure(one_pass(m));
    vorn::MODFreeModule(m);
    measures[piece.file] = r;
    std::printf("%-13s %6.1f s  rms %5.1f  clipped %.4f %%  longest quiet %.2f s\n", piece.file, r.seconds, r.rms,
                100 * r.clipped, r.longest_silence);
    EXPECT_GE(r.seconds, piece.min_seconds);
    EXPECT_LE(r.longest_silence, 2.0);
    EXPECT_LT(r.clipped, 0.001);
  }
  // The levels follow the characters: the hard opening and the fire are
  // louder than the journey and the close; no two pieces sit at one level.
  auto rms = [&](const char* f) { return measures[f].rms; };
  for (const char* loud : {"rcore.dat", "firewalk.dat"})
    for (const char* calm : {"heaven.dat", "end.dat"}) EXPECT_GT(rms(loud), 1.2 * rms(calm)) << loud << " " << calm;
  for (const Piece& a : kPieces)
    for (const Piece& b : kPieces)
      if (&a < &b) {
        EXPECT_GT(std::abs(rms(a.file) - rms(b.file)), 0.03 * rms(a.file)) << a.file << " " << b.file;
      }
}

// Each tuned sample is named after its pitch and the period at which it
// sounds so ("flute B5 @214"). Played there, the player steps 3579364 /
// (period + 1) bytes a second; the loop's fundamental, measured by
// autocorrelation, must then be the named pitch of equal temperament.
double fundamental(const int8_t* d, size_t n, double rate, double expect) {
  auto corr = [&](int lag) {
    double s = 0;
    for (size_t i = 0; i + lag < n; ++i) s += d[i] * d[i + lag];
    return s / static_cast<double>(n - lag);
  };
  int best = 0;
  double top = -1e300;
  for (int lag = static_cast<int>(rate / expect / 1.1); lag <= static_cast<int>(rate / expect * 1.1) + 1; ++lag)
    if (double c = corr(lag); c > top) top = c, best = lag;
  double a = corr(best - 1), b = corr(best), c = corr(best + 1);
  return rate / (best + 0.5 * (a - c) / (a - 2 * b + c));  // parabola through the peak
}

double pitch_hz(const std::string& name) {
  static const std::map<char, int> kClass = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  int cls = kClass.at(name[0]);
  size_t i = 1;
  if (name[i] == '#') ++cls, ++i;
  int midi = 12 * (std::stoi(name.substr(i)) + 1) + cls;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

TEST_F(ForgedMusic, SustainedSamplesAreInTuneForThePitchRule) {
  int checked = 0;
  for (const Piece& piece : kPieces) {
    std::vector<uint8_t> f = file_bytes(data_dir() / piece.file);
    ModuleRecord* m = load(piece.file);
    ASSERT_NE(m, nullptr);
    for (int n = 1; n <= 31; ++n) {
      std::string name(reinterpret_cast<const char*>(&f[20 + 30 * (n - 1)]), 22);
      name = name.substr(0, name.find('\0'));
      size_t at = name.rfind(" @"), space = name.rfind(' ', at - 1);
      if (at == std::string::npos || space == std::string::npos || m->sampleLoop[n] == m->sampleEnd[n]) continue;
      std::string note = name.substr(space + 1, at - space - 1);
      if (note.empty() || note[0] < 'A' || note[0] > 'G') continue;
      double rate = 3579364.0 / (std::stoi(name.substr(at + 2)) + 1);
      double want = pitch_hz(note);
      double got = fundamental(m->sampleLoop[n], m->sampleEnd[n] - m->sampleLoop[n], rate, want);
      EXPECT_NEAR(1200 * std::log2(got / want), 0, 5) << piece.file << " sample " << n << " '" << name << "'";
      ++checked;
    }
    vorn::MODFreeModule(m);
  }
  EXPECT_GT(checked, 10);
}

// The player ignores the extended commands and panning; a piece that used
// them would not sound as written. Every note names a sample that exists.
TEST_F(ForgedMusic, CellsUseOnlyWhatThePlayerPlays) {
  for (const Piece& piece : kPieces) {
    SCOPED_TRACE(piece.file);
    ModuleRecord* m = load(piece.file);
    ASSERT_NE(m, nullptr);
    for (int pos = 0; pos < m->songLength; ++pos) {
      const vorn::Cell* cells = m->patterns[m->orders[pos]];
      for (int i = 0; i < 64 * m->channels; ++i) {
        const vorn::Cell& c = cells[i];
        SCOPED_TRACE("order " + std::to_string(pos) + " row " + std::to_string(i / m->channels));
        EXPECT_NE(c.command, 0x8);
        EXPECT_NE(c.command, 0xE);
        if (c.command == 0xC) {
          EXPECT_LE(c.param, 64);
        }
        if (c.command == 0xF) {
          EXPECT_NE(c.param, 0);
        }
        if (c.sample) {
          EXPECT_NE(m->sampleStart[c.sample], nullptr);
        }
      }
    }
    vorn::MODFreeModule(m);
  }
}

TEST_F(ForgedMusic, ChannelCountsCoverEveryLayout) {
  std::map<std::string, int> layouts;
  for (const Piece& piece : kPieces) {
    std::vector<uint8_t> f = file_bytes(data_dir() / piece.file);
    ASSERT_GE(f.size(), 1084u) << piece.file;
    layouts[std::string(f.begin() + 1080, f.begin() + 1084)]++;
  }
  for (const char* sig : {"M.K.", "6CHN", "8CHN"}) EXPECT_GT(layouts[sig], 0) << sig;
}

// The bank's records as the FM set-up writes them: modulator and carrier of
// 0x20, 0x40, 0x60, 0x80, 0xE0, then 0xC0.
TEST(ForgedVoiceBank, EveryRecordIsAPlayableInstrument) {
  std::vector<uint8_t> bank = file_bytes(data_dir() / "Voices.bnk");
  ASSERT_GE(bank.size(), 13046u);
  std::set<std::string> distinct;
  for (int i = 0; i < 1186; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* r = bank.data() + 11 * i;
    int carrier_level = r[3] & 0x3F, carrier_attack = r[5] >> 4;
    EXPECT_LE(carrier_level, 24);  // the carrier is what one hears: not muted
    EXPECT_GE(carrier_attack, 1);  // attack 0 never starts the envelope
    EXPECT_LE(r[8], 3);            // waveform selects 0..3 on this chip
    EXPECT_LE(r[9], 3);
    EXPECT_LE(r[10], 0x0F);  // feedback and connection only
    distinct.insert(std::string(reinterpret_cast<const char*>(r), 11));
  }
  EXPECT_GT(distinct.size(), 200u);  // variations, not one record repeated
  // The show loads record 169: a sounding instrument with a real decay.
  const uint8_t* show = bank.data() + 11 * 169;
  EXPECT_GE(show[5] >> 4, 8);
  EXPECT_LE(show[3] & 0x3F, 8);
}

TEST(ForgedMusicFiles, TheForgeWritesTheSameBytesTwice) {
  const fs::path forge = fs::path(VORN_BINARY_DIR) / "tools" / "forge" / "forge";
  const fs::path dir = fs::temp_directory_path() / ("vorn_forge_music_" + std::to_string(::getpid()));
  ASSERT_EQ(test_support::run_command({forge.string(), dir.string()}), 0);
  for (const char* name :
       {"rcore.dat", "jazzy.dat", "firewalk.dat", "heaven.dat", "reggae.dat", "end.dat", "Voices.bnk"})
    EXPECT_TRUE(file_bytes(dir / name) == file_bytes(data_dir() / name)) << name;
  fs::remove_all(dir);
}

}  // namespace
