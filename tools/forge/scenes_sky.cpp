// Section 4: the long journey through a bright world above the clouds —
// cloud seas, floating islands, temples, bridges, falls, gardens, a city, the
// sun temple and the way back down to the green valley.
#include <cmath>

#include "tools/forge/scenes.h"

namespace forge {

namespace {

using namespace sky;
constexpr double kPi = 3.14159265358979323846;

// A sea of clouds below the traveller: gently rolling tiles, some puffed up.
void cloud_sea(Scene& s, double y, double cx, double cz, int n, double tile, int seed = 1) {
  s.note("the cloud sea");
  // The grid is centred on (cx, cz) and laid from its far left corner toward the viewer: 14 tiles
  // of 260 reach 1820 units each way. Sampling the noise in steps of 0.35 makes neighbouring
  // heights similar, which gives long swells rather than spikes. The seed fixes both the relief
  // and the choice of tiles with the second texture.
  terrain(
      s, {cx - n * tile / 2, y, cz + n * tile / 2}, {tile, 0, 0}, {0, 0, -tile}, n, n,
      [&](int i, int j) { return 60 * fbm(i * 0.35, j * 0.35, 64, seed, 2); },
      [&](int i, int j) -> int { return hash01(i, j, seed) > 0.85 ? heaven : clouds; });
}

// The usual sky of a stop of the journey: open sky above a rim of clouds.
// The ring is centred where the camera starts and, when the flight goes far,
// travels with it, so the camera never reaches it; its panels are no larger
// than the focal distance allows.
Scene with_sky(Scene s, int aspect, int sky_tex = heaven, int upper_tex = -1) {
  // Call this only when the scene's camera and flights are complete, since the ring is sized from
  // the simulated path. Its polygons come last, so the numbers already used by the scene's moves
  // stay valid. A negative upper_tex means one texture for the whole sky above the rim.
  if (upper_tex < 0) upper_tex = sky_tex;
  const double bottom = 450, top = -450;
  const double panel = aspect <= 128 ? 240 : aspect <= 250 ? 150 : 130;
  // Uses the end of the flights and not the last tick of all moves, which can be later: in
  // dimming() the sun moves on for 800 ticks after the camera has stopped.
  int end = s.last_camera_tick();
  std::vector<Scene::Camera> path = s.camera_path(end, 250);
  // Height is dropped here and below: the ring is placed by x and z alone, between fixed y values.
  V3 from{path.front().pos[0], 0, path.front().pos[2]};
  V3 to{path.back().pos[0], 0, path.back().pos[2]};
  // A flight that ends far from where it began takes the sky along the
  // straight way; one that stays about a place gets a ring round that place.
  bool travels = length(to - from) > 1200;
  // The box starts inside out, so the first sample sets both corners. Its middle serves as centre
  // for a flight that stays about one place, since the start may lie at the edge of such a path.
  V3 lo{1e9, 0, 1e9}, hi{-1e9, 0, -1e9};
  for (const Scene::Camera& c : path) {
    lo = {std::min(lo.x, double(c.pos[0])), 0, std::min(lo.z, double(c.pos[2]))};
    hi = {std::max(hi.x, double(c.pos[0])), 0, std::max(hi.z, double(c.pos[2]))};
  }
  V3 centre = travels ? from : (lo + hi) * 0.5;
  // The reach is the greatest horizontal distance between the camera and the ring's centre at the
  // same moment. For a travelling ring that centre slides along the straight line, so only the bow
  // of the path and its uneven speed count. A path with a single sample has equal ends and does
  // not travel, so the division by size - 1 cannot meet zero.
  double reach = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    V3 on = travels ? from + (to - from) * (static_cast<double>(i) / (path.size() - 1)) : centre;
    reach = std::max(reach, std::hypot(path[i].pos[0] - on.x, path[i].pos[2] - on.z));
  }
  // The margin of 700 applies for a reach from 400 to 1000. Below that the ring stays at 1100;
  // above it the cap of 1700 holds and the margin shrinks, so a wider flight needs this looked at
  // again.
  double r = std::clamp(reach + 700, 1100.0, 1700.0);
  int first = s.count();
  // Rounding up keeps panels within the allowed size. With r = 1100 and panels of 240 the
  // circumference of about 6912 needs 29 panels, and the height of 900 needs 4 rows; panels of 150
  // give 47 and 6.
  int around = static_cast<int>(std::ceil(2 * kPi * r / panel));
  int rows = static_cast<int>(std::ceil((bottom - top) / panel));
  // Row 0 is the lowest and forms the rim of clouds. The top two rows take the upper texture: with
  // 6 rows, rows 1 to 3 are sky and rows 4 and 5 upper.
  sky_ring(s, centre, r, bottom, top, around, rows, [sky_tex, upper_tex, rows](double, int row) {
    return row == 0 ? clouds : row < rows - 2 ? sky_tex : upper_tex;
  });
  // The drift is scaled to cover the whole way in `end` ticks: the bridge's 3500 units in 21000
  // ticks become about 167 per 1000. This is the same steady line the reach was measured against.
  // It also costs a scene that travels one of its 40 moves.
  if (travels && end > 0) s.spin(s.group_since(first, centre), 1, end, {}, (to - from) * (1000.0 / end));
  return s;
}

// Puffs of cloud standing in the air: two crossed panels each. They keep
// clear of a lane along x = c.x, where flights pass through.
void puffs(Scene& s, V3 c, double spread, int n, double size, int seed) {
  s.note("cloud puffs");
  for (int k = 0; k < n; ++k) {
    // Positions depend only on k and the seed, so a scene comes out the same on every run. The
    // spread in height is three tenths of that across.
    V3 p = c + V3{(hash01(k, 1, seed) - 0.5) * spread, (hash01(k, 2, seed) - 0.5) * spread * 0.3,
                  (hash01(k, 3, seed) - 0.5) * spread};
    // A puff closer to the lane than `size` is pushed outward by `size`: with 240, an offset of 50
    // becomes 290. The widest panel is 1.3 times `size`, reaching 156 to each side, so even a puff
    // at 240 leaves 84 units to the middle of the lane.
    if (std::fabs(p.x - c.x) < size) p.x += p.x < c.x ? -size : size;
    double w = size * (0.7 + 0.6 * hash01(k, 4, seed));
    panel(s, p, w, w * 0.7, puff);
    panel_turned(s, p, w, w * 0.7, 90, puff);
  }
}

// A tower standing at `base`, in storeys no taller than 140 units so that
// their faces stay within the rasteriser's range at long focal distances.
void tower(Scene& s, V3 base, double w, double h, int wall, int side, int top) {
  // A height of 400 gives 3 storeys of 133.3, and 280 gives 2 of exactly 140. The height must be
  // above zero, or no storey is built.
  int storeys = static_cast<int>(std::ceil(h / 140));
  double sh = h / storeys;
  for (int k = 0; k < storeys; ++k) {
    bool last = k == storeys - 1;
    // Storeys are stacked upward from the base, with centres at half, one and a half, two and a
    // half storey heights. Only the last gets the roof texture on its top face; the others are
    // covered by the storey above.
    block(s, base + V3{0, -sh * (k + 0.5), 0}, {w, sh, w}, {wall, wall, side, side, last ? top : wall, wall});
  }
}

// A temple of columns on an island.
void temple(Scene& s, V3 c, double r, int n) {
  s.note("temple");
  // c lies on the island's upper surface. The columns rise from there to 240 above it, where the
  // underside of the roof meets them; a new column height has to be matched in the roof and the
  // ceiling below.
  island(s, c, {r * 2.6, 120, r * 2.6}, marble, clouds);
  for (int k = 0; k < n; ++k) {
    double a = k * 2 * kPi / n;
    block(s, c + V3{r * std::sin(a), -120, r * std::cos(a)}, {40, 240, 40}, box_all(column));
  }
  // The roof, tiled like the island so that it stays drawable from afar; a
  // marble ceiling under it for flights that pass below.
  island(s, c + V3{0, -270, 0}, {r * 2.3, 30, r * 2.3}, roof, gold);
  // The ceiling has the roof's width, split into tiles of at most 200 units. A radius of 240 gives
  // a width of 552, so 3 by 3 tiles of 184.
  int tiles = static_cast<int>(std::ceil(r * 2.3 / 200));
  double t = r * 2.3 / tiles;
  grid(s, c + V3{-r * 1.15, -240, -r * 1.15}, {t, 0, 0}, {0, 0, t}, tiles, tiles, tex_all(marble));
}

// A camera circling `centre` at radius r and height y, from angle a0 by `turn`
// degrees over `ticks`, in n keys.
std::vector<Key> orbit(V3 centre, double r, double y, double a0, double turn, int t0, int ticks, int n,
                       V3 look_offset = {}) {
  std::vector<Key> keys;
  // Makes n + 1 keys, both ends included, so n must be at least 1. Angles count from +z toward +x,
  // which puts a0 = 180 on the near side. y is added to the centre's own height: the city's centre
  // at -150 with y = -100 flies at -250.
  for (int k = 0; k <= n; ++k) {
    double a = (a0 + turn * k / n) * kPi / 180;
    V3 p = centre + V3{r * std::sin(a), y, r * std::cos(a)};
    keys.push_back({t0 + ticks * k / n, look_at(p, centre + look_offset)});
  }
  return keys;
}

// Keys along a straight line from a to b, looking ahead by `ahead`.
std::vector<Key> glide(V3 a, V3 b, int t0, int ticks, int n, V3 ahead, double roll = 0) {
  std::vector<Key> keys;
  // The look-ahead vector is the same at every key, so the heading stays fixed and only the roll
  // changes. It starts at zero and then sways: a roll of 15 gives about 14.9 at the second key and
  // -3.8 at the third.
  for (int k = 0; k <= n; ++k) {
    V3 p = a + (b - a) * (static_cast<double>(k) / n);
    keys.push_back({t0 + ticks * k / n, look_at(p, p + ahead, roll * std::sin(k * 1.7))});
  }
  return keys;
}

// The still pose is taken from the first key so that the flight begins where the camera already
// stands. The list must not be empty.
void fly_keys(Scene& s, const std::vector<Key>& keys, int pieces = 1) {
  s.camera(keys.front().pose);
  s.fly(keys, pieces);
}

// Scene 10: the long opening flight of the journey, through a day and a
// night: the sky ring is day on the far side and night on the near side, the
// sun rises at the boundary as the night ends.
Scene journey() {
  // This scene builds its own ring for day and night, which is why sky_scenes() does not pass it
  // through with_sky().
  Scene s("above the clouds", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 14, 260, 3);
  temple(s, {0, -100, 1000}, 240, 8);
  island(s, {-900, 0, 250}, {460, 160, 460}, grass, clouds);
  tree(s, {-900, 0, 250}, 260, column, leaves);
  island(s, {900, -120, 150}, {420, 140, 420}, grass, clouds);
  block(s, {900, -220, 150}, {120, 200, 120}, {marble, marble, arch, arch, roof, marble});
  s.note("the night side: an island of crystals under the moon");
  island(s, {-500, 0, -900}, {440, 140, 440}, clouds, clouds);
  for (int k = 0; k < 5; ++k)
    block(s, {-620.0 + 60 * k, -90.0 - 20 * (k % 2), -900.0 + 40 * (k % 3)}, {50, 180 + 30.0 * (k % 3), 50},
          box_all(crystal));
  panel_turned(s, {-300, -650, -1550}, 260, 260, 180, puff);
  s.note("the sun, below the rim until the night ends");
  int sun_p = panel_turned(s, {1650, 200, 0}, 420, 420, 90, sun);
  puffs(s, {0, -80, 300}, 1500, 6, 240, 11);
  // The angle is in degrees with 180 on the near side, so night covers 160 degrees behind the
  // starting camera. The lowest row is tested first and stays cloud all the way round.
  sky_ring(s, {0, 0, 0}, 1800, 520, -700, 46, 5, [](double a, int row) {
    bool night = a > 100 && a < 260;  // the near half, behind the start
    if (row == 0) return clouds;
    return night ? stars : heaven;
  });
  std::vector<Key> keys = {
      {0, look_at({0, -200, -1000}, {0, -150, 1000})},        {4000, look_at({-350, -170, -300}, {0, -200, 1000})},
      {8000, look_at({-450, -260, 500}, {0, -260, 1000})},    {12000, look_at({-250, -260, 1400}, {0, -200, 1000})},
      {16000, look_at({350, -300, 1400}, {0, -220, 1000})},   {20000, look_at({700, -260, 750}, {900, -200, 150})},
      {24000, look_at({500, -220, -150}, {-900, -100, 250})}, {28000, look_at({-250, -200, -150}, {-900, -80, 250})},
      {31000, look_at({-450, -220, 100}, {-900, -80, 250})},  {35000, look_at({-300, -240, -250}, {-500, -100, -900})},
      {39000, look_at({0, -260, -450}, {-500, -200, -1300})}, {43000, look_at({500, -240, -450}, {1300, -150, -500})},
      {46000, look_at({700, -220, -100}, {1650, -150, 0})},   {50500, look_at({900, -230, 100}, {1650, -300, 0})}};
  s.camera(keys.front().pose);
  s.fly(keys, 1);
  s.spin(s.group_since(sun_p, {1650, 200, 0}), 42000, 51000, {0, 0, 0}, {0, -60, 0});
  return s;
}

// Scene 11: the sky bridge, a long way over the clouds.
Scene bridge() {
  Scene s("the sky bridge", kSet, kCount);
  cloud_sea(s, 500, 0, 1600, 18, 160, 5);
  s.note("the bridge deck and rails");
  // Thirty tiles of 120 bring the deck to z = 3600, just inside the island ahead, which is centred
  // on 3800. The posts stand in the middle of every second tile with their feet at deck level.
  grid(s, {-60, 0, 0}, {120, 0, 0}, {0, 0, 120}, 1, 30, tex_all(path));
  for (int k = 0; k < 30; k += 2) {
    block(s, {-70, -40, 60.0 + 120 * k}, {10, 80, 10}, box_all(column));
    block(s, {70, -40, 60.0 + 120 * k}, {10, 80, 10}, box_all(column));
  }
  island(s, {0, 0, 3800}, {600, 200, 500}, grass, clouds);
  panel(s, {0, -300, 4000}, 300, 300, sun);
  puffs(s, {0, 200, 1800}, 2400, 6, 240, 12);
  fly_keys(s,
           {{0, look_at({0, -60, -200}, {0, -60, 800})},
            {5000, look_at({0, -70, 800}, {0, -40, 1800})},
            {10000, look_at({0, -70, 1600}, {200, 200, 2500})},
            {15000, look_at({0, -60, 2500}, {0, -60, 3800})},
            {21000, look_at({0, -60, 3300}, {0, -150, 4000})}},
           2);
  return s;
}

// Scene 12: falls of light pouring from floating cliffs.
Scene falls() {
  Scene s("the falls of light", kSet, kCount);
  cloud_sea(s, 400, 0, 600, 18, 200, 7);
  std::vector<int> water_polys;
  // The water begins at y = -260, the underside of a cliff 140 thick with its top at -400. Three
  // pieces of 200 take it down to 340, just above the cloud sea at 400. Starting frames are offset
  // by piece and by fall.
  for (int k = 0; k < 3; ++k) {
    double x = -700 + 700 * k;
    island(s, {x, -400, 1000}, {500, 140, 300}, grass, clouds);
    for (int j = 0; j < 3; ++j) {
      water_polys.push_back(s.quad({x - 150, -260.0 + 200 * j, 860}, {300, 0, 0}, {0, 200, 0}, fall0 + (j + k) % 4));
    }
  }
  s.note("the cave behind the falls");
  room(s, {0, 400, 1200}, {1800, 120, 300}, 300, path, marble, clouds);
  fly_keys(s,
           {{0, look_at({0, -200, -600}, {0, -250, 1000})},
            {4000, look_at({-500, -150, 200}, {-700, -200, 900})},
            {8000, look_at({-300, -100, 600}, {0, -150, 900})},
            {12000, look_at({0, -100, 1000}, {600, -100, 1000})},
            {16000, look_at({500, -150, 1100}, {900, -200, 1000})},
            {20000, look_at({700, -200, 500}, {0, -250, 1000})},
            {24200, look_at({0, -300, -200}, {0, -200, 1000})}},
           2);
  for (size_t k = 0; k < water_polys.size(); ++k) s.cycle(water_polys[k], 1, 25000, fall0, fall3, 80);
  return s;
}

Scene crystals() {
  Scene s("the crystal field", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 150, 13);
  for (int k = 0; k < 10; ++k) {
    // Radii repeat every 3 crystals and heights every 4, so among ten crystals no two share both.
    // The group is formed inside the loop, before the next box is added, so each crystal has its
    // own spin.
    double a = k * 2 * kPi / 10, r = 300 + 200 * (k % 3);
    V3 c{r * std::sin(a), 100 - 80.0 * (k % 4), r * std::cos(a)};
    int first = box(s, c, {80, 220, 80}, box_all(crystal));
    s.spin(s.group_since(first, c), 1, 6000, {0, 30.0 + 10 * k, 0});
  }
  std::vector<Key> keys = orbit({0, 0, 0}, 900, -250, 200, 60, 0, 5000, 6, {0, 50, 0});
  s.camera(keys.front().pose);
  s.fly(keys, 1);
  return s;
}

Scene gardens() {
  Scene s("the gardens of the air", kSet, kCount);
  cloud_sea(s, 400, 0, 0, 14, 220, 17);
  island(s, {0, 0, 0}, {1400, 160, 1400}, grass, clouds);
  s.note("trees and paths");
  // A 3 by 3 grid: k % 3 picks the column and k / 3 the row, 450 units apart, with heights
  // alternating between 240 and 280.
  for (int k = 0; k < 9; ++k)
    tree(s, {-450.0 + 450 * (k % 3), 0, -450.0 + 450 * (k / 3)}, 240 + 40 * (k % 2), column, leaves);
  // The paths lie 2 units above the island's surface so that they do not share a plane with the
  // grass.
  grid(s, {-40, -2, -700}, {80, 0, 0}, {0, 0, 140}, 1, 10, tex_all(path));
  grid(s, {-700, -2, -40}, {140, 0, 0}, {0, 0, 80}, 10, 1, tex_all(path));
  fly_keys(s,
           {{0, look_at({0, -120, -1100}, {0, -100, 0})},
            {4000, look_at({-200, -120, -500}, {0, -100, 400})},
            {8000, look_at({-600, -140, 0}, {500, -100, 0})},
            {12000, look_at({0, -300, 200}, {0, 0, 700})},
            {16000, look_at({600, -150, 600}, {0, -100, 0})},
            {20000, look_at({800, -200, -500}, {0, -100, 0})},
            {23100, look_at({0, -450, -1200}, {0, -100, 0})}},
           2);
  return s;
}

Scene signpost() {
  Scene s("the signpost", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 150, 19);
  island(s, {0, 0, 0}, {400, 120, 400}, grass, clouds);
  block(s, {0, -100, 0}, {20, 200, 20}, box_all(column));
  // Taken after the post, so only the two sign panels turn. They are set half a turn apart, one
  // for each side.
  int first = s.count();
  panel(s, {0, -240, 0}, 160, 100, sign);
  panel_turned(s, {0, -240, 0}, 160, 100, 180, sign);
  s.spin(s.group_since(first, {0, -240, 0}), 1, 6000, {0, 40, 0});
  puffs(s, {0, 0, 0}, 1500, 6, 200, 21);
  fly_keys(s, orbit({0, -150, 0}, 600, -50, 30, 50, 0, 5200, 4), 1);
  return s;
}

// A quick flight down a canyon of cloud puffs, banking as it goes; the puffs
// turn slowly in the wind.
Scene quick_flight(const std::string& title, int seed, int ticks) {
  Scene s(title, kSet, kCount);
  cloud_sea(s, 300, 0, 1000, 16, 160, seed);
  s.note("two walls of puffs along the way");
  std::vector<Group> walls;
  // Visits -1 and then 1. The side also feeds the hash, so the two walls are not mirror images:
  // their puffs stand between 230 and 290 units from the middle at different places.
  for (int side = -1; side <= 1; side += 2) {
    int first = s.count();
    for (int k = 0; k < 9; ++k) {
      V3 p{side * (230.0 + 60 * hash01(k, side, seed)), -60.0 - 120 * hash01(k, 7, seed), 250.0 * k};
      panel(s, p, 240, 180, puff);
      panel_turned(s, p, 240, 180, 90, puff);
    }
    // The pivot is halfway along the wall, and the spin is about z, the direction of flight.
    // Opposite signs make the walls lean in opposite senses, about 13 degrees by the end of a
    // 4200-tick flight.
    walls.push_back(s.group_since(first, {side * 250.0, -100, 1000}));
  }
  puffs(s, {0, -200, 1000}, 1800, 8, 200, seed + 1);
  fly_keys(s, glide({0, -100, -300}, {0, -60, 1700}, 0, ticks + 200, 5, {0, 60, 800}, 15), 2);
  s.spin(walls[0], 1, ticks + 200, {0, 0, 3});
  s.spin(walls[1], 1, ticks + 200, {0, 0, -3});
  return s;
}

Scene rainbow_gate() {
  Scene s("the rainbow gate", kSet, kCount);
  cloud_sea(s, 300, 0, 500, 16, 160, 23);
  s.note("arches of rainbow");
  for (int g = 0; g < 3; ++g) {
    double z = 400.0 + 500 * g;
    for (int k = 0; k < 9; ++k) {
      // Nine segments of 20 degrees make a half circle from left to right, centred at y = 250,
      // with its crown at -270. The corners follow quad_raw's order: a1 is the right-hand end and
      // 520 the outer edge, so the texture starts at top right.
      double a0 = -kPi / 2 + k * kPi / 9, a1 = a0 + kPi / 9;
      auto p = [&](double a, double r) { return V3{r * std::sin(a), 250 - r * std::cos(a), z}; };
      s.quad_raw(p(a1, 520), p(a0, 520), p(a0, 420), p(a1, 420), rainbow);
    }
  }
  fly_keys(s, glide({-300, -150, -500}, {100, 0, 1300}, 0, 5200, 4, {0, 50, 800}), 1);
  return s;
}

Scene through_gate() {
  Scene s("through the gate", kSet, kCount);
  s.note("a ring tunnel of rainbow");
  // The tunnel closes off the view by itself, so this scene gets no sky ring. The camera stops at
  // z = 2600, 400 units before the mouth, with the sun standing beyond it.
  tunnel(
      s, {0, 0, 0}, 0, 3000, 10, 15, [](int) { return 260.0; },
      [](int k, int ring) -> int { return (k + ring) % 5 == 0 ? puff : (ring % 2 ? rainbow : heaven); });
  int sun_p = panel(s, {0, 0, 3400}, 600, 600, sun);
  (void)sun_p;
  fly_keys(s, glide({0, 0, 0}, {0, 0, 2600}, 0, 3000, 3, {0, 0, 800}, 30), 2);
  return s;
}

Scene feathers() {
  Scene s("the feather forest", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 150, 29);
  for (int k = 0; k < 14; ++k) {
    double a = k * 2 * kPi / 14, r = 250 + 300 * hash01(k, 0, 29);
    V3 c{r * std::sin(a), 0, r * std::cos(a)};
    int first = s.count();
    panel_turned(s, c, 200, 420, k * 25.0, feather);
    s.spin(s.group_since(first, c + V3{0, 210, 0}), 1, 9000, {0, 20.0 + 5 * (k % 4), 0});
  }
  std::vector<Key> keys = orbit({0, -60, 0}, 650, -140, 0, 120, 0, 8100, 6);
  fly_keys(s, keys, 1);
  return s;
}

Scene harbour() {
  Scene s("the cloud harbour", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 160, 31);
  s.note("piers");
  // The piers cover x from -500, -100 and 300, each 100 wide. The ships at -300, 100 and 500 lie
  // beside them, with open space between hull and pier.
  for (int k = 0; k < 3; ++k) grid(s, {-500.0 + 400 * k, 100, -600}, {100, 0, 0}, {0, 0, 150}, 1, 8, tex_all(path));
  s.note("ships");
  for (int k = 0; k < 3; ++k) {
    V3 c{-300.0 + 400 * k, 40, 0};
    int first = block(s, c, {160, 80, 400}, {roof, roof, gold, gold, path, roof});
    panel(s, c + V3{0, -180, 0}, 220, 200, sail);
    s.spin(s.group_since(first, c), 1, 7000, {0, 0, 6.0 * (k % 2 ? 1 : -1)});
  }
  fly_keys(s,
           {{0, look_at({-600, -200, -900}, {0, 0, 0})},
            {3000, look_at({0, -150, -800}, {100, 0, 0})},
            {6200, look_at({600, -250, -500}, {0, 0, 100})}},
           2);
  return s;
}

Scene ships() {
  Scene s("ships of the air", kSet, kCount);
  cloud_sea(s, 400, 0, 800, 22, 140, 37);
  std::vector<Group> fleet;
  for (int k = 0; k < 4; ++k) {
    V3 c{-450.0 + 300 * k, -40.0 * k, 200.0 + 200 * (k % 2)};
    int first = block(s, c, {140, 70, 360}, {roof, roof, gold, gold, path, roof});
    panel(s, c + V3{0, -160, 0}, 200, 180, sail);
    fleet.push_back(s.group_since(first, c));
  }
  // No turn, only a drift ahead, faster for each ship: by tick 24000 the first has moved 1440
  // units and the last 2160. The camera flies forward too, so the fleet stays near it.
  for (size_t k = 0; k < fleet.size(); ++k) s.spin(fleet[k], 1, 25000, {0, 0, 0}, {0, 0, 60.0 + 10 * k});
  fly_keys(s,
           {{0, look_at({-200, -250, -900}, {0, -100, 300})},
            {6000, look_at({-700, -200, 0}, {0, -100, 700})},
            {12000, look_at({-600, -300, 700}, {0, -100, 1000})},
            {18000, look_at({300, -250, 900}, {0, -100, 1500})},
            {24500, look_at({0, -350, 1500}, {0, -100, 2200})}},
           2);
  return s;
}

Scene city() {
  Scene s("the city in the sky", kSet, kCount);
  cloud_sea(s, 400, 0, 0, 14, 220, 41);
  island(s, {0, 0, 0}, {1600, 160, 1600}, path, clouds);
  s.note("towers");
  for (int k = 0; k < 12; ++k) {
    double a = k * 2 * kPi / 12, r = 550;
    double h = 300 + 250 * hash01(k, 0, 41);
    tower(s, {r * std::sin(a), 0, r * std::cos(a)}, 120, h, marble, arch, roof);
  }
  s.note("the gate");
  block(s, {-180, -160, -800}, {80, 320, 80}, box_all(column));
  block(s, {180, -160, -800}, {80, 320, 80}, box_all(column));
  box(s, {0, -340, -800}, {440, 60, 80}, box_all(gold));
  // The circle of radius 300 runs inside the ring of towers at 550, so the camera looks across the
  // middle at the far ones. One more key then takes it out in front of the gate; its tick must be
  // later than the orbit's last, 24000.
  std::vector<Key> keys = orbit({0, -150, 0}, 300, -100, 180, 300, 0, 24000, 12);
  keys.push_back({27200, look_at({0, -150, -1200}, {0, -200, -800})});
  fly_keys(s, keys, 1);
  return s;
}

Scene sun_temple() {
  Scene s("the sun temple", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 150, 43);
  temple(s, {0, 0, 0}, 300, 10);
  s.note("golden rings");
  // The rings span radii 200 to 240, 260 to 300 and 320 to 360, so they do not touch. Each is its
  // own group about the common centre, turning at 40, 10 and -20 degrees per 1000 ticks; the
  // middle one also tumbles about x.
  for (int g = 0; g < 3; ++g) {
    int first = s.count();
    for (int k = 0; k < 10; ++k) {
      double a0 = k * 2 * kPi / 10, a1 = a0 + 2 * kPi / 10;
      double r0 = 200.0 + 60 * g, r1 = r0 + 40;
      auto p = [&](double a, double r) { return V3{r * std::sin(a), -150 - r * std::cos(a), 0}; };
      s.quad_raw(p(a1, r1), p(a0, r1), p(a0, r0), p(a1, r0), gold);
    }
    s.spin(s.group_since(first, {0, -150, 0}), 1, 15000, {g == 1 ? 30.0 : 0, 0, 40.0 - 30 * g});
  }
  fly_keys(s,
           {{0, look_at({0, -200, -1200}, {0, -150, 0})},
            {5000, look_at({-300, -200, -700}, {0, -150, 0})},
            {10000, look_at({0, -150, -420}, {0, -150, 0})},
            {14200, look_at({200, -300, -350}, {0, -200, 0})}},
           2);
  return s;
}

Scene sun_disc() {
  Scene s("the sun disc", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 150, 47);
  int first = s.count();
  panel(s, {0, -250, 0}, 400, 400, sun);
  panel_turned(s, {0, -250, 0}, 400, 400, 180, sun);
  s.spin(s.group_since(first, {0, -250, 0}), 1, 11000, {0, 36, 20});
  puffs(s, {0, 0, 0}, 1600, 6, 220, 48);
  fly_keys(s, orbit({0, -200, 0}, 900, -80, 10, 40, 0, 10200, 4), 1);
  return s;
}

Scene stairs() {
  Scene s("the stair of clouds", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 160, 53);
  s.note("steps of cloud spiralling up");
  // Sixteen steps of 30 degrees run 450 degrees from first to last, each 45 units higher than the
  // one before, from y = 200 to -475.
  for (int k = 0; k < 16; ++k) {
    double a = k * kPi / 6, r = 300;
    island(s, {r * std::sin(a), 200.0 - 45 * k, r * std::cos(a)}, {180, 40, 140}, path, column);
  }
  std::vector<Key> keys;
  for (int k = 0; k <= 8; ++k) {
    // The camera climbs outside the stair at radius 700, with the same 30 degrees per key but 60
    // units of height. Its target on the axis stays 100 units below it.
    double a = k * kPi / 6 - 0.5;
    V3 p{700 * std::sin(a), 0.0 - 60 * k, 700 * std::cos(a)};
    keys.push_back({k * 12200 / 8, look_at(p, {0, 100.0 - 60 * k, 0})});
  }
  fly_keys(s, keys, 1);
  return s;
}

Scene lake() {
  Scene s("the still lake", kSet, kCount);
  cloud_sea(s, 300, 0, 0, 14, 170, 59);
  island(s, {0, 0, 0}, {1200, 120, 1200}, grass, clouds);
  s.note("the lake");
  std::vector<int> water_polys;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      int p = s.quad({-400.0 + 200 * i, -2, 400.0 - 200 * j}, {200, 0, 0}, {0, 0, -200}, water);
      water_polys.push_back(p);
    }
  int ship = block(s, {0, -40, 0}, {120, 60, 300}, {roof, roof, gold, gold, path, roof});
  // The group is formed before the trees are added; later it would take them in and they would
  // turn with the ship.
  s.spin(s.group_since(ship, {0, -40, 0}), 1, 17000, {0, 5, 0});
  tree(s, {-500, 0, -500}, 260, column, leaves);
  tree(s, {500, 0, 500}, 260, column, leaves);
  fly_keys(s, orbit({0, 0, 0}, 800, -260, 200, 80, 0, 16200, 8), 1);
  return s;
}

