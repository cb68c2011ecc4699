#include "grafik/animation.h"

#include "grafik/arith.h"
#include "grafik/tables.h"
#include "system/dpmi.h"

namespace vorn {

int32_t clock;
int32_t start;
MorphList block;
MorphList ublock;

namespace {

constexpr double kMoveDivisor = 2000;       // camera and object translation: 1/2000 unit a tick
constexpr double kCameraTurnDivisor = 200;  // camera angles
constexpr double kObjectTurnDivisor = 20;   // object angles
constexpr int32_t kAccTurn = kFullTurn * 20;

void fly_camera(Film& film, const Move& m) {
  // The divisions and sums run in double; the float32 field rounds once.
  for (int i = 0; i < 3; ++i) film.pos[i] = static_cast<float>(film.pos[i] - m.par[i] / kMoveDivisor);
  for (int i = 0; i < 3; ++i) film.ang[i] = static_cast<float>(film.ang[i] + m.par[3 + i] / kCameraTurnDivisor);
  // The excess is dropped: 36000.5 becomes 0, -0.5 becomes 36000.
  for (float& a : film.ang) {
    if (a > kFullTurn) a = 0;
    if (a < 0) a = kFullTurn;
  }
}

MorphEntry& new_entry(const Move& m) {
  MorphEntry& e = block.entry[block.count++];
  e.first = m.par[9];
  e.last = m.par[10];
  for (int i = 0; i < 3; ++i) e.pivot[i] = static_cast<float>(m.par[6 + i]);
  return e;
}

void fixed_transform(const Move& m) {
  MorphEntry& e = new_entry(m);
  for (int i = 0; i < 3; ++i) {
    e.off[i] = static_cast<float>(m.par[i]);
    e.ang[i] = static_cast<float>(m.par[3 + i]);
  }
}

void moving_transform(Film& film, Move& m) {
  MorphEntry& e = new_entry(m);
  if (clock == m.from && m.par[11] >= 0) {
    const Move& from = film.moves[m.par[11]];
    for (int i = 0; i < 6; ++i) m.acc[i] = from.acc[i];
  }
  // The velocities go in reverse: par[0] drives z, par[2] x. The translation
  // accumulators grow without limit and wrap at 32 bits.
  for (int i = 0; i < 3; ++i) m.acc[i] = wrap_add(m.acc[i], m.par[2 - i]);
  for (int i = 3; i < 6; ++i) m.acc[i] = wrap_add(m.acc[i], m.par[i]);
  for (int i = 0; i < 3; ++i) {
    e.off[i] = static_cast<float>(m.acc[i] / kMoveDivisor);
    e.ang[i] = static_cast<float>(m.acc[3 + i] / kObjectTurnDivisor);
  }
  // After the entry is formed, so its angle may pass 36000 for one tick.
  for (int i = 3; i < 6; ++i)
    if (m.acc[i] / 20 > kFullTurn) m.acc[i] = 0;
  for (int i = 3; i < 6; ++i)
    if (m.acc[i] < 0) m.acc[i] = kAccTurn;
}

void cycle_texture(World& w, const Move& m) {
  if (clock % m.par[2] != 0) return;
  int32_t& t = w.srcpoly[m.par[9]].texture;
  t = wrap_add(t, 1);
  if (t > m.par[1]) t = m.par[0];
}

}  // namespace

void move_world() {
  block.count = 0;
  clock = wrap_add(clock, 1);
  if (start != 1) return;
  World& w = lworld[bi];
  Film& film = w.film;
  for (int j = 0; j < film.movecount; ++j) {
    Move& m = film.moves[j];
    if (m.from > clock || clock > m.to) continue;
    switch (m.kind) {
      case kCameraFlight: fly_camera(film, m); break;
      case kFixedTransform: fixed_transform(m); break;
      case kTextureCycle: cycle_texture(w, m); break;
      case kMovingTransform: moving_transform(film, m); break;
      default: break;
    }
  }
}

void starttimer(int scene) {
  bi = scene;
  lworld[scene].film = lworld[scene].film0;
  start = 1;
  clock = 0;
  dpmi::set_border_colour(0);
}

void DirectModifier(int mode) {
  World& w = lworld[bi];
  // A scene without polygons has no polygon 0 to change.
  if (mode == 0 && w.polycount > 0) w.srcpoly[0].texture = 14;
}

}  // namespace vorn
