// Section 5: a relaxed afternoon on the beach: palms, waves that keep the
// offbeat, a sound system and a slow sun.
#include <cmath>

#include "tools/forge/scenes.h"

namespace forge {

namespace {

using namespace beach;
constexpr double kPi = 3.14159265358979323846;

// Polygons go in first and moves last, since moves name polygons by number. The flight uses 10
// moves (five key intervals of two pieces), the sun 1 and the speakers 8, which leaves room for
// the sea's 18 within the limit of 40.
Scene beach_day() {
  Scene s("down on the beach", kSet, kCount);
  s.note("sand");
  terrain(
      s, {-1000, 100, 200}, {200, 0, 0}, {0, 0, -200}, 10, 7,
      [](int i, int j) { return 20 * std::sin(i * 0.9) + 10 * j; }, tex_all(sand));
  s.note("the sea, every tile on its own wave beat");
  std::vector<int> sea;
  // Tiles run from far to near, z 1100 down to 200, where the sand's far edge starts. Their
  // polygon numbers are kept for the texture cycles at the end.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 6; ++i)
      sea.push_back(s.quad({-900.0 + 300 * i, 110, 1100.0 - 300 * j}, {300, 0, 0}, {0, 0, -300}, sea0 + (i + j) % 4));
  s.note("palms");
  for (int k = 0; k < 4; ++k) {
    V3 b{-700.0 + 450 * k, 60, -300.0 + 150 * (k % 2)};
    block(s, b + V3{0, -180, 0}, {30, 360, 30}, box_all(trunk));
    // Fronds: four drooping leaves round the top, and two crossed upright ones.
    for (int l = 0; l < 4; ++l) {
      // Each palm adds k radians, so its crown is turned differently from its neighbours'. The
      // leaf starts 60 units to one side of its spoke and is 120 wide, which centres it on the
      // spoke.
      double a = l * kPi / 2 + k;
      V3 dir{std::sin(a), 0, std::cos(a)};
      s.quad(b + V3{0, -360, 0} + V3{-dir.z * 60, 0, dir.x * 60}, dir * 200 + V3{0, 70, 0},
             V3{dir.z * 120, 0, -dir.x * 120}, palm);
    }
    panel(s, b + V3{0, -420, 0}, 240, 160, palm);
    panel_turned(s, b + V3{0, -420, 0}, 240, 160, 90, palm);
  }
  s.note("the sound system");
  std::vector<Group> speakers;
  for (int k = 0; k < 2; ++k) {
    V3 c{-150.0 + 300 * k, -60, -600};
    int first = block(s, c, {160, 240, 120}, {speaker, speaker, hut, hut, hut, hut});
    speakers.push_back(s.group_since(first, c + V3{0, 120, 0}));
  }
  block(s, {0, -20, -600}, {140, 80, 100}, box_all(stripes));
  s.note("the sun");
  int sun_p = panel(s, {300, -600, 1600}, 200, 200, sun);
  s.spin(s.group_since(sun_p, {300, -700, 1600}), 1, 19000, {0, 0, 8}, {0, 8, 0});
  sky_ring(s, {0, 0, -350}, 1250, 250, -550, 53, 6, [](double, int row) { return row == 0 ? sea0 : blue; });
  std::vector<Key> keys = {
      {0, look_at({0, -200, -1300}, {0, -100, -600})},         {3000, look_at({-500, -160, -1000}, {0, -100, -500})},
      {6000, look_at({-700, -200, -200}, {300, -200, 600})},   {9000, look_at({-100, -200, 100}, {300, 60, 1400})},
      {12000, look_at({600, -220, -300}, {-200, -150, -600})}, {15200, look_at({300, -260, -1100}, {0, -120, -600})}};
  s.camera(keys.front().pose);
  s.fly(keys, 2);
  // The speakers bump on the offbeat: a short lift every half beat.
  for (int k = 0; k < 8; ++k) {
    // The two speakers take turns, so each one lifts every 3000 ticks: speaker 0 at 2000..2250,
    // speaker 1 at 3500..3750. A negative y offset is upward.
    int from = 2000 + k * 1500;
    s.place(speakers[k % 2], from, from + 250, {0, -12, 0}, {0, 0, 0});
  }
  for (size_t k = 0; k < sea.size() && s.moves() < 40; ++k) s.cycle(sea[k], 1, 19000, sea0, sea3, 250);
  return s;
}

}  // namespace

void beach_scenes(Scenes& out) { out.push_back({36, 15000, 250, beach_day()}); }

}  // namespace forge