Scene way_back() {
  Scene s("the way back down", kSet, kCount);
  s.note("three layers of cloud to pass through");
  for (int layer = 0; layer < 3; ++layer)
    field_of(s, 300.0 + 500 * layer, 0, 0, 15, 15, 140,
             [layer](int i, int j) -> int { return (i * 7 + j * 3 + layer) % 5 ? clouds : puff; });
  temple(s, {600, 100, 600}, 160, 6);
  island(s, {-600, 600, -400}, {400, 100, 400}, grass, clouds);
  s.note("the green ground below the last layer");
  terrain(
      s, {-1050, 1900, 1050}, {140, 0, 0}, {0, 0, -140}, 15, 15,
      [](int i, int j) { return 80 * fbm(i * 0.4, j * 0.4, 64, 31, 2); }, tex_all(grass));
  std::vector<Key> keys;
  // One full circle in ten steps of 36 degrees, sinking 150 each time from y = -100 to 1400. That
  // passes the layers at 300, 800 and 1300 and stays above the ground at 1900. The target sinks
  // faster, so the view tilts further down.
  for (int k = 0; k <= 10; ++k) {
    double a = k * kPi / 5;
    V3 p{600 * std::sin(a), -100.0 + 150 * k, 600 * std::cos(a)};
    keys.push_back({k * 25200 / 10, look_at(p, {0, 200.0 + 180 * k, 0})});
  }
  fly_keys(s, keys, 1);
  return s;
}

