// The rasteriser's inner loop: one scan line of a polygon. Per pixel the
// depth is stepped and tested; only pixels that pass pay for the two
// divisions that find the texel. The plain loop is the reference. The fast
// loop does eight pixels at a time, dividing in single precision where that
// is exact or its quotients are shown to truncate right, and otherwise by
// double-precision reciprocals made exact for 32-bit quotients, and gives
// the same pixels bit for bit (tests compare the two on many random
// polygons and spans). With the fast loop a polygon's spans are found here
// too, eight or sixteen scan lines at a time in vector lanes and all before
// the first is painted: a line's ends and start values then cost a few
// instructions and no unpredictable branches.
#include "grafik/raster_span.h"

#include <array>
#include <cstring>
#include <utility>

#include "grafik/arith.h"
#include "grafik/texture.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORN_SPAN_AVX2 1
#define VORN_SPAN_LANES 1
#elif defined(__wasm_simd128__) && defined(__SSE4_1__)
#include <smmintrin.h>  // emscripten's, on WebAssembly SIMD
#include <wasm_simd128.h>
#define VORN_SPAN_LANES 1
#endif

namespace vorn {

namespace {

constexpr int kDepthFraction = 6;  // Z holds depth times 64

// trunc_div(n, w) for the span widths w = xr - xl of 1 .. 319, by a table of
// exact reciprocals: a hardware division per scan line costs more than the
// multiplication. Made before main(), so that the painter has no guarded
// first-use set-up, which the web build would wrap in a call to the browser.
constexpr int kWidths = kScreenRight - kScreenLeft + 1;
template <size_t... k>
std::array<Divisor, kWidths> width_divisors(std::index_sequence<k...>) {
  return {Divisor(k > 0 ? static_cast<int32_t>(k) : 1)...};  // 0 is never asked
}
const std::array<Divisor, kWidths> kWidthDivisors = width_divisors(std::make_index_sequence<kWidths>{});
int32_t by_width(int32_t w, int32_t n) { return kWidthDivisors[w](n); }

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
// ux, vx and wx are the steps of Nu, Nv and D from pixel to pixel.
void plain_pixels(int32_t ux, int32_t vx, int32_t wx, const uint8_t* texels, const SpanStart& s, int32_t from,
                  int32_t to, int32_t nu, int32_t nv, int32_t d, int32_t z) {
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
    nu = wrap_add(nu, ux);
    nv = wrap_add(nv, vx);
    d = wrap_add(d, wx);
  }
}

#ifdef VORN_SPAN_LANES

// Bit k of the index set: byte k all ones.
constexpr auto kByteMasks = [] {
  std::array<uint64_t, 256> m{};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 8; ++k)
      if (i >> k & 1) m[i] |= uint64_t(0xFF) << (8 * k);
  return m;
}();

// An edge on the scan-line walk: its crossing with line y is
// S.x + dx (y - S.y) / dy, its depth S.z + dz (y - S.y) / dy, the products
// wrapping as 32-bit ones, the quotients exact (see quotient()).
struct WalkEdge {
  int32_t sx, sy, sz, dx, dz, dy, ylo, yhi;
  double rcp;      // the nudged reciprocal of dy, as Divisor holds it
  int64_t height;  // E.y - S.y unwrapped: dy is this modulo 2^32
};

// The edges of a polygon with the vertices v (five, the last ones repeated
// for fewer), in this order: where edges meet at the same x the first
// supplies the depth. Horizontal edges span no line and are left out.
int walk_edges(const Vertex* v, WalkEdge* edges) {
  constexpr int kEnds[5][2] = {{4, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 4}};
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
  return n;
}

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

// The spans of a polygon's lines, found a group of lines at a time (as many
// as the widest lanes have): ends, and the running values at xl, indexed by
// line from the polygon's first. Lines with xl > xr have no span. Sixteen
// entries of slack take a last group's overrun.
struct SpanTable {
  static constexpr int kSize = kScreenRows + 16;
  alignas(32) int32_t xl[kSize], xr[kSize], nu[kSize], nv[kSize], d[kSize], z[kSize], g[kSize];
};

