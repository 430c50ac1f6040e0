#pragma once

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/powers_of_ten.h"

namespace diskmaps {

// From this power of ten on, scaling gives +∞ (and +0 from its negative
// downward), whatever the value scaled.
inline constexpr std::int32_t kScaleLimit = 5120;

// The general case of ScaleByPowerOfTen, out of line.
Extended ScaleByTableFactors(Extended x, std::int32_t power);

// x × 10^power: a product by the tables of powers of ten for power > 0, a
// quotient for power < 0, each step rounded to the extended format; +∞ from
// kScaleLimit upward and +0 from −kScaleLimit downward. A product beyond the
// extended range raises EOverflow. A power from 1 to 31, the usual one, is a
// single product by the small table's entry, made in place.
inline Extended ScaleByPowerOfTen(Extended x, std::int32_t power) {
  if (static_cast<std::uint32_t>(power) - 1 < SmallPowersOfTen.size() - 1)
      [[likely]] {
    return Multiply(x, SmallPowersOfTen[static_cast<std::size_t>(power)]);
  }
  return ScaleByTableFactors(x, power);
}

// Conversions of a NUL-terminated token. On failure `ok` is false and the
// value is 0 (+0).
std::int32_t ParseInteger(const char* text, bool& ok);
Extended ParseReal(const char* text, bool& ok);

// The 23-character text of a real, written into `out`; returns the end.
inline constexpr int kRealTextLength = 23;
char* FormatRealDefault(Extended value, char* out);

}  // namespace diskmaps