Scene green_land() {
  Scene s("green land below", kSet, kCount);
  s.note("a thin layer of cloud above green hills");
  field_of(s, 0, 0, 600, 12, 12, 180, [](int i, int j) -> int { return (i + 2 * j) % 4 ? puff : clouds; });
  // Used for the terrain and again for the objects on it, so both get the same height at a grid
  // point.
  auto hill = [](int i, int j) { return 200 * fbm(i * 0.3, j * 0.3, 64, 61, 2); };
  terrain(s, {-1200, 700, 2000}, {200, 0, 0}, {0, 0, -200}, 12, 14, hill, tex_all(grass));
  s.note("trees and farmhouses on the hills");
  for (int k = 0; k < 10; ++k) {
    // Multiplying by 5 and 7 modulo 11 scatters the ten objects without repeating a column or a
    // row. For k = 1 this gives i = 6 and j = 9, which is x = 0 and z = 200. The line below
    // repeats the terrain's origin and tile size, so the two must change together.
    int i = 1 + (k * 5) % 11, j = 2 + (k * 7) % 11;
    V3 ground{-1200.0 + 200 * i, 700 - hill(i, j), 2000.0 - 200 * j};
    if (k % 3 == 0)
      block(s, ground + V3{0, -50, 0}, {120, 100, 100}, {arch, arch, marble, marble, roof, marble});
    else
      tree(s, ground, 200, column, leaves);
  }
  fly_keys(s,
           {{0, look_at({0, -200, -600}, {0, 0, 400})},
            {4000, look_at({0, -50, 200}, {0, 300, 900})},
            {8000, look_at({0, 200, 800}, {0, 700, 1600})},
            {11200, look_at({0, 300, 1000}, {0, 700, 1800})}},
           2);
  return s;
}

