// The explorer: one scene of the data set, drawn by the show's engine with
// its textures, cycling and object moves on the scene clock as in the show,
// seen through a camera the user steers instead of the scene's own path.
// The section's module plays on the card as the script starts it, so that
// the scene clock runs at the show's pace (about half the timer's rate
// while a module plays).
//
// It runs on the emulated PC as the show does: its own handlers on the timer
// and keyboard vectors, the mouse driver's motion counters for looking
// about, every frame through DrawWorld and showvs. Keys (scan codes):
//   mouse                look about
//   W A S D, arrows      forward, left, back, right
//   Q E, PgDn PgUp       down, up; Shift goes four times as fast
//   + -  (keypad too)    focal distance 128, 250, 300
//   Tab, Shift+Tab       next, previous scene
//   Space                stop and go on with the scene clock
//   R                    follow the scene's own path until the next move
//   F1                   the keys and the scene on the picture
//   Escape               leave
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::explore {

constexpr int kFirstScene = 1, kLastScene = 38;  // scene N is data/sceneN.wrl
constexpr int kFocalDistances[] = {128, 250, 300};

struct Start {
  int scene = kFirstScene;
  // X, Y, Z in scene units, then the angles about x, y and z in hundredths
  // of a degree; without it the scene's own first camera.
  std::optional<std::array<int32_t, 6>> camera;
  bool paused = false;
};
void set_start(const Start& start);

// The program: never returns, ends through ende().
[[noreturn]] void main();

// The rows of the show's script that run scene slot `slot` ("4.2", or
// "2.5 2.6 5.2"), empty when the show never shows it; and the focal distance
// the show sets for it first (128 for a scene the show never shows).
std::string rows_of(int slot);
int aspect_of(int slot);

// Puts the explorer's globals back to their values at program start, for a
// second run in one process (the tests).
void globals_reset();

}  // namespace vorn::explore
