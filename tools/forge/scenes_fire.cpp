// Section 3: a walk over lava between cycling flames, a furnace of rising
// embers, a tunnel of fire and the turning fire wheel at the core.
#include <cmath>

#include "tools/forge/scenes.h"

namespace forge {

namespace {

using namespace fire;
constexpr double kPi = 3.14159265358979323846;

// A flame panel that cycles through all six frames, starting at `phase`.
int flame(Scene& s, V3 c, double w, double h, int phase, double yaw = 0) {
  // Sets only the first frame; the animation comes from the cycle move the caller adds with the
  // returned polygon number. The phase wraps, so 7 starts on flame0 + 1, and it must not be
  // negative.
  return panel_turned(s, c, w, h, yaw, flame0 + phase % 6);
}

Scene fire_walk() {
  Scene s("the fire walk", kSet, kCount);
  s.note("the walkway");
  grid(s, {-150, 0, 0}, {100, 0, 0}, {0, 0, 150}, 3, 44,
       [](int i, int j) -> int { return (i == 1 && j % 4 == 0) ? grate : ash; });
  s.note("lava on both sides");
  // Both lava fields end at x = -150 and x = 150, exactly where the walkway's edges are, and lie
  // 150 units lower because y grows downward.
  grid(s, {-1050, 150, -300}, {300, 0, 0}, {0, 0, 300}, 3, 24, tex_all(lava));
  grid(s, {150, 150, -300}, {300, 0, 0}, {0, 0, 300}, 3, 24, tex_all(lava));
  s.note("flames along the way");
  std::vector<int> flames;
  for (int k = 0; k < 24; ++k) {
    // Integer division gives both flames of a pair the same z: k = 0 and 1 stand at 250, k = 22
    // and 23 at 5200.
    double z = 250 + 450 * (k / 2);
    double x = k % 2 ? 320 : -320;
    flames.push_back(flame(s, {x, -120, z}, 260, 260, k, k % 2 ? 25 : -25));
  }
  s.note("the sign at the start");
  panel(s, {0, -260, 700}, 240, 240, sign);
  s.camera(look_at({0, -130, -200}, {0, -200, 700}));
  s.fly({{0, look_at({0, -130, -200}, {0, -200, 700})},
         {3000, look_at({0, -120, 350}, {0, -110, 1500})},
         {6000, look_at({40, -125, 1700}, {-200, -120, 2600})},
         {9000, look_at({-40, -120, 3100}, {200, -120, 4000})},
         {12000, look_at({0, -130, 4400}, {0, -160, 6000})},
         {15200, look_at({0, -200, 5400}, {0, -120, 6400})}},
        2);
  // The flight has used 10 moves, so all 24 flames fit under the limit of 40. Periods run through
  // 60, 67, 74, 81 and 88 ticks, which keeps neighbouring flames from changing in step.
  for (size_t k = 0; k < flames.size() && s.moves() < 40; ++k)
    s.cycle(flames[k], 1, 16000, flame0, flame5, 60 + 7 * static_cast<int>(k % 5));
  return s;
}

Scene furnace() {
  Scene s("the furnace of embers", kSet, kCount);
  s.note("floor of coals");
  field_of(s, 0, 0, 0, 8, 8, 200, [](int i, int j) -> int { return coal0 + (i * 3 + j) % 4; });
  s.note("a ring of flames");
  std::vector<int> ring;
  // The same angle gives a panel its place on the circle and its yaw, so each one stands square to
  // its radius. Angle 0 is straight ahead, toward +z.
  for (int k = 0; k < 14; ++k) {
    double a = k * 2 * kPi / 14;
    ring.push_back(
        panel_turned(s, {700 * std::sin(a), -170, 700 * std::cos(a)}, 320, 340, k * 360.0 / 14, flame0 + k % 6));
  }
  s.note("walls");
  for (int k = 0; k < 8; ++k) {
    double a = k * 2 * kPi / 8;
    panel_turned(s, {950 * std::sin(a), -300, 950 * std::cos(a)}, 760, 600, k * 45.0, wall);
  }
  s.note("embers");
  std::vector<Group> embers;
  for (int g = 0; g < 3; ++g) {
    int first = s.count();
    for (int k = 0; k < 10; ++k) {
      double a = hash01(k, g, 5) * 2 * kPi, r = 100 + 450 * hash01(k, g, 6);
      panel_turned(s, {r * std::sin(a), -20.0 - 60 * hash01(k, g, 7), r * std::cos(a)}, 36, 36, hash01(k, g, 8) * 180,
                   sparks);
    }
    // The pivot is the middle of the room and not the middle of the embers, so a spin about y
    // carries the group round the room while it rises.
    embers.push_back(s.group_since(first, {0, 0, 0}));
  }
  std::vector<Key> keys;
  for (int k = 0; k <= 6; ++k) {
    // Each key advances 56.25 degrees and climbs 60 units. The view goes through the middle to a
    // point at half the radius on the opposite side.
    double a = k * kPi / 3.2;
    V3 p{350 * std::sin(a), -180.0 - 60 * k, 350 * std::cos(a)};
    keys.push_back({k * 1500, look_at(p, {-350 * std::sin(a) * 0.5, -220, -350 * std::cos(a) * 0.5})});
  }
  s.camera(keys.front().pose);
  s.fly(keys, 1);
  // Embers rise and start again from the floor, each group on its own beat.
  for (int g = 0; g < 3; ++g)
    for (int w = 0; w < 3; ++w) {
      // Consecutive rises of one group must not overlap: group 0 runs 1..3000, 3001..6000 and
      // 6001..9000. No takeover is passed, and that is what sends the embers back to the floor for
      // each rise.
      int from = 1 + g * 700 + w * 3000;
      s.spin(embers[g], from, from + 2999, {0, 20.0 + 10 * g, 0}, {0, -160.0 - 40 * g, 0});
    }
  for (size_t k = 0; k < ring.size(); ++k) s.cycle(ring[k], 1, 10000, flame0, flame5, 70);
  return s;
}

Scene fire_tunnel() {
  Scene s("the tunnel of fire", kSet, kCount);
  s.note("tunnel of walls and flames");
  tunnel(
      s, {0, 0, 0}, 0, 5400, 8, 36, [](int r) { return 190.0 + 30 * std::sin(r * 0.7); },
      [](int k, int ring) -> int {
        // Adding ring to k shifts the flame panels by one side per ring, so they wind along the
        // tunnel as spirals. Of the remaining panels, every sixth ring is grate.
        return (k + ring) % 3 == 0 ? flame0 + (ring % 6) : (ring % 6 == 0 ? grate : wall);
      });
  s.camera(look_at({0, 0, 40}, {0, 0, 600}));
  s.fly({{0, {{0, 0, 40}, 0, 0, 0}},
         {1500, {{30, -30, 1300}, 4, 0, -40}},
         {3000, {{-30, 30, 2600}, -4, 0, -120}},
         {4500, {{0, 0, 3900}, 0, 0, -200}},
         {6100, {{0, 0, 5000}, 0, 0, -250}}},
        2);
  // Every third panel of some rings burns through its frames.
  for (int ring = 1; ring < 36 && s.moves() < 40; ring += 2)
    for (int k = 0; k < 8; ++k)
      if ((k + ring) % 3 == 0 && s.moves() < 40) {
        // The polygon number is computed, not stored: it holds only while the tunnel is the first
        // thing in the scene and its panels are numbered ring by ring, eight to a ring. Ring 1
        // first matches at k = 2, giving polygon 10. Anything added before the tunnel would shift
        // these numbers. The break leaves one burning panel per odd ring.
        s.cycle(ring * 8 + k, 1, 7000, flame0, flame5, 50);
        break;
      }
  return s;
}

Scene fire_wheel() {
  Scene s("the fire wheel", kSet, kCount);
  s.note("grate floor and walls");
  field_of(s, 200, 0, 0, 8, 8, 220, [](int i, int j) -> int { return (i + j) % 3 ? ash : coal0; });
  for (int k = 0; k < 8; ++k) {
    double a = k * 2 * kPi / 8;
    panel_turned(s, {1000 * std::sin(a), -150, 1000 * std::cos(a)}, 800, 700, k * 45.0, k % 2 ? grate : wall);
  }
  s.note("the wheel: twelve flames round a hub");
  // Taken before the hub, so that hub and flames form one group and turn together.
  int first = s.count();
  box(s, {0, -250, 0}, {140, 140, 140}, box_all(lava));
  std::vector<int> spokes;
  for (int k = 0; k < 12; ++k) {
    double a = k * 2 * kPi / 12;
    // Subtracting the cosine puts k = 0 at the top, y = -580, because y points down. The wheel
    // lies in the plane z = 0, so it must spin about z.
    V3 c{330 * std::sin(a), -250 - 330 * std::cos(a), 0};
    spokes.push_back(s.quad(c + V3{-110, -110, 0}, {220, 0, 0}, {0, 220, 0}, flame0 + k % 6));
  }
  Group wheel = s.group_since(first, {0, -250, 0});
  s.camera(look_at({0, -250, -800}, {0, -250, 0}));
  s.fly({{0, look_at({0, -250, -800}, {0, -250, 0})},
         {2000, look_at({-400, -260, -650}, {0, -250, 0})},
         {4000, look_at({-700, -300, -100}, {0, -250, 0})},
         {6000, look_at({-450, -350, 500}, {0, -250, 0})},
         {8300, look_at({150, -500, 650}, {0, -250, 0})}},
        2);
  // The slow spin reaches 90 degrees by tick 3000. The faster one takes over its state; without
  // that the wheel would jump back to its unturned position at tick 3001.
  int slow = s.spin(wheel, 1, 3000, {0, 0, 30});
  s.spin(wheel, 3001, 9000, {0, 0, 90}, {}, slow);
  for (size_t k = 0; k < spokes.size(); ++k) s.cycle(spokes[k], 1, 9000, flame0, flame5, 80);
  return s;
}

}  // namespace

// Each clock is a little shorter than the scene's last camera key, for example 15000 against
// 15200, so the camera is still moving on the last frame shown.
void fire_scenes(Scenes& out) {
  out.push_back({6, 15000, 128, fire_walk()});
  out.push_back({7, 8900, 128, furnace()});
  out.push_back({8, 6000, 128, fire_tunnel()});
  out.push_back({9, 8100, 128, fire_wheel()});
}

}  // namespace forge