Scene valley() {
  Scene s("the home valley", kSet, kCount);
  terrain(
      s, {-1280, 300, 1280}, {160, 0, 0}, {0, 0, -160}, 16, 16,
      [](int i, int j) {
        // Grid point (8, 8) is the world's middle, where the tower stands. The land rises 24 units
        // per tile away from it, 192 at the middle of an edge, which makes the valley a bowl; the
        // noise only roughens it.
        double d = std::hypot(i - 8, j - 8);
        return 24 * d + 50 * fbm(i * 0.3, j * 0.3, 64, 67, 2);
      },
      [](int i, int j) -> int { return (i == 8 || j == 8) ? path : grass; });
  s.note("the tower and its bell");
  tower(s, {0, 300, 0}, 160, 400, marble, arch, roof);
  int bell = box(s, {0, -170, 0}, {90, 90, 90}, box_all(gold));
  // The pivot is the bell's top edge, 45 above its centre, so it swings as if hung there.
  Group bell_g = s.group_since(bell, {0, -215, 0});
  for (int k = 0; k < 6; ++k) {
    int from = 9000 + k * 2000;
    // One swing is 20 degrees to one side for ticks 9000..9500, then 340, the same as 20 to the
    // other side, for 9501..10000. The second move starts one tick later so the two never act
    // together. The bell then rests until 11000.
    s.place(bell_g, from, from + 500, {0, 0, 0}, {0, 0, 20});
    s.place(bell_g, from + 501, from + 1000, {0, 0, 0}, {0, 0, 340});
  }
  for (int k = 0; k < 5; ++k) tree(s, {-700.0 + 350 * k, 150, 600}, 220, column, leaves);
  fly_keys(s,
           {{0, look_at({0, -300, -1300}, {0, 0, 0})},
            {6000, look_at({-600, -250, -700}, {0, -100, 0})},
            {12000, look_at({-500, -200, 300}, {0, -150, 0})},
            {18000, look_at({300, -250, 700}, {0, -150, 0})},
            {24000, look_at({700, -300, -200}, {0, -150, 0})},
            {27200, look_at({300, -500, -900}, {0, -150, 0})}},
           2);
  return s;
}

