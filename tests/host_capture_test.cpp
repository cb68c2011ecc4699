// Screenshots and captures: frame k is the display at k / fps, the sound
// track is laid on machine time, and PNG files hold exactly the page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "grafik/hrc.h"
#include "host/capture.h"
#include "host/child_process.h"
#include "host/png.h"
#include "pc/machine.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("vorn_display_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

pc::MachineConfig virtual_at(int fps) {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.fps = fps;
  return c;
}

// Lit pixels of an 8-bit grey picture as (x, y) pairs.
std::vector<std::pair<int, int>> lit_pixels(const host::PngImage& image) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.pixels[static_cast<size_t>(y) * image.width + x]) out.emplace_back(x, y);
  return out;
}

using Pixels = std::vector<std::pair<int, int>>;

TEST(DisplayPng, PageImageRoundTripsThroughAFile) {
  std::vector<uint8_t> page(32768, 0);
  // (0, 0), (719, 347) and (9, 6) in the page format: bank y mod 4, 90 bytes a row.
  page[0] = 0x80;
  page[8192 * 3 + 90 * 86 + 89] = 0x01;
  page[8192 * 2 + 90 * 1 + 1] = 0x40;
  fs::path dir = fresh_folder("png");
  fs::create_directories(dir);
  host::write_png(dir / "p.png", host::page_image(page.data()));
  host::PngImage back = host::read_png(dir / "p.png");
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 348);
  EXPECT_EQ(lit_pixels(back), (Pixels{{0, 0}, {9, 6}, {719, 347}}));
  fs::remove_all(dir);
}

TEST(DisplayPng, ErrorsNameTheFile) {
  host::PngImage tiny{1, 1, host::PngKind::grey, {0}};
  EXPECT_THROW(host::write_png("/nonexistent/folder/x.png", tiny), std::runtime_error);
  fs::path dir = fresh_folder("notpng");
  fs::create_directories(dir);
  std::ofstream(dir / "x.png") << "not a picture";
  try {
    host::read_png(dir / "x.png");
    ADD_FAILURE() << "read a file that is not a PNG";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("x.png"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

TEST(DisplayCapture, FrameKShowsTheDisplayAtKOverFps) {
  fs::path dir = fresh_folder("frames");
  {
    pc::Machine m(virtual_at(10));
    host::Capture capture(m, dir, host::Phosphor::green);
    m.delivery_point();  // time 0: text mode, dark
    vorn::inithrc();
    vorn::hrcputpixel(100, 1);
    m.wait_ms(250);  // frames 1 and 2 at 0.1 and 0.2 s
    std::memset(m.real(0xB0000), 0, 32768);
    vorn::hrcputpixel(200, 2);
    m.wait_ms(100);     // frame 3 at 0.3 s; 0.35 s now
    m.frame_counted();  // a frame period on: 0.45 s, frame 4
    vorn::closehrc();
    m.wait_ms(100);  // frame 5 at 0.5 s: text mode again
    capture.finish(m, 0);
    EXPECT_EQ(capture.frames(), 6);
  }
  const Pixels want[] = {{}, {{100, 1}}, {{100, 1}}, {{200, 2}}, {{200, 2}}, {}};
  for (int k = 0; k < 6; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", k);
    SCOPED_TRACE(name);
    host::PngImage image = host::read_png(dir / name);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 348);
    EXPECT_EQ(lit_pixels(image), want[k]);
  }
  EXPECT_FALSE(fs::exists(dir / "000006.png"));
  EXPECT_FALSE(fs::exists(dir / "audio.wav")) << "no sound, no track";
  fs::remove_all(dir);
}

// A recording from the start row: the row's time is frame 0, and the frames
// from there on are taken at their times, not only when the recording ends.
TEST(DisplayCapture, ARecordingFromTheRowTakesItsFramesAsTheyFall) {
  fs::path dir = fresh_folder("row");
  {
    pc::Machine m(virtual_at(10));
    host::Capture capture(m, dir, host::Phosphor::green);
    capture.wait_for_start();
    m.wait_ms(250);
    EXPECT_EQ(capture.frames(), 0) << "before the row";
    capture.start_reached(m);  // 0.25 s: frame 0
    m.wait_ms(250);            // frames 1 and 2 at 0.35 and 0.45 s
    EXPECT_EQ(capture.frames(), 3);
    capture.finish(m, 0);
    EXPECT_EQ(capture.frames(), 3);
  }
  fs::remove_all(dir);
}

// A folder holds one recording: a shorter run into the folder of a longer
// one leaves none of the older frames or its sound track, and nothing else.
TEST(DisplayCapture, ALaterRecordingReplacesTheEarlierOneInItsFolder) {
  fs::path dir = fresh_folder("again");
  fs::create_directories(dir);
  for (const char* name : {"000000.png", "000001.png", "000009.png", "123456.png", "audio.wav", "notes.txt",
                           "00001.png", "0000001.png", "000002.png.bak", "cover.png"})
    std::ofstream(dir / name) << "earlier";
  fs::create_directories(dir / "000003.png");  // a folder of that name is not a frame
  {
    pc::Machine m(virtual_at(10));
    host::Capture capture(m, dir, host::Phosphor::green);
    m.delivery_point();
    m.wait_ms(150);  // frames 0 and 1
    capture.finish(m, 0);
    EXPECT_EQ(capture.frames(), 2);
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"000000.png", "000001.png", "000003.png", "notes.txt", "00001.png",
                                         "0000001.png", "000002.png.bak", "cover.png"}));
  EXPECT_EQ(host::read_png(dir / "000001.png").width, 720);  // this recording's frame
  fs::remove_all(dir);
}

