/*
 * Collects textured quads and timed moves for one scene and writes them as the text the engine
 * reads. Quads are numbered in the order they are added, and object moves refer to them by those
 * numbers. fly() turns key poses into camera moves of constant speed while stepping a simulated
 * camera, whose position, angles and time carry over from one flight to the next; flights must
 * therefore be added in time order. camera_path() replays the stored moves with the same
 * arithmetic, and text() runs check() before it writes anything.
 */
#include "tools/forge/scene.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace forge {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

int to_int(double v) {
  double r = std::round(v);
  // The bounds are symmetric, so a result can always be negated without overflow; -2147483648
  // itself is refused.
  if (r < -2147483647.0 || r > 2147483647.0) throw std::logic_error("number out of range");
  return static_cast<int>(r);
}

// An angle in hundredths of a degree brought into 0..36000 (kind-1 and file angles).
int engine_angle(double deg) {
  // The remainder keeps the sign of the dividend, hence the correction: -90 degrees gives -9000,
  // then 27000.
  int a = to_int(deg * 100.0) % 36000;
  return a < 0 ? a + 36000 : a;
}

double wrap180(double h) {  // hundredths into (-18000, 18000]
  // fmod leaves a value strictly within one turn either way, so a single step of 36000 is enough:
  // 27000 becomes -9000, and -18000 becomes 18000.
  h = std::fmod(h, 36000.0);
  if (h > 18000) h -= 36000;
  if (h <= -18000) h += 36000;
  return h;
}

// World-to-camera angles of the engine (about x, y, z, hundredths) for a pose.
// Two triples give the same turn; `near` picks the one closest to it.
std::array<double, 3> engine_angles(const Pose& p, const std::array<double, 3>& near) {
  double ps = p.yaw * kRad, th = p.pitch * kRad, ph = p.roll * kRad;
  // At zero angles f is +z, r is +x and d is +y. A positive pitch tips f toward negative y, and
  // roll then turns r and d about f.
  V3 f{std::sin(ps) * std::cos(th), -std::sin(th), std::cos(ps) * std::cos(th)};
  V3 r{std::cos(ps), 0, -std::sin(ps)};
  V3 d = cross(f, r);
  V3 rr = r * std::cos(ph) + d * std::sin(ph);
  V3 dd = d * std::cos(ph) - r * std::sin(ph);
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  double ay = std::asin(std::fmax(-1.0, std::fmin(1.0, -f.x)));
  double ax = std::atan2(f.y, f.z), az = std::atan2(dd.x, rr.x);
  std::array<double, 3> a{ax / kRad * 100, ay / kRad * 100, az / kRad * 100};
  // Half a turn about x and z, with y mirrored about 90 degrees, is the same rotation: (0, 80, 0)
  // equals (180, 100, 180) in degrees.
  std::array<double, 3> b{a[0] + 18000, 18000 - a[1], a[2] + 18000};
  auto settle = [&](std::array<double, 3> s) {
    double cost = 0;
    for (int i = 0; i < 3; ++i) {
      // Moves each angle by whole turns to lie within half a turn of its neighbour: near 35900, an
      // angle of 100 becomes 36100. Results can thus leave 0..36000, which keeps a series of them
      // free of jumps.
      s[i] = near[i] + wrap180(s[i] - near[i]);
      cost += std::fabs(s[i] - near[i]);
    }
    return std::pair{s, cost};
  };
  auto [sa, ca] = settle(a);
  auto [sb, cb] = settle(b);
  return ca <= cb ? sa : sb;
}

double catmull(double p0, double p1, double p2, double p3, double u) {
  // The curve passes through p1 at u = 0 and p2 at u = 1; p0 and p3 only shape the slopes there,
  // so neighbouring segments join smoothly.
  return 0.5 * ((2 * p1) + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                (-p0 + 3 * p1 - 3 * p2 + p3) * u * u * u);
}

}  // namespace

