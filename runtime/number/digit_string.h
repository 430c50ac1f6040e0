#pragma once

// P, the integer whose decimal digits the text of a real writes: the reduced
// magnitude m (zero or in [1, 16)) times 10^17, rounded to a 64-bit
// significand and then to an integer, both to nearest with ties to even.
//
// Both steps are the extended arithmetic's own Multiply and RoundToInt64, on
// operands that lie inside their short paths by construction; the functions
// below take those short paths directly, so that none of their checks is
// made, and the constant factor folds into the code. Each states why its
// operands qualify; digit_string_test.cpp holds each against the general
// operation and the processor.

#include <cstdint>

#include "runtime/number/extended.h"

namespace diskmaps {

inline constexpr std::uint64_t kTenToThe17 = 100'000'000'000'000'000;

// Multiply(m, 10^17) for a normal m in [1, 16): exponent fields kBias to
// kBias + 3 and the integer bit set. 10^17 is exact and normal with the field
// kBias + 56, so the fields add to 2 kBias + 56 to 2 kBias + 59, within the
// short product's bounds (it is sure to be normal): its result is Multiply's.
[[gnu::always_inline]] constexpr Extended TimesTenToThe17(Extended m) {
  return extended_internal::ShortProduct(m, ExtendedFromUnsigned(kTenToThe17));
}

// RoundToInt64(x) for x in [10^17, 1.6 × 10^18], inside [2^56, 2^61): a
// positive normal of magnitude from 1 up to below 2^63 whose rounding cannot
// reach 2^63, which is the short path's case, its sign known clear.
[[gnu::always_inline]] constexpr std::uint64_t RoundToIntegerBelow2To61(
    Extended x) {
  return extended_internal::ShortRoundedMagnitude(x);
}

// P for m zero or normal in [1, 16); at most 1.6 × 10^18, which m just
// below 16 reaches as the product rounds up.
[[gnu::always_inline]] constexpr std::uint64_t BuildDigitString(Extended m) {
  if (m.IsZero()) [[unlikely]] {
    return 0;
  }
  return RoundToIntegerBelow2To61(TimesTenToThe17(m));
}

}  // namespace diskmaps
