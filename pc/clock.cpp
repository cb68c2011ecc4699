#include "pc/clock.h"

namespace pc {

Clock::Clock(TimeMode mode, int fps)
    : mode_(mode), fps_(fps > 0 ? fps : 60), epoch_(std::chrono::steady_clock::now()) {}

int64_t Clock::host_ns() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

Ticks Clock::now() const {
  if (mode_ == TimeMode::real) {
    int64_t stood = stood_ns_.load();
    return ticks_for(stood >= 0 ? stood : host_ns() - paused_ns_.load(), 1'000'000'000);
  }
  // ms/1000 + frames/fps seconds, over one common denominator.
  return (virtual_ms_ * fps_ + virtual_frames_ * 1000) * kPitHz / (1000 * static_cast<int64_t>(fps_));
}

void Clock::add_ms(int64_t ms) {
  if (mode_ == TimeMode::virtual_) virtual_ms_ += ms;
}

void Clock::add_frame() {
  if (mode_ == TimeMode::virtual_) ++virtual_frames_;
}

void Clock::pause() {
  if (mode_ == TimeMode::real && !paused()) stood_ns_.store(host_ns() - paused_ns_.load());
}

void Clock::resume() {
  if (!paused()) return;
  // The new amount left out first: a reader that sees the time move again
  // also sees it.
  paused_ns_.store(host_ns() - stood_ns_.load());
  stood_ns_.store(-1);
}

}  // namespace pc