double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalized(V3 a) { return a * (1.0 / length(a)); }

// Turns about x, then y, then z; another order gives another result. With 90 degrees about x, (0,
// 1, 0) goes to (0, 0, 1).
V3 rotated(V3 p, V3 deg, V3 pivot) {
  V3 q = p - pivot;
  double c = std::cos(deg.x * kRad), s = std::sin(deg.x * kRad);
  q = {q.x, q.y * c - q.z * s, q.y * s + q.z * c};
  c = std::cos(deg.y * kRad), s = std::sin(deg.y * kRad);
  q = {q.x * c + q.z * s, q.y, -q.x * s + q.z * c};
  c = std::cos(deg.z * kRad), s = std::sin(deg.z * kRad);
  q = {q.x * c - q.y * s, q.x * s + q.y * c, q.z};
  return q + pivot;
}

// The target must differ from the position, as the direction is divided by its length. From the
// origin, a target at (10, 0, 0) gives yaw 90 and pitch 0.
Pose look_at(V3 pos, V3 target, double roll) {
  V3 d = normalized(target - pos);
  Pose p;
  p.pos = pos;
  p.yaw = std::atan2(d.x, d.z) / kRad;
  p.pitch = std::asin(-d.y) / kRad;
  p.roll = roll;
  return p;
}

Scene::Scene(std::string title, int texset, int texcount)
    : title_(std::move(title)), texset_(texset), texcount_(texcount) {}

int Scene::quad(V3 tl, V3 right, V3 down, int tex) {
  // Vertices go top right, top left, bottom left, bottom right.
  return quad_raw(tl + right, tl, tl + down, tl + right + down, tex);
}

int Scene::quad_raw(V3 p0, V3 p1, V3 p2, V3 p3, int tex) {
  Poly p{tex, {}};
  const V3 v[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) p.v[i] = {to_int(v[i].x), to_int(v[i].y), to_int(v[i].z)};
  polys_.push_back(p);
  return count() - 1;
}

// If no polygon was added since `first`, the last index falls below the first, and check() rejects
// any move that uses the group.
Group Scene::group_since(int first, V3 pivot) const { return {first, count() - 1, pivot}; }

// Tied to the next polygon to be added, since text() prints a note just before the polygon with
// that number.
void Scene::note(const std::string& text) { notes_.emplace_back(count(), text); }

void Scene::camera(const Pose& start) {
  std::array<double, 3> a = engine_angles(start, {0, 0, 0});
  for (int i = 0; i < 3; ++i) {
    cam0_[i] = to_int(i == 0 ? start.pos.x : i == 1 ? start.pos.y : start.pos.z);
    // Brings the angles, which come back around zero, into the range check() demands: -9000
    // becomes 27000.
    int e = to_int(a[i]) % 36000;
    cam0_[3 + i] = e < 0 ? e + 36000 : e;
  }
  has_camera_ = true;
  for (int i = 0; i < 3; ++i) {
    // Starts from the rounded integers that go into the file, not from the exact pose, so that the
    // simulation and the file begin at the same place.
    sim_.pos[i] = static_cast<float>(cam0_[i]);
    sim_.ang[i] = static_cast<float>(cam0_[3 + i]);
    last_angles_[i] = cam0_[3 + i];
  }
  sim_t_ = 0;
}

