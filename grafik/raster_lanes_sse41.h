// Eight 32-bit lanes in two 128-bit SSE4.1 registers, and the span painter's
// vector loop (grafik/raster_span_lanes.h) made of them. A part of
// grafik/raster_span.cpp, included there once inside a namespace of its
// own, after <smmintrin.h> (and on WebAssembly <wasm_simd128.h>). On x86-64 each function carries the instruction
// set itself (used where the processor has SSE4.1 but not AVX2); emscripten
// maps these intrinsics to WebAssembly's 128-bit SIMD (-msimd128 -msse4.1),
// where the functions need no target.

#if defined(__x86_64__)
#define VORN_LANE_FN __attribute__((target("sse4.1"), always_inline)) inline
#define VORN_LANE_ENTRY __attribute__((target("sse4.1")))
#else
#define VORN_LANE_FN __attribute__((always_inline)) inline
#define VORN_LANE_ENTRY
#endif

constexpr int kLanes = 8;
struct I {  // eight int32: lanes 0-3, 4-7
  __m128i lo, hi;
};
using M = I;            // a lane mask: lane k all ones or all zeros
using Bytes = __m128i;  // one byte a lane, in the low eight
struct F {              // eight float
  __m128 lo, hi;
};
struct D {  // eight double, two a register
  __m128d q[4];
};

VORN_LANE_FN I broadcast(int32_t v) { return {_mm_set1_epi32(v), _mm_set1_epi32(v)}; }
VORN_LANE_FN I iota() { return {_mm_setr_epi32(0, 1, 2, 3), _mm_setr_epi32(4, 5, 6, 7)}; }
VORN_LANE_FN I zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
VORN_LANE_FN I loadu(const int32_t* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))};
}
VORN_LANE_FN void storeu(int32_t* p, I v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v.hi);
}
VORN_LANE_FN I add(I a, I b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
VORN_LANE_FN I sub(I a, I b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
VORN_LANE_FN I mullo(I a, I b) { return {_mm_mullo_epi32(a.lo, b.lo), _mm_mullo_epi32(a.hi, b.hi)}; }
template <int k>
VORN_LANE_FN I srai(I a) {
  return {_mm_srai_epi32(a.lo, k), _mm_srai_epi32(a.hi, k)};
}
template <int k>
VORN_LANE_FN I slli(I a) {
  return {_mm_slli_epi32(a.lo, k), _mm_slli_epi32(a.hi, k)};
}
VORN_LANE_FN I and_(I a, I b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
VORN_LANE_FN I or_(I a, I b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
VORN_LANE_FN I andnot(I a, I b) { return {_mm_andnot_si128(a.lo, b.lo), _mm_andnot_si128(a.hi, b.hi)}; }  // ~a & b
VORN_LANE_FN I cmpeq(I a, I b) { return {_mm_cmpeq_epi32(a.lo, b.lo), _mm_cmpeq_epi32(a.hi, b.hi)}; }
VORN_LANE_FN I cmpgt(I a, I b) { return {_mm_cmpgt_epi32(a.lo, b.lo), _mm_cmpgt_epi32(a.hi, b.hi)}; }
VORN_LANE_FN I abs(I a) { return {_mm_abs_epi32(a.lo), _mm_abs_epi32(a.hi)}; }
VORN_LANE_FN I max(I a, I b) { return {_mm_max_epi32(a.lo, b.lo), _mm_max_epi32(a.hi, b.hi)}; }
VORN_LANE_FN I min(I a, I b) { return {_mm_min_epi32(a.lo, b.lo), _mm_min_epi32(a.hi, b.hi)}; }
VORN_LANE_FN I blend(I a, I b, I mask) {  // mask ? b : a
  return {_mm_blendv_epi8(a.lo, b.lo, mask.lo), _mm_blendv_epi8(a.hi, b.hi, mask.hi)};
}
VORN_LANE_FN bool zero_bits(__m128i a) {
#if defined(__wasm_simd128__)
  return !wasm_v128_any_true(a);
#else
  return _mm_testz_si128(a, a);
#endif
}
VORN_LANE_FN bool none(I a, I b) {  // !(a & b)
  return zero_bits(_mm_or_si128(_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)));
}
VORN_LANE_FN bool covers(I a, I b) {  // !(~a & b)
  return zero_bits(_mm_or_si128(_mm_andnot_si128(a.lo, b.lo), _mm_andnot_si128(a.hi, b.hi)));
}
VORN_LANE_FN int signs(I a) {  // bit k: lane k < 0
  return _mm_movemask_ps(_mm_castsi128_ps(a.lo)) | _mm_movemask_ps(_mm_castsi128_ps(a.hi)) << 4;
}
VORN_LANE_FN M all_lanes() { return broadcast(-1); }
VORN_LANE_FN M lanes_below(int32_t n) { return cmpgt(broadcast(n), iota()); }  // lanes 0 .. n - 1
VORN_LANE_FN I select(I a, M mask) { return and_(a, mask); }                   // mask ? a : 0
VORN_LANE_FN M zero_bytes(Bytes b) {
  return cmpeq({_mm_cvtepu8_epi32(b), _mm_cvtepu8_epi32(_mm_srli_si128(b, 4))}, zero());
}
// Lanes 2k and 2k + 1 as the low and high half of word k.
VORN_LANE_FN void pairs(I a, uint64_t out[4]) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a.lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), a.hi);
}

