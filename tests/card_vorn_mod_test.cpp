// vorn-mod as a program: WAV rendering in virtual time, one pass, the music
// volume, bad files and usage, and the audio device path (SDL's file-writing
// driver stands in for a sound card) giving the same bytes as the rendering.
#include <csignal>
#include <map>
#include <thread>

#include "tests/card_fixture.h"
#include "tests/player_fixture.h"
#include "support/run_command.h"

#ifdef VORN_MOD_PROGRAM
namespace {

namespace fs = std::filesystem;
using card_test::TempRoot;

struct ModRun {
  int status;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs vorn-mod; with `interrupt_after` > 0 it gets SIGINT after that many ms.
ModRun vorn_mod(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                int interrupt_after = 0) {
  args.insert(args.begin(), VORN_MOD_PROGRAM);
  test_support::Process process({args, {}, env, test_support::Output::keep});
  if (interrupt_after > 0 && process.started()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(interrupt_after));
    process.signal(SIGINT);
  }
  test_support::Finished f = process.wait();
  return {f.status, f.err};
}

// One pattern: a constant sample byte 0x7F, looping, started on row 0 of
// channel 0 at period 428; `speed` ticks a row.
std::vector<uint8_t> constant_module(uint8_t speed) {
  player_test::ModuleBuilder b;
  b.samples[1].data.assign(64, 0x7F);
  b.samples[1].loop_start_words = 0;
  b.samples[1].loop_length_words = 32;
  b.cell(0, 0, 0) = {428, 1, 0xF, speed};
  return b.bytes();
}

struct Wav {
  uint32_t rate = 0, data_bytes = 0;
  uint16_t channels = 0, bits = 0;
  std::string data;
};

Wav read_wav(const fs::path& p) {
  std::string f = slurp(p);
  Wav w;
  if (f.size() < 44 || f.compare(0, 4, "RIFF") || f.compare(8, 8, "WAVEfmt ") || f.compare(36, 4, "data")) return w;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(f[at + i]);
    return v;
  };
  w.channels = static_cast<uint16_t>(u32(22) & 0xFFFF);
  w.rate = u32(24);
  w.bits = static_cast<uint16_t>(u32(34) & 0xFFFF);
  w.data_bytes = u32(40);
  w.data = f.substr(44);
  return w;
}

TEST(CardVornMod, RendersTheCardStreamAtTheMusicVolume) {
  TempRoot dir;
  dir.write("m.mod", constant_module(6));
  struct Case {
    std::vector<std::string> volume;
    uint8_t expected;  // every byte of the stream
  };
  // Voice volume 64 under music volume V: 64 * V / 256; byte 0x7F scaled by
  // it, floored; output (a + 256) / 2.
  const Case cases[] = {
      {{}, 162},                // V 140: volume 35, 127 * 35 / 64 = 69.4 -> 69, (69 + 256) / 2 = 162
      {{"--volume=255"}, 190},  // volume 63: 125, 190
      {{"--volume=0"}, 128},    // silence
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {(dir.path() / "m.mod").string(), "--wav=" + (dir.path() / "out.wav").string(),
                                     "--seconds=2"};
    args.insert(args.end(), c.volume.begin(), c.volume.end());
    ModRun r = vorn_mod(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Wav w = read_wav(dir.path() / "out.wav");
    EXPECT_EQ(w.rate, 22222u);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.data_bytes, 44444u);
    ASSERT_EQ(w.data.size(), 44444u);
    // From the first refill on: no lead-in of silence.
    EXPECT_EQ(w.data.find_first_not_of(static_cast<char>(c.expected)), std::string::npos)
        << "volume " << (c.volume.empty() ? "default" : c.volume[0]);
  }
}

TEST(CardVornMod, ALongRenderKeepsEveryByteAcrossTheFileBuffer) {
  // A minute is more than the writer's 1 MB buffer holds: each flush, the
  // last partial one and the header must add up to the whole stream.
  TempRoot dir;
  dir.write("m.mod", constant_module(6));
  ModRun r = vorn_mod({(dir.path() / "m.mod").string(), "--wav=" + (dir.path() / "out.wav").string(),
                            "--seconds=60"});
  ASSERT_EQ(r.status, 0) << r.err;
  Wav w = read_wav(dir.path() / "out.wav");
  EXPECT_EQ(w.data_bytes, 60u * 22222u);
  ASSERT_EQ(w.data.size(), 60u * 22222u);
  EXPECT_EQ(w.data.find_first_not_of(static_cast<char>(162)), std::string::npos);  // as at the default volume above
}

