// The rasteriser's inner loop: one scan line of a polygon. Per pixel the
// depth is stepped and tested; only pixels that pass pay for the two
// divisions that find the texel. The plain loop is the reference. The fast
// loop does eight pixels at a time with single-precision division and an
// exact integer correction, and gives the same pixels bit for bit (a test
// compares the two on many random polygons).
#include "grafik/raster_span.h"

#include <cstring>

#include "grafik/arith.h"
#include "grafik/texture.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORN_SPAN_AVX2 1
#endif

namespace vorn {

namespace {

constexpr int kLeft = -160, kRight = 159, kTop = -100;
constexpr int kDepthFraction = 6;  // Z holds depth times 64

// The running values at the span's first pixel xl, before its depth step.
struct SpanStart {
  int32_t nu, nv, d, z, g;
  int32_t* zb;   // zbuffer row, indexed by screen x
  uint8_t* out;  // vs row, indexed by screen x

  SpanStart(const TextureFrame& t, int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr) {
    nu = wrap_add(wrap_add(wrap_mul(t.UX, xl), t.UZ), wrap_mul(t.UY, y));
    nv = wrap_add(wrap_add(wrap_mul(t.VX, xl), t.VZ), wrap_mul(t.VY, y));
    d = wrap_add(wrap_add(wrap_mul(t.WX, xl), t.WZ), wrap_mul(t.WY, y));
    // For a span of one pixel the step is 0, so it gets the depth zl.
    g = xl != xr ? trunc_div(wrap_mul(wrap_sub(zr, zl), 64), xr - xl) : 0;
    z = wrap_mul(zl, 64);
    const int row = (y - kTop) * kScreenWidth - kLeft;
    zb = zbuffer + row;
    out = vs + row;
  }
};

// The plain loop from pixel `from` to `to`, with the running values of
// pixel `from` (its depth step not yet taken).
void plain_pixels(const TextureFrame& t, const uint8_t* texels, const SpanStart& s, int32_t from,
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
    nu = wrap_add(nu, t.UX);
    nv = wrap_add(nv, t.VX);
    d = wrap_add(d, t.WX);
  }
}

#ifdef VORN_SPAN_AVX2

// trunc(a / b) in eight lanes from a float quotient corrected by its integer
// remainder; exact where neither |q| > 2^20 nor |b| >= 2^30, and those lanes
// of `valid` are added to `unsafe` for the plain loop to redo.
__attribute__((target("avx2"))) inline __m256i exact_quotient(__m256i a, __m256i b, __m256i valid,
                                                              __m256i& unsafe) {
  const __m256i q0 =
      _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
  // Within those bounds the float quotient is less than 1/2 from a / b, so
  // q0 is off by at most one, and the remainder a - q0 b fits in 32 bits.
  const __m256i big_q = _mm256_cmpgt_epi32(_mm256_abs_epi32(q0), _mm256_set1_epi32(1 << 20));
  const __m256i big_b = _mm256_cmpgt_epi32(_mm256_abs_epi32(b), _mm256_set1_epi32((1 << 30) - 1));
  unsafe = _mm256_or_si256(unsafe, _mm256_and_si256(valid, _mm256_or_si256(big_q, big_b)));
  const __m256i r = _mm256_sub_epi32(a, _mm256_mullo_epi32(q0, b));
  const __m256i sa = _mm256_srai_epi32(a, 31);
  const __m256i zero = _mm256_setzero_si256();
  // One too far from zero: a nonzero remainder of the other sign than a.
  const __m256i too_far =
      _mm256_andnot_si256(_mm256_cmpeq_epi32(r, zero), _mm256_xor_si256(sa, _mm256_srai_epi32(r, 31)));
  // One too near: a remainder of a whole divisor or more.
  const __m256i too_near = _mm256_cmpgt_epi32(
      _mm256_abs_epi32(r), _mm256_sub_epi32(_mm256_abs_epi32(b), _mm256_set1_epi32(1)));
  // +1 away from zero, -1 toward it, in the quotient's direction.
  const __m256i step = _mm256_sub_epi32(_mm256_srli_epi32(too_near, 31), _mm256_srli_epi32(too_far, 31));
  const __m256i negative = _mm256_xor_si256(sa, _mm256_srai_epi32(b, 31));
  return _mm256_add_epi32(q0, _mm256_sub_epi32(_mm256_xor_si256(step, negative), negative));
}

// Pixels x0 .. x0 + 7 (all inside the screen row), of which the lanes of
// `inside` belong to the span. Doing a pixel twice changes nothing (its
// second depth test fails or finds the same transparent texel), so blocks
// may overlap.
__attribute__((target("avx2"), always_inline)) inline void block_avx2(const SpanPainter& p, const TextureFrame& t,
                                                const uint8_t* texels, const SpanStart& s,
                                                int32_t xl, int32_t x0, __m256i inside) {
  const __m256i lane = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
  const int32_t k0 = x0 - xl;  // offset of the block from the span's first pixel
  const __m256i d = _mm256_add_epi32(_mm256_set1_epi32(wrap_add(s.d, wrap_mul(k0, t.WX))),
                                     _mm256_load_si256(reinterpret_cast<const __m256i*>(p.dd)));
  const __m256i z = _mm256_add_epi32(
      _mm256_set1_epi32(s.z),
      _mm256_mullo_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(k0)), _mm256_set1_epi32(s.g)));
  const __m256i depth = _mm256_srai_epi32(z, kDepthFraction);
  const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.zb + x0));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i pass = _mm256_and_si256(
      inside, _mm256_andnot_si256(_mm256_cmpeq_epi32(d, zero), _mm256_cmpgt_epi32(old, depth)));
  if (_mm256_testz_si256(pass, pass)) return;

  const __m256i nu = _mm256_add_epi32(_mm256_set1_epi32(wrap_add(s.nu, wrap_mul(k0, t.UX))),
                                      _mm256_load_si256(reinterpret_cast<const __m256i*>(p.du)));
  const __m256i nv = _mm256_add_epi32(_mm256_set1_epi32(wrap_add(s.nv, wrap_mul(k0, t.VX))),
                                      _mm256_load_si256(reinterpret_cast<const __m256i*>(p.dv)));
  __m256i unsafe = zero;
  const __m256i low7 = _mm256_set1_epi32(127);
  const __m256i col = _mm256_and_si256(exact_quotient(nu, d, pass, unsafe), low7);
  const __m256i row = _mm256_and_si256(exact_quotient(nv, d, pass, unsafe), low7);
  if (!_mm256_testz_si256(unsafe, unsafe)) {
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(inside));
    for (int k = 0; k < 8; ++k) {
      if (!(mask >> k & 1)) continue;
      const int32_t off = k0 + k;
      plain_pixels(t, texels, s, x0 + k, x0 + k, wrap_add(s.nu, wrap_mul(off, t.UX)),
                   wrap_add(s.nv, wrap_mul(off, t.VX)), wrap_add(s.d, wrap_mul(off, t.WX)),
                   wrap_add(s.z, wrap_mul(off, s.g)));
    }
    return;
  }
  const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(row, 7), col);
  const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
  const __m256i c = _mm256_setr_epi32(
      texels[_mm_cvtsi128_si32(lo)], texels[_mm_extract_epi32(lo, 1)], texels[_mm_extract_epi32(lo, 2)],
      texels[_mm_extract_epi32(lo, 3)], texels[_mm_cvtsi128_si32(hi)], texels[_mm_extract_epi32(hi, 1)],
      texels[_mm_extract_epi32(hi, 2)], texels[_mm_extract_epi32(hi, 3)]);
  const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(c, zero), pass);
  // Whole-block stores of the blends; lanes not written keep their values.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.zb + x0), _mm256_blendv_epi8(old, depth, write));
  const __m256i c8 = _mm256_packus_epi16(_mm256_packus_epi32(c, c), zero);
  const __m256i m8 = _mm256_packs_epi16(_mm256_packs_epi32(write, write), zero);
  const uint64_t cb = uint64_t(uint32_t(_mm256_extract_epi32(c8, 0))) |
                      uint64_t(uint32_t(_mm256_extract_epi32(c8, 4))) << 32;
  const uint64_t mb = uint64_t(uint32_t(_mm256_extract_epi32(m8, 0))) |
                      uint64_t(uint32_t(_mm256_extract_epi32(m8, 4))) << 32;
  uint64_t px;
  std::memcpy(&px, s.out + x0, 8);
  px = (px & ~mb) | (cb & mb);
  std::memcpy(s.out + x0, &px, 8);
}