void Scene::fly(const std::vector<Key>& given, int pieces) {
  if (given.size() < 2) throw std::logic_error("a flight needs two keys");
  // Headings turn the short way between keys, whatever side of +-180 they lie.
  std::vector<Key> keys = given;
  // Keys at 170 and -170 become 170 and 190, a turn of 20 degrees instead of 340.
  for (size_t i = 1; i < keys.size(); ++i) {
    while (keys[i].pose.yaw - keys[i - 1].pose.yaw > 180) keys[i].pose.yaw -= 360;
    while (keys[i].pose.yaw - keys[i - 1].pose.yaw < -180) keys[i].pose.yaw += 360;
  }
  if (!has_camera_) camera(keys.front().pose);
  if (keys.front().t < sim_t_) throw std::logic_error("flights must follow each other in time");
  // Sample the smooth path at the ends of the pieces.
  auto at = [&](size_t i) -> const Pose& { return keys[std::min(i, keys.size() - 1)].pose; };
  struct Sample {
    int t;
    Pose p;
  };
  std::vector<Sample> samples;
  // Later segments start at k = 1 because their k = 0 is the last sample of the segment before:
  // three keys and four pieces make nine samples.
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    for (int k = (i == 0 ? 0 : 1); k <= pieces; ++k) {
      double u = static_cast<double>(k) / pieces;
      // At either end of the flight the end key stands in for the missing neighbour.
      const Pose& a = at(i == 0 ? 0 : i - 1);
      const Pose& b = at(i);
      const Pose& c = at(i + 1);
      const Pose& d = at(i + 2);
      Pose p;
      p.pos = {catmull(a.pos.x, b.pos.x, c.pos.x, d.pos.x, u), catmull(a.pos.y, b.pos.y, c.pos.y, d.pos.y, u),
               catmull(a.pos.z, b.pos.z, c.pos.z, d.pos.z, u)};
      p.yaw = catmull(a.yaw, b.yaw, c.yaw, d.yaw, u);
      p.pitch = catmull(a.pitch, b.pitch, c.pitch, d.pitch, u);
      p.roll = catmull(a.roll, b.roll, c.roll, d.roll, u);
      int t = keys[i].t + static_cast<int>(std::lround((keys[i + 1].t - keys[i].t) * u));
      samples.push_back({t, p});
    }
  // Each piece: the speed that takes the simulated camera to the next sample.
  for (size_t s = 1; s < samples.size(); ++s) {
    int from = std::max(samples[s - 1].t, sim_t_), to = samples[s].t;
    // Short segments can round two samples to the same tick; such a pair has no duration to divide
    // by and gives no move.
    if (to <= from) continue;
    // Ticks before this flight leave the camera where it was.
    sim_t_ = from;
    std::array<double, 3> target = engine_angles(samples[s].p, last_angles_);
    // Kept unwrapped, so the next sample chooses the equivalent angles that continue this turn.
    last_angles_ = target;
    const V3& tp = samples[s].p.pos;
    const double goal[3] = {tp.x, tp.y, tp.z};
    // Both end ticks are included, so a piece from 0 to 100 runs on ticks 1..100 and the next
    // starts at 101; no tick is moved twice.
    Move m{from + 1, to, 0, {}, "camera flight"};
    double n = to - from;
    for (int i = 0; i < 3; ++i) {
      // The tick subtracts par / 2000, hence current minus goal. Going from 0 to 500 in 100 ticks
      // stores -10000, which adds 5 per tick. Angles are added in units of 1/200.
      m.par[i] = to_int((sim_.pos[i] - goal[i]) * 2000.0 / n);
      m.par[3 + i] = to_int(wrap180(target[i] - sim_.ang[i]) * 200.0 / n);
    }
    // Step the camera as the engine's tick does, in single precision.
    for (int t = from + 1; t <= to; ++t)
      for (int i = 0; i < 3; ++i) {
        // Rounds to float on every tick, as a closed formula would not. The next piece measures
        // its speed from this position, so the drift is made up there instead of piling up.
        sim_.pos[i] = static_cast<float>(static_cast<double>(sim_.pos[i]) - m.par[i] / 2000.0);
        float a = static_cast<float>(static_cast<double>(sim_.ang[i]) + m.par[3 + i] / 200.0);
        // Passing a full turn drops the excess: 35950 + 90 lands on 0, not 40. The simulation has
        // to copy this for the next speed to be right.
        if (a > 36000.0f) a = 0.0f;
        if (a < 0.0f) a = 36000.0f;
        sim_.ang[i] = a;
      }
    sim_t_ = to;
    add_move(m);
  }
}

