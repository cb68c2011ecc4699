// The rasteriser's inner loop: one scan line of a polygon. Per pixel the
// depth is stepped and tested; only pixels that pass pay for the two
// divisions that find the texel. The plain loop is the reference. The fast
// loop does eight pixels at a time, dividing in single precision where that
// is exact or its quotients are shown to truncate right, and otherwise by
// double-precision reciprocals made exact for 32-bit quotients, and gives
// the same pixels bit for bit (tests compare the two on many random
// polygons and spans). With the fast loop a polygon's spans are found here
// too, eight scan lines at a time in vector lanes and all before the first
// is painted: a line's ends and start values then cost a few instructions
// and no unpredictable branches.
#include "grafik/raster_span.h"

#include <array>
#include <cstring>
#include <vector>

#include "grafik/arith.h"
#include "grafik/texture.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORN_SPAN_AVX2 1
#endif

namespace vorn {

namespace {

constexpr int kDepthFraction = 6;  // Z holds depth times 64

// trunc_div(n, w) for the span widths w = xr - xl of 1 .. 319, by a table of
// exact reciprocals: a hardware division per scan line costs more than the
// multiplication.
const Divisor* width_divisors() {
  static const std::vector<Divisor> table = [] {
    std::vector<Divisor> t;
    for (int k = 0; k <= kScreenRight - kScreenLeft; ++k) t.emplace_back(k > 0 ? k : 1);  // 0 is never asked
    return t;
  }();
  return table.data();
}
int32_t by_width(int32_t w, int32_t n) { return width_divisors()[w](n); }

// The running values at the span's first pixel xl, before its depth step.
struct SpanStart {
  int32_t nu, nv, d, z, g;
  int32_t* zb;   // zbuffer row, indexed by screen x
  uint8_t* out;  // vs row, indexed by screen x

  SpanStart(int32_t nu, int32_t nv, int32_t d, int32_t z, int32_t g, int32_t* zb, uint8_t* out)
      : nu(nu), nv(nv), d(d), z(z), g(g), zb(zb), out(out) {}
  SpanStart(const TextureFrame& t, int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr, bool fast) {
    nu = wrap_add(wrap_add(wrap_mul(t.UX, xl), t.UZ), wrap_mul(t.UY, y));
    nv = wrap_add(wrap_add(wrap_mul(t.VX, xl), t.VZ), wrap_mul(t.VY, y));
    d = wrap_add(wrap_add(wrap_mul(t.WX, xl), t.WZ), wrap_mul(t.WY, y));
    // For a span of one pixel the step is 0, so it gets the depth zl.
    const int32_t rise = wrap_mul(wrap_sub(zr, zl), 64);
    g = xl == xr ? 0 : fast ? by_width(xr - xl, rise) : trunc_div(rise, xr - xl);
    z = wrap_mul(zl, 64);
    const int row = (y - kScreenTop) * kScreenWidth - kScreenLeft;
    zb = zbuffer + row;
    out = vs + row;
  }
};

// The plain loop from pixel `from` to `to`, with the running values of
// pixel `from` (its depth step not yet taken).
void plain_pixels(const TextureFrame& t, const uint8_t* texels, const SpanStart& s, int32_t from, int32_t to,
                  int32_t nu, int32_t nv, int32_t d, int32_t z) {
  for (int32_t x = from; x <= to; ++x) {
    // The step comes first: the first pixel is tested with zl + g/64.
    z = wrap_add(z, s.g);
    if (d != 0) {
      const int32_t depth = z >> kDepthFraction;  // arithmetic: toward minus infinity
      if (depth < s.zb[x]) {
        const int32_t row = trunc_div(nv, d) & 127, col = trunc_div(nu, d) & 127;
        const uint8_t c = texels[row * kTexSize + col];
        if (c != 0) {
          s.zb[x] = depth;
          s.out[x] = c;
        }
      }
    }
    nu = wrap_add(nu, t.UX);
    nv = wrap_add(nv, t.VX);
    d = wrap_add(d, t.WX);
  }
}

#ifdef VORN_SPAN_AVX2

#define VORN_AVX2 __attribute__((target("avx2"), always_inline)) inline

// trunc(a / b) in eight lanes by the reciprocal that Divisor (grafik/arith.h)
// uses, pushed away from zero by 2^-45, which makes it exact for all 32-bit
// a and b != 0. `rcp` holds the reciprocals of lanes 0-3 and 4-7.
VORN_AVX2 __m256i quotient(__m256i a, const __m256d rcp[2]) {
  const __m128i lo = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)), rcp[0]));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)), rcp[1]));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The running values of eight pixels: texture numerators, denominator and
