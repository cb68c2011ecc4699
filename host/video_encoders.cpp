#include "host/video_encoders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "host/child_process.h"

namespace host {

// ---- SegmentedVideo --------------------------------------------------------

namespace {

// The frames held waiting at the most, whatever the frame rate and the
// segments' length.
constexpr size_t kMostHeldBytes = size_t{256} << 20;

}  // namespace

SegmentedVideo::SegmentedVideo(Settings settings)
    : settings_(std::move(settings)),
      held_limit_(std::min(kMostHeldBytes, static_cast<size_t>(settings_.encoders + 1) * settings_.segment_frames *
                                               settings_.frame_bytes)) {
  if (!settings_.convert && !settings_.make_convert) settings_.encoded_bytes = settings_.frame_bytes;
  for (int k = 0; k < settings_.encoders; ++k) workers_.emplace_back([this] { work(); });
}

SegmentedVideo::~SegmentedVideo() {
  {
    std::lock_guard lock(mutex_);
    closing_ = stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  if (!segments_.empty()) remove_files();
}

std::filesystem::path SegmentedVideo::segment_file(size_t index) const {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".video.%04zu.ts", index);
  return settings_.stem.string() + suffix;
}

void SegmentedVideo::put(const uint8_t* frame) {
  std::vector<uint8_t> copy(frame, frame + settings_.frame_bytes);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return held_ == 0 || held_ + copy.size() <= held_limit_ || !error_.empty(); });
  if (!error_.empty()) throw std::runtime_error(error_);
  if (segments_.empty() || segments_.back()->count == settings_.segment_frames) {
    if (!segments_.empty()) segments_.back()->closed = true;
    segments_.push_back(std::make_unique<Segment>());
    segments_.back()->lead = recent_;
  }
  if (settings_.lead_frames > 0) {
    recent_.push_back(copy);
    if (recent_.size() > static_cast<size_t>(settings_.lead_frames)) recent_.pop_front();
  }
  held_ += copy.size();
  segments_.back()->frames.push_back(std::move(copy));
  ++segments_.back()->count;
  lock.unlock();
  changed_.notify_all();
}

void SegmentedVideo::fail(const std::string& why) {
  std::lock_guard lock(mutex_);
  if (error_.empty()) error_ = why;
  stopping_ = true;
}

void SegmentedVideo::work() {
  for (;;) {
    size_t index;
    Segment* segment;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return next_ < segments_.size() || closing_ || stopping_; });
      if (stopping_ || next_ == segments_.size()) break;
      index = next_++;
      segment = segments_[index].get();
      ++running_;
    }
    try {
      encode(index, *segment);
    } catch (const std::exception& e) {
      fail(e.what());
    }
    {
      std::lock_guard lock(mutex_);
      --running_;
      // What a failed or stopped encoder left queued goes too.
      for (const auto& f : segment->frames) held_ -= f.size();
      segment->frames.clear();
    }
    changed_.notify_all();
  }
}

void SegmentedVideo::encode(size_t index, Segment& segment) {
  std::vector<std::string> args = settings_.args;
  for (const char* a : {"-f", "mpegts"}) args.push_back(a);  // its 90 kHz clock times every frame exactly
  args.push_back(ffmpeg_file(segment_file(index)));
  ChildProcess ffmpeg(settings_.ffmpeg, args, true);
  auto failure = [&] { return "ffmpeg could not encode the pictures of " + settings_.name + ffmpeg.last_words(); };
  std::vector<uint8_t> converted(settings_.encoded_bytes);
  try {
    feed(segment, ffmpeg, converted);
  } catch (const std::exception&) {
    ffmpeg.wait();
    throw std::runtime_error(failure());
  }
  if (ffmpeg.wait() != 0) throw std::runtime_error(failure());
}