int Scene::place(const Group& g, int from, int to, V3 offset, V3 turn) {
  Move m{from, to, 1, {}, "fixed object transform"};
  // Slots 3..5 must hold 0..36000, which check() enforces, so negative turns are wrapped here.
  // Slots 9 and 10 are the polygon range, both ends included.
  m.par = {to_int(offset.x),
           to_int(offset.y),
           to_int(offset.z),
           engine_angle(turn.x),
           engine_angle(turn.y),
           engine_angle(turn.z),
           to_int(g.pivot.x),
           to_int(g.pivot.y),
           to_int(g.pivot.z),
           g.first,
           g.last,
           0};
  return add_move(m);
}

int Scene::spin(const Group& g, int from, int to, V3 deg, V3 drift, int takeover) {
  // Speeds are stored doubled and then rounded, so they resolve to halves: 1.5 is stored as 3,
  // while 0.2 rounds to 0.
  Move m{from, to, 3, {}, "moving object transform"};
  // The engine takes the drift in reverse order: z first, x last.
  m.par = {to_int(2 * drift.z),
           to_int(2 * drift.y),
           to_int(2 * drift.x),
           to_int(2 * deg.x),
           to_int(2 * deg.y),
           to_int(2 * deg.z),
           to_int(g.pivot.x),
           to_int(g.pivot.y),
           to_int(g.pivot.z),
           g.first,
           g.last,
           takeover};
  // The takeover is a move index as returned by place(), spin() or cycle(); a negative value names
  // no move.
  if (takeover >= 0) m.note += ", continuing move " + std::to_string(takeover);
  return add_move(m);
}

int Scene::cycle(int poly, int from, int to, int first, int last, int period) {
  // The polygon sits in slot 9, where object moves keep the first of their group.
  Move m{from, to, 2, {first, last, period, 0, 0, 0, 0, 0, 0, poly, 0, 0}, "texture cycling"};
  return add_move(m);
}

int Scene::add_move(Move m) {
  moves_.push_back(std::move(m));
  if (moves() > kMaxMoves) throw std::logic_error(title_ + ": more than 40 moves");
  return moves() - 1;
}

// With a step no smaller than t, the path holds just the start and the pose at t; for t = 0 it is
// the start alone.
Scene::Camera Scene::camera_at(int t) const { return camera_path(t, std::max(t, 1)).back(); }

std::vector<Scene::Camera> Scene::camera_path(int end, int step) const {
  std::vector<Camera> out;
  Camera c{};
  for (int i = 0; i < 3; ++i) {
    c.pos[i] = static_cast<float>(cam0_[i]);
    c.ang[i] = static_cast<float>(cam0_[3 + i]);
  }
  out.push_back(c);
  for (int tick = 1; tick <= end; ++tick) {
    for (const Move& m : moves_) {
      if (m.kind != 0 || tick < m.from || tick > m.to) continue;
      for (int i = 0; i < 3; ++i) {
        c.pos[i] = static_cast<float>(static_cast<double>(c.pos[i]) - m.par[i] / 2000.0);
        // Must stay the same as the stepping in fly(), wrap included, or the replayed path drifts
        // from the one the speeds were computed for.
        float a = static_cast<float>(static_cast<double>(c.ang[i]) + m.par[3 + i] / 200.0);
        if (a > 36000.0f) a = 0.0f;
        if (a < 0.0f) a = 36000.0f;
        c.ang[i] = a;
      }
    }
    // The end is recorded even off the step: end 250 with step 100 gives ticks 0, 100, 200 and
    // 250. The step must be at least 1.
    if (tick % step == 0 || tick == end) out.push_back(c);
  }
  return out;
}