// depth accumulator (its step for the pixel already added).
struct Lanes {
  __m256i nu, nv, d, z;
};

// Bit k of the index set: byte k all ones.
constexpr auto kByteMasks = [] {
  std::array<uint64_t, 256> m{};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 8; ++k)
      if (i >> k & 1) m[i] |= uint64_t(0xFF) << (8 * k);
  return m;
}();

VORN_AVX2 __m256i broadcast(int32_t v) { return _mm256_set1_epi32(v); }
VORN_AVX2 __m256i iota8() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }  // lane k holds k
VORN_AVX2 __m256i load8(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

// What the blocks of one polygon share, held in registers: the offsets of
// pixels 0..7 from a block's first and the step from block to block.
struct Steps {
  __m256i du, dv, dd, su, sv, sd;
  int32_t ux, vx, wx;
};

VORN_AVX2 Steps steps_of(const SpanPainter& p, const TextureFrame& t) {
  return {load8(p.du),
          load8(p.dv),
          load8(p.dd),
          broadcast(wrap_mul(t.UX, 8)),
          broadcast(wrap_mul(t.VX, 8)),
          broadcast(wrap_mul(t.WX, 8)),
          t.UX,
          t.VX,
          t.WX};
}

// The lanes of pixels x0 .. x0 + 7, x0 counted `k0` pixels from the span's first.
VORN_AVX2 Lanes lanes_at(const Steps& f, const SpanStart& s, int32_t k0) {
  const __m256i k = _mm256_add_epi32(broadcast(k0 + 1), iota8());
  return {_mm256_add_epi32(broadcast(wrap_add(s.nu, wrap_mul(k0, f.ux))), f.du),
          _mm256_add_epi32(broadcast(wrap_add(s.nv, wrap_mul(k0, f.vx))), f.dv),
          _mm256_add_epi32(broadcast(wrap_add(s.d, wrap_mul(k0, f.wx))), f.dd),
          _mm256_add_epi32(broadcast(s.z), _mm256_mullo_epi32(k, broadcast(s.g)))};
}

// Whether Nu, Nv and D lie within +-(2^24 - 1) in every lane. Single
// precision then holds them exactly, and its correctly rounded quotient
// truncates to the integer one: a quotient that is not an integer lies at
// least 1 / |D| from the next, while rounding moves it by at most
// |N| / |D| 2^-24 < 1 / |D|. The magnitudes are tested by their high bits,
// which also catches INT32_MIN, whose magnitude stays 0x80000000.
VORN_AVX2 bool small(const Lanes& v) {
  const __m256i high = broadcast(int32_t(0xFF000000));
  const __m256i magnitudes =
      _mm256_or_si256(_mm256_or_si256(_mm256_abs_epi32(v.nu), _mm256_abs_epi32(v.nv)), _mm256_abs_epi32(v.d));
  return _mm256_testz_si256(magnitudes, high);
}

// Whether the single-precision quotients q of large numerators and
// denominators still truncate right in the lanes of `pass`. Rounding N, D
// and N / D to single precision moves q from the true quotient by less than
// |q| 2^-22; where q - |q| 2^-20 and q + |q| 2^-20 (the margin covers their
// own rounding) truncate alike, so does the true quotient, which lies
// between them. Near +-2^31 the two ends differ, as one of them converts to
// the integer indefinite.
VORN_AVX2 __m256i truncates_alike(__m256 q) {
  const __m256 b =
      _mm256_mul_ps(_mm256_and_ps(q, _mm256_castsi256_ps(broadcast(0x7FFFFFFF))), _mm256_set1_ps(0x1p-20f));
  return _mm256_cmpeq_epi32(_mm256_cvttps_epi32(_mm256_sub_ps(q, b)), _mm256_cvttps_epi32(_mm256_add_ps(q, b)));
}
VORN_AVX2 bool settled(__m256 qu, __m256 qv, __m256i pass) {
  const __m256i ok = _mm256_and_si256(truncates_alike(qu), truncates_alike(qv));
  return _mm256_testc_si256(ok, pass);  // every lane of pass is in ok
}

// Pixels x0 .. x0 + 7 (all inside the screen row), of which the lanes of
// `inside` belong to the span. Doing a pixel twice changes nothing (its
// second depth test fails or finds the same transparent texel), so blocks
// may overlap. With opaque texels every pixel that passes is written.
template <bool kOpaque>
VORN_AVX2 void block(const uint8_t* texels, const SpanStart& s, int32_t x0, const Lanes& v, __m256i inside) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i depth = _mm256_srai_epi32(v.z, kDepthFraction);
  const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.zb + x0));
  const __m256i pass =
      _mm256_and_si256(inside, _mm256_andnot_si256(_mm256_cmpeq_epi32(v.d, zero), _mm256_cmpgt_epi32(old, depth)));
  if (_mm256_testz_si256(pass, pass)) return;

  const __m256i low7 = broadcast(127);
  __m256i col, row;
  const __m256 d = _mm256_cvtepi32_ps(v.d);
  const __m256 qu = _mm256_div_ps(_mm256_cvtepi32_ps(v.nu), d), qv = _mm256_div_ps(_mm256_cvtepi32_ps(v.nv), d);
  if (small(v) || settled(qu, qv, pass)) {
    col = _mm256_and_si256(_mm256_cvttps_epi32(qu), low7);
    row = _mm256_and_si256(_mm256_cvttps_epi32(qv), low7);
  } else {
    const __m256d nudged = _mm256_set1_pd(1.0 + 0x1p-45);
    const __m256d rcp[2] = {_mm256_div_pd(nudged, _mm256_cvtepi32_pd(_mm256_castsi256_si128(v.d))),
                            _mm256_div_pd(nudged, _mm256_cvtepi32_pd(_mm256_extracti128_si256(v.d, 1)))};
    col = _mm256_and_si256(quotient(v.nu, rcp), low7);
    row = _mm256_and_si256(quotient(v.nv, rcp), low7);
  }
  const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(row, 7), col);
  // The eight texels are fetched by scalar loads, their indices taken out
  // two at a time (fewer lane extracts), and gathered into one 64-bit word,
  // which is also the block's eight vs bytes.
  const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
  const uint64_t pairs[4] = {uint64_t(_mm_cvtsi128_si64(lo)), uint64_t(_mm_extract_epi64(lo, 1)),
                             uint64_t(_mm_cvtsi128_si64(hi)), uint64_t(_mm_extract_epi64(hi, 1))};
  uint64_t colours = 0;
  for (int k = 0; k < 4; ++k) {
    colours |= uint64_t(texels[uint32_t(pairs[k])]) << (16 * k);
    colours |= uint64_t(texels[pairs[k] >> 32]) << (16 * k + 8);
  }
  // Transparent texels are not written; with opaque ones the depth store
  // need not wait for the texels.
  const __m256i write =
      kOpaque ? pass
              : _mm256_andnot_si256(
                    _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(colours))), zero),
                    pass);
  // Whole-block stores of the blends; lanes not written keep their values.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.zb + x0), _mm256_blendv_epi8(old, depth, write));
  const uint64_t mb = kByteMasks[_mm256_movemask_ps(_mm256_castsi256_ps(write))];
  uint64_t px;
  std::memcpy(&px, s.out + x0, 8);
  px = (px & ~mb) | (colours & mb);
  std::memcpy(s.out + x0, &px, 8);
}