std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

TEST(DisplayCapture, SoundIsLaidOnMachineTimeWithSilenceAround) {
  fs::path dir = fresh_folder("sound");
  {
    pc::Machine m(virtual_at(10));
    host::Capture capture(m, dir, host::Phosphor::green);
    m.wait_ms(1000);  // frames 0..10
    std::vector<uint8_t> first(100, 0x10), second(50, 0x20);
    capture.play(first.data(), first.size(), 22222, pc::ticks_for(1, 2));
    capture.play(second.data(), second.size(), 22222, pc::ticks_for(1, 2) + pc::ticks_for(100, 22222));
    capture.finish(m, 0);
  }
  auto wav = file_bytes(dir / "audio.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(wav, 20, 2), 1u);      // PCM
  EXPECT_EQ(le(wav, 22, 2), 1u);      // mono
  EXPECT_EQ(le(wav, 24, 4), 22222u);  // the card's rate
  EXPECT_EQ(le(wav, 34, 2), 8u);
  // 11 frames at 10 a second: 1.1 s of 22222 Hz is 24444 samples; the
  // sound starts at 0.5 s, sample 11111, and the second block follows on.
  uint32_t data = le(wav, 40, 4);
  EXPECT_EQ(data, 24444u);
  EXPECT_EQ(le(wav, 4, 4), 36 + data);
  std::vector<uint8_t> samples(wav.begin() + 44, wav.begin() + 44 + data);
  std::vector<uint8_t> want(24444, 0x80);
  std::fill_n(want.begin() + 11111, 100, 0x10);
  std::fill_n(want.begin() + 11211, 50, 0x20);
  EXPECT_TRUE(samples == want);
  fs::remove_all(dir);
}

// A track that begins at a row: time 0 is its origin, and what the card
// played before it is left out, also the early part of a block that
// reaches past it.
TEST(DisplayCapture, ATrackFromALaterOriginLeavesOutWhatCameBefore) {
  const pc::Ticks origin = pc::ticks_for(1, 2);
  host::AudioTrack track;
  track.set_origin(origin);
  const std::vector<uint8_t> before(30, 0x01), across(100, 0x10), after(20, 0x20);
  track.add(before.data(), before.size(), 22222, origin - pc::ticks_for(200, 22222));
  track.add(across.data(), across.size(), 22222, origin - pc::ticks_for(50, 22222));
  track.add(after.data(), after.size(), 22222, origin + pc::ticks_for(100, 22222));
  std::vector<uint8_t> want(120, host::AudioTrack::kSilence);
  std::fill_n(want.begin(), 50, 0x10);
  std::fill_n(want.begin() + 100, 20, 0x20);
  EXPECT_EQ(track.samples(), want);
}

TEST(DisplayCapture, ScreenDumpIsWhatTheDisplayShows) {
  fs::path dir = fresh_folder("dump");
  fs::create_directories(dir);
  pc::Machine m(virtual_at(60));
  vorn::hrcputpixel(5, 5);
  host::ScreenDump(dir / "text.png").finish(m, 0);
  vorn::inithrc();
  host::ScreenDump(dir / "graphics.png").finish(m, 0);
  EXPECT_EQ(lit_pixels(host::read_png(dir / "text.png")), Pixels{}) << "text mode shows no page";
  EXPECT_EQ(lit_pixels(host::read_png(dir / "graphics.png")), (Pixels{{5, 5}}));
  fs::remove_all(dir);
}

TEST(DisplayCapture, BadPlacesAreRefusedBeforeTheShow) {
  pc::Machine m(virtual_at(60));
  fs::path dir = fresh_folder("file");
  std::ofstream(dir.string()) << "a file, not a folder";
  EXPECT_THROW(host::Capture(m, dir, host::Phosphor::green), std::runtime_error);
  EXPECT_THROW(host::Capture(m, "/nonexistent/folder/show.mp4", host::Phosphor::green), std::runtime_error);
  fs::remove(dir);
}

// A video made of several segments joined: every frame once, in order, on
// time. Frame k shows a block at its own place, so a frame lost, doubled or
// swapped at a join shows.
TEST(DisplayCapture, VideoSegmentsJoinIntoEveryFrameInOrder) {
  if (!host::find_program("ffmpeg") || !host::find_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr int kFrames = 11, kSegment = 5, kBlock = 16;
  fs::path dir = fresh_folder("segments");
  fs::create_directories(dir);
  const fs::path video = dir / "it's.mp4";  // a quote in the name goes into the list that joins them
  {
    pc::Machine m(virtual_at(10));
    host::Capture capture(m, video, host::Phosphor::green, kSegment);
    vorn::inithrc();
    for (int k = 0; k < kFrames; ++k) {
      std::memset(m.real(0xB0000), 0, 32768);
      for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x)
          vorn::hrcputpixel(static_cast<uint16_t>(40 * k + x), static_cast<uint16_t>(y + 100));
      m.wait_ms(100);
    }
    capture.finish(m, 0);
    ASSERT_EQ(capture.frames(), kFrames + 1);  // time 0 to 1.1 s: 5, 5 and 2 frames
  }
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{video.filename()}) << "the segments are removed";

  auto probe = test_support::run_captured(
      {*host::find_program("ffprobe"), "-v", "error", "-count_frames", "-show_entries",
       "stream=nb_read_frames,start_time,duration", "-of", "default=noprint_wrappers=1", video.string()},
      fs::temp_directory_path());
  EXPECT_NE(probe.out.find("nb_read_frames=12\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("start_time=0.000000\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("duration=1.200000\n"), std::string::npos) << probe.out;

  constexpr int kW = 1440, kH = 696;
  auto decoded = test_support::run_captured(
      {*host::find_program("ffmpeg"), "-v", "error", "-i", video.string(), "-f", "rawvideo", "-pix_fmt", "gray", "-"},
      fs::temp_directory_path());
  ASSERT_EQ(decoded.out.size(), size_t{kW} * kH * (kFrames + 1)) << decoded.err;
  for (int k = 0; k <= kFrames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const int shown = k - 1;  // frame k, at k / 10 s, shows the block drawn before; frame 0 is dark
    for (int b = 0; b < kFrames; ++b) {
      // The middle of block b, twice the page's size.
      const int x = 2 * (40 * b + kBlock / 2), y = 2 * (100 + kBlock / 2);
      const auto v = static_cast<uint8_t>(decoded.out[static_cast<size_t>(k) * kW * kH + size_t{y} * kW + x]);
      EXPECT_EQ(v > 80, b == shown) << "block " << b << ": " << int{v};
    }
  }
  fs::remove_all(dir);
}

// The afterglow in a video: a block that goes dark fades out over 300 ms,
// a third of its brightness each frame at 10 fps, also across the join of
// two segments in the middle of its fade (frame 7 begins the second).
TEST(DisplayCapture, VideoAfterglowFadesOnAcrossSegments) {
  if (!host::find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr int kSegment = 7, kBlock = 16;
  fs::path dir = fresh_folder("afterglow");
  fs::create_directories(dir);
  const fs::path video = dir / "glow.mp4";
  {
    pc::Machine m(virtual_at(10));
    host::Capture capture(m, video, host::Phosphor::green, kSegment, host::Frame::page, 300);
    vorn::inithrc();
    for (int y = 0; y < kBlock; ++y)
      for (int x = 0; x < kBlock; ++x)
        vorn::hrcputpixel(static_cast<uint16_t>(100 + x), static_cast<uint16_t>(100 + y));
    m.wait_ms(500);  // frames 1 to 5 show it lit
    std::memset(m.real(0xB0000), 0, 32768);
    m.wait_ms(700);
    capture.finish(m, 0);
  }
  constexpr int kW = 1440, kH = 696;
  auto decoded = test_support::run_captured(
      {*host::find_program("ffmpeg"), "-v", "error", "-i", video.string(), "-f", "rawvideo", "-pix_fmt", "gray", "-"},
      fs::temp_directory_path());
  const size_t frames = decoded.out.size() / (size_t{kW} * kH);
  ASSERT_GE(frames, 10u) << decoded.err;
  // The lit phosphor's luma, as grey: 0.2126 x 51 + 0.7152 x 255 + 0.0722 x 51.
  constexpr double kLit = 196.9;
  const double level[] = {0, 1, 1, 1, 1, 1, 2.0 / 3, 1.0 / 3, 0, 0};
  for (int k = 0; k < 10; ++k) {
    const int x = 2 * (100 + kBlock / 2), y = 2 * (100 + kBlock / 2);
    const auto v = static_cast<uint8_t>(decoded.out[static_cast<size_t>(k) * kW * kH + size_t{y} * kW + x]);
    EXPECT_NEAR(v, kLit * level[k], 12) << "frame " << k;
  }
  fs::remove_all(dir);
}

TEST(DisplayCapture, FindsProgramsOnPath) {
  EXPECT_TRUE(host::find_program("sh").has_value());
  EXPECT_FALSE(host::find_program("surely-no-such-program-here").has_value());
}

}  // namespace
