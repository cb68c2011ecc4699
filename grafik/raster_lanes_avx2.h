// Eight 32-bit lanes in one AVX2 register, and the span painter's vector
// loop (grafik/raster_span_lanes.h) made of them. A part of
// grafik/raster_span.cpp, included there once inside a namespace of its
// own (on x86-64 with GCC or Clang, after <immintrin.h>). Each function
// carries the instruction set itself, so the rest of the program runs on
// any x86-64 and this is used only where the processor has AVX2.

#define VORN_LANE_FN __attribute__((target("avx2"), always_inline)) inline
#define VORN_LANE_ENTRY __attribute__((target("avx2")))

constexpr int kLanes = 8;
using I = __m256i;      // eight int32
using F = __m256;       // eight float
using M = __m256i;      // a lane mask: lane k all ones or all zeros
using Bytes = __m128i;  // one byte a lane, in the low eight
struct D {              // eight double
  __m256d lo, hi;
};

VORN_LANE_FN I broadcast(int32_t v) { return _mm256_set1_epi32(v); }
VORN_LANE_FN I iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
VORN_LANE_FN I zero() { return _mm256_setzero_si256(); }
VORN_LANE_FN I loadu(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VORN_LANE_FN void storeu(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
VORN_LANE_FN I add(I a, I b) { return _mm256_add_epi32(a, b); }
VORN_LANE_FN I sub(I a, I b) { return _mm256_sub_epi32(a, b); }
VORN_LANE_FN I mullo(I a, I b) { return _mm256_mullo_epi32(a, b); }
template <int k>
VORN_LANE_FN I srai(I a) {
  return _mm256_srai_epi32(a, k);
}
template <int k>
VORN_LANE_FN I slli(I a) {
  return _mm256_slli_epi32(a, k);
}
VORN_LANE_FN I and_(I a, I b) { return _mm256_and_si256(a, b); }
VORN_LANE_FN I or_(I a, I b) { return _mm256_or_si256(a, b); }
VORN_LANE_FN I andnot(I a, I b) { return _mm256_andnot_si256(a, b); }  // ~a & b
VORN_LANE_FN I cmpeq(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
VORN_LANE_FN I cmpgt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
VORN_LANE_FN I abs(I a) { return _mm256_abs_epi32(a); }
VORN_LANE_FN I max(I a, I b) { return _mm256_max_epi32(a, b); }
VORN_LANE_FN I min(I a, I b) { return _mm256_min_epi32(a, b); }
VORN_LANE_FN I blend(I a, I b, I mask) { return _mm256_blendv_epi8(a, b, mask); }   // mask ? b : a
VORN_LANE_FN bool none(I a, I b) { return _mm256_testz_si256(a, b); }               // !(a & b)
VORN_LANE_FN bool covers(I a, I b) { return _mm256_testc_si256(a, b); }             // !(~a & b)
VORN_LANE_FN int signs(I a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }  // bit k: lane k < 0
VORN_LANE_FN M all_lanes() { return broadcast(-1); }
VORN_LANE_FN M lanes_below(int32_t n) { return cmpgt(broadcast(n), iota()); }  // lanes 0 .. n - 1
VORN_LANE_FN I select(I a, M mask) { return and_(a, mask); }                   // mask ? a : 0
VORN_LANE_FN M zero_bytes(Bytes b) { return cmpeq(_mm256_cvtepu8_epi32(b), zero()); }
// Lanes 2k and 2k + 1 as the low and high half of word k.
VORN_LANE_FN void pairs(I a, uint64_t out[4]) {
  const __m128i lo = _mm256_castsi256_si128(a), hi = _mm256_extracti128_si256(a, 1);
  out[0] = uint64_t(_mm_cvtsi128_si64(lo));
  out[1] = uint64_t(_mm_extract_epi64(lo, 1));
  out[2] = uint64_t(_mm_cvtsi128_si64(hi));
  out[3] = uint64_t(_mm_extract_epi64(hi, 1));
}

VORN_LANE_FN F to_float(I a) { return _mm256_cvtepi32_ps(a); }
VORN_LANE_FN F splat(float v) { return _mm256_set1_ps(v); }
VORN_LANE_FN F add(F a, F b) { return _mm256_add_ps(a, b); }
VORN_LANE_FN F sub(F a, F b) { return _mm256_sub_ps(a, b); }
VORN_LANE_FN F mul(F a, F b) { return _mm256_mul_ps(a, b); }
VORN_LANE_FN F div(F a, F b) { return _mm256_div_ps(a, b); }
VORN_LANE_FN F magnitude(F a) { return _mm256_and_ps(a, _mm256_castsi256_ps(broadcast(0x7FFFFFFF))); }
// Truncated toward zero; out of range: INT32_MIN (the integer indefinite).
VORN_LANE_FN I truncate(F a) { return _mm256_cvttps_epi32(a); }

VORN_LANE_FN D to_double(I a) {
  return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1))};
}
VORN_LANE_FN D splat(double v) { return {_mm256_set1_pd(v), _mm256_set1_pd(v)}; }
VORN_LANE_FN D mul(const D& a, const D& b) { return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)}; }
VORN_LANE_FN D div(const D& a, const D& b) { return {_mm256_div_pd(a.lo, b.lo), _mm256_div_pd(a.hi, b.hi)}; }
VORN_LANE_FN I truncate(const D& a) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(a.lo)), _mm256_cvttpd_epi32(a.hi), 1);
}

#include "grafik/raster_span_lanes.h"

#undef VORN_LANE_FN
#undef VORN_LANE_ENTRY
