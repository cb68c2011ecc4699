// One frame of the current scene into vs.
#pragma once

#include <cstdint>

namespace vorn {

// A camera that takes the place of the animation's in the frames drawn while
// it is set: position and angles as the scene's film holds them. The film
// itself goes on as the tick moves it, so the scene's own path is still there
// when the camera is handed back (set to null).
struct FreeCamera {
  float pos[3];
  float ang[3];  // hundredths of a degree
};
extern const FreeCamera* free_camera;

// Draws lworld[bi] as the last tick left it and returns the scene clock,
// read after the frame has been painted.
int32_t DrawWorld();

}  // namespace vorn