VORN_LANE_FN F to_float(I a) { return {_mm_cvtepi32_ps(a.lo), _mm_cvtepi32_ps(a.hi)}; }
VORN_LANE_FN F splat(float v) { return {_mm_set1_ps(v), _mm_set1_ps(v)}; }
VORN_LANE_FN F add(F a, F b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
VORN_LANE_FN F sub(F a, F b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
VORN_LANE_FN F mul(F a, F b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
VORN_LANE_FN F div(F a, F b) { return {_mm_div_ps(a.lo, b.lo), _mm_div_ps(a.hi, b.hi)}; }
VORN_LANE_FN F magnitude(F a) {
  const __m128 m = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  return {_mm_and_ps(a.lo, m), _mm_and_ps(a.hi, m)};
}
// Truncated toward zero; out of range: INT32_MIN (the integer indefinite).
// Emscripten emulates the SSE conversions lane by lane; WebAssembly's own
// saturate instead, which differs only at 2^31 and above and for NaN.
#if defined(__wasm_simd128__)
VORN_LANE_FN __m128i indefinite_where(v128_t converted, v128_t in_range) {
  return wasm_v128_bitselect(converted, wasm_i32x4_splat(INT32_MIN), in_range);
}
VORN_LANE_FN __m128i truncate4(__m128 a) {
  return indefinite_where(wasm_i32x4_trunc_sat_f32x4(a), wasm_f32x4_lt(a, wasm_f32x4_splat(0x1p31f)));
}
VORN_LANE_FN __m128i truncate4(__m128d a, __m128d b) {
  const v128_t limit = wasm_f64x2_splat(0x1p31);
  return indefinite_where(
      wasm_i32x4_shuffle(wasm_i32x4_trunc_sat_f64x2_zero(a), wasm_i32x4_trunc_sat_f64x2_zero(b), 0, 1, 4, 5),
      wasm_i32x4_shuffle(wasm_f64x2_lt(a, limit), wasm_f64x2_lt(b, limit), 0, 2, 4, 6));
}
#else
VORN_LANE_FN __m128i truncate4(__m128 a) { return _mm_cvttps_epi32(a); }
VORN_LANE_FN __m128i truncate4(__m128d a, __m128d b) {
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
}
#endif
VORN_LANE_FN I truncate(F a) { return {truncate4(a.lo), truncate4(a.hi)}; }

VORN_LANE_FN D to_double(I a) {
  return {{_mm_cvtepi32_pd(a.lo), _mm_cvtepi32_pd(_mm_srli_si128(a.lo, 8)), _mm_cvtepi32_pd(a.hi),
           _mm_cvtepi32_pd(_mm_srli_si128(a.hi, 8))}};
}
VORN_LANE_FN D splat(double v) { return {{_mm_set1_pd(v), _mm_set1_pd(v), _mm_set1_pd(v), _mm_set1_pd(v)}}; }
VORN_LANE_FN D mul(const D& a, const D& b) {
  return {
      {_mm_mul_pd(a.q[0], b.q[0]), _mm_mul_pd(a.q[1], b.q[1]), _mm_mul_pd(a.q[2], b.q[2]), _mm_mul_pd(a.q[3], b.q[3])}};
}
VORN_LANE_FN D div(const D& a, const D& b) {
  return {
      {_mm_div_pd(a.q[0], b.q[0]), _mm_div_pd(a.q[1], b.q[1]), _mm_div_pd(a.q[2], b.q[2]), _mm_div_pd(a.q[3], b.q[3])}};
}
VORN_LANE_FN I truncate(const D& a) { return {truncate4(a.q[0], a.q[1]), truncate4(a.q[2], a.q[3])}; }

#include "grafik/raster_span_lanes.h"

#undef VORN_LANE_FN
#undef VORN_LANE_ENTRY
