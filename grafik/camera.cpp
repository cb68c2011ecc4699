#include "grafik/camera.h"

#include "grafik/arith.h"
#include "grafik/tables.h"

namespace vorn {

namespace {

// (a, b) -> (a cos - b sin, a sin + b cos), with the float32 table values,
// products and sums in double, as the FPU did.
void turn(int32_t& a, int32_t& b, double s, double c) {
  const double da = a, db = b;
  a = trunc_i32(da * c - db * s);
  b = trunc_i32(da * s + db * c);
}

}  // namespace

Rotation::Rotation(int32_t ax, int32_t ay, int32_t az)
    : sx_(sintbl[ax]), cx_(costbl[ax]), sy_(sintbl[ay]), cy_(costbl[ay]), sz_(sintbl[az]), cz_(costbl[az]) {}

void Rotation::apply(Vertex& p) const {
  turn(p.y, p.z, sx_, cx_);
  // About y the signs of the sine terms change places: x' = x cos + z sin.
  turn(p.z, p.x, sy_, cy_);
  turn(p.x, p.y, sz_, cz_);
}

void RotatePoint(Vertex& p, int32_t ax, int32_t ay, int32_t az) { Rotation(ax, ay, az).apply(p); }

void InitWorld(World& w) {
  for (int i = 0; i < w.polycount; ++i) {
    const Polygon& s = w.srcpoly[i];
    Polygon& d = w.movpoly[i];
    d.nvert = s.nvert;
    d.texture = s.texture;
    for (int j = 0; j < s.nvert; ++j) d.v[j] = s.v[j];
  }
}

void MoveWorld(World& w) {
  for (int i = 0; i < w.polycount; ++i) {
    Polygon& p = w.movpoly[i];
    for (int j = 0; j < p.nvert; ++j) {
      p.v[j].x = wrap_sub(p.v[j].x, w.campos[0]);
      p.v[j].y = wrap_sub(p.v[j].y, w.campos[1]);
      p.v[j].z = wrap_sub(p.v[j].z, w.campos[2]);
    }
  }
}

void RotateWorld(World& w) {
  // A scene's initial angles are used as they come until a flight wraps
  // them; the engine's angle rule keeps them inside the tables.
  const Rotation turn(angle_index(w.camang[0]), angle_index(w.camang[1]), angle_index(w.camang[2]));
  for (int i = 0; i < w.polycount; ++i) {
    const Polygon& s = w.movpoly[i];
    Polygon& d = w.campoly[i];
    d.nvert = s.nvert;
    d.texture = s.texture;
    for (int j = 0; j < s.nvert; ++j) {
      d.v[j] = s.v[j];
      turn.apply(d.v[j]);
    }
  }
}

}  // namespace vorn
