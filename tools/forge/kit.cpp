#include "tools/forge/kit.h"

#include <cmath>

namespace forge {

int room(Scene& s, V3 c, V3 size, double tile, int floor_tex, int wall_tex, int ceiling_tex) {
  int first = s.count();
  int nx = std::max(1, static_cast<int>(size.x / tile));
  int ny = std::max(1, static_cast<int>(size.y / tile));
  int nz = std::max(1, static_cast<int>(size.z / tile));
  double tx = size.x / nx, ty = size.y / ny, tz = size.z / nz;
  double x0 = c.x - size.x / 2, x1 = c.x + size.x / 2;
  double z0 = c.z - size.z / 2, z1 = c.z + size.z / 2;
  double top = c.y - size.y;
  grid(s, {x0, c.y, z1}, {tx, 0, 0}, {0, 0, -tz}, nx, nz, tex_all(floor_tex));
  grid(s, {x0, top, z0}, {tx, 0, 0}, {0, 0, tz}, nx, nz, tex_all(ceiling_tex));
  grid(s, {x0, top, z1}, {tx, 0, 0}, {0, ty, 0}, nx, ny, tex_all(wall_tex));   // far wall
  grid(s, {x1, top, z0}, {-tx, 0, 0}, {0, ty, 0}, nx, ny, tex_all(wall_tex));  // near wall
  grid(s, {x0, top, z0}, {0, 0, tz}, {0, ty, 0}, nz, ny, tex_all(wall_tex));   // left wall
  grid(s, {x1, top, z1}, {0, 0, -tz}, {0, ty, 0}, nz, ny, tex_all(wall_tex));  // right wall
  return first;
}

int field_of(Scene& s, double y, double cx, double cz, int nx, int nz, double tile, const TileTex& tex) {
  return grid(s, {cx - nx * tile / 2, y, cz + nz * tile / 2}, {tile, 0, 0}, {0, 0, -tile}, nx, nz, tex);
}

int island(Scene& s, V3 tc, V3 size, int top, int side) {
  // Faces are tiled in squares of at most 200 units: one large face seen from
  // afar would leave the rasteriser's integer range.
  constexpr double kTile = 200;
  int first = s.count();
  int nx = std::max(1, static_cast<int>(std::ceil(size.x / kTile)));
  int nz = std::max(1, static_cast<int>(std::ceil(size.z / kTile)));
  int ny = std::max(1, static_cast<int>(std::ceil(size.y / kTile)));
  double tx = size.x / nx, tz = size.z / nz, ty = size.y / ny;
  double x0 = tc.x - size.x / 2, x1 = tc.x + size.x / 2, z0 = tc.z - size.z / 2, z1 = tc.z + size.z / 2;
  double y0 = tc.y;
  grid(s, {x0, y0, z1}, {tx, 0, 0}, {0, 0, -tz}, nx, nz, tex_all(top));
  grid(s, {x0, y0, z0}, {tx, 0, 0}, {0, ty, 0}, nx, ny, tex_all(side));
  grid(s, {x1, y0, z1}, {-tx, 0, 0}, {0, ty, 0}, nx, ny, tex_all(side));
  grid(s, {x0, y0, z1}, {0, 0, -tz}, {0, ty, 0}, nz, ny, tex_all(side));
  grid(s, {x1, y0, z0}, {0, 0, tz}, {0, ty, 0}, nz, ny, tex_all(side));
  return first;
}

int tree(Scene& s, V3 base, double h, int trunk_tex, int leaves_tex) {
  int first = s.count();
  block(s, base + V3{0, -h * 0.3, 0}, {h * 0.12, h * 0.6, h * 0.12}, box_all(trunk_tex));
  double w = h * 0.8;
  panel(s, base + V3{0, -h * 0.75, 0}, w, h * 0.6, leaves_tex);
  panel_turned(s, base + V3{0, -h * 0.75, 0}, w, h * 0.6, 90, leaves_tex);
  return first;
}

// The sky all round: a ring of upright panels seen from inside, from the
// cloud sea at y = bottom up to y = top. Panels stay small (about 150 units at
// the long focal distances) so that their texture frames stay in range.
int sky_ring(Scene& s, V3 c, double r, double bottom, double top, int around, int rows,
             const std::function<int(double angle_deg, int row)>& tex) {
  s.note("the sky all round");
  int first = s.count();
  double h = (top - bottom) / rows;  // negative: rows go up
  for (int row = 0; row < rows; ++row)
    for (int k = 0; k < around; ++k) {
      double a0 = 2 * 3.14159265358979323846 * k / around, a1 = 2 * 3.14159265358979323846 * (k + 1) / around;
      V3 p0 = c + V3{r * std::sin(a0), bottom + h * (row + 1), r * std::cos(a0)};
      V3 p1 = c + V3{r * std::sin(a1), bottom + h * (row + 1), r * std::cos(a1)};
      s.quad(p0, p1 - p0, {0, -h, 0}, tex((k + 0.5) * 360.0 / around, row));
    }
  return first;
}

int panel(Scene& s, V3 c, double w, double h, int tex) {
  return s.quad(c + V3{-w / 2, -h / 2, 0}, {w, 0, 0}, {0, h, 0}, tex);
}

int panel_turned(Scene& s, V3 c, double w, double h, double yaw, int tex) {
  double a = yaw * 3.14159265358979323846 / 180;
  V3 right{w * std::cos(a), 0, -w * std::sin(a)};
  return s.quad(c - right * 0.5 + V3{0, -h / 2, 0}, right, {0, h, 0}, tex);
}

int flat(Scene& s, V3 c, double w, double d, int tex) {
  return s.quad(c + V3{-w / 2, 0, d / 2}, {w, 0, 0}, {0, 0, -d}, tex);
}

}  // namespace forge
