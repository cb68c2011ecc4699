#include "host/capture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/child_process.h"
#include "host/output_file.h"
#include "host/png.h"
#include "pc/hercules.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace host {
namespace {

// The video is encoded in segments of a few seconds, each by an ffmpeg with
// one encoder thread, as many at once as the machine has cores: the
// threads of one encoder wait on each other's rows and spend a third more
// CPU on the same frames, and short segments, each on one core, leave the
// last ones little to do after the show. The encoder puts a key frame every
// few seconds anyway: 4 s segments cost 0.1 % more bytes.
constexpr int kSegmentSeconds = 4;
// Past 16 encoders each takes more threads instead: every one holds some
// 200 MB of its own.
constexpr int kMostEncoders = 16;

int encoders_for_this_machine() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostEncoders);
}

std::string name_of(const std::filesystem::path& p) { return p.string(); }

std::string frame_name(int64_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(k));
  return name;
}

// A file a folder recording writes: a frame NNNNNN.png or the sound track.
bool recording_file(const std::filesystem::path& name) {
  const std::string n = name.string();
  if (n == "audio.wav") return true;
  return n.size() == 10 && n.ends_with(".png") &&
         std::all_of(n.begin(), n.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

// A folder holds one recording: frames or a sound track of an earlier one
// would be taken for this one's (a longer run leaves frames past the new
// last one), so they are removed when the new one is put in. Other files
// stay. Returns how many went.
int remove_earlier_recording(const std::filesystem::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec) || !recording_file(entry.path().filename())) continue;
    if (!std::filesystem::remove(entry.path(), ec))
      throw std::runtime_error("cannot remove " + name_of(entry.path()) + " of an earlier recording" +
                               (ec ? ": " + ec.message() : ""));
    ++removed;
  }
  return removed;
}

// A lock on a folder for as long as it lives, so that two runs recording
// into one folder put their frames in one after the other.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

void put_le(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

// ---- ScreenDump ------------------------------------------------------------

void ScreenDump::finish(pc::Machine& machine, int) {
  const pc::View view = machine.config().view;
  OutputFile(path_).write([&](const std::filesystem::path& to) {
    write_png(to, framed(screen_image(machine, view), frame_area(view, frame_)));
  });
}

// ---- AudioTrack ------------------------------------------------------------

size_t AudioTrack::position(pc::Ticks at) const {
  at -= origin_;
  if (at <= 0) return 0;
  // at < 2^43 for any run shorter than 80 days, so the product fits.
  return static_cast<size_t>((at * rate_ + pc::kPitHz / 2) / pc::kPitHz);  // nearest sample
}

void AudioTrack::add(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at) {
  if (rate_ == 0) {
    if (rate_hz <= 0) return;
    rate_ = rate_hz;
  }
  if (at < origin_) {  // the bytes played before the track's start are left out
    const auto early = static_cast<size_t>(((origin_ - at) * rate_ + pc::kPitHz - 1) / pc::kPitHz);
    if (early >= count) return;
    bytes += early;
    count -= early;
    at += pc::ticks_for(static_cast<int64_t>(early), rate_);
  }
  size_t at_sample = position(at);
  if (at_sample > samples_.size()) samples_.resize(at_sample, kSilence);
  // Bytes that arrive a rounding early are kept, not laid over the last ones.
  samples_.insert(samples_.end(), bytes, bytes + count);
}

void AudioTrack::pad_to(pc::Ticks end) {
  if (rate_ == 0) return;
  size_t end_sample = position(end);
  if (end_sample > samples_.size()) samples_.resize(end_sample, kSilence);
}

void AudioTrack::write_wav(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary);
  auto data = static_cast<uint32_t>(samples_.size());
  uint32_t pad = data & 1;  // chunks are word-aligned
  out.write("RIFF", 4);
  put_le(out, 36 + data + pad, 4);
  out.write("WAVEfmt ", 8);
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, static_cast<uint32_t>(rate_), 4);
  put_le(out, static_cast<uint32_t>(rate_), 4);  // bytes a second
  put_le(out, 1, 2);                             // bytes a frame
  put_le(out, 8, 2);                             // bits a sample
  out.write("data", 4);
  put_le(out, data, 4);
  out.write(reinterpret_cast<const char*>(samples_.data()), static_cast<std::streamsize>(data));
  if (pad) out.put(0);
  out.close();
  if (!out) throw std::runtime_error("cannot write " + name_of(path) + ": " + std::strerror(errno));
}

