#include "pc/scheduler.h"

namespace pc {

Timed* Scheduler::next_due(Ticks until, Ticks* at) const {
  Timed* best = nullptr;
  Ticks best_at = until;
  for (Timed* d : devices_) {
    Ticks t = d->next_event();
    if (t <= best_at && (!best || t < best_at)) {
      best = d;
      best_at = t;
    }
  }
  if (best) *at = best_at < now_ ? now_ : best_at;
  return best;
}

}  // namespace pc