void SegmentedVideo::feed(Segment& segment, ChildProcess& ffmpeg, std::vector<uint8_t>& converted) {
  const auto convert = settings_.make_convert ? settings_.make_convert() : settings_.convert;
  std::deque<std::vector<uint8_t>> lead;
  {
    std::lock_guard lock(mutex_);
    lead.swap(segment.lead);
  }
  for (const std::vector<uint8_t>& frame : lead) convert(frame.data(), converted.data());
  for (;;) {
    std::vector<uint8_t> frame;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !segment.frames.empty() || segment.closed || closing_ || stopping_; });
      if (stopping_) return;
      if (segment.frames.empty()) break;
      frame = std::move(segment.frames.front());
      segment.frames.pop_front();
      held_ -= frame.size();
    }
    changed_.notify_all();
    if (convert) {
      convert(frame.data(), converted.data());
      ffmpeg.write(converted.data(), converted.size());
    } else {
      ffmpeg.write(frame.data(), frame.size());
    }
    ++encoded_;
  }
}

std::filesystem::path SegmentedVideo::close(const std::function<void()>& tick) {
  {
    std::unique_lock lock(mutex_);
    if (!segments_.empty()) segments_.back()->closed = true;
    closing_ = true;
    changed_.notify_all();
    while (!changed_.wait_for(lock, std::chrono::milliseconds(250),
                              [&] { return (next_ == segments_.size() && running_ == 0) || stopping_; })) {
      lock.unlock();
      tick();
      lock.lock();
    }
  }
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  if (!error_.empty()) throw std::runtime_error(error_);
  // Each segment lasts exactly its frames' time, whatever its file says.
  const std::filesystem::path list = settings_.stem.string() + ".video.txt";
  std::ofstream out(list);
  out << "ffconcat version 1.0\n";
  for (size_t k = 0; k < segments_.size(); ++k) {
    // Beside the list, named in single quotes, a quote in the name escaped.
    std::string name;
    for (char c : segment_file(k).filename().string()) name += c == '\'' ? std::string("'\\''") : std::string(1, c);
    char duration[48];
    std::snprintf(duration, sizeof duration, "%.6f", static_cast<double>(segments_[k]->count) / settings_.fps);
    out << "file '" << name << "'\nduration " << duration << "\n";
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + list.string());
  return list;
}

void SegmentedVideo::remove_files() {
  std::error_code ec;
  for (size_t k = 0; k < segments_.size(); ++k) std::filesystem::remove(segment_file(k), ec);
  std::filesystem::remove(settings_.stem.string() + ".video.txt", ec);
}

// ---- PageVideo -------------------------------------------------------------

namespace {

PageVideo::Ycc ycc_of(Rgb c) {
  const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;  // 0..255
  auto code = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {code(16 + 219 * y / 255), code(128 + 224 * (c.b - y) / (1.8556 * 255)),
          code(128 + 224 * (c.r - y) / (1.5748 * 255))};
}

}  // namespace

PageVideo::PageVideo(Rgb lit) {
  const Ycc on = ycc_of(lit), off = ycc_of({0, 0, 0});
  on_ = on;
  off_ = off;
  for (int byte = 0; byte < 256; ++byte)
    for (int k = 0; k < 8; ++k) {
      const bool lit_pixel = byte & (0x80 >> k);
      luma_[byte][2 * k] = luma_[byte][2 * k + 1] = lit_pixel ? on.y : off.y;
      cb_[byte][k] = lit_pixel ? on.cb : off.cb;
      cr_[byte][k] = lit_pixel ? on.cr : off.cr;
    }
}

void PageVideo::convert(const uint8_t* page, uint8_t* out) const {
  using namespace pc::hgc;
  uint8_t* luma = out;
  uint8_t* cb = out + kLumaWidth * kLumaHeight;
  uint8_t* cr = cb + kWidth * kHeight;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = page + byte_of(0, y);
    uint8_t* line = luma + 2 * y * kLumaWidth;
    for (int b = 0; b < kRowBytes; ++b) {
      std::memcpy(line + 16 * b, luma_[row[b]].data(), 16);
      std::memcpy(cb + 8 * b, cb_[row[b]].data(), 8);
      std::memcpy(cr + 8 * b, cr_[row[b]].data(), 8);
    }
    std::memcpy(line + kLumaWidth, line, kLumaWidth);  // each page row twice
    cb += kWidth;
    cr += kWidth;
  }
}

