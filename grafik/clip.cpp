#include "grafik/clip.h"

#include <algorithm>

#include "grafik/arith.h"

namespace vorn {

namespace {

// The crossing of edge A-B with z = 0. t is held in single precision; the
// position is computed from it in double and truncated.
Vertex crossing(const Vertex& a, const Vertex& b) {
  const float t = static_cast<float>(-double(a.z) / (double(b.z) - double(a.z)));
  return {trunc_i32(a.x + (double(b.x) - a.x) * t), trunc_i32(a.y + (double(b.y) - a.y) * t), 0};
}

// Output of one polygon. Vertices lying exactly on the plane can make a
// non-convex input produce more than the record's five slots; the first five
// are kept.
struct Out {
  Polygon& p;
  int j = 0;
  void append(const Vertex& v) {
    if (j < kMaxVertices) p.v[j] = v;
    ++j;
  }
};

}  // namespace

void ClipPolygon(Polygon& s, Polygon& clipped) {
  const int n = s.nvert;
  s.v[n] = s.v[0];
  Out out{clipped};
  // Wholly in front, as most are: each edge hands on its end (a vertex on
  // the plane would come twice).
  const bool in_front =
      n > 0 && n <= kMaxVertices && std::all_of(s.v, s.v + n, [](const Vertex& v) { return v.z > 0; });
  if (in_front) {
    std::copy(s.v + 1, s.v + n + 1, out.p.v);
    out.j = n;
  }
  for (int k = in_front ? n : 0; k < n; ++k) {
    const Vertex& a = s.v[k];
    const Vertex& b = s.v[k + 1];
    if (a.z >= 0 && b.z >= 0) out.append(b);
    if (a.z > 0 && b.z <= 0) out.append(crossing(a, b));
    if (a.z < 0 && b.z >= 0) {
      out.append(crossing(a, b));
      out.append(b);
    }
  }
  clipped.nvert = out.j < kMaxVertices ? out.j : kMaxVertices;
  clipped.texture = s.texture;
}

void ClipWorld(World& w) {
  for (int i = 0; i < w.polycount; ++i) ClipPolygon(w.campoly[i], w.clippoly[i]);
}

}  // namespace vorn