int Scene::last_camera_tick() const {
  int t = 0;
  for (const Move& m : moves_)
    if (m.kind == 0) t = std::max(t, m.to);
  return t;
}

int Scene::last_tick() const {
  int t = 0;
  for (const Move& m : moves_) t = std::max(t, m.to);
  return t;
}

void Scene::check() const {
  auto fail = [&](const std::string& why) { throw std::logic_error(title_ + ": " + why); };
  if (texcount_ < 1 || texcount_ > kMaxTextures) fail("texture count outside 1..40");
  if (texset_ < 0 || texset_ >= kMaxSets) fail("texture set outside 0..29");
  if (polys_.empty()) fail("no polygons");
  if (moves() > kMaxMoves) fail("more than 40 moves");
  for (int i = 3; i < 6; ++i)
    if (cam0_[i] < 0 || cam0_[i] > 36000) fail("camera angle outside 0..36000");
  for (const Poly& p : polys_)
    if (p.tex < 0 || p.tex >= texcount_) fail("texture number outside the set");
  for (const Move& m : moves_) {
    bool objects = m.kind == 1 || m.kind == 3;
    if (objects && (m.par[9] < 0 || m.par[10] >= count() || m.par[9] > m.par[10]))
      fail("move names polygons outside the scene");
    if (m.kind == 1)
      for (int i = 3; i < 6; ++i)
        if (m.par[i] < 0 || m.par[i] > 36000) fail("fixed turn outside 0..36000");
    // Tested here, not in spin(), because the full list of moves is known only now.
    if (m.kind == 3 && m.par[11] >= moves()) fail("takeover of a move that does not exist");
    if (m.kind == 2) {
      if (m.par[2] < 1) fail("texture cycling period below 1");
      if (m.par[9] < 0 || m.par[9] >= count()) fail("texture cycling names no polygon");
      if (m.par[0] < 0 || m.par[1] >= texcount_ || m.par[0] > m.par[1]) fail("texture cycling range outside the set");
    }
  }
}

std::string Scene::text(int scene_number) const {
  check();
  std::string s;
  char line[256];
  auto add = [&](const char* fmt, auto... args) {
    if constexpr (sizeof...(args) == 0)
      std::snprintf(line, sizeof line, "%s", fmt);  // a line without numbers
    else
      std::snprintf(line, sizeof line, fmt, args...);
    s += line;
  };
  add("# Vorn scene %d (file scene%d.wrl): %s\n", scene_number, scene_number + 1, title_.c_str());
  add("# Numbers end with a comma; white space and comments like this one are ignored.\n");
  add("%d, # textures in the set\n%d, # texture set\n", texcount_, texset_);
  add("# camera position x, y, z and angles about x, y, z (hundredths of a degree)\n");
  add("%d,%d,%d, %d,%d,%d,\n", cam0_[0], cam0_[1], cam0_[2], cam0_[3], cam0_[4], cam0_[5]);
  add("%d, # polygons: vertex count, texture, then x,y,z of each vertex\n", count());
  size_t next_note = 0;
  for (int i = 0; i < count(); ++i) {
    // Notes are stored with rising polygon numbers, so one cursor suffices, and several notes on
    // one polygon keep their order.
    while (next_note < notes_.size() && notes_[next_note].first == i)
      add("# %d: %s\n", i, notes_[next_note++].second.c_str());
    const Poly& p = polys_[i];
    add("4,%d,", p.tex);
    for (const auto& v : p.v) add(" %d,%d,%d,", v[0], v[1], v[2]);
    s += '\n';
  }
  add("%d, # moves: from, to, kind, then twelve parameters\n", moves());
  for (int j = 0; j < moves(); ++j) {
    const Move& m = moves_[j];
    add("%d,%d,%d,", m.from, m.to, m.kind);
    for (int v : m.par) add(" %d,", v);
    add(" # %d: %s\n", j, m.note.c_str());
  }
  return s;
}

}  // namespace forge
