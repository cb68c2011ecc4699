// The scene clock and the timed moves, advanced by the timer tick.
#pragma once

#include <cstdint>

#include "grafik/world.h"

namespace vorn {

extern int32_t clock;     // ticks since the current scene was started
extern int32_t start;     // 1 once a scene has been started
extern MorphList block;   // the object transforms of the last tick
extern MorphList ublock;  // the copy a frame works from

// One tick: runs in the timer interrupt, before clock_ticks is counted.
void move_world();
// Makes `scene` current and restarts its animation from its loaded state.
void starttimer(int scene);
// Mode 0 gives polygon 0 of the current scene texture 14; others do nothing.
void DirectModifier(int mode);

}  // namespace vorn