template <bool kOpaque>
VORN_AVX2 void span_avx2(const Steps& f, const uint8_t* texels, const SpanStart& s, int32_t xl, int32_t xr) {
  const __m256i all = broadcast(-1);
  const int32_t len = xr - xl + 1;
  if (len >= 8) {
    Lanes v = lanes_at(f, s, 0);
    const Lanes step{f.su, f.sv, f.sd, broadcast(wrap_mul(s.g, 8))};
    int32_t x = xl;
    for (; x + 7 <= xr; x += 8) {
      block<kOpaque>(texels, s, x, v, all);
      v = {_mm256_add_epi32(v.nu, step.nu), _mm256_add_epi32(v.nv, step.nv), _mm256_add_epi32(v.d, step.d),
           _mm256_add_epi32(v.z, step.z)};
    }
    if (x > xr) return;
    // The tail: a block with the span's lanes enabled, or, where that would
    // run past the row, one that overlaps the last block. Overlapping costs
    // more, since it reloads pixels whose stores are still in flight.
    if (x + 7 <= kScreenRight) {
      const __m256i rest = _mm256_cmpgt_epi32(broadcast(xr - x + 1), iota8());
      block<kOpaque>(texels, s, x, v, rest);
    } else {
      block<kOpaque>(texels, s, xr - 7, lanes_at(f, s, len - 8), all);
    }
    return;
  }
  // A short span: one block that stays inside the row, with the lanes of
  // the span enabled.
  const int32_t x0 = xl < kScreenRight - 7 ? xl : kScreenRight - 7;
  const __m256i x = _mm256_add_epi32(broadcast(x0), iota8());
  const __m256i inside = _mm256_andnot_si256(_mm256_cmpgt_epi32(broadcast(xl), x),
                                             _mm256_andnot_si256(_mm256_cmpgt_epi32(x, broadcast(xr)), all));
  block<kOpaque>(texels, s, x0, lanes_at(f, s, x0 - xl), inside);
}

