#include "grafik/camera.h"

#include "grafik/arith.h"
#include "grafik/tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

// (a, b) -> (a cos - b sin, a sin + b cos), with the float32 table values,
// products and sums in double, as the FPU did.
void turn(int32_t& a, int32_t& b, double s, double c) {
  const double da = a, db = b;
  a = trunc_i32(da * c - db * s);
  b = trunc_i32(da * s + db * c);
}

#if defined(VORN_X86_CONVERT)
// The same for two points at once, in SSE2's two double lanes: the same
// products, sums and truncations (the conversion's integer indefinite too).
void turn2(__m128i& a, __m128i& b, __m128d s, __m128d c) {
  const __m128d da = _mm_cvtepi32_pd(a), db = _mm_cvtepi32_pd(b);
  a = _mm_cvttpd_epi32(_mm_sub_pd(_mm_mul_pd(da, c), _mm_mul_pd(db, s)));
  b = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(da, s), _mm_mul_pd(db, c)));
}
#endif

}  // namespace

Rotation::Rotation(int32_t ax, int32_t ay, int32_t az)
    : s_{sintbl[ax], sintbl[ay], sintbl[az]}, c_{costbl[ax], costbl[ay], costbl[az]} {}

void Rotation::apply(Vertex& p) const {
  turn(p.y, p.z, s_[0], c_[0]);
  // About y the signs of the sine terms change places: x' = x cos + z sin.
  turn(p.z, p.x, s_[1], c_[1]);
  turn(p.x, p.y, s_[2], c_[2]);
}

void Rotation::apply(Vertex& p, Vertex& q) const {
#if defined(VORN_X86_CONVERT)
  __m128i x = _mm_unpacklo_epi32(_mm_cvtsi32_si128(p.x), _mm_cvtsi32_si128(q.x));
  __m128i y = _mm_unpacklo_epi32(_mm_cvtsi32_si128(p.y), _mm_cvtsi32_si128(q.y));
  __m128i z = _mm_unpacklo_epi32(_mm_cvtsi32_si128(p.z), _mm_cvtsi32_si128(q.z));
  turn2(y, z, _mm_set1_pd(s_[0]), _mm_set1_pd(c_[0]));
  turn2(z, x, _mm_set1_pd(s_[1]), _mm_set1_pd(c_[1]));
  turn2(x, y, _mm_set1_pd(s_[2]), _mm_set1_pd(c_[2]));
  p = {_mm_cvtsi128_si32(x), _mm_cvtsi128_si32(y), _mm_cvtsi128_si32(z)};
  q = {_mm_cvtsi128_si32(_mm_shuffle_epi32(x, 1)), _mm_cvtsi128_si32(_mm_shuffle_epi32(y, 1)),
       _mm_cvtsi128_si32(_mm_shuffle_epi32(z, 1))};
#else
  apply(p);
  apply(q);
#endif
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

void PlaceWorld(World& w) {
  const int32_t* cam = w.campos;
#if defined(__SSE2__)
  // A quadrilateral's four vertices are twelve ints, three 16-byte blocks;
  // the camera position lined up with each.
  const __m128i c0 = _mm_setr_epi32(cam[0], cam[1], cam[2], cam[0]);
  const __m128i c1 = _mm_setr_epi32(cam[1], cam[2], cam[0], cam[1]);
  const __m128i c2 = _mm_setr_epi32(cam[2], cam[0], cam[1], cam[2]);
#endif
  for (int i = 0; i < w.polycount; ++i) {
    const Polygon& s = w.srcpoly[i];
    Polygon& d = w.movpoly[i];
    d.nvert = s.nvert;
    d.texture = s.texture;
#if defined(__SSE2__)
    if (s.nvert == 4) {
      const auto* from = reinterpret_cast<const __m128i*>(s.v);
      auto* to = reinterpret_cast<__m128i*>(d.v);
      _mm_storeu_si128(to, _mm_sub_epi32(_mm_loadu_si128(from), c0));  // wraps, as wrap_sub
      _mm_storeu_si128(to + 1, _mm_sub_epi32(_mm_loadu_si128(from + 1), c1));
      _mm_storeu_si128(to + 2, _mm_sub_epi32(_mm_loadu_si128(from + 2), c2));
      continue;
    }
#endif
    for (int j = 0; j < s.nvert; ++j)
      d.v[j] = {wrap_sub(s.v[j].x, cam[0]), wrap_sub(s.v[j].y, cam[1]), wrap_sub(s.v[j].z, cam[2])};
  }
}

void RotatePolygon(const Polygon& s, Polygon& d, const Rotation& turn) {
  d.nvert = s.nvert;
  d.texture = s.texture;
  int j = 0;
  if (s.nvert <= kMaxVertices)
    for (; j + 1 < s.nvert; j += 2) {
      d.v[j] = s.v[j];
      d.v[j + 1] = s.v[j + 1];
      turn.apply(d.v[j], d.v[j + 1]);
    }
  for (; j < s.nvert; ++j) {
    d.v[j] = s.v[j];
    turn.apply(d.v[j]);
  }
}

void RotateWorld(World& w) {
  // A scene's initial angles are used as they come until a flight wraps
  // them; the engine's angle rule keeps them inside the tables.
  const Rotation turn(angle_index(w.camang[0]), angle_index(w.camang[1]), angle_index(w.camang[2]));
  for (int i = 0; i < w.polycount; ++i) RotatePolygon(w.movpoly[i], w.campoly[i], turn);
}

}  // namespace vorn
