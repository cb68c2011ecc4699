// Section 2: a jazz lounge of turning objects, under warm lamps.
#include <cmath>

#include "tools/forge/scenes.h"

namespace forge {

namespace {

using namespace lounge;
constexpr double kPi = 3.14159265358979323846;

// The lounge room: checker floor, wood and wallpaper walls, panelled ceiling.
void lounge_room(Scene& s, int wall_tex, int floor_tex = carpet) {
  s.note("the room");
  // Only adds polygons to the scene it is given, so where a caller places this call decides the
  // numbers of everything added after it.
  room(s, {0, 0, 0}, {1600, 500, 1600}, 200, floor_tex, wall_tex, ceiling);
}

Scene main_room() {
  Scene s("the lounge", kSet, kCount);
  s.note("the room");
  room(s, {0, 0, 0}, {1200, 450, 1200}, 200, carpet, wallpaper, ceiling);
  s.note("piano");
  block(s, {-300, -80, 300}, {420, 160, 200}, {keys, wood, wood, wood, wood, wood});
  s.note("record player");
  block(s, {300, -60, 250}, {240, 120, 240}, box_all(wood));
  // The cabinet's top is at y = -120. The record lies 2 units above it so the two surfaces do not
  // coincide, and its pivot is its own centre, so it turns in place.
  int rec = flat(s, {300, -122, 250}, 220, 220, record);
  Group record_g = s.group_since(rec, {300, -122, 250});
  s.note("disco ball");
  int ball = box(s, {0, -330, 0}, {150, 150, 150}, box_all(mirror));
  Group ball_g = s.group_since(ball, {0, -330, 0});
  s.note("lamps and posters");
  for (int k = 0; k < 4; ++k) {
    double a = kPi / 4 + k * kPi / 2;
    block(s, {520 * std::sin(a), -150, 520 * std::cos(a)}, {60, 300, 60}, box_all(lamp));
  }
  // The walls stand 600 from the middle, so 595 hangs the picture just in front of the wall
  // instead of in the same plane.
  panel(s, {0, -250, 595}, 260, 260, poster);
  panel_turned(s, {-595, -250, 0}, 260, 260, -90, notes);
  s.note("sofa");
  block(s, {0, -50, -380}, {500, 100, 160}, box_all(fabric));
  // A slow walk round the room, looking at the middle.
  std::vector<Key> keys;
  // Nine keys, 50.4 degrees apart, cover 403 degrees, a little more than one circuit. Radius 420
  // keeps the camera inside the walls, and the sine lets its height drift up to 40 units either
  // way.
  for (int k = 0; k <= 8; ++k) {
    double a = -kPi * 0.9 + k * kPi * 0.28;
    V3 p{420 * std::sin(a), -230.0 + 40 * std::sin(k * 1.3), 420 * std::cos(a)};
    keys.push_back({k * 1700, look_at(p, {0, -180, 0})});
  }
  s.camera(keys.front().pose);
  s.fly(keys, 2);
  // At 120 degrees per 1000 ticks the record makes one turn in 3000 ticks; the ball needs 8000.
  // Both run to tick 20000, well past the scene's clock of 13200, so neither stops in view.
  s.spin(record_g, 1, 20000, {0, 120, 0});
  s.spin(ball_g, 1, 20000, {0, 45, 0});
  return s;
}

Scene bar() {
  Scene s("the bar", kSet, kCount);
  lounge_room(s, brick, tiles);
  s.note("counter");
  // The fifth texture is the top face, here marble. The counter's top is at y = -180, which is
  // also where the 110-unit glasses centred at -235 have their base.
  block(s, {0, -90, 300}, {1000, 180, 160}, {wood, wood, wood, wood, marble, wood});
  std::vector<Group> glasses;
  for (int k = 0; k < 8; ++k) {
    V3 c{-420.0 + 120 * k, -235, 300};
    int g = block(s, c, {60, 110, 60}, box_all(glass));
    glasses.push_back(s.group_since(g, c));
  }
  s.note("the shelf of bottles behind the bar");
  // The shelf's top is at y = -240, and the bottles, 120 tall and centred at -300, stand exactly
  // on it. Moving the shelf means moving them too.
  block(s, {0, -220, 700}, {1000, 40, 120}, box_all(wood));
  for (int k = 0; k < 10; ++k) block(s, {-450.0 + 100 * k, -300, 700}, {50, 120, 50}, box_all(k % 2 ? lamp : glass));
  panel(s, {0, -430, 795}, 300, 120, neon);
  panel(s, {-450, -390, 795}, 180, 180, poster);
  panel(s, {450, -390, 795}, 180, 180, notes);
  s.camera(look_at({-550, -270, -100}, {-300, -230, 350}));
  s.fly({{0, look_at({-550, -270, -100}, {-300, -230, 350})},
         {1500, look_at({-200, -260, -20}, {-50, -240, 350})},
         {3000, look_at({250, -250, 0}, {250, -240, 350})},
         {4200, look_at({550, -240, 50}, {450, -240, 400})}},
        2);
  // Odd glasses turn one way and even ones the other, from 60 degrees per 1000 ticks for the first
  // to 165 for the last. Each group's pivot is its own centre, so the glasses stay in their
  // places.
  for (size_t k = 0; k < glasses.size(); ++k)
    s.spin(glasses[k], 1, 6000, {0, (k % 2 ? 1.0 : -1.0) * (60 + 15.0 * k), 0});
  return s;
}

Scene sculpture() {
  Scene s("the turning sculpture", kSet, kCount);
  s.note("a small gallery");
  room(s, {0, 0, 0}, {1000, 450, 1000}, 250, carpet, curtain, ceiling);
  s.note("pedestal and three tiers, each turning at its own pace");
  // The stack has no gaps: pedestal top -100, first tier up to -230, second to -350, third to
  // -440. A change to one height must be carried into the centre and pivot of every tier above it.
  block(s, {0, -50, 0}, {300, 100, 300}, box_all(marble));
  int t1 = box(s, {0, -165, 0}, {280, 130, 280}, {poster, poster, record, record, mirror, mirror});
  Group g1 = s.group_since(t1, {0, -165, 0});
  int t2 = box(s, {0, -290, 0}, {210, 120, 210}, {record, record, neon, neon, mirror, mirror});
  Group g2 = s.group_since(t2, {0, -290, 0});
  int t3 = box(s, {0, -395, 0}, {140, 90, 140}, {lamp, lamp, notes, notes, lamp, lamp});
  Group g3 = s.group_since(t3, {0, -395, 0});
  for (int k = 0; k < 4; ++k) {
    double a = kPi / 4 + k * kPi / 2;
    block(s, {440 * std::sin(a), -150, 440 * std::cos(a)}, {50, 300, 50}, box_all(lamp));
  }
  std::vector<Key> keys;
  // Multiplying before dividing keeps the last key at exactly 3700; k * (3700 / 6) would stop at
  // 3696. Earlier keys round down, as in 616 and 1233.
  for (int k = 0; k <= 6; ++k) {
    double a = -0.4 + k * 0.5;
    keys.push_back({k * 3700 / 6, look_at({420 * std::sin(a), -180.0 - 30 * k, -420 * std::cos(a)}, {0, -260, 0})});
  }
  s.camera(keys.front().pose);
  s.fly(keys, 1);
  s.spin(g1, 1, 6000, {0, 40, 0});
  s.spin(g2, 1, 6000, {0, -70, 0});
  // By tick 1800 this tier has turned 162 degrees. The returned move number lets the next spin
  // carry on from that angle instead of from zero.
  int slow = s.spin(g3, 1, 1800, {0, 90, 0});
  s.spin(g3, 1801, 6000, {0, 200, 0}, {}, slow);  // the top tier speeds up
  return s;
}

Scene host_corner() {
  Scene s("the host's corner", kSet, kCount);
  // Polygon 0 is the painting; the script swaps it for the host's portrait.
  s.note("the painting (texture changed by the script)");
  panel(s, {120, -320, 790}, 440, 330, painting);
  // The room has to come after the painting. Any polygon added earlier would take number 0, and
  // the script would then change the texture of the wrong polygon.
  lounge_room(s, wood);
  s.note("sofa, lamp, records on the wall");
  block(s, {120, -50, 600}, {560, 100, 160}, box_all(fabric));
  // The back of the sofa: its lower edge, y = -100, is the top of the seat block.
  block(s, {120, -130, 680}, {560, 60, 40}, box_all(fabric));
  block(s, {-300, -170, 650}, {60, 340, 60}, box_all(lamp));
  block(s, {520, -170, 650}, {60, 340, 60}, box_all(lamp));
  std::vector<Group> records;
  for (int k = 0; k < 3; ++k) {
    V3 c{-795, -300, -200.0 + 220 * k};
    int r = s.quad(c + V3{0, -80, 80}, {0, 0, -160}, {0, 160, 0}, record);
    records.push_back(s.group_since(r, c));
  }
  panel_turned(s, {795, -280, 100}, 300, 180, 90, neon);
  // The painting stays in view, right of the caption in the top-left corner.
  s.camera(look_at({-250, -240, 0}, {60, -250, 790}));
  s.fly({{0, look_at({-250, -240, 0}, {60, -250, 790})},
         {2500, look_at({-120, -230, 250}, {40, -260, 790})},
         {5000, look_at({60, -250, 380}, {40, -270, 790})},
         {7200, look_at({200, -240, 420}, {60, -270, 790})}},
        2);
  for (size_t k = 0; k < records.size(); ++k) s.spin(records[k], 1, 8000, {60.0 + 30 * k, 0, 0});
  return s;
}

}  // namespace

void lounge_scenes(Scenes& out) {
  out.push_back({1, 13200, 128, main_room()});
  out.push_back({2, 4000, 128, bar()});
  out.push_back({3, 3500, 128, sculpture()});
  out.push_back({5, 7000, 128, host_corner()});
}

}  // namespace forge
