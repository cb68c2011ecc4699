// The forged music: every module loads with the show's loader and, played
// for one pass of its order list at the show's music volume, never falls
// silent for long, hardly clips, and has a level that suits its section.
// The voice bank holds plausible FM instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/machine.h"
#include "sound/soundmod_module.h"
#include "system/dpmi.h"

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
  ModuleRecord* load(const std::string& name) { return vorn::MODLoadModule(vorn::dpmi::open(("data/" + name).c_str())); }

 private:
  pc::Machine machine_;
};

// An independent model of how the player sounds a module: the row and tick
// effects the pieces use, voices stepped in 16.16 with an 8-bit fraction, a
// volume table floor(s * v / 64) and the clip table floor((a + 256) / 2).
// Ticks fall exactly every tick length (the player's 64-sample grid only
// moves them by a few milliseconds, which none of the measures here notice).
class Render {
 public:
  explicit Render(const ModuleRecord& m) : m_(m) {
    const uint64_t k = (3579364ull << 16) / kRate;
    for (int p = 0; p < 3425; ++p) pitch_[p] = static_cast<uint32_t>(k / (p + 1));
    periods_[0] = 0;
    for (int n = 1; n <= 84; ++n) periods_[n] = vorn::PeriodTable[n - 1];
  }

  // One pass of the order list; the output bytes.
  std::vector<uint8_t> pass() {
    std::vector<uint8_t> out;
    int to_tick = 0;
    while (true) {
      if (to_tick == 0) {
        if (!tick()) break;
        to_tick = kRate * 640 / (bpm_ * 256);
      }
      out.push_back(mix());
      --to_tick;
    }
    return out;
  }

 private:
  struct Channel {
    int note = 0, period = 0, sample = 0, volume = 0, command = 0, param = 0;
    int target = 0, porta_speed = 0, vibrato = 0, vibrato_pos = 0, tremolo = 0, tremolo_pos = 0;
    int arp[3] = {};
  };
  struct Voice {
    const int8_t* pos = nullptr;
    const int8_t* end = nullptr;
    const int8_t* loop = nullptr;
    uint32_t frac = 0, pitch = 0;
    int volume = 0;
  };

  int mix_volume(int v) const { return v * kMusicVolume / 256; }
  int clamp_period(int p) const { return std::clamp(p, 28, 3424); }
  int wave(int& pos, int param, int scale) {
    int q = pos;
    pos = (q + 4 * (param >> 4)) & 255;
    static constexpr int kSine[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                      225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                      212, 197, 180, 162, 142, 120, 98,  74,  50,  25};
    int d = kSine[(q >> 2) & 31] * (param & 15) / scale;
    return q >= 128 ? -d : d;
  }
  void slide(Channel& c, Voice& v, int p) {
    c.volume = (p >> 4) ? std::min(c.volume + (p >> 4), 64) : std::max(c.volume - (p & 15), 0);
    v.volume = mix_volume(c.volume);
  }
  void porta(Channel& c, Voice& v, int s) {
    if (c.period < c.target) c.period = std::min(c.period + s, c.target);
    else if (c.period > c.target) c.period = std::max(c.period - s, c.target);
    else return;
    v.pitch = pitch_[c.period];
  }

  // False when the pass is over: the next row would start the order list again.
  bool tick() {
    if (--tick_count_ > 0) {
      for (int k = 0; k < m_.channels; ++k) effect_tick(ch_[k], voice_[k]);
      return true;
    }
    tick_count_ = tempo_;
    if (row_ >= 64) {
      row_ = 0;
      if (order_ >= m_.songLength) return false;
      cursor_ = m_.patterns[m_.orders[order_]];
      ++order_;
    }
    ++row_;
    for (int k = 0; k < m_.channels; ++k) cell(*cursor_++, ch_[k], voice_[k]);
    return true;
  }

  void cell(const vorn::Cell& cell, Channel& c, Voice& v) {
    if (cell.sample) {
      c.sample = cell.sample;
      c.volume = m_.sampleVolume[cell.sample];
      v.volume = mix_volume(c.volume);
    }
    if (cell.note) {
      c.note = cell.note;
      if (cell.command != 3) {
        c.period = periods_[cell.note];
        v.pitch = pitch_[c.period];
        v.pos = m_.sampleStart[c.sample];
        v.end = m_.sampleEnd[c.sample];
        v.loop = m_.sampleLoop[c.sample];
      }
    }
    c.command = cell.command;
    int p = c.param = cell.param;
    switch (cell.command) {
      case 0x0:
        if (p) c.arp[0] = periods_[c.note], c.arp[1] = periods_[std::min(c.note + (p >> 4), 84)],
               c.arp[2] = periods_[std::min(c.note + (p & 15), 84)];
        break;
      case 0x3:
        if (!p) p = c.porta_speed;
        c.porta_speed = c.param = p;
        c.target = periods_[c.note];
        break;
      case 0x4:
        if (!(p & 15)) p |= c.vibrato & 15;
        if (!(p >> 4)) p |= c.vibrato & 0xF0;
        c.vibrato = c.param = p;
        break;
      case 0x7:
        if (!(p & 15)) p |= c.tremolo & 15;
        if (!(p >> 4)) p |= c.tremolo & 0xF0;
        c.tremolo = c.param = p;
        break;
      case 0x9:
        if (m_.sampleStart[c.sample]) v.pos = m_.sampleStart[c.sample] + 256 * p;
        break;
      case 0xB: order_ = p, row_ = 64; break;
      case 0xC: c.volume = std::min(p, 64), v.volume = mix_volume(c.volume); break;
      case 0xD: row_ = 64; break;
      case 0xF:
        if (p && p < 32) tempo_ = tick_count_ = p;
        else if (p >= 32) bpm_ = p;
        break;
    }
  }