// An edge on the scan-line walk: its crossing with line y is
// S.x + dx (y - S.y) / dy, its depth S.z + dz (y - S.y) / dy, the products
// wrapping as 32-bit ones, the quotients exact (see quotient()).
struct WalkEdge {
  int32_t sx, sy, sz, dx, dz, dy, ylo, yhi;
  double rcp;      // the nudged reciprocal of dy, as Divisor holds it
  int64_t height;  // E.y - S.y unwrapped: dy is this modulo 2^32
};

// Whether single precision divides exactly on all the edges' lines: where
// |dx dy| and |dz dy| stay below 2^24 the numerators and dy are exact floats
// and the correctly rounded quotient truncates right (see small()). The
// bound needs the true height: a line's distance y - S.y is at most that,
// while the wrapped dy of an edge 2^31 or more tall may be small.
bool single_walk(const WalkEdge* edges, int n) {
  for (int i = 0; i < n; ++i) {
    const WalkEdge& e = edges[i];
    const int64_t dy = e.height < 0 ? -e.height : e.height;
    const int64_t dx = e.dx < 0 ? -int64_t(e.dx) : e.dx, dz = e.dz < 0 ? -int64_t(e.dz) : e.dz;
    if (dx * dy > 0xFFFFFF || dz * dy > 0xFFFFFF) return false;
  }
  return true;
}

// The spans of a polygon's lines, found eight lines at a time: ends, and the
// running values at xl, indexed by line from the polygon's first. Lines with
// xl > xr have no span. Eight entries of slack take a last group's overrun.
struct SpanTable {
  static constexpr int kSize = kScreenRows + 8;
  alignas(32) int32_t xl[kSize], xr[kSize], nu[kSize], nv[kSize], d[kSize], z[kSize], g[kSize];
};

VORN_AVX2 void store8(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// trunc(a / b) in eight lanes by a double division, exact for 32-bit a and b
// (a quotient that is not an integer lies at least 1 / |b| from the next,
// far beyond double's rounding); lanes with b <= 0 give 0.
VORN_AVX2 __m256i divide_positive(__m256i a, __m256i b) {
  const __m128i lo = _mm256_cvttpd_epi32(
      _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)), _mm256_cvtepi32_pd(_mm256_castsi256_si128(b))));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)),
                                                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1))));
  const __m256i q = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  return _mm256_and_si256(q, _mm256_cmpgt_epi32(b, _mm256_setzero_si256()));
}

