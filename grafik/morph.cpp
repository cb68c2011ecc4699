#include "grafik/morph.h"

#include "grafik/arith.h"
#include "grafik/camera.h"
#include "grafik/tables.h"

namespace vorn {

void MorfObj(int32_t ax, int32_t ay, int32_t az, int32_t tx, int32_t ty, int32_t tz, int32_t px, int32_t py, int32_t pz,
             int32_t p, World& w) {
  // A moving transform hands over an angle one step past the turn for a
  // single tick; the engine's angle rule brings it back into the tables.
  const Rotation turn(angle_index(ax), angle_index(ay), angle_index(az));
  const int32_t* cam = w.campos;
  const int32_t to_pivot[3] = {wrap_sub(cam[0], px), wrap_sub(cam[1], py), wrap_sub(cam[2], pz)};
  Polygon& poly = w.movpoly[p];
  auto to_turn = [&](Vertex& v) {
    v.x = wrap_add(v.x, to_pivot[0]);
    v.y = wrap_add(v.y, to_pivot[1]);
    v.z = wrap_add(v.z, to_pivot[2]);
  };
  auto turned = [&](Vertex& v) {
    v.x = wrap_add(wrap_sub(v.x, to_pivot[0]), tx);
    v.y = wrap_add(wrap_sub(v.y, to_pivot[1]), ty);
    v.z = wrap_add(wrap_sub(v.z, to_pivot[2]), tz);
  };
  // Each vertex on its own; two at a time where the processor can.
  int j = 0;
  if (poly.nvert <= kMaxVertices)
    for (; j + 1 < poly.nvert; j += 2) {
      Vertex &a = poly.v[j], &b = poly.v[j + 1];
      to_turn(a);
      to_turn(b);
      turn.apply(a, b);
      turned(a);
      turned(b);
    }
  for (; j < poly.nvert; ++j) {
    to_turn(poly.v[j]);
    turn.apply(poly.v[j]);
    turned(poly.v[j]);
  }
}

void WriteBackObj(int16_t p, World& w) {
  Polygon& src = w.srcpoly[p];
  const Polygon& mov = w.movpoly[p];
  for (int j = 0; j < src.nvert; ++j) {
    src.v[j].x = wrap_add(mov.v[j].x, w.campos[0]);
    src.v[j].y = wrap_add(mov.v[j].y, w.campos[1]);
    src.v[j].z = wrap_add(mov.v[j].z, w.campos[2]);
  }
}

}  // namespace vorn
