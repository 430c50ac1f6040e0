#pragma once

// P, the integer whose decimal digits the text of a real writes: the reduced
// magnitude m (zero or in [1, 16)) times 10^17, rounded to a 64-bit
// significand and then to an integer, both to nearest with ties to even.
//
// The two roundings are those of the extended arithmetic's Multiply and
// RoundToInt64; here they are made at once, on the exact product as a
// 128-bit integer, by a rounding that reproduces the pair of them exactly
// (RoundsUpTwice). digit_string_test.cpp holds them against the general
// operations and the processor, ties of either rounding included.

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/uint128.h"

namespace diskmaps {

inline constexpr std::uint64_t kTenToThe17 = 100'000'000'000'000'000;

// 10^17 = 5^17 × 2^17, and 5^17 < 2^40.
inline constexpr std::uint64_t kFiveToThe17 = 762'939'453'125;
static_assert(kFiveToThe17 << 17 == kTenToThe17 &&
              kFiveToThe17 < std::uint64_t{1} << 40 &&
              kFiveToThe17 > std::uint64_t{1} << 39);

// 1 when kept + extra / 2^64, rounded first to a multiple of 2h / 2^64 and
// then to an integer, both to nearest with ties to even, comes out above
// kept; else 0. h is a power of two from 1 to 2^61: half the first quantum.
//
// Let M = kept + 1/2, the one point at which the integer rounding can tie.
// As 2h ≤ 2^62, M is an even multiple of the first quantum 2h / 2^64 (M / it
// is 2^63 / 2h times an odd number), and so are kept and kept + 1. The first
// rounding moves the value by at most h / 2^64, onto a multiple of the
// quantum. A value within h / 2^64 of M goes to M itself (at that distance
// exactly, a tie whose even side is M); there the integer rounding ties and
// goes to the even one of kept and kept + 1. A value farther from M lands on
// a multiple of the quantum on its own side of M, and rounds the way it
// would in one step. So, with r = extra: up when r > 2^63 + h, or when kept
// is odd and r ≥ 2^63 − h; that is, exactly when r + c carries out of 64
// bits, where c = 2^63 − 1 − h for an even kept and 2^63 + h for an odd one.
// Both are the addend of a single rounding, 2^63 − 1 + the low bit of kept,
// with its bit h flipped.
constexpr std::uint64_t RoundsUpTwice(std::uint64_t kept, std::uint64_t extra,
                                      std::uint64_t h) {
  std::uint64_t ignored = 0;
  return __builtin_add_overflow(
             extra, (extended_format::kHalf - 1 + (kept & 1)) ^ h, &ignored)
             ? 1
             : 0;
}

// RoundToInt64(Multiply(m, 10^17)) for a normal m in [1, 16), given by its
// exponent field (kBias to kBias + 3) and its significand S.
//
// With e = field − kBias, m × 10^17 = S × 5^17 × 2^(e + 17 − 63) = X / 2^64
// for the integer X = S × (5^17 × 2^(18 + e)), exact: the factor is below
// 2^61, X below 2^125. X lies in [2^b, 2^(b + 1)) with b = 120 + e or
// 121 + e (S ≥ 2^63 and 5^17 > 2^39), so the product, rounded to a 64-bit
// significand, is X rounded to a multiple of 2^(b − 63), from 2^57 to 2^61;
// and the integer is that rounded to a multiple of 2^64. That is
// RoundsUpTwice of X's high and low words, with h = 2^(b − 64), the top bit
// of the high word. The product's exponent field, kBias + 56 to kBias + 60,
// stays within Multiply's short path, and the product is an integer below
// 2^63 for RoundToInt64: each rounding is exactly that one.
[[gnu::always_inline]] constexpr std::uint64_t RoundedTimesTenToThe17(
    std::int32_t field, std::uint64_t significand_of_m) {
  const int e = field - extended_format::kBias;
  const Uint128 x = MultiplyWide(significand_of_m, kFiveToThe17 << (18 + e));
  // x.high ≥ 2^56: its leading zeros are counted without a test for zero.
  const std::uint64_t h = std::uint64_t{1} << (63 ^ __builtin_clzll(x.high));
  return x.high + RoundsUpTwice(x.high, x.low, h);
}

// P for m zero or normal in [1, 16); at most 1.6 × 10^18, which m just
// below 16 reaches as the product rounds up.
[[gnu::always_inline]] constexpr std::uint64_t BuildDigitString(Extended m) {
  if (m.IsZero()) [[unlikely]] {
    return 0;
  }
  return RoundedTimesTenToThe17(m.BiasedExponent(), m.Significand());
}

}  // namespace diskmaps