// The vector loop once per instruction set.
#ifdef VORN_SPAN_AVX2
namespace lanes_avx2 {
#include "grafik/raster_lanes_avx2.h"
}  // namespace lanes_avx2
// GCC 12 takes the undefined source operand of its own 512-bit intrinsics
// for an uninitialised variable (fixed in GCC 13).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace lanes_avx512 {
#include "grafik/raster_lanes_avx512.h"
}  // namespace lanes_avx512
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
namespace lanes_sse41 {
#include "grafik/raster_lanes_sse41.h"
}  // namespace lanes_sse41

#endif  // VORN_SPAN_LANES

// The widest lanes this processor has, within the limit set by UseLanes.
Lanes g_lanes_limit = Lanes::widest;

SpanPainter::Set best_set() {
#if defined(VORN_SPAN_AVX2)
  using Set = SpanPainter::Set;
  static const Set have = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq"))
      return Set::avx512;
    return __builtin_cpu_supports("avx2") ? Set::avx2 : __builtin_cpu_supports("sse4.1") ? Set::sse41 : Set::none;
  }();
  if (have >= Set::sse41 && g_lanes_limit == Lanes::narrow) return Set::sse41;
  if (have >= Set::avx2 && g_lanes_limit == Lanes::wide) return Set::avx2;
  return have;
#elif defined(VORN_SPAN_LANES)
  return SpanPainter::Set::sse41;
#else
  return SpanPainter::Set::none;
#endif
}

}  // namespace

SpanPainter::SpanPainter(const TextureFrame& t, const uint8_t* texels, Paint how)
    : t_(t), texels_(texels), set_(how == Paint::plain ? Set::none : best_set()), opaque_(how == Paint::fast_opaque) {}

void SpanPainter::paint(int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr) const {
  const SpanStart s(t_, y, xl, xr, zl, zr, set_ != Set::none);
  switch (set_) {
#ifdef VORN_SPAN_AVX2
    case Set::avx512: return lanes_avx512::line(t_, texels_, s, xl, xr);
    case Set::avx2: return lanes_avx2::line(t_, texels_, s, xl, xr);
#endif
#ifdef VORN_SPAN_LANES
    case Set::sse41: return lanes_sse41::line(t_, texels_, s, xl, xr);
#endif
    default: return plain_pixels(t_.UX, t_.VX, t_.WX, texels_, s, xl, xr, s.nu, s.nv, s.d, s.z);
  }
}

bool SpanPainter::paint_polygon(const Vertex* v, int32_t ymin, int32_t ymax) const {
  switch (set_) {
#ifdef VORN_SPAN_AVX2
    case Set::avx512:
      if (opaque_)
        lanes_avx512::polygon<true>(t_, texels_, v, ymin, ymax);
      else
        lanes_avx512::polygon<false>(t_, texels_, v, ymin, ymax);
      return true;
    case Set::avx2:
      if (opaque_)
        lanes_avx2::polygon<true>(t_, texels_, v, ymin, ymax);
      else
        lanes_avx2::polygon<false>(t_, texels_, v, ymin, ymax);
      return true;
#endif
#ifdef VORN_SPAN_LANES
    case Set::sse41:
      // Direct calls: the web build's stack switching (ASYNCIFY) would
      // instrument every caller of a call through a pointer, up to the frame.
      if (opaque_)
        lanes_sse41::polygon<true>(t_, texels_, v, ymin, ymax);
      else
        lanes_sse41::polygon<false>(t_, texels_, v, ymin, ymax);
      return true;
#endif
    default: (void)v, (void)ymin, (void)ymax; return false;
  }
}

void UseLanes(Lanes limit) { g_lanes_limit = limit; }

void PaintSpanPlain(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr, int32_t zl,
                    int32_t zr) {
  SpanPainter(t, texels, Paint::plain).paint(y, xl, xr, zl, zr);
}

void PaintSpan(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr, int32_t zl,
               int32_t zr) {
  SpanPainter(t, texels).paint(y, xl, xr, zl, zr);
}

}  // namespace vorn
