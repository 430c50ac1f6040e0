#pragma once

// The short path of ExtendedFromDouble, inline in every caller: a normal
// double or a zero, whose extended value is its own fields rearranged.
// Subnormals, infinities and NaNs call the general path, out of line, which
// locates the failure of a signalling NaN at its own call site: inside the
// caller of the public operation, where the short path is inlined.
// extended.h includes this header at its end; nothing else does.

#include <cstdint>

#include "runtime/number/bit_cast.h"
#include "runtime/number/double_format.h"
#include "runtime/number/extended_value.h"

namespace diskmaps {
namespace extended_internal {

// A normal double or a zero, read from the double's bits without its sign
// bit, shifted out at the top.
constexpr bool IsShortWidening(std::uint64_t bits) {
  const std::uint64_t magnitude = bits << 1;
  const auto exponent = static_cast<std::uint32_t>(
      magnitude >> (double_format::kFractionBits + 1));
  return exponent - 1 < double_format::kMaxExponent - 1 || magnitude == 0;
}

// A normal double: the exponent rebiased, the integer bit made explicit, the
// fraction moved to the top; a zero keeps only its sign.
[[gnu::always_inline]] constexpr Extended ShortWidening(std::uint64_t bits) {
  const auto sign = static_cast<std::uint16_t>((bits >> 63) << 15);
  const auto exponent = static_cast<std::uint16_t>(
      (bits << 1) >> (double_format::kFractionBits + 1));
  if (exponent == 0) return Extended::FromBits(sign, 0);
  constexpr int kRebias = kBias - double_format::kBias;
  return Extended::FromBits(
      static_cast<std::uint16_t>(sign | (exponent + kRebias)),
      kIntegerBit | bits << (63 - double_format::kFractionBits));
}

// The general path, out of line. It takes the double's bits: passed as a
// double, a signalling NaN could go through an x87 register (i386), which
// quiets it.
Extended ExtendedFromDoubleInGeneral(std::uint64_t bits);

}  // namespace extended_internal

[[gnu::always_inline]] inline Extended ExtendedFromDouble(double value) {
  const auto bits = BitCast<std::uint64_t>(value);
  if (extended_internal::IsShortWidening(bits)) [[likely]] {
    return extended_internal::ShortWidening(bits);
  }
  return extended_internal::ExtendedFromDoubleInGeneral(bits);
}

}  // namespace diskmaps