Scene look_up() {
  Scene s("one more look up", kSet, kCount);
  s.note("clouds overhead");
  // A negative y puts this field above the camera, which flies at about y = 40 and pitches up to
  // 55 degrees to see it.
  field_of(s, -600, 0, 0, 12, 12, 160, [](int i, int j) -> int { return (i + j) % 3 ? clouds : heaven; });
  terrain(
      s, {-900, 200, 900}, {150, 0, 0}, {0, 0, -150}, 12, 12,
      [](int i, int j) { return 40 * fbm(i * 0.4, j * 0.4, 64, 71, 2); }, tex_all(grass));
  fly_keys(s,
           {{0, {{0, 50, -300}, 0, 10, 0}},
            {3000, {{0, 40, 0}, 20, 40, 0}},
            {6000, {{0, 40, 300}, 60, 55, 0}},
            {9200, {{0, 40, 500}, 100, 30, 0}}},
           2);
  return s;
}

// The end of the journey's day: the temple seen once more against a sun
// that sinks behind the rim of clouds.
Scene dimming(const std::string& title, int seed, int ticks, double sun_from) {
  Scene s(title, kSet, kCount);
  cloud_sea(s, 300, 0, 0, 16, 160, seed);
  temple(s, {0, 0, 400}, 180, 8);
  int sun_p = panel(s, {430, sun_from, 1000}, 260, 260, sun);
  // The drift is chosen to bring the sun to y = 320 at ticks + 1000. From -450 with 13000 ticks it
  // is 55 per 1000, so on the last frame shown the sun is at 265 and still sinking.
  s.spin(s.group_since(sun_p, {430, sun_from, 1000}), 1, ticks + 1000, {0, 0, 10},
         {0, (320 - sun_from) * 1000.0 / (ticks + 1000), 0});
  puffs(s, {0, 0, 200}, 1400, 6, 240, seed + 2);
  // Both the camera and its target are 150 above the orbit's centre, so the view stays level.
  fly_keys(s, orbit({0, -150, 400}, 650, -150, 160, 40, 0, ticks + 200, 4, {0, -150, 0}), 1);
  return s;
}

