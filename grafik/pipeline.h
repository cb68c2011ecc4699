// One frame of the current scene into vs.
#pragma once

#include <cstdint>

namespace vorn {

// Draws lworld[bi] as the last tick left it and returns the scene clock,
// read after the frame has been painted.
int32_t DrawWorld();

}  // namespace vorn
