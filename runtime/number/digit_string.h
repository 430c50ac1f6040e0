#pragma once

// P, the integer whose decimal digits the text of a real writes: the reduced
// magnitude m (zero or in [1, 16)) times 10^17, rounded to a 64-bit
// significand and then to an integer, both to nearest with ties to even.
//
// Both steps are the extended arithmetic's own Multiply and RoundToInt64, on
// operands that lie inside their short paths by construction; the steps
// below are those short paths, taken directly, so that none of their checks
// is made, and the constant factor folds into the code. Why the operands
// qualify is stated with them; digit_string_test.cpp holds them against the
// general operations and the processor.

#include <cstdint>

#include "runtime/number/extended.h"

namespace diskmaps {

inline constexpr std::uint64_t kTenToThe17 = 100'000'000'000'000'000;

// 10^17 = kTenToThe17Significand × 2^(56 − 63), exactly.
inline constexpr std::uint64_t kTenToThe17Significand = 0xB1A2BC2EC5000000;
inline constexpr std::int32_t kTenToThe17Field = Extended::kExponentBias + 56;
static_assert(ExtendedFromUnsigned(kTenToThe17) ==
              Extended::FromBits(kTenToThe17Field, kTenToThe17Significand));

// RoundToInt64(Multiply(m, 10^17)) for a normal m in [1, 16): exponent
// fields kBias to kBias + 3, the integer bit set.
//
// The product: both factors are normal and their fields add to kBias + 56
// to kBias + 59 above kBias, within the bounds of Multiply's short path, so
// Multiply's result is that of ExactProduct and RoundSignificand, its
// exponent field kBias + 56 to kBias + 60 (10^17 to 1.6 × 10^18 lie in
// [2^56, 2^61)). The integer: a positive normal from 1 up to below 2^63 whose
// rounding cannot reach 2^63 is RoundToInt64's short case, the significand
// shifted right by kBias + 63 less the field, 3 to 7 places, rounded by the
// bits shifted out. The fields are kept as integers throughout, never packed.
//
// m is given by its exponent field and significand.
[[gnu::always_inline]] constexpr std::uint64_t RoundedTimesTenToThe17(
    std::int32_t field, std::uint64_t significand_of_m) {
  using extended_internal::kBias;
  extended_internal::Exact product = extended_internal::ExactProduct(
      false, field, significand_of_m, kTenToThe17Field, kTenToThe17Significand);
  const std::uint64_t significand = extended_internal::RoundSignificand(
      product.significand, product.extra, product.exponent);
  return extended_internal::RoundedShiftRight(significand,
                                              kBias + 63 - product.exponent);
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
