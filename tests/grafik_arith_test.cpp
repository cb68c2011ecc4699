// The engine's integer arithmetic: truncating division, its reciprocal form,
// and float-to-integer truncation, against 64-bit references.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "grafik/arith.h"

namespace {

// The quotient truncated toward zero, wrapped to 32 bits.
int32_t reference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t{a} / b)));
}

TEST(Arith, DivisionAtTheEndsOfTheRange) {
  const int32_t values[] = {
      INT32_MIN, INT32_MIN + 1, -1000000007, -65536, -129,       -128,          -7,       -2, -1, 0, 1, 2, 3,
      7,         127,           128,         65536,  1000000007, INT32_MAX - 1, INT32_MAX};
  for (int32_t a : values)
    for (int32_t b : values) {
      if (b == 0) continue;
      SCOPED_TRACE(testing::Message() << a << " / " << b);
      EXPECT_EQ(vorn::trunc_div(a, b), reference(a, b));
      EXPECT_EQ(vorn::Divisor(b)(a), reference(a, b));
    }
  EXPECT_EQ(vorn::trunc_div(5, 0), 0);  // a focal distance never set
}

TEST(Arith, ReciprocalDivisionOnRandomOperands) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000000; ++i) {
    // Magnitudes from 1 bit to 31, and exact multiples half of the time.
    const int bits_b = static_cast<int>(rng() % 31) + 1;
    int32_t b = static_cast<int32_t>(rng() >> (32 - bits_b)) * (rng() & 1 ? 1 : -1);
    if (b == 0) b = 1;
    int32_t a;
    if (rng() & 1) {
      const int64_t q = static_cast<int64_t>(static_cast<int32_t>(rng())) / (int64_t{b} < 0 ? -int64_t{b} : b);
      a = static_cast<int32_t>(q * b);
    } else {
      a = static_cast<int32_t>(rng());
    }
    ASSERT_EQ(vorn::Divisor(b)(a), reference(a, b)) << a << " / " << b;
  }
}

// An integer held in a double (the texture frame's cross products) divided
// by the reciprocal gives the division's truncated quotient: around every
// multiple of the divisor, at the ends of the 32-bit range and beyond it,
// and on random numerators of up to 62 bits.
TEST(Arith, ReciprocalDivisionOfIntegersInDoubles) {
  std::mt19937_64 rng(10);
  for (int32_t d : {10, 1280, -7, 3, 1}) {
    const vorn::Divisor by(d);
    std::vector<double> quotients = {0,          1,           -1,         127,         -128, 1e6,  -1e6,
                                     2147483647, -2147483648, 2147483648, -2147483649, 1e12, -1e12};
    for (int i = 0; i < 2000; ++i) quotients.push_back(static_cast<double>(static_cast<int32_t>(rng())));
    for (double q : quotients)
      for (int r = -std::abs(d); r <= std::abs(d); ++r) {
        const double n = q * d + r;
        ASSERT_EQ(by(n), vorn::trunc_i32(n / d)) << n << " / " << d;
      }
    for (int i = 0; i < 200000; ++i) {
      const double n = static_cast<double>(static_cast<int64_t>(rng()) >> (rng() % 63));
      ASSERT_EQ(by(n), vorn::trunc_i32(n / d)) << n << " / " << d;
    }
  }
}

TEST(Arith, TruncationTowardZero) {
  struct Case {
    double v;
    int32_t out;
  };
  const Case cases[] = {{-0.5, 0},
                        {0.99, 0},
                        {-1.99, -1},
                        {2147483647.9, INT32_MAX},
                        {-2147483648.9, INT32_MIN},
                        {2147483648.0, INT32_MIN},
                        {1e300, INT32_MIN},
                        {-2147483649.0, INT32_MIN},
                        {-1e300, INT32_MIN},
                        {-HUGE_VAL, INT32_MIN},
                        {std::nan(""), INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(vorn::trunc_i32(c.v), c.out) << c.v;
}

}  // namespace
