// The machine's timeline. Devices that act on their own (the timer, the sound
// card taking bytes, a capture taking frames) are Timed: they tell when their
// next event falls, and the scheduler runs events in time order up to the
// clock's present. Ties go in registration order, so a run is repeatable.
#pragma once

#include <vector>

#include "pc/clock.h"

namespace pc {

class Timed {
 public:
  static constexpr Ticks kNever = INT64_MAX;
  virtual ~Timed() = default;
  virtual Ticks next_event() const = 0;  // kNever when idle
  virtual void on_event(Ticks at) = 0;
};

class Scheduler {
 public:
  // The time of the event being run, or of the last delivery point.
  Ticks now() const { return now_; }

  void add(Timed* device) { devices_.push_back(device); }
  void remove(Timed* device) { std::erase(devices_, device); }

  // The device whose event comes first at or before `until`, or null.
  Timed* next_due(Ticks until, Ticks* at) const;
  void set_now(Ticks t) {
    if (t > now_) now_ = t;
  }

 private:
  Ticks now_ = 0;
  std::vector<Timed*> devices_;
};

}  // namespace pc