void PageVideo::convert_glowing(const uint8_t* page, float* glow, float loss, uint8_t* out) const {
  using namespace pc::hgc;
  uint8_t* luma = out;
  uint8_t* cb = out + kLumaWidth * kLumaHeight;
  uint8_t* cr = cb + kWidth * kHeight;
  auto mix = [](uint8_t dark, uint8_t lit, float level) {
    return static_cast<uint8_t>(std::lround(dark + (lit - dark) * level));
  };
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = page + byte_of(0, y);
    uint8_t* line = luma + 2 * y * kLumaWidth;
    for (int x = 0; x < kWidth; ++x, ++glow) {
      *glow = row[x / 8] & bit_of(x) ? 1.0f : std::max(0.0f, *glow - loss);
      line[2 * x] = line[2 * x + 1] = mix(off_.y, on_.y, *glow);
      cb[x] = mix(off_.cb, on_.cb, *glow);
      cr[x] = mix(off_.cr, on_.cr, *glow);
    }
    std::memcpy(line + kLumaWidth, line, kLumaWidth);  // each page row twice
    cb += kWidth;
    cr += kWidth;
  }
}

// ---- SoundEncoder ----------------------------------------------------------

namespace {

// The card's blocks are small: gathered into a few seconds of sound, they
// cost the encoder half the CPU.
constexpr size_t kSoundBatchBytes = 64 << 10;

}  // namespace

SoundEncoder::SoundEncoder(std::filesystem::path ffmpeg, Arguments arguments, std::filesystem::path out,
                           std::string name)
    : ffmpeg_(std::move(ffmpeg)),
      out_(std::move(out)),
      name_(std::move(name)),
      arguments_(std::move(arguments)),
      worker_([this] { work(); }) {}

SoundEncoder::~SoundEncoder() {
  {
    std::lock_guard lock(mutex_);
    closing_ = stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (!done_) {
    std::error_code ec;
    std::filesystem::remove(out_, ec);
  }
}

void SoundEncoder::put(const uint8_t* samples, size_t count, int rate_hz) {
  if (count == 0) return;
  {
    std::lock_guard lock(mutex_);
    if (!error_.empty()) return;  // close() reports it
    rate_ = rate_hz;
    pending_.insert(pending_.end(), samples, samples + count);
    if (pending_.size() < kSoundBatchBytes) return;
  }
  changed_.notify_all();
}

std::string SoundEncoder::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void SoundEncoder::fail(const std::string& why) {
  std::lock_guard lock(mutex_);
  if (error_.empty()) error_ = why;
}

void SoundEncoder::work() {
  std::unique_ptr<ChildProcess> encoder;
  std::vector<uint8_t> batch;
  bool broken = false;
  for (;;) {
    int rate;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return pending_.size() >= kSoundBatchBytes || closing_; });
      if (stopping_ || pending_.empty()) break;
      batch.swap(pending_);
      rate = rate_;
    }
    try {
      if (!encoder) {
        encoder = std::make_unique<ChildProcess>(ffmpeg_, arguments_(rate), true);
        started_ = true;  // read after the worker is joined
      }
      encoder->write(batch.data(), batch.size());
    } catch (const std::exception& e) {
      if (!encoder) fail(e.what());
      broken = true;
      break;
    }
    batch.clear();
  }
  if (encoder && (encoder->wait() != 0 || broken))
    fail("ffmpeg could not encode the sound of " + name_ + encoder->last_words());
}

bool SoundEncoder::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (!error_.empty()) throw std::runtime_error(error_);
  done_ = started_;
  return started_;
}

}  // namespace host
