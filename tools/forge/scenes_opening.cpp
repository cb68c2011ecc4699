// Section 1: a fast flight through a machine tunnel into a field of spinning
// blocks, ending round the show's name.
#include <cmath>

#include "tools/forge/scenes.h"

namespace forge {

namespace {

Scene machine_tunnel() {
  using namespace opening;
  Scene s("the machine tunnel", kSet, kCount);
  // The tunnel: eight sides, rings of circuit boards with hazard rings between.
  s.note("tunnel, 8 sides, 28 rings");
  tunnel(
      s, {0, 0, 0}, 0, 4200, 8, 28, [](int) { return 160.0; },
      [](int k, int ring) -> int {
        if (ring % 7 == 6) return hazard;
        if (ring % 7 == 3) return k % 2 ? eq0 + (ring / 7) % 4 : lattice;
        return k % 2 ? circuit : metal;
      });
  // Beyond the mouth: a floor of light, spinning cubes and the name.
  s.note("the hall beyond the tunnel: floor");
  field_of(s, 160, 0, 5600, 10, 10, 260, [](int i, int j) -> int { return (i + j) % 2 ? lattice : checker; });
  std::vector<Group> cubes;
  for (int k = 0; k < 6; ++k) {
    double a = k * 3.14159265 / 3;
    V3 c{650 * std::sin(a), -40.0 - 120 * (k % 2), 5600 + 650 * std::cos(a)};
    int first = s.count();
    box(s, c, {160, 160, 160}, {logo, logo, cone, cone, rings, rings});
    cubes.push_back(s.group_since(first, c));
  }
  s.note("the name, in blocks");
  int name = letters(s, "VORN", {-340, -260, 5600}, 16, 14, 60, glow, stars);
  Group name_g = s.group_since(name, {0, -60, 5630});

  // A camera that races through the tunnel, rolling, and circles the name.
  s.camera(look_at({0, 0, 60}, {0, 0, 1000}));
  s.fly({{0, {{0, 0, 60}, 0, 0, 0}},
         {3000, {{0, 20, 1500}, 0, 0, 90}},
         {6000, {{40, -20, 3000}, 0, 0, 200}},
         {8500, {{0, 0, 4100}, 0, 0, 360}},
         {11000, {{0, -60, 4600}, 0, 2, 360}},
         {14000, {{750, -140, 4900}, -45, 2, 360}},
         {17000, {{800, -200, 6400}, -135, 2, 360}},
         {20000, {{-750, -150, 6300}, -230, 2, 360}},
         {22500, {{-300, -100, 4700}, -340, 0, 360}}},
        2);
  // Cubes spin at their own speeds; the name turns to face the circling
  // camera: first toward where it enters the hall, then along with it.
  for (size_t k = 0; k < cubes.size(); ++k) s.spin(cubes[k], 1, 23000, {40.0 + 10 * k, 70.0 - 8 * k, 0});
  int turn = s.spin(name_g, 11001, 14000, {0, -47.0 / 3, 0});
  s.spin(name_g, 14001, 23000, {0, -295.0 / 8.5, 0}, {}, turn);
  // The equaliser panels flicker through their frames.
  for (int ring = 3; ring < 28; ring += 7)
    for (int k = 1; k < 8; k += 4) s.cycle(ring * 8 + k, 1, 23000, eq0, eq3, 90 + 10 * k);
  return s;
}

Scene spare_slot() {
  using namespace opening;
  // Never loaded by the show; a small valid scene keeps the numbering whole.
  Scene s("spare slot", kSet, kCount);
  box(s, {0, 0, 400}, {200, 200, 200}, box_all(logo));
  s.camera(look_at({0, 0, 0}, {0, 0, 400}));
  return s;
}

}  // namespace

void opening_scenes(Scenes& out) {
  out.push_back({0, 22400, 128, machine_tunnel()});
  out.push_back({4, 1000, 128, spare_slot()});
}

}  // namespace forge
