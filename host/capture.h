// Pictures and sound out of the emulated machine into files.
//
// - ScreenDump (--screen-dump=FILE): at the end, what the display shows: the
//   monochrome page as a 720 x 348 one-bit PNG (its 640 x 200 picture area
//   with --frame=picture), or in the colour view the VGA picture as a
//   320 x 200 rgb PNG; its pHYs chunk gives the pixels' shape as shown.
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

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/monitor.h"
#include "host/output_file.h"
#include "host/png.h"
#include "host/progress.h"
#include "host/session.h"
#include "host/video_encoders.h"
#include "pc/audio_sink.h"
#include "pc/machine.h"
#include "pc/scheduler.h"

namespace host {

class ScreenDump : public Service {
 public:
  explicit ScreenDump(std::filesystem::path path, Frame frame = Frame::page) : path_(std::move(path)), frame_(frame) {}
  void finish(pc::Machine& machine, int status) override;

 private:
  std::filesystem::path path_;
  Frame frame_;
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

class Capture : public Service, public pc::Timed, public pc::AudioSink {
 public:
  // Checks what the capture needs before the show starts: ffmpeg for a
  // video, a folder it can make for frames. Throws std::runtime_error.
  // `segment_frames` (0: chosen here) is the length of a video's segments.
  // `frame` is what each picture shows of the page; a video of the
  // monochrome page shows the phosphor's afterglow of `afterglow_ms` (0: none).
  Capture(pc::Machine& machine, std::filesystem::path path, Phosphor phosphor, int64_t segment_frames = 0,
          Frame frame = Frame::page, int afterglow_ms = 0);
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
  // colour view's frames are the VGA's picture: indexed_ for a video,
  // screen_ for a file).
  const uint8_t* picture();
  void take_frame();
  // Hands the sound encoder the track's samples from `from` on; with
  // track_mutex_ held.
  void stream_sound(size_t from);
  void write_frame(const PngImage& image);
  void finish_video();
  void put_frames_in_place();
  // Removes what the recording wrote so far.
  void discard();

  pc::Machine& machine_;
  std::filesystem::path path_;
  bool video_;
  pc::View view_;
  FrameArea area_;
  PageVideo page_video_;
  int fps_;
  int64_t frame_ = 0;
  std::mutex track_mutex_;
  AudioTrack track_;
  std::filesystem::path ffmpeg_;
  // A video's parts, or the frames of a folder recording, until they are
  // whole (before the encoders, which write into it).
  std::unique_ptr<TemporaryFolder> parts_;
  bool made_folder_ = false;
  std::unique_ptr<SegmentedVideo> encoder_;
  std::unique_ptr<SoundEncoder> sound_;
  std::vector<uint8_t> page_;
  std::vector<uint8_t> indexed_;  // the colour view's frame as the VGA holds it
  Screen screen_;                 // and as it is shown
  ProgressLine progress_{"recording"};
  bool finished_ = false;
  std::string failed_;  // the first error
};

}  // namespace host
