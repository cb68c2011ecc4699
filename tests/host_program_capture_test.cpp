// The program as a whole: captures and screenshots from the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "host/capture.h"
#include "host/child_process.h"
#include "host/png.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the built program with `args` from the build folder, whose data/ it
// reads; `env` replaces variables of ours (an empty value removes one).
Outcome run_vorn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> words = {VORN_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  test_support::CapturedRun run = test_support::run_captured(words, VORN_BINARY_DIR, env);
  return {run.status, run.out, run.err};
}

fs::path fresh(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("vorn_display_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DisplayProgram, RecordedFramesAreThePageAndRepeatExactly) {
  fs::path a = fresh("rec_a"), b = fresh("rec_b");
  auto args = [](const fs::path& dir) {
    return std::vector<std::string>{"--display=none", "--record=" + dir.string(), "--press=esc@3",
                                    "--screen-dump=" + (dir / "dump.png").string()};
  };
  Outcome first = run_vorn(args(a));
  ASSERT_EQ(first.status, 0) << first.err;
  Outcome second = run_vorn(args(b));
  ASSERT_EQ(second.status, 0) << second.err;

  auto names = files_in(a);
  ASSERT_EQ(names, files_in(b));
  std::vector<fs::path> frames;
  for (auto& n : names)
    if (n != "dump.png" && n.extension() == ".png") frames.push_back(n);
  ASSERT_FALSE(frames.empty());
  for (size_t k = 0; k < frames.size(); ++k) {
    char want[32];
    std::snprintf(want, sizeof want, "%06zu.png", k);
    EXPECT_EQ(frames[k], want) << "frames are numbered from 0 without gaps";
  }
  for (auto& n : names) EXPECT_EQ(slurp(a / n), slurp(b / n)) << n;

  int lit_frames = 0;
  for (auto& f : frames) {
    host::PngImage image = host::read_png(a / f);
    ASSERT_EQ(image.width, 720) << f;
    ASSERT_EQ(image.height, 348) << f;
    bool lit = false;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        uint8_t v = image.pixels[static_cast<size_t>(y) * image.width + x];
        ASSERT_TRUE(v == 0 || v == 255) << f << ": one bit a pixel";
        // The show's frames fill page rows 0..199, columns 40..679, in pairs.
        if (!v) continue;
        ASSERT_TRUE(y < 200 && x >= 40 && x < 680) << f << " at " << x << "," << y;
        ASSERT_EQ(image.pixels[static_cast<size_t>(y) * image.width + (x ^ 1)], 255) << f;
        lit = true;
      }
    lit_frames += lit;
  }
  if (fs::exists("data/scene1.wrl")) {
    EXPECT_GT(lit_frames, 0) << "three seconds of the show show something";
  }
  // The last frame and the screenshot at the end show the same page.
  EXPECT_EQ(host::read_png(a / frames.back()).pixels, host::read_png(a / "dump.png").pixels);
  EXPECT_NE(first.err.find("recorded"), std::string::npos) << first.err;
  fs::remove_all(a);
  fs::remove_all(b);
}

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(DisplayProgram, RecordedSoundTrackLastsAsLongAsThePictures) {
  if (!fs::exists("data/rcore.dat") || !fs::exists("data/scene1.wrl"))
    GTEST_SKIP() << "the data set has no scenes or no music yet";
  fs::path dir = fresh("rec_sound");
  Outcome r = run_vorn({"--display=none", "--record=" + dir.string(), "--press=esc@4"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string wav = slurp(dir / "audio.wav");
  ASSERT_GE(wav.size(), 44u) << "the card played, so there is a track";
  EXPECT_EQ(le32(wav, 24), 22222u);
  size_t frames = 0;
  for (auto& n : files_in(dir)) frames += n.extension() == ".png";
  // Frames at 60 a second; the track runs to the end of the last frame's
  // period, to the nearest sample.
  double seconds = static_cast<double>(frames) / 60;
  EXPECT_NEAR(le32(wav, 40), seconds * 22222, 1.0);
  fs::remove_all(dir);
}

TEST(DisplayProgram, VideoWithoutFfmpegStopsBeforeTheShow) {
  fs::path dir = fresh("noffmpeg");
  fs::create_directories(dir);
  Outcome r = run_vorn({"--display=none", "--record=" + (dir / "show.mp4").string()}, {{"PATH", "/nonexistent"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "") << "nothing of the show may start";
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
  EXPECT_TRUE(files_in(dir).empty());
  fs::remove_all(dir);
}

TEST(DisplayProgram, VideoThroughFfmpeg) {
  if (!host::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  fs::path dir = fresh("video");
  fs::create_directories(dir);
  for (std::string name : {"show.mkv", "show.mp4"}) {
    SCOPED_TRACE(name);
    Outcome r = run_vorn({"--display=none", "--record=" + (dir / name).string(), "--press=esc@1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir / name));
    EXPECT_GT(fs::file_size(dir / name), 0u);
  }
  EXPECT_EQ(files_in(dir), (std::vector<fs::path>{"show.mkv", "show.mp4"})) << "no parts left behind";
  fs::remove_all(dir);
}

// An ffmpeg that fails, at once or after taking some frames: one line, status 1,
// and nothing left under the output's name or beside it.
TEST(DisplayProgram, FailingFfmpegIsOneLineAndLeavesNothing) {
  fs::path dir = fresh("badffmpeg");
  fs::create_directories(dir / "bin");
  for (std::string body : {"exit 1", "head -c 100000 >/dev/null; exit 1", "cat >/dev/null; exit 0"}) {
    SCOPED_TRACE(body);
    const fs::path fake = dir / "bin" / "ffmpeg";
    std::ofstream(fake) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(fake, fs::perms::owner_all);
    Outcome r = run_vorn({"--display=none", "--record=" + (dir / "show.mp4").string(), "--press=esc@2"},
                         {{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(dir), std::vector<fs::path>{"bin"});
  }
  fs::remove_all(dir);
}

// ffprobe's KEY=VALUE lines for the streams of `file`, keyed "v.KEY" and "a.KEY".
// ffprobe's fields of the streams of `file`, keyed "v.KEY" and "a.KEY".
std::map<std::string, std::string> probe(const fs::path& file) {
  auto run = test_support::run_captured(
      {*host::find_program("ffprobe"), "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,start_time,"
       "duration,nb_frames",
       "-of", "compact=nokey=0", file.string()},
      fs::temp_directory_path());
  std::map<std::string, std::string> fields;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {  // stream|KEY=VALUE|...
    std::map<std::string, std::string> stream;
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, '|');)
      if (const size_t eq = item.find('='); eq != std::string::npos) stream[item.substr(0, eq)] = item.substr(eq + 1);
    const std::string type = stream["codec_type"] == "video" ? "v." : "a.";
    for (const auto& [key, value] : stream) fields[type + key] = value;
  }
  return fields;
}

// How alike two 8-bit tracks are with `b` moved `lag` samples later: the
// correlation of their swings about silence, 1 when the same.
double likeness(const std::string& a, const std::string& b, int lag) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const long j = static_cast<long>(i) + lag;
    if (j < 0 || j >= static_cast<long>(b.size())) continue;
    const double x = static_cast<uint8_t>(a[i]) - 128.0, y = static_cast<uint8_t>(b[j]) - 128.0;
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

TEST(DisplayProgram, VideoIsThePageSharpShown43WithTheSoundInStep) {
  if (!host::find_program("ffmpeg") || !host::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  fs::path dir = fresh("video_page");
  fs::create_directories(dir);
  // The same run twice: as a video, and as the page's frames to hold it to.
  for (std::string path : {(dir / "show.mp4").string(), (dir / "frames").string()}) {
    Outcome r = run_vorn({"--display=none", "--record=" + path, "--press=esc@2"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  auto f = probe(dir / "show.mp4");
  EXPECT_EQ(f["v.codec_name"], "h264");
  EXPECT_EQ(f["v.pix_fmt"], "yuv420p") << "plays nearly everywhere";
  EXPECT_EQ(f["v.width"] + "x" + f["v.height"], "1440x696");
  EXPECT_EQ(f["v.display_aspect_ratio"], "4:3");
  EXPECT_EQ(f["v.sample_aspect_ratio"], "29:45");
  EXPECT_EQ(f["a.codec_name"], "aac");
  // Both start at 0 and end together, to within one audio packet.
  EXPECT_EQ(std::stod(f["v.start_time"]), 0);
  EXPECT_EQ(std::stod(f["a.start_time"]), 0);
  const double frames = std::stod(f["v.nb_frames"]);
  EXPECT_EQ(frames, static_cast<double>(files_in(dir / "frames").size() - 1)) << "every frame, and audio.wav";
  EXPECT_NEAR(std::stod(f["v.duration"]), frames / 60, 1e-3);
  EXPECT_NEAR(std::stod(f["a.duration"]), frames / 60, 1024.0 / 22050);

  // The sound as the file plays it is the track of the frames' run, in step
  // to a sample or two (the music starts a second in).
  auto heard =
      test_support::run_captured({*host::find_program("ffmpeg"), "-v", "error", "-i", (dir / "show.mp4").string(),
                                  "-map", "0:a", "-ar", "22222", "-ac", "1", "-f", "u8", "-"},
                                 fs::temp_directory_path());
  const std::string track = slurp(dir / "frames" / "audio.wav").substr(44);
  ASSERT_NEAR(static_cast<double>(heard.out.size()), static_cast<double>(track.size()), 1024) << heard.err;
  int in_step = 0;
  for (int lag = -2000; lag <= 2000; ++lag)
    if (likeness(track, heard.out, lag) > likeness(track, heard.out, in_step)) in_step = lag;
  EXPECT_LE(std::abs(in_step), 2) << "the sound is " << in_step << " samples late";
  EXPECT_GT(likeness(track, heard.out, in_step), 0.9);

  // A busy frame of the opening scene, decoded to colour: every page pixel
  // is a 2 x 2 block of its own colour, lit in the phosphor's green or dark,
  // with no smear across its edges.
  constexpr int kFrame = 100, kW = 1440, kH = 696;
  auto decoded = test_support::run_captured(
      {*host::find_program("ffmpeg"), "-v", "error", "-i", (dir / "show.mp4").string(), "-vf",
       "select=eq(n\\," + std::to_string(kFrame) + ")", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
      fs::temp_directory_path());
  ASSERT_EQ(decoded.out.size(), size_t{kW} * kH * 3) << decoded.err;
  char name[32];
  std::snprintf(name, sizeof name, "%06d.png", kFrame);
  host::PngImage page = host::read_png(dir / "frames" / name);
  ASSERT_EQ(page.width, 720);
  const host::Rgb green = host::phosphor_colour(host::Phosphor::green);
  int lit = 0, wrong = 0, off = 0;
  double lit_sum[3] = {0, 0, 0};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool on = page.pixels[(y / 2) * page.width + x / 2] != 0;
      lit += on;
      const auto* p = reinterpret_cast<const uint8_t*>(decoded.out.data()) + 3 * (static_cast<size_t>(y) * kW + x);
      const int want[3] = {on ? green.r : 0, on ? green.g : 0, on ? green.b : 0};
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - want[c]));
      wrong += (p[1] > 128) != on;  // the green channel on the wrong side of half
      off += worst > 48;
      if (on)
        for (int c = 0; c < 3; ++c) lit_sum[c] += p[c];
    }
  EXPECT_GT(lit, kW * kH / 20) << "a busy frame";
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(off, kW * kH / 500) << "samples far from their colour";
  // The colour as a player shows it: the file says how its YCbCr is meant.
  EXPECT_NEAR(lit_sum[0] / lit, green.r, 4);
  EXPECT_NEAR(lit_sum[1] / lit, green.g, 4);
  EXPECT_NEAR(lit_sum[2] / lit, green.b, 4);
  fs::remove_all(dir);
}

// --frame=picture: the screen dump, the recorded frames and the video show
// the page's picture area only (columns 40 to 679, rows 0 to 199), with the
// shape it had on the monitor.
TEST(DisplayProgram, ThePictureFrameIsThePagesPictureAreaAtItsShape) {
  fs::path dir = fresh("frame_picture");
  fs::create_directories(dir);
  const fs::path page = dir / "page.png", picture = dir / "picture.png", frames = dir / "frames";
  for (const auto& args : {std::vector<std::string>{"--screen-dump=" + page.string()},
                           std::vector<std::string>{"--frame=picture", "--screen-dump=" + picture.string(),
                                                    "--record=" + frames.string()}}) {
    std::vector<std::string> words = {"--display=none", "--time=virtual", "--press=esc@2"};
    words.insert(words.end(), args.begin(), args.end());
    Outcome r = run_vorn(words);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  host::PngImage whole = host::read_png(page), part = host::read_png(picture);
  EXPECT_EQ(whole.width, 720);
  EXPECT_EQ(whole.per_unit_x, 45) << "the page's pixels 29:45 as wide as tall, so it shows 4:3";
  EXPECT_EQ(whole.per_unit_y, 29);
  ASSERT_EQ(part.width, 640);
  ASSERT_EQ(part.height, 200);
  EXPECT_EQ(part.per_unit_x, 45);
  EXPECT_EQ(part.per_unit_y, 29);
  int differ = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) differ += part.pixels[y * 640 + x] != whole.pixels[y * 720 + 40 + x];
  EXPECT_EQ(differ, 0);
  std::vector<fs::path> names = files_in(frames);
  ASSERT_GT(names.size(), 1u);
  host::PngImage last = host::read_png(frames / names[names.size() - 2]);  // the last frame, before audio.wav
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 200);
  if (host::find_program("ffmpeg") && host::find_program("ffprobe")) {
    Outcome r =
        run_vorn({"--display=none", "--frame=picture", "--record=" + (dir / "show.mp4").string(), "--press=esc@1"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = probe(dir / "show.mp4");
    EXPECT_EQ(f["v.width"] + "x" + f["v.height"], "1280x400") << "the doubled page's picture area";
    EXPECT_EQ(f["v.display_aspect_ratio"], "464:225");
    EXPECT_EQ(f["v.sample_aspect_ratio"], "29:45");
  }
  fs::remove_all(dir);
}

// --console=window keeps the console off standard output; without a window
// it goes there after all, and --console=none shows it nowhere.
TEST(DisplayProgram, TheConsoleGoesWhereItIsAsked) {
  struct Case {
    const char* console;
    bool on_stdout;
  };
  for (Case c : {Case{"--console=terminal", true}, Case{"--console=window", true}, Case{"--console=none", false}}) {
    Outcome r = run_vorn({"--display=none", "--time=virtual", "--press=esc@2", c.console});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Thanks for watching.") != std::string::npos, c.on_stdout) << c.console;
  }
}

// The colour view in segments: a little over four seconds are two of them,
// joined into every frame on time, in a Matroska file as well.
TEST(DisplayProgram, ColourVideoOfSeveralSegments) {
  if (!host::find_program("ffmpeg") || !host::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  fs::path dir = fresh("video_colour");
  fs::create_directories(dir);
  Outcome r = run_vorn({"--display=none", "--view=colour", "--record=" + (dir / "show.mkv").string(), "--press=esc@4"});
  ASSERT_EQ(r.status, 0) << r.err;
  long long frames = 0;
  ASSERT_EQ(std::sscanf(r.err.substr(r.err.find("recorded")).c_str(), "recorded %lld frames", &frames), 1) << r.err;
  EXPECT_GT(frames, 240);
  auto run =
      test_support::run_captured({*host::find_program("ffprobe"), "-v", "error", "-count_frames", "-select_streams",
                                  "v", "-show_entries", "stream=width,height,nb_read_frames:format=duration", "-of",
                                  "default=noprint_wrappers=1", (dir / "show.mkv").string()},
                                 fs::temp_directory_path());
  EXPECT_NE(run.out.find("width=1280\nheight=800\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos) << run.out;
  const size_t at = run.out.find("duration=");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NEAR(std::stod(run.out.substr(at + 9)), frames / 60.0, 0.05) << "the sound's encoder delay aside";
  EXPECT_EQ(files_in(dir), std::vector<fs::path>{"show.mkv"});
  fs::remove_all(dir);
}

TEST(DisplayProgram, HeadlessSaysSoOnceAndRuns) {
  Outcome r = run_vorn({"--time=virtual", "--press=esc@1"},
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t at = r.err.find("no display available");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no display available", at + 1), std::string::npos) << "said once";
}

TEST(DisplayProgram, BadDisplayOptionsAreUsageErrors) {
  for (std::string bad : {"--display=tv", "--phosphor=blue", "--record=", "--screen-dump="}) {
    SCOPED_TRACE(bad);
    Outcome r = run_vorn({bad});
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
