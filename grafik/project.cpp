#include "grafik/project.h"

#include "grafik/arith.h"
#include "grafik/vscreen.h"

namespace vorn {

void ProjectPolygon(const Polygon& c, Polygon& p, int32_t f) {
  p.nvert = c.nvert;
  p.texture = c.texture;
  for (int k = 0; k < c.nvert; ++k) {
    // 32-bit products and sum, as the original's int arithmetic; both
    // quotients by one reciprocal (a zero divisor gives 0, as trunc_div).
    const Vertex& v = c.v[k];
    const int32_t d = wrap_add(v.z, f);
    if (d == 0) {
      p.v[k] = {0, 0, v.z};
      continue;
    }
    const Divisor by(d);
    p.v[k] = {by(wrap_mul(v.x, f)), by(wrap_mul(v.y, f)), v.z};
  }
}

void ProjectWorld(World& w) {
  for (int i = 0; i < w.polycount; ++i) ProjectPolygon(w.clippoly[i], w.projpoly[i], aspect);
}

}  // namespace vorn
