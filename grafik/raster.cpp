#include "grafik/raster.h"

#include <algorithm>
#include <cstring>

#include "grafik/arith.h"
#include "grafik/raster_span.h"
#include "grafik/texture.h"

namespace vorn {

int32_t zbuffer[kScreenRows * kScreenWidth];

// A quarter of a megabyte a frame: the widest stores the processor has
// take a quarter of the time of the baseline's 16-byte ones.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void ResetDepth() {
  std::fill(std::begin(zbuffer), std::end(zbuffer), kFarDepth);
}

namespace {

struct Vec {
  float X, Z, Y;  // each component held in single precision
};

// Cross product components divided by a scale, in double, truncated. The
// components hold integers, so the products and their difference do too,
// and a reciprocal gives the division's quotients (see Divisor).
int32_t cross(float a1, float a2, float b1, float b2, const Divisor& scale) {
  return scale(double(a1) * b2 - double(a2) * b1);
}

}  // namespace

TextureFrame MakeTextureFrame(const Vertex& p0, const Vertex& p1, const Vertex& p3, int32_t f) {
  const double df = f;
  const Vec o{static_cast<float>(p0.x * df), static_cast<float>(double(p0.z) + df), static_cast<float>(p0.y * df)};
  auto edge = [&](const Vertex& p) {
    return Vec{static_cast<float>(p.x * df - o.X), static_cast<float>(double(p.z) + df - o.Z),
               static_cast<float>(p.y * df - o.Y)};
  };
  const Vec e1 = edge(p1), e3 = edge(p3);
  constexpr Divisor by10(10), by1280(1280);
  TextureFrame t;
  // U = (O x E3) / 10, V = (O x E1) / 10, W = (E1 x E3) / 1280.
  t.UX = cross(o.Z, o.Y, e3.Z, e3.Y, by10);
  t.UZ = cross(o.Y, o.X, e3.Y, e3.X, by10);
  t.UY = cross(o.X, o.Z, e3.X, e3.Z, by10);
  t.VX = cross(o.Z, o.Y, e1.Z, e1.Y, by10);
  t.VZ = cross(o.Y, o.X, e1.Y, e1.X, by10);
  t.VY = cross(o.X, o.Z, e1.X, e1.Z, by10);
  t.WX = cross(e1.Z, e1.Y, e3.Z, e3.Y, by1280);
  t.WZ = cross(e1.Y, e1.X, e3.Y, e3.X, by1280);
  t.WY = cross(e1.X, e1.Z, e3.X, e3.Z, by1280);
  return t;
}

Crossing EdgeCrossing(const Vertex& s, const Vertex& e, int32_t y) {
  const int32_t dx = wrap_sub(e.x, s.x), dy = wrap_sub(e.y, s.y);
  // An edge of constant depth steps by 1 so that its end line reads S.z + 1.
  const int32_t dz = e.z == s.z ? 1 : wrap_sub(e.z, s.z);
  const int32_t dyy = wrap_sub(y, s.y);
  return {wrap_add(s.x, trunc_div(wrap_mul(dx, dyy), dy)), wrap_add(s.z, trunc_div(wrap_mul(dz, dyy), dy))};
}

namespace {

// An edge prepared for all its scan lines: the crossings of EdgeCrossing,
// with the division by dy done by an exact reciprocal.
struct Edge {
  Vertex s, e;
  int32_t dx, dz, ylo, yhi;
  Divisor by_dy;
  Edge(const Vertex& a, const Vertex& b)
      : s(a),
        e(b),
        dx(wrap_sub(b.x, a.x)),
        dz(b.z == a.z ? 1 : wrap_sub(b.z, a.z)),
        ylo(std::min(a.y, b.y)),
        yhi(std::max(a.y, b.y)),
        by_dy(a.y == b.y ? 1 : wrap_sub(b.y, a.y)) {
    if (a.y == b.y) ylo = INT32_MAX;  // horizontal: spans no line
  }
  Crossing at(int32_t y) const {
    const int32_t dyy = wrap_sub(y, s.y);
    return {wrap_add(s.x, by_dy(wrap_mul(dx, dyy))), wrap_add(s.z, by_dy(wrap_mul(dz, dyy)))};
  }
};

}  // namespace

void PaintPolygon(const Polygon& proj, const Polygon& cam, const uint8_t* texels, int32_t f, Paint how) {
  const int n = proj.nvert;
  if (n < 3) return;
  Vertex v[5];
  for (int k = 0; k < n && k < 5; ++k) v[k] = proj.v[k];
  if (n < 4) v[3] = v[2];
  if (n < 5) v[4] = v[3];

  int32_t ymin = v[0].y, ymax = v[0].y;
  for (const Vertex& p : v) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  ymin = std::max(ymin, kScreenTop);
  ymax = std::min(ymax, kScreenBottom);
  if (ymin > kScreenBottom || ymax < kScreenTop) return;

  // The frame only for a polygon that reaches the screen's rows.
  const TextureFrame t = MakeTextureFrame(cam.v[0], cam.v[1], cam.v[3], f);
  const bool plain = how == Paint::plain;
  const SpanPainter spans(t, texels, how);

  if (!plain && spans.paint_polygon(v, ymin, ymax)) return;

  // In this order: where edges meet at the same x the first supplies the depth.
  const Edge edges[5] = {{v[4], v[0]}, {v[0], v[1]}, {v[1], v[2]}, {v[2], v[3]}, {v[3], v[4]}};
  for (int32_t y = ymin; y <= ymax; ++y) {
    int32_t xl = kSpanStartLeft, xr = kSpanStartRight, zl = 0, zr = 0;
    for (const Edge& e : edges) {
      if (y < e.ylo || y > e.yhi) continue;
      const Crossing c = plain ? EdgeCrossing(e.s, e.e, y) : e.at(y);
      if (c.x < xl) {
        xl = c.x;
        zl = c.z;
      }
      if (c.x > xr) {
        xr = c.x;
        zr = c.z;
      }
    }
    xl = std::max(xl, kScreenLeft);
    xr = std::min(xr, kScreenRight);
    if (xl > xr) continue;
    spans.paint(y, xl, xr, zl, zr);
  }
}

bool Opaque(const uint8_t* texels) { return std::memchr(texels, 0, kTexSize * kTexSize) == nullptr; }

void PaintWorld(World& w) {
  const int32_t set = w.texset;
  // Each texture is looked at once a frame, when a polygon first uses it.
  enum Known : int8_t { unknown, transparent, opaque };
  Known known[kSetTextures] = {};
  for (int i = 0; i < w.polycount; ++i) {
    const Polygon& p = w.projpoly[i];
    if (p.nvert < 3) continue;
    // A texture number the set never filled paints nothing.
    const int32_t k = p.texture;
    if (set < 0 || set >= kTextureSets || k < 0 || k >= kSetTextures) continue;
    const uint8_t* texels = tex.ref[set][k];
    if (!texels) continue;
    if (known[k] == unknown) known[k] = Opaque(texels) ? opaque : transparent;
    PaintPolygon(p, w.campoly[i], texels, aspect, known[k] == opaque ? Paint::fast_opaque : Paint::fast);
  }
}

}  // namespace vorn