__attribute__((target("avx2"))) void span_avx2(const SpanPainter& p, const TextureFrame& t,
                                               const uint8_t* texels, const SpanStart& s, int32_t xl,
                                               int32_t xr) {
  const __m256i all = _mm256_set1_epi32(-1);
  if (xr - xl + 1 >= 8) {
    int32_t x = xl;
    for (; x + 7 <= xr; x += 8) block_avx2(p, t, texels, s, xl, x, all);
    if (x <= xr) block_avx2(p, t, texels, s, xl, xr - 7, all);  // overlaps the last block
    return;
  }
  // A short span: one block that stays inside the row, with the lanes of
  // the span enabled.
  const int32_t x0 = xl < kRight - 7 ? xl : kRight - 7;
  const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i inside = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(xl), x),
                                             _mm256_andnot_si256(_mm256_cmpgt_epi32(x, _mm256_set1_epi32(xr)), all));
  block_avx2(p, t, texels, s, xl, x0, inside);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

#else

constexpr bool kHaveAvx2 = false;

#endif

}  // namespace

SpanPainter::SpanPainter(const TextureFrame& t, const uint8_t* texels, bool plain)
    : t_(t), texels_(texels), fast_(!plain && kHaveAvx2) {
  for (int k = 0; k < 8; ++k) {
    du[k] = wrap_mul(k, t.UX);
    dv[k] = wrap_mul(k, t.VX);
    dd[k] = wrap_mul(k, t.WX);
  }
}

void SpanPainter::paint(int32_t y, int32_t xl, int32_t xr, int32_t zl, int32_t zr) const {
  const SpanStart s(t_, y, xl, xr, zl, zr);
#ifdef VORN_SPAN_AVX2
  if (fast_) return span_avx2(*this, t_, texels_, s, xl, xr);
#endif
  plain_pixels(t_, texels_, s, xl, xr, s.nu, s.nv, s.d, s.z);
}

void PaintSpanPlain(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl,
                    int32_t xr, int32_t zl, int32_t zr) {
  SpanPainter(t, texels, true).paint(y, xl, xr, zl, zr);
}

void PaintSpan(const TextureFrame& t, const uint8_t* texels, int32_t y, int32_t xl, int32_t xr,
               int32_t zl, int32_t zr) {
  SpanPainter(t, texels).paint(y, xl, xr, zl, zr);
}

}  // namespace vorn