// Scene 19: the great sky road, a long climb past columns and gates.
Scene sky_road() {
  Scene s("the great sky road", kSet, kCount);
  s.note("a long strip of cloud sea under the road");
  terrain(
      s, {-750, 400, 4600}, {150, 0, 0}, {0, 0, -150}, 10, 34,
      [](int i, int j) { return 50 * fbm(i * 0.35, j * 0.35, 64, 89, 2); },
      [](int i, int j) -> int { return hash01(i, j, 89) > 0.85 ? heaven : clouds; });
  s.note("the road, climbing");
  // Each piece starts where the one before it ends, 160 further on and 6 higher, so the road has
  // no gaps.
  for (int k = 0; k < 30; ++k) s.quad({-80, -6.0 * k, 160.0 * k - 200}, {160, 0, 0}, {0, -6, 160}, path);
  s.note("columns and gates along the road");
  for (int k = 0; k < 10; ++k) {
    // The columns follow the road's slope of 6 in 160, so each pair stands 18 units higher than
    // the last. The beams rest on the column tops at y - 220 and span their outer edges; they come
    // at k = 1, 4 and 7.
    double z = 480.0 * k, y = -z / 160 * 6;
    block(s, {-140, y - 110, z}, {40, 220, 40}, box_all(column));
    block(s, {140, y - 110, z}, {40, 220, 40}, box_all(column));
    if (k % 3 == 1) box(s, {0, y - 235, z}, {320, 30, 50}, {gold, gold, gold, gold, roof, marble});
  }
  island(s, {0, -200, 5100}, {600, 200, 400}, marble, clouds);
  fly_keys(s, glide({0, -80, -400}, {0, -260, 4500}, 0, 30200, 12, {0, 20, 900}, 10), 1);
  return s;
}

}  // namespace