  void effect_tick(Channel& c, Voice& v) {
    int p = c.param;
    switch (c.command) {
      case 0x0:
        if (p) {
          std::rotate(c.arp, c.arp + 1, c.arp + 3);
          v.pitch = pitch_[c.arp[0]];
        }
        break;
      case 0x1: c.period = std::max(c.period - p, 28), v.pitch = pitch_[c.period]; break;
      case 0x2: c.period = std::min(c.period + p, 3424), v.pitch = pitch_[c.period]; break;
      case 0x3: porta(c, v, p); break;
      case 0x4: v.pitch = pitch_[clamp_period(c.period + wave(c.vibrato_pos, p, 128))]; break;
      case 0x5: slide(c, v, p), porta(c, v, c.porta_speed); break;
      case 0x6: slide(c, v, p), v.pitch = pitch_[clamp_period(c.period + wave(c.vibrato_pos, c.vibrato, 128))]; break;
      case 0x7: v.volume = mix_volume(std::clamp(c.volume + wave(c.tremolo_pos, p, 64), 0, 64)); break;
      case 0xA: slide(c, v, p); break;
    }
  }

  uint8_t mix() {
    int a = 0;
    for (int k = 0; k < m_.channels; ++k) {
      Voice& v = voice_[k];
      if (!v.pos) continue;
      if (v.pos >= v.end) {
        const int8_t* q = v.loop + (v.pos - v.end);
        if (q >= v.end) continue;
        v.pos = q;
      }
      a += (*v.pos * v.volume) >> 6;  // floor, as the volume table rounds
      uint32_t f = (v.frac >> 24) + ((v.pitch >> 8) & 0xFF);
      v.pos += (v.pitch >> 16) + (f >> 8);
      v.frac = (f & 0xFF) << 24;
    }
    return a < -256 ? 0 : a > 255 ? 255 : static_cast<uint8_t>((a + 256) >> 1);
  }

  const ModuleRecord& m_;
  uint32_t pitch_[3425];
  int periods_[85];
  Channel ch_[8];
  Voice voice_[8];
  const vorn::Cell* cursor_ = nullptr;
  int order_ = 0, row_ = 64, tempo_ = 6, bpm_ = 125, tick_count_ = 0;
};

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
// 100 ms and the closing fade of 140 x 30 ms. The other pieces may loop.
constexpr double kJourneySeconds = 397240 / 500.0 + 2.6 + 4.2;
const Piece kPieces[] = {
    {"rcore.dat", 4, 40},          {"jazzy.dat", 6, 90},   {"firewalk.dat", 8, 60},
    {"heaven.dat", 8, kJourneySeconds}, {"reggae.dat", 6, 60}, {"end.dat", 4, 70},
};

TEST_F(ForgedMusic, EveryPieceLoadsAndPlaysWell) {
  std::map<std::string, Measure> measures;
  for (const Piece& piece : kPieces) {
    SCOPED_TRACE(piece.file);
    ModuleRecord* m = load(piece.file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->channels, piece.channels);
    Measure r = measure(Render(*m).pass());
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
  std::map<std::vector<uint8_t>, int> distinct;
  for (int i = 0; i < 1186; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* r = bank.data() + 11 * i;
    int carrier_level = r[3] & 0x3F, carrier_attack = r[5] >> 4;
    EXPECT_LE(carrier_level, 24);       // the carrier is what one hears: not muted
    EXPECT_GE(carrier_attack, 1);       // attack 0 never starts the envelope
    EXPECT_LE(r[8], 3);                 // waveform selects 0..3 on this chip
    EXPECT_LE(r[9], 3);
    EXPECT_LE(r[10], 0x0F);             // feedback and connection only
    distinct[std::vector<uint8_t>(r, r + 11)]++;
  }
  EXPECT_GT(distinct.size(), 200u);  // variations, not one record repeated
  // The show loads record 169: a sounding instrument with a real decay.
  const uint8_t* show = bank.data() + 11 * 169;
  EXPECT_GE(show[5] >> 4, 8);
  EXPECT_LE(show[3] & 0x3F, 8);
}

// Runs a program with an argument list (no shell); its exit status.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ForgedMusicFiles, TheForgeWritesTheSameBytesTwice) {
  const fs::path forge = fs::path(VORN_BINARY_DIR) / "tools" / "forge" / "forge";
  const fs::path dir = fs::temp_directory_path() / ("vorn_forge_music_" + std::to_string(::getpid()));
  ASSERT_EQ(run({forge.string(), dir.string()}), 0);
  for (const char* name : {"rcore.dat", "jazzy.dat", "firewalk.dat", "heaven.dat", "reggae.dat", "end.dat", "Voices.bnk"})
    EXPECT_TRUE(file_bytes(dir / name) == file_bytes(data_dir() / name)) << name;
  fs::remove_all(dir);
}

}  // namespace
