#include "pc/clock.h"

namespace pc {
namespace {

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Clock::Clock(TimeMode mode, int fps) : mode_(mode), fps_(fps > 0 ? fps : 60), epoch_ns_(steady_ns()) {}

int64_t Clock::real_ns() const { return steady_ns() - epoch_ns_.load(std::memory_order_relaxed) - paused_ns_.load(); }

Ticks Clock::real_now() const {
  int64_t stood = stood_ns_.load();
  return ticks_for(stood >= 0 ? stood : real_ns(), 1'000'000'000);
}

void Clock::move_virtual() {
  // ms/1000 + frames/fps seconds, over one common denominator.
  virtual_now_ = (virtual_ms_ * fps_ + virtual_frames_ * 1000) * kPitHz / (1000 * static_cast<int64_t>(fps_));
}

void Clock::go_real() {
  if (mode() == TimeMode::real) return;
  const Ticks reached = now();
  // Rounded up: time never goes back.
  epoch_ns_.store(steady_ns() - (reached * 1'000'000'000 + kPitHz - 1) / kPitHz, std::memory_order_relaxed);
  paused_ns_.store(0);
  mode_.store(TimeMode::real, std::memory_order_release);
}

void Clock::add_ms(int64_t ms) {
  if (mode() == TimeMode::virtual_) {
    virtual_ms_ += ms;
    move_virtual();
  }
}

void Clock::add_frame() {
  if (mode() == TimeMode::virtual_) {
    ++virtual_frames_;
    move_virtual();
  }
}

void Clock::pause() {
  if (mode() == TimeMode::real && !paused()) stood_ns_.store(real_ns());
}

void Clock::resume() {
  if (!paused()) return;
  // The new amount left out first: a reader that sees the time move again
  // also sees it.
  paused_ns_.store(steady_ns() - epoch_ns_.load(std::memory_order_relaxed) - stood_ns_.load());
  stood_ns_.store(-1);
}

}  // namespace pc