// The focal distance is written twice for scenes with a ring, and both values must agree, because
// with_sky() picks its panel size from it. The last three entries darken the sky through its
// textures: all day, then dusk below stars, then stars alone above the rim.
void sky_scenes(Scenes& out) {
  out.push_back({10, 50000, 128, journey()});
  out.push_back({11, 25000, 250, with_sky(bridge(), 250)});
  out.push_back({12, 27000, 128, with_sky(falls(), 128)});
  out.push_back({13, 4800, 250, with_sky(crystals(), 250)});
  out.push_back({14, 22900, 128, with_sky(gardens(), 128)});
  out.push_back({15, 4990, 250, with_sky(signpost(), 250)});
  out.push_back({16, 3800, 250, with_sky(quick_flight("between the puffs", 83, 3800), 250)});
  out.push_back({17, 4990, 128, with_sky(rainbow_gate(), 128)});
  out.push_back({18, 2900, 128, through_gate()});
  out.push_back({19, 30000, 250, with_sky(sky_road(), 250)});
  out.push_back({20, 7900, 128, with_sky(feathers(), 128)});
  out.push_back({21, 5960, 250, with_sky(harbour(), 250)});
  out.push_back({22, 24000, 250, with_sky(ships(), 250)});
  out.push_back({23, 27000, 250, with_sky(city(), 250)});
  out.push_back({24, 14000, 300, with_sky(sun_temple(), 300)});
  out.push_back({25, 10000, 250, with_sky(sun_disc(), 250)});
  out.push_back({26, 12000, 250, with_sky(stairs(), 250)});
  out.push_back({27, 4000, 250, with_sky(quick_flight("a gust of wind", 97, 4000), 250)});
  out.push_back({28, 16000, 250, with_sky(lake(), 250)});
  out.push_back({29, 25000, 250, way_back()});
  out.push_back({30, 11000, 250, green_land()});
  out.push_back({31, 27000, 250, with_sky(valley(), 250)});
  out.push_back({32, 9000, 250, look_up()});
  out.push_back({33, 13000, 250, with_sky(dimming("the light dims", 101, 13000, -450), 250, heaven)});
  out.push_back({34, 8000, 250, with_sky(dimming("last light", 103, 8000, -150), 250, dusk, stars)});
  out.push_back({35, 7000, 250, with_sky(dimming("the sky turns dark", 107, 7000, 150), 250, stars)});
}

}  // namespace forge
