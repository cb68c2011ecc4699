// Emulated time. Everything in the machine is timed in ticks of the timer
// chip's input clock, 1193182 per second, as integers: no drift, and a run in
// virtual time is exact and repeatable.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pc {

using Ticks = int64_t;
constexpr Ticks kPitHz = 1193182;

// ticks = ⌊n / d seconds⌋, exact for the ranges a show run reaches.
constexpr Ticks ticks_for(int64_t n, int64_t d) { return n * kPitHz / d; }
constexpr Ticks ticks_for_ms(int64_t ms) { return ticks_for(ms, 1000); }
constexpr int64_t ms_for(Ticks t) { return t * 1000 / kPitHz; }

enum class TimeMode { real, virtual_ };

// The machine's clock. Real time follows the host's monotonic clock from
// power-on; virtual time moves only when the program waits or counts a frame,
// and is kept as a count of milliseconds plus a count of frames so that frame
// k falls exactly at k / fps seconds.
class Clock {
 public:
  Clock(TimeMode mode, int fps);

  // Any thread: the presenter and the audio callback look at real time.
  TimeMode mode() const { return mode_.load(std::memory_order_acquire); }
  int fps() const { return fps_; }

  // Where time has got to: the target the machine's events run up to.
  Ticks now() const { return mode() == TimeMode::real ? real_now() : virtual_now_; }

  // Virtual time only; no effect in real time.
  void add_ms(int64_t ms);
  void add_frame();

  // From virtual time on into real time, from where virtual time has got
  // to: the host's clock then moves it on (a run started part-way). The
  // show's thread only.
  void go_real();

  // Real time stands still from pause() to resume() and then goes on from
  // where it stood, so that the machine's time leaves the pause out. Called
  // on one thread; now() may be read on any. Virtual time only moves when
  // the program moves it, paused or not.
  void pause();
  void resume();
  bool paused() const { return stood_ns_.load() >= 0; }

 private:
  int64_t real_ns() const;  // real time's elapsed ns, the pauses left out
  Ticks real_now() const;
  void move_virtual();  // virtual_now_ from the counts

  std::atomic<TimeMode> mode_;
  int fps_;
  // Real time's start on the steady clock, in ns; set before the mode turns real.
  std::atomic<int64_t> epoch_ns_;
  std::atomic<int64_t> paused_ns_{0};  // host time left out by the pauses so far
  std::atomic<int64_t> stood_ns_{-1};  // while paused: where the time stands; else -1
  int64_t virtual_ms_ = 0;
  int64_t virtual_frames_ = 0;
  Ticks virtual_now_ = 0;  // worked out when the counts move: now() is asked far more often
};

}  // namespace pc
