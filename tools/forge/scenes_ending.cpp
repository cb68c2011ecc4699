// Section 6: the closing credits, written on plates along a path of light;
// the camera passes each in turn and stops before the last.
#include <cmath>

#include "tools/forge/scenes.h"

namespace forge {

namespace {

using namespace credits;

Scene credits_walk() {
  Scene s("the closing credits", kSet, kCount);
  constexpr int kPlates = 11;
  constexpr double kStep = 600;
  s.note("the floor of light");
  field_of(s, 150, 0, kStep * kPlates / 2, 6, 36, 200,
           [](int i, int j) -> int { return (i == 2 || i == 3) && j % 3 == 0 ? frame : floor_grid; });
  s.note("the plates: title, eight lines, the end");
  std::vector<Group> plates;
  for (int k = 0; k < kPlates; ++k) {
    bool last = k == kPlates - 1;
    double x = last ? 0 : (k % 2 ? 260 : -260);
    V3 c{x, -100, kStep * k + 400};
    int first = s.count();
    panel_turned(s, c, 300, 300, last ? 0 : (k % 2 ? 25 : -25), title + k);
    panel_turned(s, c, 340, 340, last ? 0 : (k % 2 ? 25 : -25), frame);
    plates.push_back(s.group_since(first, c));
  }
  s.note("stars far to the sides");
  grid(s, {-900, -700, 6400}, {0, 0, -200}, {0, 200, 0}, 32, 4, tex_all(starfield));
  grid(s, {900, -700, 0}, {0, 0, 200}, {0, 200, 0}, 32, 4, tex_all(starfield));
  std::vector<Key> keys;
  for (int k = 0; k < kPlates; ++k) {
    bool last = k == kPlates - 1;
    double x = last ? 0 : (k % 2 ? 260 : -260);
    V3 plate{x, -100, kStep * k + 400};
    V3 eye{x * 0.2, -130, plate.z - (last ? 560 : 520)};
    keys.push_back({k * 2750, look_at(eye, plate)});
  }
  keys.push_back(
      {30300, look_at({0, -110, kStep * (kPlates - 1) + 400 - 380}, {0, -100, kStep * (kPlates - 1) + 400})});
  s.camera(keys.front().pose);
  s.fly(keys, 2);
  // The title turns once while it is near; the last plate rocks gently.
  s.spin(plates[0], 1, 2750, {0, 36000.0 / 2750, 0});
  int rock = s.spin(plates[kPlates - 1], 26000, 28000, {0, 0, 3});
  s.spin(plates[kPlates - 1], 28001, 32000, {0, 0, -3}, {}, rock);
  return s;
}

}  // namespace

void ending_scenes(Scenes& out) { out.push_back({37, 30000, 128, credits_walk()}); }

}  // namespace forge
