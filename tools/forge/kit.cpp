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
  grid(s, {x0, top, z1}, {tx, 0, 0}, {0, ty, 0}, nx, ny, tex_all(wall_tex));    // far wall
  grid(s, {x1, top, z0}, {-tx, 0, 0}, {0, ty, 0}, nx, ny, tex_all(wall_tex));   // near wall
  grid(s, {x0, top, z0}, {0, 0, tz}, {0, ty, 0}, nz, ny, tex_all(wall_tex));    // left wall
  grid(s, {x1, top, z1}, {0, 0, -tz}, {0, ty, 0}, nz, ny, tex_all(wall_tex));   // right wall
  return first;
}

int field_of(Scene& s, double y, double cx, double cz, int nx, int nz, double tile,
             const TileTex& tex) {
  return grid(s, {cx - nx * tile / 2, y, cz + nz * tile / 2}, {tile, 0, 0}, {0, 0, -tile}, nx,
              nz, tex);
}

int island(Scene& s, V3 tc, V3 size, int top, int side) {
  return block(s, tc + V3{0, size.y / 2, 0}, size, {side, side, side, side, top, side});
}

int tree(Scene& s, V3 base, double h, int trunk_tex, int leaves_tex) {
  int first = s.count();
  block(s, base + V3{0, -h * 0.3, 0}, {h * 0.12, h * 0.6, h * 0.12}, box_all(trunk_tex));
  double w = h * 0.8;
  panel(s, base + V3{0, -h * 0.75, 0}, w, h * 0.6, leaves_tex);
  panel_turned(s, base + V3{0, -h * 0.75, 0}, w, h * 0.6, 90, leaves_tex);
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
