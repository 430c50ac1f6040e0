#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/powers_of_ten.h"

namespace diskmaps {

// From this power of ten on, scaling gives +∞ (and +0 from its negative
// downward), whatever the value scaled.
inline constexpr std::int32_t kScaleLimit = 5120;

// The general case of ScaleByPowerOfTen, out of line.
Extended ScaleByTableFactors(Extended x, std::int32_t power);

// The usual case of ScaleByPowerOfTen: a power from 1 to 31, a single
// product by SmallPowersOfTen[power], with x normal and its exponent field at
// most kShortScaleHighest. Those table entries are normal with exponent
// fields kBias + 3 to kBias + 103, so the two fields add to kBias + 4 up to
// kBias + kShortScaleHighest + 103 = kBias + 0x7FFC: the product is inside
// Multiply's short path, whose checks on the table's entry are thus known
// to hold and are not made.
inline constexpr std::uint16_t kShortScaleHighest =
    extended_format::kMaxExponent - 3 - 103;
static_assert([] {
  for (std::size_t i = 1; i < SmallPowersOfTen.size(); ++i) {
    const int field = SmallPowersOfTen[i].BiasedExponent();
    if (field < extended_format::kBias + 3 ||
        field > extended_format::kBias + 103 ||
        (SmallPowersOfTen[i].Significand() & extended_format::kIntegerBit) ==
            0) {
      return false;
    }
  }
  return true;
}());

constexpr bool IsShortScale(Extended x, std::int32_t power) {
  return static_cast<std::uint32_t>(power) - 1 < SmallPowersOfTen.size() - 1 &&
         x.IsNormalUpTo(kShortScaleHighest);
}

// x × 10^power: a product by the tables of powers of ten for power > 0, a
// quotient for power < 0, each step rounded to the extended format; +∞ from
// kScaleLimit upward and +0 from −kScaleLimit downward. A product beyond the
// extended range raises EOverflow.
[[gnu::always_inline]] inline Extended ScaleByPowerOfTen(Extended x,
                                                         std::int32_t power) {
  if (IsShortScale(x, power)) [[likely]] {
    return extended_internal::ShortProduct(
        x, SmallPowersOfTen[static_cast<std::size_t>(power)]);
  }
  return ScaleByTableFactors(x, power);
}

}  // namespace diskmaps
