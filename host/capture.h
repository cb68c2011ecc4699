// Pictures and sound out of the emulated machine into files.
//
// - ScreenDump (--screen-dump=FILE): at the end, what the display shows: the
//   monochrome page as a 720 x 348 one-bit PNG, or in the colour view the
//   VGA picture as a 320 x 200 rgb PNG.
// - Capture (--record=PATH): frame k is the display as it is at machine time
//   k / fps; it is a timed device of the machine, so in virtual time every
//   frame falls at its exact moment. A PATH ending in .mp4 or .mkv is an
//   H.264 video made by ffmpeg (the page at twice its size in the phosphor
//   colour, or the colour view's picture at four times its size, shown 4:3,
//   with the card's sound); any other PATH is a folder of PNG frames
//   000000.png, 000001.png, ... (as the screen dump: the page one bit a
//   pixel, or the colour picture) with audio.wav beside them.
//   The capture is an audio sink: the card's bytes are laid on a track at
//   the time they are played, with silence where the card is quiet, so the
//   track stays in step with the pictures from time 0.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/monitor.h"
#include "host/progress.h"
#include "host/session.h"
#include "pc/audio_sink.h"
#include "pc/hercules.h"
#include "pc/machine.h"
#include "pc/scheduler.h"

namespace host {

class ScreenDump : public Service {
 public:
  explicit ScreenDump(std::filesystem::path path) : path_(std::move(path)) {}
  void finish(pc::Machine& machine, int status) override;

 private:
  std::filesystem::path path_;
};

// 8-bit mono sound laid out on machine time.
class AudioTrack {
 public:
  static constexpr uint8_t kSilence = 0x80;

  // `count` bytes of which the first is played at machine time `at`. The
  // track takes the rate of its first bytes.
  void add(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at);
  // Silence up to machine time `end`.
  void pad_to(pc::Ticks end);

  bool empty() const { return rate_ == 0; }
  int rate() const { return rate_; }
  const std::vector<uint8_t>& samples() const { return samples_; }

  // A PCM WAV file, unsigned 8-bit mono. Throws std::runtime_error.
  void write_wav(const std::filesystem::path& path) const;

 private:
  size_t position(pc::Ticks at) const;
  int rate_ = 0;
  std::vector<uint8_t> samples_;
};

// The full path of an executable found on PATH.
std::optional<std::filesystem::path> find_program(const std::string& name);

// A child process started from an argument list (never a shell), with its
// standard input a pipe of ours when asked.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args, bool pipe_stdin);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Throws std::runtime_error when the child no longer takes input.
  void write(const uint8_t* bytes, size_t count);
  // Closes its input and waits; the exit status, or -1 when killed.
  int wait();

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

// The page as the frames of a video, 4:2:0 YCbCr in the phosphor's colour:
// every page pixel a 2 x 2 block, so that each has a chroma sample of its
// own and coloured one-pixel edges stay sharp. The picture is 1440 x 696,
// shown 4:3 (samples 29:45 as wide as tall).
class PageVideo {
 public:
  static constexpr int kScale = 2;
  static constexpr int kLumaWidth = pc::hgc::kWidth * kScale, kLumaHeight = pc::hgc::kHeight * kScale;
  // Y, then Cb and Cr at half the width and height.
  static constexpr size_t kFrameBytes = size_t{kLumaWidth} * kLumaHeight * 3 / 2;

  explicit PageVideo(Rgb lit);
  // `out` holds kFrameBytes.
  void convert(const uint8_t* page, uint8_t* out) const;

 private:
  // Per page byte: its eight pixels, each twice in a luma row, once in a chroma row.
  std::array<std::array<uint8_t, 16>, 256> luma_;
  std::array<std::array<uint8_t, 8>, 256> cb_, cr_;
};

// A video's frames encoded in consecutive segments by several ffmpeg at
// once, one segment a worker thread, and joined at the end without encoding
// again. The caller's thread only queues frames; the workers convert and
// feed their ffmpeg. Frames held waiting are bounded: put() blocks while too
// many are.
class SegmentedVideo {
 public:
  struct Settings {
    std::filesystem::path ffmpeg;
    // An encoder's arguments up to its output file; its input is a pipe.
    std::vector<std::string> args;
    // The segment files are `stem`.video.NNNN.ts.
    std::filesystem::path stem;
    int fps = 60;
    size_t frame_bytes = 0;
    // A frame of `frame_bytes` as ffmpeg takes it, `encoded_bytes` long;
    // none: as it is.
    std::function<void(const uint8_t*, uint8_t*)> convert;
    size_t encoded_bytes = 0;
    int64_t segment_frames = 0;
    int encoders = 1;
    size_t held_bytes = 0;
  };

  explicit SegmentedVideo(Settings settings);
  // Stops the encoders early and removes what they wrote.
  ~SegmentedVideo();
  SegmentedVideo(const SegmentedVideo&) = delete;
  SegmentedVideo& operator=(const SegmentedVideo&) = delete;

  // Queues the next frame. Throws std::runtime_error once an encoder failed.
  void put(const uint8_t* frame);
  int64_t encoded() const { return encoded_; }
  // Waits for the encoders, calling `tick` now and then, and writes the
  // list of segments for ffmpeg's concat demuxer. Throws std::runtime_error.
  std::filesystem::path close(const std::function<void()>& tick);
  // Removes the segment files and the list.
  void remove_files();

 private:
  struct Segment {
    std::deque<std::vector<uint8_t>> frames;
    int64_t count = 0;
    bool closed = false;
  };
  std::filesystem::path segment_file(size_t index) const;
  void work();
  void encode(size_t index, Segment& segment);
  void fail(const std::string& why);

  Settings settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Segment>> segments_;
  size_t next_ = 0;  // the first segment no worker has taken
  size_t held_ = 0;  // bytes of frames queued
  bool closing_ = false, stopping_ = false;
  int running_ = 0;
  std::string error_;
  std::atomic<int64_t> encoded_ = 0;
  std::vector<std::thread> workers_;
};

class Capture : public Service, public pc::Timed, public pc::AudioSink {
 public:
  // Checks what the capture needs before the show starts: ffmpeg for a
  // video, a folder it can make for frames. Throws std::runtime_error.
  // `segment_frames` (0: chosen here) is the length of a video's segments.
  Capture(pc::Machine& machine, std::filesystem::path path, Phosphor phosphor, int64_t segment_frames = 0);
  ~Capture() override;

  static bool is_video(const std::filesystem::path& path);

  int64_t frames() const { return frame_; }
  // For the progress line: the show's whole length in machine time.
  void set_show_length(pc::Ticks length) { progress_.set_length(length); }

  pc::Ticks next_event() const override;
  void on_event(pc::Ticks at) override;
  void play(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at) override;
  void finish(pc::Machine& machine, int status) override;

 private:
  // What a frame shows in the monochrome view: the display, as a page (the
  // colour view's frames are the VGA's picture, screen_).
  const uint8_t* picture();
  void take_frame();
  void finish_video();
  void remove_parts();
  std::filesystem::path part(const std::string& suffix) const;

  pc::Machine& machine_;
  std::filesystem::path path_;
  bool video_;
  pc::View view_;
  PageVideo page_video_;
  int fps_;
  int64_t frame_ = 0;
  std::mutex track_mutex_;
  AudioTrack track_;
  std::filesystem::path ffmpeg_;
  std::unique_ptr<SegmentedVideo> encoder_;
  std::vector<uint8_t> page_;
  Screen screen_;  // the colour view's frame
  ProgressLine progress_{"recording"};
  bool finished_ = false;
};

}  // namespace host
