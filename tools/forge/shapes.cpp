/*
 * Builds solids, tiled surfaces and lettering by appending polygons to the caller's Scene. Each
 * builder takes s.count() before its first polygon and returns it, so a shape can be found again
 * as a run starting there. Flat parallelograms go to quad as a corner plus two edges, while
 * terrain and tunnel compute four separate corners for quad_raw.
 */
#include "tools/forge/shapes.h"

#include <cmath>
#include <vector>

#include "tools/forge/font.h"

namespace forge {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The bottom comes last, so leaving it out does not shift the other faces' positions; t[5] then
// goes unread.
int faces(Scene& s, V3 c, V3 size, const BoxTex& t, bool bottom) {
  double hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
  int first = s.count();
  s.quad({c.x - hx, c.y - hy, c.z - hz}, {2 * hx, 0, 0}, {0, 2 * hy, 0}, t[0]);
  s.quad({c.x + hx, c.y - hy, c.z + hz}, {-2 * hx, 0, 0}, {0, 2 * hy, 0}, t[1]);
  s.quad({c.x - hx, c.y - hy, c.z + hz}, {0, 0, -2 * hz}, {0, 2 * hy, 0}, t[2]);
  s.quad({c.x + hx, c.y - hy, c.z - hz}, {0, 0, 2 * hz}, {0, 2 * hy, 0}, t[3]);
  s.quad({c.x - hx, c.y - hy, c.z + hz}, {2 * hx, 0, 0}, {0, 0, -2 * hz}, t[4]);
  if (bottom) s.quad({c.x - hx, c.y + hy, c.z - hz}, {2 * hx, 0, 0}, {0, 0, 2 * hz}, t[5]);
  return first;
}

}  // namespace

int box(Scene& s, V3 c, V3 size, const BoxTex& t) { return faces(s, c, size, t, true); }
int block(Scene& s, V3 c, V3 size, const BoxTex& t) { return faces(s, c, size, t, false); }

int grid(Scene& s, V3 corner, V3 u, V3 v, int nu, int nv, const TileTex& tex) {
  int first = s.count();
  // Row by row: with nu = 4, tile (2, 1) is added after six others.
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) s.quad(corner + u * i + v * j, u, v, tex(i, j));
  return first;
}

int terrain(Scene& s, V3 corner, V3 u, V3 v, int nu, int nv, const std::function<double(int, int)>& height,
            const TileTex& tex) {
  // Neighbouring tiles recompute their common points, so height must repeat its answer for equal
  // arguments or gaps open. It is asked up to (nu, nv), one past the last tile.
  auto p = [&](int i, int j) { return corner + u * i + v * j + V3{0, -height(i, j), 0}; };
  int first = s.count();
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) s.quad_raw(p(i + 1, j), p(i, j), p(i, j + 1), p(i + 1, j + 1), tex(i, j));
  return first;
}

int tunnel(Scene& s, V3 axis, double z0, double z1, int sides, int rings, const std::function<double(int)>& radius,
           const TileTex& tex) {
  // k = 0 is the top and k = sides returns there, closing the tube; with 8 sides, k = 2 lies at
  // +x.
  auto p = [&](int k, int ring) {
    double a = 2 * kPi * k / sides, r = radius(ring);
    return axis + V3{r * std::sin(a), -r * std::cos(a), z0 + (z1 - z0) * ring / rings};
  };
  int first = s.count();
  for (int ring = 0; ring < rings; ++ring)
    for (int k = 0; k < sides; ++k)
      s.quad_raw(p(k, ring), p(k + 1, ring), p(k + 1, ring + 1), p(k, ring + 1), tex(k, ring));
  return first;
}

int ring_of_panels(Scene& s, V3 c, double radius, int count, double w, double h, bool facing_in, const TileTex& tex) {
  int first = s.count();
  for (int k = 0; k < count; ++k) {
    double a = 2 * kPi * k / count;
    V3 out{std::sin(a), 0, std::cos(a)};
    V3 side{std::cos(a), 0, -std::sin(a)};  // to the right for a viewer at the centre
    V3 mid = c + out * radius;
    // Reversing the edge for outward panels keeps their textures unmirrored from outside.
    V3 right = facing_in ? side * w : side * -w;
    s.quad(mid - right * 0.5 + V3{0, -h / 2, 0}, right, {0, h, 0}, tex(k, 0));
  }
  return first;
}

int letters(Scene& s, const std::string& text, V3 o, int px, double cell, double depth, int front_tex, int side_tex) {
  Mask m = sans_bold().render(text, px);
  std::vector<std::uint8_t> used(m.ink.size(), 0);
  // The growth loops below have no bounds of their own: they rely on m.at() reading as no ink
  // outside the mask, which also keeps used from being indexed there.
  auto free_ink = [&](int x, int y) { return m.at(x, y) && !used[y * m.w + x]; };
  int first = s.count();
  // Cover the ink with few rectangles: grow right, then down while the row matches.
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      if (!free_ink(x, y)) continue;
      int w = 1;
      while (free_ink(x + w, y)) ++w;
      // For rows "#.." and "###", the first rectangle is 1 x 2 and the second, from (1, 1), is 2 x
      // 1.
      int h = 1;
      for (;; ++h) {
        bool row = true;
        for (int i = 0; i < w && row; ++i) row = free_ink(x + i, y + h);
        if (!row) break;
      }
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) used[(y + j) * m.w + x + i] = 1;
      // Half the depth is added because box wants a centre; the front face thus stays at o.z.
      V3 c = o + V3{(x + w / 2.0) * cell, (y + h / 2.0) * cell, depth / 2};
      V3 size{w * cell, h * cell, depth};
      if (depth > 0) {
        box(s, c, size, {front_tex, front_tex, side_tex, side_tex, side_tex, side_tex});
      } else {
        s.quad(o + V3{x * cell, y * cell, 0}, {w * cell, 0, 0}, {0, h * cell, 0}, front_tex);
      }
    }
  return first;
}

}  // namespace forge
