// The machine's timeline. Devices that act on their own (the timer, the sound
// card taking bytes, a capture taking frames) are Timed: they tell when their
// next event falls, and the scheduler runs events in time order up to the
// clock's present. Ties go in registration order, so a run is repeatable.
//
// The scheduler keeps each device's time as last asked, so that the many
// delivery points where nothing falls due ask no device at all. A kept time
// may be earlier than the device's own (an event run, a transfer that ended):
// the device is asked again before its event runs. A device whose next event
// may have come earlier than it said (a new timer count, a transfer started,
// a key fed for a time) says so with retime().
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

  void add(Timed* device) {
    entries_.push_back({device, kAsk});
    earliest_ = kAsk;
  }
  void remove(Timed* device) {
    std::erase_if(entries_, [device](const Entry& e) { return e.device == device; });
  }
  // The device's next event may have come earlier: it is asked again.
  void retime(Timed* device);

  // The device whose event comes first at or before `until`, or null.
  Timed* next_due(Ticks until, Ticks* at) { return earliest_ > until ? nullptr : first_due(until, at); }
  void set_now(Ticks t) {
    if (t > now_) now_ = t;
  }

 private:
  static constexpr Ticks kAsk = INT64_MIN;  // a kept time that makes the device be asked
  struct Entry {
    Timed* device;
    Ticks due;  // never later than the device's own next event
  };
  Timed* first_due(Ticks until, Ticks* at);

  Ticks now_ = 0;
  std::vector<Entry> entries_;
  Ticks earliest_ = kAsk;  // never later than any entry's kept time
};

}  // namespace pc