TEST(CardVornMod, WithoutSecondsRendersOnePass) {
  TempRoot dir;
  dir.write("m.mod", constant_module(6));
  ModRun r = vorn_mod({(dir.path() / "m.mod").string(), "--wav=" + (dir.path() / "out.wav").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // 64 rows of 6 ticks of 444 samples (22222 * 2.5 / 125). The sequencer
  // runs up to a ring (1024 bytes) ahead of the card, and the end is seen
  // at the next step of the machine (20 ms, 444 bytes).
  size_t pass = 64 * 6 * 444;
  size_t got = read_wav(dir.path() / "out.wav").data.size();
  EXPECT_GE(got, pass - 1024);
  EXPECT_LE(got, pass + 444 + 64);
}

TEST(CardVornMod, BadFilesAndUsage) {
  TempRoot dir;
  dir.write("text.mod", std::vector<uint8_t>(3000, 'x'));
  dir.write("m.mod", constant_module(6));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  std::string m = (dir.path() / "m.mod").string();
  const Case cases[] = {
      {{(dir.path() / "text.mod").string()}, 1, "not a module"},
      {{(dir.path() / "missing.mod").string()}, 1, "no such file"},
      {{m, "--wav=" + (dir.path() / "no" / "dir" / "out.wav").string()}, 1, "cannot write"},
      {{}, 64, "no module"},
      {{m, "--volume=256"}, 64, "--volume"},
      {{m, "--seconds=3"}, 64, "--seconds"},
      {{m, "--frobnicate"}, 64, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ModRun r = vorn_mod(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(vorn_mod({"--help"}).status, 0);
}

TEST(CardVornMod, AudioDevicePlaysWhatTheRenderingWrites) {
  TempRoot dir;
  // A short pass (speed 1: 64 ticks) of a sample that is not constant.
  player_test::ModuleBuilder b;
  for (int i = 0; i < 64; ++i) b.samples[1].data.push_back(static_cast<int8_t>(i * 4 - 128));
  b.samples[1].loop_length_words = 32;
  b.cell(0, 0, 0) = {428, 1, 0xF, 1};
  b.cell(0, 32, 0) = {214, 1, 0, 0};
  dir.write("m.mod", b.bytes());
  std::string m = (dir.path() / "m.mod").string();
  fs::path raw = dir.path() / "device.raw";
  ModRun played = vorn_mod({m}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.string()}});
  ASSERT_EQ(played.status, 0) << played.err;
  ModRun rendered = vorn_mod({m, "--wav=" + (dir.path() / "out.wav").string()});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  std::string device = slurp(raw), wav = read_wav(dir.path() / "out.wav").data;
  // The device hears silence first: its buffers before the card starts,
  // then the ring's first turn (or more when the first refill came late on
  // a busy machine).
  size_t start = device.find(wav.substr(0, 256));
  ASSERT_NE(start, std::string::npos);
  EXPECT_GE(start, 1024u);
  EXPECT_EQ(device.substr(0, start), std::string(start, static_cast<char>(0x80)));
  size_t n = std::min(device.size() - start, wav.size());
  ASSERT_GT(n, 20000u);
  size_t same = 0;
  for (size_t i = 0; i < n; ++i) same += device[start + i] == wav[i];
  // A refill that came late would replay a stale half now and then.
  EXPECT_GE(same, n * 9 / 10) << same << " of " << n;
}

TEST(CardVornMod, CtrlCEndsPlaying) {
  TempRoot dir;
  dir.write("m.mod", constant_module(31));  // a pass of 64 * 31 ticks: 40 s
  ModRun r = vorn_mod({(dir.path() / "m.mod").string()}, {{"SDL_AUDIODRIVER", "dummy"}}, 500);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
#endif
