#include "pc/clock.h"

namespace pc {

Clock::Clock(TimeMode mode, int fps)
    : mode_(mode), fps_(fps > 0 ? fps : 60), epoch_(std::chrono::steady_clock::now()) {}

Ticks Clock::now() const {
  if (mode_ == TimeMode::real) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch_).count();
    return ticks_for(ns, 1'000'000'000);
  }
  // ms/1000 + frames/fps seconds, over one common denominator.
  return (virtual_ms_ * fps_ + virtual_frames_ * 1000) * kPitHz / (1000 * static_cast<int64_t>(fps_));
}

void Clock::go_real() {
  if (mode_ == TimeMode::real) return;
  const Ticks reached = now();
  mode_ = TimeMode::real;
  epoch_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds((reached * 1'000'000'000 + kPitHz - 1) /
                                                                       kPitHz);  // rounded up: time never goes back
}

void Clock::add_ms(int64_t ms) {
  if (mode_ == TimeMode::virtual_) virtual_ms_ += ms;
}

void Clock::add_frame() {
  if (mode_ == TimeMode::virtual_) ++virtual_frames_;
}

}  // namespace pc