// ---- the video's picture -----------------------------------------------------

namespace {

std::vector<std::string> ffmpeg_quiet() { return {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"}; }

bool has_extension(const std::filesystem::path& path, std::string_view ext) {
  std::string own = path.extension().string();
  std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::tolower(c); });
  return own == ext;
}

// How the pictures are encoded. H.264 in 4:2:0 plays nearly everywhere;
// the file carries the 4:3 shape, and the colour it was made in.
// `threads` for each of the encoders running at once.
std::vector<std::string> video_encoder(int threads, bool whole) {
  // Chosen by measuring the whole show (bench/record-video.sh): a wide
  // motion search (the doubled page moves twice as many pixels a frame)
  // saves a third of the size; a faster preset grows it by a quarter, the
  // medium one saves a tenth for a third more time. A coarser subpixel
  // search (subme=4) saves a sixth of the time but smears edges.
  std::vector<std::string> args = {"-c:v",         "libx264",
                                   "-preset",      "fast",
                                   "-tune",        "animation",
                                   "-crf",         "26",
                                   "-x264-params", "me=umh:merange=32:bframes=3",
                                   "-pix_fmt",     "yuv420p",
                                   "-threads",     std::to_string(threads)};
  // The whole picture is shown 4:3; a part of it keeps its samples' shape.
  if (whole) {
    args.push_back("-aspect");
    args.push_back("4:3");
  }
  for (const char* a :
       {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"})
    args.push_back(a);
  return args;
}

// The sound, raw 8-bit mono at the card's rate, as AAC in an MP4 file of
// its own, which keeps the encoder's delay: the join then puts the sound's
// first sample at time 0.
std::vector<std::string> sound_encoder(int rate_hz, const std::filesystem::path& out) {
  std::vector<std::string> args = ffmpeg_quiet();
  for (const char* a : {"-f", "u8", "-ar"}) args.push_back(a);
  args.push_back(std::to_string(rate_hz));
  for (const char* a : {"-ac", "1", "-i", "pipe:0", "-c:a", "aac", "-b:a", "192k", "-f", "mp4"}) args.push_back(a);
  args.push_back(ffmpeg_file(out));
  return args;
}

}  // namespace

// ---- Capture ---------------------------------------------------------------

bool Capture::is_video(const std::filesystem::path& path) { return is_video_path(path); }

Capture::Capture(pc::Machine& machine, std::filesystem::path path, Phosphor phosphor, int64_t segment_frames,
                 Frame frame, int afterglow_ms)
    : machine_(machine),
      path_(std::move(path)),
      video_(is_video(path_)),
      view_(machine.config().view),
      area_(frame_area(view_, frame)),
      page_video_(phosphor_colour(phosphor)),
      fps_(machine.clock().fps()),
      page_(pc::hgc::kPageBytes),
      indexed_(pc::vga::kIndexedBytes),
      screen_(screen_of(view_)) {
  std::error_code ec;
  if (video_) {
    auto ffmpeg = find_program("ffmpeg");
    if (!ffmpeg)
      throw std::runtime_error("--record=" + name_of(path_) + " makes a video with ffmpeg, which is not on PATH");
    std::filesystem::path folder = path_.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
      throw std::runtime_error("cannot write " + name_of(path_) + ": no folder " + name_of(folder));
    // The segments, the sound and the joined file are made in a folder of
    // their own beside the video, under names of their own, so that two runs
    // to one name keep apart; the video is put in place when it is whole.
    parts_ = std::make_unique<TemporaryFolder>(path_);
    std::signal(SIGPIPE, SIG_IGN);  // a failing ffmpeg shows as a write error, not a kill
    SegmentedVideo::Settings video;
    video.ffmpeg = *ffmpeg;
    video.args = ffmpeg_quiet();
    video.stem = parts_->path() / "video";
    video.name = name_of(path_);
    video.fps = fps_;
    std::vector<std::string>& args = video.args;
    if (view_ == pc::View::colour) {
      // The VGA's picture, queued as it is held, a third of its rgb size;
      // ffmpeg makes the rgb picture four times its size by repeating
      // pixels, so that each keeps chroma samples of its own in 4:2:0.
      video.frame_bytes = pc::vga::kIndexedBytes;
      video.encoded_bytes = pc::vga::kRgbBytes;
      video.convert = [](const uint8_t* indexed, uint8_t* rgb) {
        pc::Vga::picture_of(std::span<const uint8_t, pc::vga::kIndexedBytes>(indexed, pc::vga::kIndexedBytes),
                            std::span<uint8_t, pc::vga::kRgbBytes>(rgb, pc::vga::kRgbBytes));
      };
      for (const char* a : {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size"}) args.push_back(a);
      args.push_back(std::to_string(screen_.width) + "x" + std::to_string(screen_.height));
    } else {
      // The page is queued as it is, a sixth of its picture's size.
      video.frame_bytes = pc::hgc::kPageBytes;
      video.encoded_bytes = PageVideo::kFrameBytes;
      video.convert = [this](const uint8_t* page, uint8_t* out) { page_video_.convert(page, out); };
      if (afterglow_ms > 0) {
        // Each segment's converter keeps its pixels' glow, and is first shown
        // enough frames before its own for any glow to have died out.
        const float loss = 1000.0f / (static_cast<float>(fps_) * afterglow_ms);
        video.make_convert = [this, loss] {
          auto glow = std::make_shared<std::vector<float>>(size_t{pc::hgc::kWidth} * pc::hgc::kHeight, 0.0f);
          return [this, loss, glow](const uint8_t* page, uint8_t* out) {
            page_video_.convert_glowing(page, glow->data(), loss, out);
          };
        };
        video.lead_frames = static_cast<int>((int64_t{afterglow_ms} * fps_ + 999) / 1000);
      }
      const std::string size = std::to_string(PageVideo::kLumaWidth) + "x" + std::to_string(PageVideo::kLumaHeight);
      for (const char* a : {"-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size"}) args.push_back(a);
      args.push_back(size);
    }
    args.push_back("-framerate");
    args.push_back(std::to_string(fps_));
    for (const char* a : {"-i", "pipe:0"}) args.push_back(a);
    if (view_ == pc::View::colour) {
      for (const char* a : {"-vf", "scale=iw*4:ih*4:flags=neighbor:out_color_matrix=bt709:out_range=tv"})
        args.push_back(a);
    } else if (area_.width != pc::hgc::kWidth) {
      const int k = PageVideo::kScale;
      args.push_back("-vf");
      // Only the picture area, cut from the doubled page; its samples keep
      // their shape (-aspect would round 464:225 to a nearby ratio).
      args.push_back("crop=" + std::to_string(area_.width * k) + ":" + std::to_string(area_.height * k) + ":" +
                     std::to_string(area_.x * k) + ":" + std::to_string(area_.y * k) +
                     ",setsar=" + std::to_string(area_.per_unit_y) + "/" + std::to_string(area_.per_unit_x));
    }
    video.segment_frames = segment_frames > 0 ? segment_frames : int64_t{kSegmentSeconds} * fps_;
    video.encoders = encoders_for_this_machine();
    // The cores shared out, rather than each encoder's threads made for all of them.
    const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / video.encoders);
    for (const std::string& a : video_encoder(threads, view_ == pc::View::colour || area_.width == pc::hgc::kWidth))
      args.push_back(a);
    ffmpeg_ = *ffmpeg;
    encoder_ = std::make_unique<SegmentedVideo>(std::move(video));
    const std::filesystem::path sound = parts_->path() / "audio.m4a";
    sound_ = std::make_unique<SoundEncoder>(
        *ffmpeg, [sound](int rate_hz) { return sound_encoder(rate_hz, sound); }, sound, name_of(path_));
  } else {
    // The folder is made now, so that other outputs may go into it; the
    // frames go into a folder of their own inside it, and take the place of
    // an earlier recording's only when the recording is whole.
    made_folder_ = !std::filesystem::exists(path_, ec);
    std::filesystem::create_directories(path_, ec);
    if (!std::filesystem::is_directory(path_))
      throw std::runtime_error("cannot make the folder " + name_of(path_) + (ec ? ": " + ec.message() : ""));
    parts_ = std::make_unique<TemporaryFolder>(path_ / "frames");
  }
  machine_.scheduler().add(this);
  if (pc::SoundBlaster* card = machine_.sound_blaster()) card->attach_sink(this);
}

Capture::~Capture() {
  if (pc::SoundBlaster* card = machine_.sound_blaster()) card->detach_sink(this);
  machine_.scheduler().remove(this);
  // The encoders end before their folder goes.
  encoder_.reset();
  sound_.reset();
  discard();
}

void Capture::start_reached(pc::Machine& machine) {
  origin_ = machine.now();
  machine.scheduler().retime(this);  // its first frame falls now
  std::lock_guard lock(track_mutex_);
  track_.set_origin(origin_);
  // The progress line counts what is recorded: the show from the row on.
  if (progress_.length() > origin_) progress_.set_length(progress_.length() - origin_);
}

pc::Ticks Capture::next_event() const {
  return finished_ || origin_ == kNever ? kNever : origin_ + pc::ticks_for(frame_, fps_);
}

void Capture::on_event(pc::Ticks) {
  try {
    take_frame();
  } catch (const std::exception& e) {
    // The recording fails once, with its first error, however many parts
    // fail after it.
    if (failed_.empty()) failed_ = e.what();
    throw std::runtime_error(failed_);
  }
}

const uint8_t* Capture::picture() {
  machine_.hercules().picture(std::span<uint8_t, pc::hgc::kPageBytes>(page_.data(), page_.size()));
  return page_.data();
}

void Capture::take_frame() {
  if (view_ == pc::View::colour && video_) {
    machine_.vga().indexed(std::span<uint8_t, pc::vga::kIndexedBytes>(indexed_.data(), indexed_.size()));
    encoder_->put(indexed_.data());
  } else if (view_ == pc::View::colour) {
    take_screen(machine_, view_, {}, screen_);
    write_frame(framed({screen_.width, screen_.height, PngKind::rgb, screen_.rgb}, area_));
  } else if (const uint8_t* page = picture(); video_) {
    encoder_->put(page);
  } else {
    write_frame(framed(page_image(page), area_));
  }
  if (sound_)
    if (std::string why = sound_->error(); !why.empty()) throw std::runtime_error(why);
  ++frame_;
  // A video is done when its frames are encoded, which the show runs ahead of.
  progress_.update(video_ ? pc::ticks_for(encoder_->encoded(), fps_) : machine_.now() - origin_);
}

void Capture::write_frame(const PngImage& image) {
  const std::filesystem::path file = parts_->path() / frame_name(frame_);
  try {
    write_png(file, image);
  } catch (const std::exception& e) {
    throw std::runtime_error(naming_target(e.what(), file, path_ / frame_name(frame_)));
  }
}

void Capture::play(const uint8_t* bytes, size_t count, int rate_hz, pc::Ticks at) {
  std::lock_guard lock(track_mutex_);  // in real time the card plays on the audio thread
  if (origin_ == kNever) return;       // before the row
  const size_t laid = track_.samples().size();
  track_.add(bytes, count, rate_hz, at);
  stream_sound(laid);
}

void Capture::stream_sound(size_t from) {
  // The track only grows at its end, so what it holds past `from` is new.
  if (sound_) sound_->put(track_.samples().data() + from, track_.samples().size() - from, track_.rate());
}

void Capture::finish(pc::Machine& machine, int) {
  try {
    // Frames that fell due since the last point where the machine ran events.
    if (origin_ == kNever) origin_ = machine.now();  // ended before the row: one frame, of the end
    while (next_event() <= machine.now()) take_frame();
    finished_ = true;
    progress_.clear();
    std::lock_guard lock(track_mutex_);
    if (!track_.empty()) {
      const size_t laid = track_.samples().size();
      track_.pad_to(origin_ + pc::ticks_for(frame_, fps_));
      stream_sound(laid);
    }
    if (video_) {
      finish_video();
    } else {
      if (!track_.empty()) {
        const std::filesystem::path wav = parts_->path() / "audio.wav";
        try {
          track_.write_wav(wav);
        } catch (const std::exception& e) {
          throw std::runtime_error(naming_target(e.what(), wav, path_ / "audio.wav"));
        }
      }
      put_frames_in_place();
    }
    made_folder_ = false;  // it holds the recording now
  } catch (const std::exception& e) {
    finished_ = true;
    progress_.clear();
    encoder_.reset();
    sound_.reset();
    discard();
    throw std::runtime_error(failed_.empty() ? e.what() : failed_);
  }
  std::fprintf(stderr, "vorn: recorded %lld frames (%.2f s) to %s\n", static_cast<long long>(frame_),
               static_cast<double>(frame_) / fps_, path_.c_str());
}

void Capture::put_frames_in_place() {
  FolderLock lock(path_);
  signals::PuttingInPlace whole;
  if (const int removed = remove_earlier_recording(path_))
    std::fprintf(stderr, "vorn: replaced %d %s of an earlier recording in %s\n", removed,
                 removed == 1 ? "file" : "files", path_.c_str());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(parts_->path(), ec)) {
    const std::filesystem::path to = path_ / entry.path().filename();
    if (::rename(entry.path().c_str(), to.c_str()) != 0)
      throw std::runtime_error("cannot write " + name_of(to) + ": " + std::strerror(errno));
  }
  if (ec) throw std::runtime_error("cannot read " + name_of(parts_->path()) + ": " + ec.message());
  parts_->remove();
}

void Capture::finish_video() {
  const std::filesystem::path sound = parts_->path() / "audio.m4a";
  const std::filesystem::path joined = parts_->path() / ("joined" + path_.extension().string());
  const std::filesystem::path list =
      encoder_->close([this] { progress_.update(pc::ticks_for(encoder_->encoded(), fps_)); });
  progress_.clear();
  // The pictures and the sound went to their encoders as they came; both
  // are put together now, without encoding again, into a file of another
  // name until it is whole. Every name goes to ffmpeg as a file, never as
  // an option, a protocol or a URL.
  std::vector<std::string> args = ffmpeg_quiet();
  for (const char* a : {"-f", "concat", "-safe", "0", "-i"}) args.push_back(a);
  args.push_back(ffmpeg_file(list));
  if (sound_->close()) {
    args.push_back("-i");
    args.push_back(ffmpeg_file(sound));
    for (const char* a : {"-map", "0:v:0", "-map", "1:a:0"}) args.push_back(a);
  }
  for (const char* a : {"-c", "copy"}) args.push_back(a);
  if (has_extension(path_, ".mkv")) {
    for (const char* a : {"-f", "matroska"}) args.push_back(a);
  } else {
    for (const char* a : {"-f", "mp4", "-movflags", "+faststart"}) args.push_back(a);  // playable while it downloads
  }
  args.push_back(ffmpeg_file(joined));
  ChildProcess join(ffmpeg_, args, false);
  if (join.wait() != 0) throw std::runtime_error("ffmpeg could not write " + name_of(path_) + join.last_words());
  // A link is followed: the file it names is the one replaced.
  std::error_code ec;
  const std::filesystem::path target =
      std::filesystem::is_symlink(path_, ec) ? std::filesystem::weakly_canonical(path_, ec) : path_;
  if (::rename(joined.c_str(), target.c_str()) != 0)
    throw std::runtime_error("cannot write " + name_of(path_) + ": " + std::strerror(errno));
  encoder_.reset();
  sound_.reset();
  parts_->remove();
}

void Capture::discard() {
  if (!parts_) return;
  parts_->remove();
  // A folder the recording made and left empty goes too.
  std::error_code ec;
  if (made_folder_) std::filesystem::remove(path_, ec);
}

}  // namespace host
