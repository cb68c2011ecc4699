// vorn-mod as a program: WAV rendering in virtual time, one pass, the music
// volume, bad files and usage, and the audio device path (SDL's file-writing
// driver stands in for a sound card) giving the same bytes as the rendering.
#include <csignal>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "support/run_command.h"
#include "tests/sound_card_fixture.h"
#include "tests/sound_fixture.h"

#ifdef VORN_MOD_PROGRAM
namespace {

namespace fs = std::filesystem;
using card_test::TempRoot;
using player_test::FileCell;

struct ModRun {
  int status;
  std::string err;
  std::string out;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs vorn-mod; with `interrupt_after` > 0 it gets SIGINT after that many ms.
ModRun vorn_mod(std::vector<std::string> args, std::map<std::string, std::string> env = {}, int interrupt_after = 0) {
  args.insert(args.begin(), VORN_MOD_PROGRAM);
  test_support::Process process({args, {}, env, test_support::Output::keep});
  if (interrupt_after > 0 && process.started()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(interrupt_after));
    process.signal(SIGINT);
  }
  test_support::Finished f = process.wait();
  return {f.status, f.err, f.out};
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
  ModRun r = vorn_mod({(dir.path() / "m.mod").string(), "--wav=" + (dir.path() / "out.wav").string(), "--seconds=60"});
  ASSERT_EQ(r.status, 0) << r.err;
  Wav w = read_wav(dir.path() / "out.wav");
  EXPECT_EQ(w.data_bytes, 60u * 22222u);
  ASSERT_EQ(w.data.size(), 60u * 22222u);
  EXPECT_EQ(w.data.find_first_not_of(static_cast<char>(162)), std::string::npos);  // as at the default volume above
}

// Ticks fall on the mixer's 64-sample grid: a row that is due at sample S
// starts to sound at S rounded up to it.
size_t on_grid(size_t samples) { return (samples + 63) / 64 * 64; }
constexpr size_t kRowSamples = 6 * 444;  // speed 6, 125 BPM at 22222 Hz

std::string render(const TempRoot& dir, const std::vector<uint8_t>& module, std::vector<std::string> more = {}) {
  dir.write("m.mod", module);
  std::vector<std::string> args = {(dir.path() / "m.mod").string(), "--wav", (dir.path() / "out.wav").string()};
  args.insert(args.end(), more.begin(), more.end());
  ModRun r = vorn_mod(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return read_wav(dir.path() / "out.wav").data;
}

// A pass ends where playback comes back to an order position and row it
// has played, however short the loop: one-row loops used to run for the
// whole 24-hour cap.
TEST(CardVornMod, OnePassEndsWhereARowComesBack) {
  struct Case {
    const char* what;
    uint8_t song_length;
    std::vector<std::pair<int, FileCell>> cells;  // (row of pattern 0, cell), on channels 1, 2, ...
    size_t samples;
    uint8_t speed = 6;
  };
  const Case cases[] = {
      {"D 00 on row 0", 1, {{0, {0, 0, 0xD, 0x00}}}, on_grid(kRowSamples)},
      {"B 00 on row 0", 1, {{0, {0, 0, 0xB, 0x00}}}, on_grid(kRowSamples)},
      {"B FF on row 0", 1, {{0, {0, 0, 0xB, 0xFF}}}, on_grid(kRowSamples)},
      {"B 00 on row 3", 1, {{3, {0, 0, 0xB, 0x00}}}, on_grid(4 * kRowSamples)},
      {"no jump: the whole pattern", 1, {}, 64 * kRowSamples},
      // Order 0 plays row 0 and breaks; order 1 (also pattern 0) likewise;
      // then order 0 row 0 comes back.
      {"D 00 on row 0 of two positions", 2, {{0, {0, 0, 0xD, 0x00}}}, on_grid(2 * kRowSamples)},
      // Rows far shorter than the tool's 20 ms steps: speed 1 at 255 BPM.
      {"a row of one 217-sample tick", 1, {{0, {0, 0, 0xF, 0xFF}}, {0, {0, 0, 0xB, 0x00}}}, 256, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot dir;
    player_test::ModuleBuilder b;
    b.samples[1].data.assign(64, 0x7F);
    b.samples[1].loop_length_words = 32;
    b.song_length = c.song_length;
    b.cell(0, 0, 0) = {428, 1, 0xF, c.speed};
    int channel = 1;
    for (const auto& [row, cell] : c.cells) b.cell(0, row, channel++) = cell;
    EXPECT_EQ(render(dir, b.bytes()).size(), c.samples);
  }
}

// The measured end is where the mixer really starts the first row again:
// a longer rendering changes from the second row's level to the first's at
// exactly that byte.
TEST(CardVornMod, ThePassEndsWhereTheFirstRowSoundsAgain) {
  TempRoot dir;
  player_test::ModuleBuilder b;
  b.samples[1].data.assign(64, 0x7F);
  b.samples[1].loop_length_words = 32;
  b.samples[2].data.assign(64, -0x60);
  b.samples[2].loop_length_words = 32;
  b.song_length = 2;
  b.orders = {0, 1};
  b.pattern_count = 2;
  b.cell(0, 0, 0) = {428, 1, 0xD, 0};
  b.cell(1, 0, 0) = {428, 2, 0xB, 0};
  std::string pass = render(dir, b.bytes());
  std::string longer = render(dir, b.bytes(), {"--seconds", "1"});
  size_t end = on_grid(2 * kRowSamples);
  ASSERT_EQ(pass.size(), end);
  ASSERT_GT(longer.size(), end);
  EXPECT_EQ(longer.substr(0, end), pass);
  EXPECT_NE(longer[end - 1], longer[end]);
  EXPECT_EQ(longer[end], longer[0]);
  EXPECT_EQ(longer[end - 1], longer[on_grid(kRowSamples)]);
}

TEST(CardVornMod, ShortLoopsAlsoEndWhenPlaying) {
  TempRoot dir;
  player_test::ModuleBuilder b;
  b.samples[1].data.assign(64, 0x7F);
  b.cell(0, 0, 0) = {428, 1, 0xD, 0};
  dir.write("m.mod", b.bytes());
  ModRun r = vorn_mod({(dir.path() / "m.mod").string()}, {{"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Each reason the loader refuses a module, named in one line.
TEST(CardVornMod, EveryRefusalNamesItsReason) {
  using player_test::ModuleBuilder;
  struct Case {
    const char* what;
    std::function<void(ModuleBuilder&)> change;
    std::string says;
  };
  const Case cases[] = {
      {"short header", [](ModuleBuilder& b) { b.cut_to = 500; },
       "the file is 500 bytes, shorter than the 1084-byte header of a module"},
      {"other signature", [](ModuleBuilder& b) { b.signature = "M!K!"; },
       "signature \"M!K!\"; this player plays \"M.K.\", \"FLT4\", \"6CHN\" and \"8CHN\", all with 31 samples"},
      {"no signature", [](ModuleBuilder& b) { b.signature = std::string("\0\x01\"z", 4); },
       "signature \"\\x00\\x01\\x22z\"; this player plays \"M.K.\", \"FLT4\", \"6CHN\" and \"8CHN\", all with 31 "
       "samples"},
      {"song length 0", [](ModuleBuilder& b) { b.song_length = 0; },
       "song length 0; a song plays 1 to 128 order positions"},
      {"song length 129", [](ModuleBuilder& b) { b.song_length = 129; },
       "song length 129; the order table holds 128 positions"},
      {"pattern 200", [](ModuleBuilder& b) { b.orders[0] = 200; },
       "order position 0 names pattern 200; this player holds patterns 0 to 127"},
      {"pattern 128 behind the song", [](ModuleBuilder& b) { b.orders[100] = 128; },
       "order position 100 (behind the song length) names pattern 128; this player holds patterns 0 to 127"},
      {"patterns cut short",
       [](ModuleBuilder& b) {
         b.orders[1] = 1;
         b.pattern_count = 2;
         b.cut_to = 1084 + 1024 + 10;
       },
       "the file is 2118 bytes, but its 2 patterns end at byte 3132"},
      {"six channels cut short",
       [](ModuleBuilder& b) {
         b.signature = "6CHN";
         b.channels = 6;
         b.cut_to = 1084 + 1024;
       },
       "the file is 2108 bytes, but its one pattern ends at byte 2620"},
      {"samples cut short",
       [](ModuleBuilder& b) {
         b.samples[1].data.assign(100, 1);
         b.samples[3].data.assign(40, 1);
         b.cut_to = 1084 + 1024 + 120;
       },
       "the file is 2228 bytes, but its samples end at byte 2248"},
  };
  TempRoot dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleBuilder b;
    c.change(b);
    dir.write("m.mod", b.bytes());
    ModRun r = vorn_mod({(dir.path() / "m.mod").string(), "--wav", (dir.path() / "out.wav").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vorn-mod: " + (dir.path() / "m.mod").string() + ": not a module this player plays: " + c.says + "\n")
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));  // nothing written for a refused module
}

TEST(CardVornMod, EverySignatureOfTheLoaderPlays) {
  for (auto [signature, channels] : {std::pair{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}}) {
    SCOPED_TRACE(signature);
    TempRoot dir;
    player_test::ModuleBuilder b;
    b.signature = signature;
    b.channels = channels;
    b.cell(0, 0, channels - 1) = {0, 0, 0xD, 0};
    EXPECT_EQ(render(dir, b.bytes()).size(), on_grid(kRowSamples));
  }
}

TEST(CardVornMod, OneLineNamesWhatThisPlayerLeavesOut) {
  TempRoot dir;
  player_test::ModuleBuilder b;
  b.song_length = 2;
  b.restart = 1;
  b.orders = {0, 0, 1};  // pattern 1 is behind the song: its commands never play
  b.pattern_count = 2;
  b.cell(0, 1, 0) = {0, 0, 0xE, 0x91};
  b.cell(0, 2, 3) = {0, 0, 0xE, 0x93};
  b.cell(0, 3, 1) = {0, 0, 0xE, 0xE2};
  b.cell(0, 4, 1) = {0, 0, 0x8, 0x80};
  b.cell(0, 5, 2) = {0, 0, 0xD, 0x10};
  b.cell(1, 0, 0) = {0, 0, 0xE, 0x60};
  b.samples[2].data.assign(8, 1);
  b.samples[2].finetune = -3;
  b.samples[5].data.assign(8, 1);
  b.samples[5].finetune = 7;
  b.samples[6].finetune = 1;  // an empty sample: nothing to tune
  dir.write("m.mod", b.bytes());
  std::string m = (dir.path() / "m.mod").string();
  const std::string notice =
      "this player leaves out extended commands E9x (2), EEx (1); panning 8xx (1); breaks to a row Dxx (1; played "
      "as D00); finetune (samples 2, 5); restart position 1 (plays from 0); timing or sound will differ from other "
      "players";
  std::vector<std::string> render_args = {m, "--wav=" + (dir.path() / "out.wav").string(), "--seconds=0.1"};
  ModRun r = vorn_mod(render_args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vorn-mod: " + m + ": " + notice + "\n");
  render_args.push_back("--quiet");
  EXPECT_EQ(vorn_mod(render_args).err, "");
  ModRun info = vorn_mod({"--info", m});
  EXPECT_NE(info.out.find("not played: " + notice + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("restart byte 1 (not played: this player restarts at 0)"), std::string::npos) << info.out;

  // A module that uses none of it, with the usual filler of 127 for no
  // restart position, gets no notice.
  dir.write("plain.mod", [] {
    player_test::ModuleBuilder p;
    p.restart = 127;
    p.cell(0, 0, 0) = {0, 0, 0xD, 0};
    return p.bytes();
  }());
  EXPECT_EQ(vorn_mod({(dir.path() / "plain.mod").string(), "--wav=" + (dir.path() / "out.wav").string()}).err, "");
}

TEST(CardVornMod, InfoDescribesTheModuleWithoutPlaying) {
  TempRoot dir;
  player_test::ModuleBuilder b;
  b.song_length = 2;
  b.orders = {0, 0, 3};
  b.pattern_count = 4;
  b.samples[1].data.assign(2048, 1);
  b.samples[1].volume = 48;
  b.samples[1].loop_start_words = 512;
  b.samples[1].loop_length_words = 1024;  // reaches past the end: cut at 2048
  b.samples[3].data.assign(100, 1);
  b.samples[3].loop_length_words = 1;  // one word: no loop
  std::vector<uint8_t> bytes = b.bytes();
  const char title[] = "tit\x1b[2Jle";  // a title must not drive the terminal
  std::memcpy(bytes.data(), title, sizeof title - 1);
  const char name[] = "bass";
  std::memcpy(bytes.data() + 20, name, sizeof name - 1);
  dir.write("m.mod", bytes);
  ModRun r = vorn_mod({"--info", (dir.path() / "m.mod").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Two positions of 64 rows of 6 ticks of 444 samples.
  EXPECT_EQ(r.out, "file:       " + (dir.path() / "m.mod").string() +
                       "\n"
                       "title:      tit.[2Jle\n"
                       "signature:  M.K. (4 channels)\n"
                       "song:       2 order positions, restart byte 0 (none)\n"
                       "patterns:   4 in the file (1 + the highest order entry)\n"
                       "one pass:   15.3 s (0:15.3)\n"
                       "samples:    number, length in bytes, loop in bytes, volume, finetune, name\n"
                       "   1    2048  loop 1024-2048 (cut from 1024-3072) volume 48  finetune +0  \"bass\"\n"
                       "   3     100  no loop                  volume 64  finetune +0  \"\"\n"
                       "not played: nothing\n");
}

// The three real modules used by the player's tests; without them this skips.
TEST(CardVornMod, InfoOnTheRealModules) {
  const fs::path folder = fs::path(VORN_BINARY_DIR) / ".." / "real-modules";
  if (!fs::exists(folder / "tecno-winn.mod"))
    GTEST_SKIP() << "no real modules: scripts/real-modules.sh fetches them into build/real-modules";
  struct Known {
    const char* file;
    const char* lines;  // lines the text holds
  };
  const Known known[] = {
      {"tecno-winn.mod", "title:      tecno-winn\nsignature:  M.K. (4 channels)\nsong:       40 order positions"},
      {"over-theme.mod", "title:      over-theme\nsignature:  M.K. (4 channels)\nsong:       12 order positions"},
      {"mon-lapin_reg-zbb.mod", "title:      mon lapin\nsignature:  M.K. (4 channels)\nsong:       31 order positions"},
  };
  TempRoot dir;
  for (const Known& k : known) {
    SCOPED_TRACE(k.file);
    ModRun r = vorn_mod({"--info", (folder / k.file).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(k.lines), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\none pass:   "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nnot played: "), std::string::npos) << r.out;
  }
  // Their lengths as known from elsewhere (the player's real-module tests).
  EXPECT_NE(vorn_mod({"--info", (folder / "tecno-winn.mod").string()}).out.find("one pass:   200.9 s"),
            std::string::npos);
  EXPECT_NE(vorn_mod({"--info", (folder / "over-theme.mod").string()}).out.find("one pass:   92.1 s"),
            std::string::npos);
}

TEST(CardVornMod, SeveralModulesPlayOneAfterTheOther) {
  TempRoot dir;
  auto rows_module = [](int rows) {
    player_test::ModuleBuilder b;
    b.samples[1].data.assign(64, 0x7F);
    b.cell(0, 0, 0) = {428, 1, 0, 0};
    b.cell(0, rows - 1, 1) = {0, 0, 0xD, 0};
    return b.bytes();
  };
  dir.write("one.mod", rows_module(1));
  dir.write("two.mod", rows_module(2));
  dir.write("bad.mod", std::vector<uint8_t>(100, 0));
  std::string one = (dir.path() / "one.mod").string(), two = (dir.path() / "two.mod").string(),
              bad = (dir.path() / "bad.mod").string();
  auto size_of = [&](const std::string& name) { return read_wav(dir.path() / name).data.size(); };

  // One output each, in order.
  ModRun r = vorn_mod({one, two, "--wav", (dir.path() / "a.wav").string(), "--wav", (dir.path() / "b.wav").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(size_of("a.wav"), on_grid(kRowSamples));
  EXPECT_EQ(size_of("b.wav"), on_grid(2 * kRowSamples));

  // A folder, made when its name ends in '/'; a refused module in between
  // fails the call but not the others.
  r = vorn_mod({one, bad, two, "--wav=" + (dir.path() / "wavs").string() + "/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("bad.mod: not a module this player plays"), std::string::npos) << r.err;
  EXPECT_EQ(size_of("wavs/one.wav"), on_grid(kRowSamples));
  EXPECT_EQ(size_of("wavs/two.wav"), on_grid(2 * kRowSamples));
  EXPECT_FALSE(fs::exists(dir.path() / "wavs" / "bad.wav"));

  // --info on each.
  r = vorn_mod({"--info", one, two});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("file:       " + one + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("file:       " + two + "\n"), std::string::npos);
}

TEST(CardVornMod, BadFilesAndUsage) {
  TempRoot dir;
  dir.write("text.mod", std::vector<uint8_t>(3000, 'x'));
  dir.write("m.mod", constant_module(6));
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  dir.write("a/x.mod", constant_module(6));
  dir.write("b/x.mod", constant_module(6));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  std::string m = (dir.path() / "m.mod").string(), folder = (dir.path() / "a").string();
  std::string wav = (dir.path() / "out.wav").string();
  const Case cases[] = {
      {{(dir.path() / "text.mod").string()}, 1, "not a module this player plays: signature \"xxxx\""},
      {{(dir.path() / "missing.mod").string()}, 1, "no such file"},
      {{folder}, 1, "not a regular file"},
      {{m, "--wav=" + (dir.path() / "no" / "dir" / "out.wav").string()}, 1, "cannot write"},
      {{}, 64, "no module"},
      {{m, "--volume=256"}, 64, "--volume"},
      {{m, "--wav"}, 64, "--wav needs a value"},
      {{m, "--wav="}, 64, "--wav needs a file or folder name"},
      {{m, "--wav", wav, "--seconds=86401"}, 64, "at most 86400 (the 24-hour cap)"},
      {{m, "--wav", wav, "--seconds", "0"}, 64, "--seconds"},
      {{m, "--wav", wav, "--seconds=1x"}, 64, "--seconds"},
      {{m, m, "--wav", wav}, 64, "2 modules but 1 --wav outputs"},
      {{m, "--wav", m}, 64, "m.mod is one of the modules; it is not written over"},
      {{(dir.path() / "a" / "x.mod").string(), (dir.path() / "b" / "x.mod").string(), "--wav", folder},
       64,
       "would be written twice"},
      {{"--info", m, "--wav", wav}, 64, "--info plays nothing"},
      {{m, "--frobnicate"}, 64, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ModRun r = vorn_mod(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(m), slurp(dir.path() / "a" / "x.mod"));  // no module was written over
}

// Every option the parser knows (each literal "-x" or "--name" in the tool's
// source) is listed in --help, and every listed option is one it knows.
TEST(CardVornMod, HelpListsEveryOption) {
  TempRoot dir;
  ModRun help = vorn_mod({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vorn-mod ", 0), 0u);
  EXPECT_EQ(vorn_mod({"-h"}).out, help.out);
  std::set<std::string> in_source, in_help;
  std::regex literal("\"(-[a-z]|--[a-z][a-z-]*)[\"=]");
  for (const auto& entry : fs::directory_iterator(fs::path(VORN_SOURCE_DIR) / "tools" / "vorn-mod")) {
    std::string text = slurp(entry.path());
    for (std::sregex_iterator i(text.begin(), text.end(), literal), e; i != e; ++i) in_source.insert((*i)[1]);
  }
  std::regex listed("(?:\\n  |, )(-[a-z]|--[a-z][a-z-]*)");
  for (std::sregex_iterator i(help.out.begin(), help.out.end(), listed), e; i != e; ++i) in_help.insert((*i)[1]);
  EXPECT_GE(in_source.size(), 8u);
  EXPECT_EQ(in_help, in_source);

  ModRun version = vorn_mod({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vorn-mod ", 0), 0u) << version.out;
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

// A child inherits an ignored signal (a background job of a script, nohup),
// and vorn-mod then rightly keeps ignoring it.
bool reaches_us(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN;
}

TEST(CardVornMod, CtrlCEndsPlaying) {
  if (!reaches_us(SIGINT)) GTEST_SKIP() << "SIGINT is ignored here, and so in vorn-mod";
  TempRoot dir;
  dir.write("m.mod", constant_module(31));  // a pass of 64 * 31 ticks: 40 s
  ModRun r = vorn_mod({(dir.path() / "m.mod").string()}, {{"SDL_AUDIODRIVER", "dummy"}}, 500);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("m.mod: interrupted at 0:0"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" of 0:39.6\n"), std::string::npos) << r.err;
}

// --- Outputs: replaced whole or not at all -------------------------------

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The full path of a program on PATH, or empty.
std::string on_path(const std::string& program) {
  test_support::Finished f = test_support::run_captured({"/bin/sh", "-c", "command -v \"$0\"", program});
  std::string path = f.out.substr(0, f.out.find('\n'));
  return f.status == 0 && !path.empty() && path[0] == '/' ? path : "";
}

TEST(CardVornMod, AnOutputThatIsAModuleUnderAnyNameIsRefused) {
  TempRoot dir;
  dir.write("m.mod", constant_module(6));
  const fs::path m = dir.path() / "m.mod";
  fs::create_hard_link(m, dir.path() / "hard.wav");
  fs::create_symlink(m, dir.path() / "soft.wav");
  dir.write("other.wav", {1, 2, 3});
  fs::create_hard_link(dir.path() / "other.wav", dir.path() / "other-link.wav");
  dir.write("n.mod", constant_module(6));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string wav = "--wav";
  const Case cases[] = {
      {{m.string(), wav, (dir.path() / "hard.wav").string()}, "hard.wav is one of the modules"},
      {{m.string(), wav, (dir.path() / "soft.wav").string()}, "soft.wav is one of the modules"},
      {{m.string(), wav, (dir.path() / "data" / ".." / "m.mod").string()}, "m.mod is one of the modules"},
      // Two names of one file, as two outputs.
      {{m.string(), (dir.path() / "n.mod").string(), wav, (dir.path() / "other.wav").string(), wav,
        (dir.path() / "other-link.wav").string()},
       "other-link.wav would be written twice"},
  };
  const std::string module_bytes = slurp(m);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ModRun r = vorn_mod(c.args);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(m), module_bytes);
  EXPECT_EQ(slurp(dir.path() / "other.wav"), std::string("\1\2\3", 3));
}

// Each way a WAV cannot be written: one line, status 1, nothing left in
// the folder, the earlier file as it was, and the next module still
// written whole.
TEST(CardVornMod, AFailedWavLeavesNothingBehindAndTheNextOneIsWritten) {
  struct Case {
    const char* what;
    std::string out;  // the first module's output; relative names are in the test's folder
    long size_limit;  // RLIMIT_FSIZE in bytes, or 0
    const char* says;
    bool read_only = false;  // the earlier out.wav
  };
  const Case cases[] = {
      // The first module's pass is 170 KB, the second's 3 KB.
      {"a full disk (a file size limit)", "out.wav", 20000,
       "out.wav: cannot write: File too large; not written (an "
       "earlier file of that name is left as it was)"},
      {"a full device", "/dev/full", 0, "/dev/full: cannot write: No space left on device"},
      {"a missing folder", "no/such/out.wav", 0, "out.wav: cannot write: No such file or directory"},
      // Refused before it plays, not by the rename at the end.
      {"a name too long for the file system", std::string(300, 'x') + ".wav", 0,
       "xx.wav: cannot write: File name too long"},
      {"an earlier file we may not write", "out.wav", 0, "out.wav: cannot write: Permission denied", true},
  };
  const std::string prlimit = on_path("prlimit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.size_limit && prlimit.empty()) {
      std::printf("skipped \"%s\": prlimit (util-linux) is not on PATH\n", c.what);
      continue;
    }
    if (c.read_only && ::geteuid() == 0) {
      std::printf("skipped \"%s\": root may write any file\n", c.what);
      continue;
    }
    TempRoot dir;
    dir.write("long.mod", constant_module(6));
    player_test::ModuleBuilder one_row;
    one_row.cell(0, 0, 0) = {0, 0, 0xD, 0};
    dir.write("short.mod", one_row.bytes());
    dir.write("out.wav", {'o', 'l', 'd'});
    if (c.read_only) fs::permissions(dir.path() / "out.wav", fs::perms::owner_read);
    const std::set<std::string> before = names_in(dir.path());
    std::string out = c.out[0] == '/' ? c.out : (dir.path() / c.out).string();
    std::vector<std::string> args = {
        (dir.path() / "long.mod").string(), (dir.path() / "short.mod").string(), "--wav", out, "--wav",
        (dir.path() / "next.wav").string()};
    ModRun r;
    if (c.size_limit) {
      args.insert(args.begin(), {prlimit, "--fsize=" + std::to_string(c.size_limit), VORN_MOD_PROGRAM});
      // Without the GL driver the sanitizer builds preload for the window
      // tests: under the size limit a ThreadSanitizer program with it loaded
      // dies of SIGBUS before main, and vorn-mod opens no window.
      test_support::Finished f = test_support::run_captured(args, {}, {{"LD_PRELOAD", ""}});
      r = {f.status, f.err, f.out};
    } else {
      r = vorn_mod(args);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    std::set<std::string> after = before;
    after.insert("next.wav");
    EXPECT_EQ(names_in(dir.path()), after);
    EXPECT_EQ(slurp(dir.path() / "out.wav"), "old");
    EXPECT_EQ(read_wav(dir.path() / "next.wav").data.size(), on_grid(kRowSamples)) << "the next module, whole";
  }
}

TEST(CardVornMod, ASignalWhileWritingRemovesTheCutFile) {
  struct Case {
    int signal, status;
    bool twice;  // the second one may end it before the line: only the status and the folder are sure
  };
  for (auto [signal, status, twice] :
       {Case{SIGINT, 130, false}, {SIGTERM, 143, false}, {SIGHUP, 129, false}, {SIGINT, 130, true}}) {
    SCOPED_TRACE(testing::Message() << "signal " << signal << (twice ? " twice" : ""));
    if (!reaches_us(signal)) {
      std::printf("skipped signal %d: ignored here, and so in vorn-mod\n", signal);
      continue;
    }
    TempRoot dir;
    dir.write("m.mod", constant_module(6));
    dir.write("later.mod", constant_module(6));
    dir.write("out.wav", {'o', 'l', 'd'});
    const std::set<std::string> before = names_in(dir.path());
    // 24 hours take long enough to be cut however fast the machine is.
    test_support::Process p(
        {{VORN_MOD_PROGRAM, (dir.path() / "m.mod").string(), (dir.path() / "later.mod").string(), "--wav",
          (dir.path() / "out.wav").string(), "--wav", (dir.path() / "later.wav").string(), "--seconds=86400"},
         {},
         {},
         test_support::Output::keep});
    // Once the temporary file is there, it is writing.
    auto writing = [&] { return names_in(dir.path()).size() > before.size(); };
    for (int i = 0; i < 2000 && !writing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!writing()) {
      p.signal(SIGKILL);  // rather than wait for 24 hours of it
      p.wait();
      FAIL() << "no temporary file appeared";
    }
    p.signal(signal);
    if (twice) p.signal(signal);
    test_support::Finished f = p.wait();
    EXPECT_EQ(f.status, status);
    EXPECT_EQ(names_in(dir.path()), before) << "neither a temporary file nor later.wav";
    EXPECT_EQ(slurp(dir.path() / "out.wav"), "old");
    if (twice) continue;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
    EXPECT_NE(f.err.find("out.wav: interrupted at "), std::string::npos) << f.err;
    EXPECT_NE(f.err.find(" of 1440:00.0; not written (an earlier file of that name is left as it was)\n"),
              std::string::npos)
        << f.err;
  }
}

TEST(CardVornMod, HostFileNamesAreUsedAsTheyStand) {
  // The emulated DOS would part folders at a backslash.
  for (const char* name : {"back\\slash.mod", "rec-12:30 (take 2).mod"}) {
    SCOPED_TRACE(name);
    TempRoot dir;
    dir.write(name, constant_module(6));
    const fs::path out = dir.path() / (std::string(name) + ".wav");
    ModRun r = vorn_mod({(dir.path() / name).string(), "--wav", out.string(), "--seconds=0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_wav(out).data.size(), 11111u);
  }
}

// Standard output as a pipe gets a header of unknown size that ffmpeg reads
// to the end; as a file, the real sizes.
TEST(CardVornMod, StandardOutputGetsAWavThatFfmpegReads) {
  TempRoot dir;
  player_test::ModuleBuilder b;
  for (int i = 0; i < 64; ++i) b.samples[1].data.push_back(static_cast<int8_t>(i * 4 - 128));
  b.samples[1].loop_length_words = 32;
  b.cell(0, 0, 0) = {428, 1, 0xF, 1};
  b.cell(0, 32, 0) = {214, 1, 0, 0};
  dir.write("m.mod", b.bytes());
  const std::string m = (dir.path() / "m.mod").string();
  ModRun file = vorn_mod({m, "--wav", (dir.path() / "out.wav").string(), "--seconds=2"});
  ASSERT_EQ(file.status, 0) << file.err;
  const std::string samples = read_wav(dir.path() / "out.wav").data;
  ASSERT_EQ(samples.size(), 44444u);

  ModRun to_file = vorn_mod({m, "--wav", "-", "--seconds=2"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  fs::path kept = dir.path() / "kept.wav";
  std::ofstream(kept, std::ios::binary) << to_file.out;
  EXPECT_EQ(read_wav(kept).data_bytes, 44444u);
  EXPECT_EQ(read_wav(kept).data, samples);

  const std::string ffmpeg = on_path("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "no ffmpeg on PATH: the pipe is not tried";
  for (const char* name : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(name);
    test_support::Finished f = test_support::run_captured(
        {"/bin/sh", "-c", "\"$0\" \"$1\" --wav \"$2\" --seconds=2 | \"$3\" -v error -i - -f u8 -", VORN_MOD_PROGRAM, m,
         name, ffmpeg});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(f.out == samples) << f.out.size() << " bytes from ffmpeg";
  }
}

}  // namespace
#endif
