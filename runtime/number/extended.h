#pragma once

// The operations of the extended real (the value type: extended_value.h).

#include <bit>
#include <cstdint>

#include "runtime/number/extended_value.h"  // IWYU pragma: export

namespace diskmaps {

// Every operation below that can fail raises its failure located at its own
// call site. The inline ones (extended_short_paths.h, extended_short_sum.h,
// extended_square_root.h, extended_widening.h) take their usual case in
// place and call their general path, out of line, for the rest; they are
// always inlined ([[gnu::always_inline]], in every build type), so that the
// general path's return address, which it gives as the location, lies in
// the caller of the public operation. extended_worked_test.cpp checks that
// it does, for each of them.
//
// The encodings the processor does not support (unnormals: exponent neither 0
// nor all ones with the integer bit clear; pseudo-infinities and pseudo-NaNs:
// all-ones exponent with the integer bit clear) and signalling NaNs raise
// EInvalidOp in every operation and conversion. Denormals and pseudo-denormals
// (exponent 0, integer bit set) are exact operands. Of two quiet NaN operands
// the result is the one with the larger significand, the positive one when
// they differ only in sign; a single quiet NaN operand is the result.

// Exact widening of a double. A signalling NaN raises EInvalidOp, as the
// processor's load does.
inline Extended ExtendedFromDouble(double value);
// Rounds to the nearest double, ties to even. A finite value beyond the double
// range raises EOverflow; a value too small becomes a subnormal double or zero
// silently (rounded once, at the subnormal quantum 2^-1074); infinities pass
// unchanged; a quiet NaN stays a NaN with the top 52 bits of its fraction.
double ExtendedToDouble(Extended value);
// Exact conversion of an unsigned integer; usable in constant tables.
constexpr Extended ExtendedFromUnsigned(std::uint64_t value) {
  if (value == 0) return Extended();
  const int shift = std::countl_zero(value);
  return Extended::Make(
      false, static_cast<std::uint16_t>(extended_format::kBias + 63 - shift),
      value << shift);
}
// Rounds to an integer, ties to even. NaNs, infinities and values outside the
// int64 range raise EInvalidOp.
std::int64_t RoundToInt64(Extended value);

// Rounded to nearest, ties to even, underflow rounded at the denormal
// quantum 2^-16445. EInvalidOp: 0 × ∞, ∞ − ∞ (also as a sum), 0 ÷ 0, ∞ ÷ ∞,
// the root of a negative nonzero value; EZeroDivide: finite nonzero ÷ 0;
// EOverflow: a rounded result beyond the largest finite value.
inline Extended Add(Extended a, Extended b);
inline Extended Subtract(Extended a, Extended b);
inline Extended Multiply(Extended a, Extended b);
Extended Divide(Extended a, Extended b);
inline Extended SquareRoot(Extended a);

// Numeric comparison; false when either operand is a NaN or an unsupported
// encoding. +0 equals -0. They never raise.
bool IsLess(Extended a, Extended b);
bool IsEqual(Extended a, Extended b);

}  // namespace diskmaps

// The inline operations.
#include "runtime/number/extended_short_paths.h"  // IWYU pragma: export
#include "runtime/number/extended_short_sum.h"    // IWYU pragma: export
#include "runtime/number/extended_square_root.h"  // IWYU pragma: export
#include "runtime/number/extended_widening.h"     // IWYU pragma: export