// cx x + cz + cy y in eight lanes, wrapping.
VORN_AVX2 __m256i plane(int32_t cx, int32_t cz, int32_t cy, __m256i x, __m256i y) {
  return _mm256_add_epi32(_mm256_add_epi32(broadcast(cz), _mm256_mullo_epi32(y, broadcast(cy))),
                          _mm256_mullo_epi32(x, broadcast(cx)));
}

// trunc(n / e.dy) in eight lanes, for the lines on which the edge is crossed.
template <bool kSingle>
VORN_AVX2 __m256i by_dy(const WalkEdge& e, __m256i n) {
  if (kSingle) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(float(e.dy))));
  }
  const __m256d rcp[2] = {_mm256_set1_pd(e.rcp), _mm256_set1_pd(e.rcp)};
  return quotient(n, rcp);
}

// Lines y .. y + 7 and where the polygon's edges (in its edge order) cross
// them, into the table at line index k.
template <bool kSingle>
VORN_AVX2 void walk8(const TextureFrame& t, const WalkEdge* edges, int n, int32_t y, int k, SpanTable& out) {
  const __m256i lines = _mm256_add_epi32(broadcast(y), iota8());
  __m256i xl = broadcast(kSpanStartLeft), xr = broadcast(kSpanStartRight);
  __m256i zl = _mm256_setzero_si256(), zr = zl;
  for (int i = 0; i < n; ++i) {
    const WalkEdge& e = edges[i];
    if (e.ylo > y + 7 || e.yhi < y) continue;  // crosses none of the eight
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi32(broadcast(e.ylo), lines), _mm256_cmpgt_epi32(lines, broadcast(e.yhi)));
    const __m256i dyy = _mm256_sub_epi32(lines, broadcast(e.sy));
    const __m256i x = _mm256_add_epi32(broadcast(e.sx), by_dy<kSingle>(e, _mm256_mullo_epi32(dyy, broadcast(e.dx))));
    const __m256i z = _mm256_add_epi32(broadcast(e.sz), by_dy<kSingle>(e, _mm256_mullo_epi32(dyy, broadcast(e.dz))));
    // Strict comparisons: where edges meet at the same x the first wins.
    const __m256i left = _mm256_andnot_si256(outside, _mm256_cmpgt_epi32(xl, x));
    const __m256i right = _mm256_andnot_si256(outside, _mm256_cmpgt_epi32(x, xr));
    xl = _mm256_blendv_epi8(xl, x, left);
    zl = _mm256_blendv_epi8(zl, z, left);
    xr = _mm256_blendv_epi8(xr, x, right);
    zr = _mm256_blendv_epi8(zr, z, right);
  }
  xl = _mm256_max_epi32(xl, broadcast(kScreenLeft));
  xr = _mm256_min_epi32(xr, broadcast(kScreenRight));
  // For a span of one pixel the step is 0, so it gets the depth zl.
  const __m256i g =
      divide_positive(_mm256_slli_epi32(_mm256_sub_epi32(zr, zl), kDepthFraction), _mm256_sub_epi32(xr, xl));
  store8(out.xl + k, xl);
  store8(out.xr + k, xr);
  store8(out.nu + k, plane(t.UX, t.UZ, t.UY, xl, lines));
  store8(out.nv + k, plane(t.VX, t.VZ, t.VY, xl, lines));
  store8(out.d + k, plane(t.WX, t.WZ, t.WY, xl, lines));
  store8(out.z + k, _mm256_slli_epi32(zl, kDepthFraction));
  store8(out.g + k, g);
}

