// The engine's integer arithmetic as the original processor did it, without
// undefined behaviour: 32-bit sums and products wrap, float-to-integer
// conversions truncate toward zero, and a value the processor could not
// convert becomes its "integer indefinite" 0x80000000.
#pragma once

#include <cmath>
#include <cstdint>

// On x86 the conversion instruction gives the integer indefinite itself;
// WebAssembly (whose build also offers the SSE intrinsics, emulated) takes
// the range test.
#if defined(__SSE2__) && !defined(__wasm__)
#define VORN_X86_CONVERT 1
#include <emmintrin.h>
#endif

namespace vorn {

constexpr int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Quotient truncated toward zero. The two divisions the processor traps on
// cannot stop the show here: INT32_MIN / -1 wraps to INT32_MIN, and a zero
// divisor (only reachable with a focal distance that was never set) gives 0.
constexpr int32_t trunc_div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap_sub(0, a);
  return a / b;
}

// Truncation toward zero of a floating-point value to a 32-bit integer. On
// x86 the conversion instruction itself gives the integer indefinite, which
// spares the range test in the engine's inner loops.
inline int32_t trunc_i32(double v) {
#if defined(VORN_X86_CONVERT)
  return _mm_cvttsd_si32(_mm_set_sd(v));
#else
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
#endif
}

// trunc_div(n, d) for many n and one d != 0, by a multiplication: the double
// reciprocal pushed away from zero by 2^-45 makes n * r land just past an
// integer quotient (beyond its rounding error of about 2^-52 relative), and
// moves any other quotient by less than |n| 2^-45 / |d| < 2^-14 / |d|, short of
// the next integer, which lies at least 1 / |d| away. INT32_MIN / -1 gives
// 2^31, which converts to INT32_MIN, the wrapped result.
//
// The same holds for a numerator that is any integer held in a double (as a
// difference of products of integers is), compared with trunc_i32(n / d):
// where |n / d| < 2^31 the nudge of at most |n / d| 2^-44.9 < 2^-13.9 stays
// short of the next integer, 1 / |d| away, and past 2^31 both conversions
// give the integer indefinite.
class Divisor {
 public:
  constexpr explicit Divisor(int32_t d) : r_((1.0 + 0x1p-45) / d) {}
  int32_t operator()(int32_t n) const { return trunc_i32(n * r_); }
  int32_t operator()(double n) const { return trunc_i32(n * r_); }

 private:
  double r_;
};

}  // namespace vorn
