#pragma once

// The steps of the map formulas that are exact by construction, computed on
// the integer of a draw (the random source's state after its step) instead
// of through the general extended operations.
//
// A draw d stands for the value u = d × 2^-32 exactly. Let k = d − 2^31, a
// whole number from −2^31 to 2^31 − 1. Each step below yields an exact
// multiple of a power of two that the extended format (or a double) holds
// without rounding, so the general operations, which round only what is not
// representable, give that same value; and an exact value has a single
// encoding (a zero's sign aside, settled in each step). Each function
// computes the exact integer and packs it: the sign, the exponent, and the
// integer shifted up to the top of the significand.

#include <bit>
#include <cstdint>

#include "runtime/number/bit_cast.h"
#include "runtime/number/double_format.h"
#include "runtime/number/extended.h"

namespace diskmaps {

// k = draw − 2^31 as a sign and a magnitude (at most 2^31).
struct CenteredDraw {
  bool negative;
  std::uint64_t magnitude;
};

constexpr CenteredDraw CenterDraw(std::uint32_t draw) {
  // Flipping the top bit subtracts 2^31 modulo 2^32; read signed, that is k.
  // Its magnitude without a branch: the sign is as likely as not.
  constexpr std::uint32_t kHalf = std::uint32_t{1} << 31;
  const std::int64_t k = static_cast<std::int32_t>(draw ^ kHalf);
  return {k < 0, static_cast<std::uint64_t>(k < 0 ? -k : k)};
}

// t = u × 2 − 1. The product only moves the exponent: u × 2 = d × 2^-31;
// less 1 = 2^31 × 2^-31, it is k × 2^-31, whose magnitude has at most 32
// significant bits. u = 1/2 gives 1 − 1, which rounds to +0.
constexpr Extended TwiceLessOne(std::uint32_t draw) {
  const CenteredDraw k = CenterDraw(draw);
  if (k.magnitude == 0) return Extended();
  // magnitude × 2^-31 = (magnitude << zeros) × 2^(32 − zeros − 63)
  const int zeros = std::countl_zero(k.magnitude);
  return Extended::Make(
      k.negative,
      static_cast<std::uint16_t>(extended_format::kBias + 32 - zeros),
      k.magnitude << zeros);
}

// x = u × 2 − 1 rounded to double: the value of TwiceLessOne, whose at most
// 32 significant bits fit in the double's 53, and whose exponent (from −31
// to 0) is well within the double's normal range.
constexpr double TwiceLessOneAsDouble(std::uint32_t draw) {
  const CenteredDraw k = CenterDraw(draw);
  if (k.magnitude == 0) return 0.0;
  const int zeros = std::countl_zero(k.magnitude);
  // The integer bit shifted out at the top, the fraction's 52 bits kept; the
  // bits dropped below them are zeros.
  const std::uint64_t fraction =
      (k.magnitude << zeros << 1) >> (64 - double_format::kFractionBits);
  const auto exponent =
      static_cast<std::uint64_t>(double_format::kBias + 32 - zeros);
  const std::uint64_t sign = k.negative ? double_format::kSignBit : 0;
  return BitCast<double>(sign | exponent << double_format::kFractionBits |
                         fraction);
}

// 1 − x × x for the x of the same draw (TwiceLessOneAsDouble). With
// x = k × 2^-31, x × x = k² × 2^-62 has at most 62 significant bits beyond
// its lowest set one (k² ≤ 2^62) and is exact; 1 − x × x = (2^62 − k²) ×
// 2^-62 is a whole multiple of 2^-62 from 0 to 1, at most 63 bits, exact
// too. x = −1 gives 1 − 1, which rounds to +0.
constexpr Extended OneLessSquare(std::uint32_t draw) {
  const CenteredDraw k = CenterDraw(draw);
  const std::uint64_t rest =
      (std::uint64_t{1} << 62) - k.magnitude * k.magnitude;
  if (rest == 0) return Extended();
  // rest × 2^-62 = (rest << zeros) × 2^(1 − zeros − 63)
  const int zeros = std::countl_zero(rest);
  return Extended::Make(
      false, static_cast<std::uint16_t>(extended_format::kBias + 1 - zeros),
      rest << zeros);
}

}  // namespace diskmaps
