// Sixteen 32-bit lanes in one AVX-512 register, and the span painter's
// vector loop (grafik/raster_span_lanes.h) made of them: a block is sixteen
// pixels, and a lane mask is one of the processor's mask registers, so that
// the stores leave the lanes not written alone. A part of
// grafik/raster_span.cpp, included there once inside a namespace of its own
// (on x86-64 with GCC or Clang, after <immintrin.h>). Each function carries
// the instruction set itself, so this is used only where the processor has
// AVX-512 F, VL, BW and DQ.

#define VORN_LANE_FN __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"), always_inline)) inline
#define VORN_LANE_ENTRY __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))
#define VORN_LANE_MASKED_STORES 1

constexpr int kLanes = 16;
using I = __m512i;      // sixteen int32
using F = __m512;       // sixteen float
using M = __mmask16;    // bit k: lane k
using Bytes = __m128i;  // one byte a lane
struct D {              // sixteen double
  __m512d lo, hi;
};

VORN_LANE_FN I broadcast(int32_t v) { return _mm512_set1_epi32(v); }
VORN_LANE_FN I iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
VORN_LANE_FN I zero() { return _mm512_setzero_si512(); }
VORN_LANE_FN I loadu(const int32_t* p) { return _mm512_loadu_si512(p); }
VORN_LANE_FN void storeu(int32_t* p, I v) { _mm512_storeu_si512(p, v); }
VORN_LANE_FN I add(I a, I b) { return _mm512_add_epi32(a, b); }
VORN_LANE_FN I sub(I a, I b) { return _mm512_sub_epi32(a, b); }
VORN_LANE_FN I mullo(I a, I b) { return _mm512_mullo_epi32(a, b); }
template <int k>
VORN_LANE_FN I srai(I a) {
  return _mm512_srai_epi32(a, k);
}
template <int k>
VORN_LANE_FN I slli(I a) {
  return _mm512_slli_epi32(a, k);
}
VORN_LANE_FN I and_(I a, I b) { return _mm512_and_si512(a, b); }
VORN_LANE_FN I or_(I a, I b) { return _mm512_or_si512(a, b); }
VORN_LANE_FN I abs(I a) { return _mm512_abs_epi32(a); }
VORN_LANE_FN I max(I a, I b) { return _mm512_max_epi32(a, b); }
VORN_LANE_FN I min(I a, I b) { return _mm512_min_epi32(a, b); }
VORN_LANE_FN bool none(I a, I b) { return _mm512_test_epi32_mask(a, b) == 0; }  // !(a & b)

VORN_LANE_FN M cmpeq(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b); }
VORN_LANE_FN M cmpgt(I a, I b) { return _mm512_cmpgt_epi32_mask(a, b); }
VORN_LANE_FN M all_lanes() { return 0xFFFF; }
VORN_LANE_FN M lanes_below(int32_t n) { return cmpgt(broadcast(n), iota()); }  // lanes 0 .. n - 1
VORN_LANE_FN M and_(M a, M b) { return static_cast<M>(a & b); }
VORN_LANE_FN M or_(M a, M b) { return static_cast<M>(a | b); }
VORN_LANE_FN M andnot(M a, M b) { return static_cast<M>(~a & b); }  // ~a & b
VORN_LANE_FN bool none(M a, M b) { return (a & b) == 0; }
VORN_LANE_FN bool covers(M a, M b) { return (~a & b) == 0; }
VORN_LANE_FN I blend(I a, I b, M mask) { return _mm512_mask_blend_epi32(mask, a, b); }  // mask ? b : a
VORN_LANE_FN I select(I a, M mask) { return _mm512_maskz_mov_epi32(mask, a); }          // mask ? a : 0
VORN_LANE_FN M zero_bytes(Bytes b) { return _mm_cmpeq_epi8_mask(b, _mm_setzero_si128()); }

// Lanes 2k and 2k + 1 as the low and high half of word k: through memory,
// where one store and eight loads beat a dozen lane extracts.
VORN_LANE_FN void pairs(I a, uint64_t out[8]) { _mm512_storeu_si512(out, a); }

// The lanes of `mask` take v (or the bytes); the others are not written.
VORN_LANE_FN void store_where(int32_t* p, I v, M mask, I) { _mm512_mask_storeu_epi32(p, mask, v); }
VORN_LANE_FN void store_bytes_where(uint8_t* p, Bytes bytes, M mask) { _mm_mask_storeu_epi8(p, mask, bytes); }

VORN_LANE_FN F to_float(I a) { return _mm512_cvtepi32_ps(a); }
VORN_LANE_FN F splat(float v) { return _mm512_set1_ps(v); }
VORN_LANE_FN F add(F a, F b) { return _mm512_add_ps(a, b); }
VORN_LANE_FN F sub(F a, F b) { return _mm512_sub_ps(a, b); }
VORN_LANE_FN F mul(F a, F b) { return _mm512_mul_ps(a, b); }
VORN_LANE_FN F div(F a, F b) { return _mm512_div_ps(a, b); }
VORN_LANE_FN F magnitude(F a) { return _mm512_abs_ps(a); }
// Truncated toward zero; out of range: INT32_MIN (the integer indefinite).
VORN_LANE_FN I truncate(F a) { return _mm512_cvttps_epi32(a); }

VORN_LANE_FN D to_double(I a) {
  return {_mm512_cvtepi32_pd(_mm512_castsi512_si256(a)), _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1))};
}
VORN_LANE_FN D splat(double v) { return {_mm512_set1_pd(v), _mm512_set1_pd(v)}; }
VORN_LANE_FN D mul(const D& a, const D& b) { return {_mm512_mul_pd(a.lo, b.lo), _mm512_mul_pd(a.hi, b.hi)}; }
VORN_LANE_FN D div(const D& a, const D& b) { return {_mm512_div_pd(a.lo, b.lo), _mm512_div_pd(a.hi, b.hi)}; }
VORN_LANE_FN I truncate(const D& a) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(a.lo)), _mm512_cvttpd_epi32(a.hi), 1);
}

#include "grafik/raster_span_lanes.h"

#undef VORN_LANE_FN
#undef VORN_LANE_ENTRY
#undef VORN_LANE_MASKED_STORES
