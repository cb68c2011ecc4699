#include "pc/scheduler.h"

#include <algorithm>

namespace pc {

void Scheduler::retime(Timed* device) {
  for (Entry& e : entries_)
    if (e.device == device) e.due = kAsk;
  earliest_ = kAsk;
}

Timed* Scheduler::first_due(Ticks until, Ticks* at) {
  const Entry* asked = nullptr;  // asked just now: its kept time is its own
  for (;;) {
    Entry* best = nullptr;
    Ticks earliest = Timed::kNever;
    for (Entry& e : entries_) {
      earliest = std::min(earliest, e.due);
      if (e.due <= until && (!best || e.due < best->due)) best = &e;
    }
    earliest_ = earliest;
    if (!best) return nullptr;
    // Every other device's own time is at or after its kept one, so a kept
    // time the device confirms is the first event (ties: the first added).
    if (best != asked) {
      Ticks t = best->device->next_event();
      asked = best;
      if (t != best->due) {
        best->due = t;
        continue;
      }
    }
    *at = best->due < now_ ? now_ : best->due;
    return best->device;
  }
}

}  // namespace pc
