// The encoders a video is made with: ffmpeg processes fed through pipes
// from worker threads, so that the show's thread only queues what it shows
// and plays.
// - PageVideo: the monochrome page as the video's frames;
// - SegmentedVideo: the frames in consecutive segments, several encoded at
//   once, joined at the end without encoding again;
// - SoundEncoder: the sound, encoded as the show plays it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/child_process.h"
#include "host/monitor.h"
#include "pc/hercules.h"

namespace host {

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

  // One colour as BT.709 YCbCr in the limited range.
  struct Ycc {
    uint8_t y, cb, cr;
  };

  explicit PageVideo(Rgb lit);
  // `out` holds kFrameBytes.
  void convert(const uint8_t* page, uint8_t* out) const;
  // The same with the phosphor's afterglow: `glow` holds each page pixel's
  // brightness from the frame before (0 to 1, 720 x 348), which a lit pixel
  // sets to 1 and a dark one lowers by `loss`; the colour is the phosphor's
  // at that brightness.
  void convert_glowing(const uint8_t* page, float* glow, float loss, uint8_t* out) const;

 private:
  Ycc on_, off_;
  // Per page byte: its eight pixels, each twice in a luma row, once in a chroma row.
  std::array<std::array<uint8_t, 16>, 256> luma_;
  std::array<std::array<uint8_t, 8>, 256> cb_, cr_;
};

// A video's frames encoded in consecutive segments by several ffmpeg at
// once, one segment a worker thread, and joined at the end without encoding
// again. The caller's thread only queues frames; the workers convert and
// feed their ffmpeg. Frames held waiting are bounded, so that a caller far
// faster than the encoders runs only this far ahead: a segment for each
// encoder and the one being filled, and never more than 256 MB. put()
// blocks while more are.
class SegmentedVideo {
 public:
  struct Settings {
    std::filesystem::path ffmpeg;
    // An encoder's arguments up to its output file; its input is a pipe.
    std::vector<std::string> args;
    // The segment files are `stem`.video.NNNN.ts.
    std::filesystem::path stem;
    std::string name;  // of the video, for messages
    int fps = 60;
    size_t frame_bytes = 0;
    // A frame of `frame_bytes` as ffmpeg takes it, `encoded_bytes` long;
    // none: as it is.
    std::function<void(const uint8_t*, uint8_t*)> convert;
    // For a conversion that carries something from frame to frame (the
    // afterglow): a fresh `convert` for each segment, which is first given
    // the `lead_frames` frames before the segment's first, so that it
    // starts as the one before it ended; their pictures are not encoded.
    std::function<std::function<void(const uint8_t*, uint8_t*)>()> make_convert;
    int lead_frames = 0;
    size_t encoded_bytes = 0;
    int64_t segment_frames = 0;
    int encoders = 1;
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
    std::deque<std::vector<uint8_t>> lead;  // the frames before its first (make_convert)
    std::deque<std::vector<uint8_t>> frames;
    int64_t count = 0;
    bool closed = false;
  };
  std::filesystem::path segment_file(size_t index) const;
  void work();
  void encode(size_t index, Segment& segment);
  void feed(Segment& segment, ChildProcess& ffmpeg, std::vector<uint8_t>& converted);
  void fail(const std::string& why);

  Settings settings_;
  size_t held_limit_;  // bytes of frames queued at the most
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Segment>> segments_;
  std::deque<std::vector<uint8_t>> recent_;  // the last lead_frames frames put
  size_t next_ = 0;                          // the first segment no worker has taken
  size_t held_ = 0;                          // bytes of frames queued
  bool closing_ = false, stopping_ = false;
  int running_ = 0;
  std::string error_;
  std::atomic<int64_t> encoded_ = 0;
  std::vector<std::thread> workers_;
};

// A video's sound encoded while the show plays, by an ffmpeg of its own, so
// that the end waits only for the join: encoded there, the whole show's
// sound took longer than the last segments of pictures. It takes the sound
// track's samples in order as they are laid down (8-bit mono); its encoder
// starts with the first, which bring the rate.
class SoundEncoder {
 public:
  // The encoder's whole argument list for samples at a rate: raw unsigned
  // 8-bit mono on its standard input, encoded into `out`.
  using Arguments = std::function<std::vector<std::string>(int rate_hz)>;
  // `name` is the video's, for messages.
  SoundEncoder(std::filesystem::path ffmpeg, Arguments arguments, std::filesystem::path out, std::string name);
  // Stops the encoder early and removes what it wrote.
  ~SoundEncoder();
  SoundEncoder(const SoundEncoder&) = delete;
  SoundEncoder& operator=(const SoundEncoder&) = delete;

  // The next `count` samples of the track, played at `rate_hz`.
  void put(const uint8_t* samples, size_t count, int rate_hz);
  // Why the encoder failed, or empty.
  std::string error() const;
  // Waits for the encoder to write its file: false when there was no
  // sound, so no file. Throws std::runtime_error.
  bool close();

 private:
  void work();
  void fail(const std::string& why);

  std::filesystem::path ffmpeg_, out_;
  std::string name_;
  Arguments arguments_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> pending_;
  int rate_ = 0;
  bool started_ = false, closing_ = false, stopping_ = false, done_ = false;
  std::string error_;
  std::thread worker_;
};

}  // namespace host