// All scan lines of one polygon with the vertices v (five, the last ones
// repeated for fewer), from ymin to ymax (within the screen): first the
// spans of all lines are found, eight lines at a time, then painted.
template <bool kOpaque>
__attribute__((target("avx2"))) void polygon_avx2(const SpanPainter& p, const TextureFrame& frame,
                                                  const uint8_t* texels, const Vertex* v, int32_t ymin, int32_t ymax) {
  const TextureFrame t = frame;  // a local copy: the stores to the buffers cannot alias it
  // In this order: where edges meet at the same x the first supplies the
  // depth. Horizontal edges span no line and are left out.
  constexpr int kEnds[5][2] = {{4, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 4}};
  WalkEdge edges[5];
  int n = 0;
  for (const auto& [a, b] : kEnds) {
    const Vertex &s = v[a], &e = v[b];
    if (s.y == e.y) continue;
    edges[n++] = {s.x,
                  s.y,
                  s.z,
                  wrap_sub(e.x, s.x),
                  e.z == s.z ? 1 : wrap_sub(e.z, s.z),
                  wrap_sub(e.y, s.y),
                  s.y < e.y ? s.y : e.y,
                  s.y < e.y ? e.y : s.y,
                  (1.0 + 0x1p-45) / wrap_sub(e.y, s.y),
                  int64_t(e.y) - s.y};
  }
  SpanTable spans;
  if (single_walk(edges, n)) {
    for (int32_t y = ymin; y <= ymax; y += 8) walk8<true>(t, edges, n, y, y - ymin, spans);
  } else {
    for (int32_t y = ymin; y <= ymax; y += 8) walk8<false>(t, edges, n, y, y - ymin, spans);
  }
  const Steps f = steps_of(p, t);
  const int row0 = (ymin - kScreenTop) * kScreenWidth - kScreenLeft;
  for (int k = 0; k <= ymax - ymin; ++k) {
    const int32_t xl = spans.xl[k], xr = spans.xr[k];
    if (xl > xr) continue;
    const int row = row0 + k * kScreenWidth;
    const SpanStart s(spans.nu[k], spans.nv[k], spans.d[k], spans.z[k], spans.g[k], zbuffer + row, vs + row);
    span_avx2<kOpaque>(f, texels, s, xl, xr);
  }
}

// One scan line on its own, for PaintSpan.
__attribute__((target("avx2"))) void line_avx2(const SpanPainter& p, const TextureFrame& t, const uint8_t* texels,
                                               const SpanStart& s, int32_t xl, int32_t xr) {
  span_avx2<false>(steps_of(p, t), texels, s, xl, xr);
}

bool have_avx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}

#else

constexpr bool have_avx2() { return false; }

#endif

}  // namespace

SpanPainter::SpanPainter(const TextureFrame& t, const uint8_t* texels, Paint how)
    : t_(t), texels_(texels), fast_(how != Paint::plain && have_avx2()), opaque_(how == Paint::fast_opaque) {
  for (int k = 0; k < 8; ++k) {
    du[k] = wrap_mul(k, t.UX);
    dv[k] = wrap_mul(k, t.VX);
    dd[k] = wrap_mul(k, t.WX);
  }
}

void SpanPainter::paint(int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr) const {
  const SpanStart s(t_, y, xl, xr, zl, zr, fast_);
#ifdef VORN_SPAN_AVX2
  if (fast_) return line_avx2(*this, t_, texels_, s, xl, xr);
#endif
  plain_pixels(t_, texels_, s, xl, xr, s.nu, s.nv, s.d, s.z);
}

bool SpanPainter::paint_polygon(const Vertex* v, int32_t ymin, int32_t ymax) const {
#ifdef VORN_SPAN_AVX2
  if (!fast_) return false;
  (opaque_ ? polygon_avx2<true> : polygon_avx2<false>)(*this, t_, texels_, v, ymin, ymax);
  return true;
#else
  (void)v, (void)ymin, (void)ymax;
  return false;
#endif
}

void PaintSpanPlain(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr, int32_t zl,
                    int32_t zr) {
  SpanPainter(t, texels, Paint::plain).paint(y, xl, xr, zl, zr);
}

void PaintSpan(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr, int32_t zl,
               int32_t zr) {
  SpanPainter(t, texels).paint(y, xl, xr, zl, zr);
}

}  // namespace vorn
