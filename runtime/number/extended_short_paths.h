#pragma once

// The short ways of the operations, inline in every caller: operands that
// are normal, whose exact result is sure to round to a normal value. Their
// fields are then already the unpacked form, none of the rules for special
// values applies, and the result needs neither the rounding at the denormal
// quantum nor the overflow check. Every other case calls the general path,
// out of line (runtime/number/extended_*.cpp). This header holds what the
// short ways share, the short way of the product and Multiply; the sum's is
// in extended_short_sum.h. Both reach the exact results through
// extended_exact.h, as the general paths do.
//
// The heads. A short way works on each operand's head, its 16 bits of sign
// and exponent field, as it stands: a result's head is an operand's head, or
// the sum of both heads for a product, moved by the binades that the result
// gains or loses; it is never taken apart into sign and exponent and packed
// again. An example, with kBias = 0x3FFF:
//
//   value   head     significand          (value = 1.significand × 2^e)
//      3    0x4000   0xC000000000000000   1.5  × 2^1, field kBias + 1
//      5    0x4001   0xA000000000000000   1.25 × 2^2
//     −5    0xC001   0xA000000000000000   the sign bit 0x8000 set
//
// 3 × 5: the heads add to 0x4000 + 0x4001 + 1 − kBias = 0x4003; the
// significands' product, 0x7800… in the high word, lacks its top bit, so it
// moves up one bit to 0xF000… and the head down one, to 0x4002: 1.875 × 2^3
// = 15. For 3 × −5 the heads add to 0xC003 and give 0xC002, −15: the sign
// bits add to their exclusive or in bit 15, and for −3 × −5 the carry out of
// the two sign bits (0x14003) falls beyond the 16 bits of the head.
//
// 3 + 5: of one sign the heads differ as the fields do, 0x4001 − 0x4000 =
// 1, so 5 is the larger and 3 is aligned one bit below it: 0xA000… +
// 0x6000… carries out of the top bit, the sum halves to 0x8000… and the
// head goes up one: 0x4002, 1 × 2^3 = 8. 3 − 5, that is 3 + (−5): of
// opposite signs the head less the other head with its sign turned gives the
// distance, 0x4000 − 0x4001 = −1: −5 is the larger, its head 0xC001 is the
// result's; 0xA000… − 0x6000… = 0x4000… moves up one bit and the head down
// one: 0xC000, −1 × 2^1 = −2.

#include <cstdint>

#include "runtime/number/extended_exact.h"
#include "runtime/number/extended_value.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {

// Each short way takes the operands whose fields both lie in a window of a
// power-of-two width inside the normal range: a field lies in it when field
// − lowest, kept to 15 bits, is below the width, and those bits of head −
// lowest are the same, whatever the sign. So one test looks at both heads
// at once; with the integer bits, it finds both operands normal.
constexpr bool AreShortOperands(Extended a, Extended b, std::uint32_t lowest,
                                std::uint32_t width) {
  const std::uint32_t outside = kMaxExponent & ~(width - 1);
  return (((a.SignAndExponent() - lowest) | (b.SignAndExponent() - lowest)) &
          outside) == 0 &&
         (a.Significand() & b.Significand() & kIntegerBit) != 0;
}

// The normal result significand + extra / 2^64 (top bit set) under `head`,
// rounded to nearest, ties to even (the rule of RoundsUp), the extra bits'
// top looked at first: a result below half a unit, the most common, needs
// nothing more. A carry out of the top bit by the rounding gives 2^63 one
// binade up.
[[gnu::always_inline]] constexpr Extended RoundedUnderHead(
    std::int32_t head, std::uint64_t significand, std::uint64_t extra) {
  // Below half a unit, or a tie with an even significand: kept.
  if (static_cast<std::int64_t>(extra) >= 0 ||
      ((extra << 1) == 0 && (significand & 1) == 0)) {
    return Extended::FromBits(static_cast<std::uint16_t>(head), significand);
  }
  std::uint64_t rounded = significand + 1;
  if (rounded == 0) [[unlikely]] {
    rounded = kIntegerBit;
    ++head;
  }
  return Extended::FromBits(static_cast<std::uint16_t>(head), rounded);
}

// RoundedUnderHead as the finish of an exact sum or product
// (extended_exact.h): under `head` moved by the binades that the result
// gains or loses.
struct RoundedUnder {
  std::int32_t head;

  [[gnu::always_inline]] constexpr Extended operator()(
      std::int32_t binades, std::uint64_t significand,
      std::uint64_t extra) const {
    return RoundedUnderHead(head + binades, significand, extra);
  }
};

// The fields for which a product takes the short way. A product of two
// normals has the field ea + eb − kBias + 1, less one when its top bit needs
// a shift, and one more when the rounding carries. The short way takes both
// fields in the window of 2^13 fields from 0x3000 on (binary exponents −4095
// to 4096): their product's field then lies from 0x2001 to 0x6001, normal.
inline constexpr std::uint32_t kShortProductLowest = 0x3000;
inline constexpr std::uint32_t kShortProductWidth = 0x2000;
static_assert(2 * kShortProductLowest - kBias >= 1 &&
              2 * (kShortProductLowest + kShortProductWidth - 1) - kBias + 2 <
                  kMaxExponent);

constexpr bool IsShortProduct(Extended a, Extended b) {
  return AreShortOperands(a, b, kShortProductLowest, kShortProductWidth);
}

// The product's head is the sum of the heads less kBias − 1 (see the
// example above).
[[gnu::always_inline]] constexpr Extended ShortProduct(Extended a, Extended b) {
  return SignificandProduct(
      a.Significand(), b.Significand(),
      RoundedUnder{a.SignAndExponent() + b.SignAndExponent() + 1 - kBias});
}

// The general path, out of line.
Extended MultiplyInGeneral(Extended a, Extended b);

}  // namespace extended_internal

[[gnu::always_inline]] inline Extended Multiply(Extended a, Extended b) {
  if (extended_internal::IsShortProduct(a, b)) [[likely]] {
    return extended_internal::ShortProduct(a, b);
  }
  return extended_internal::MultiplyInGeneral(a, b);
}

}  // namespace diskmaps
