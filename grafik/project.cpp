#include "grafik/project.h"

#include "grafik/arith.h"
#include "grafik/vscreen.h"

namespace vorn {

void ProjectWorld(World& w) {
  const int32_t f = aspect;
  for (int i = 0; i < w.polycount; ++i) {
    const Polygon& c = w.clippoly[i];
    Polygon& p = w.projpoly[i];
    p.nvert = c.nvert;
    p.texture = c.texture;
    for (int k = 0; k < c.nvert; ++k) {
      // 32-bit products and sum, as the original's int arithmetic.
      const int32_t d = wrap_add(c.v[k].z, f);
      p.v[k] = {trunc_div(wrap_mul(c.v[k].x, f), d), trunc_div(wrap_mul(c.v[k].y, f), d), c.v[k].z};
    }
  }
}

}  // namespace vorn
