#pragma once

// The short paths of Add, Subtract and Multiply, inline in every caller, and
// the exact arithmetic that they share with the general paths of
// runtime/number/extended_*.cpp. Every case that a short path does not take
// calls the general path, out of line, which locates a failure at its own call
// site: inside the caller of the public operation, where the short path is
// inlined. extended.h includes this header at its end; nothing else does.

#include <bit>
#include <cstdint>
#include <utility>

#include "runtime/number/extended_value.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {

// 1 when kept + extra / 2^64 rounds up to nearest, ties to even; else 0:
// exactly when extra + (half − 1 + the low bit of kept) carries out of 64
// bits. Without branches: the outcome is data dependent.
constexpr std::uint64_t RoundsUp(std::uint64_t kept, std::uint64_t extra) {
  std::uint64_t ignored = 0;
  return __builtin_add_overflow(extra, kHalf - 1 + (kept & 1), &ignored) ? 1
                                                                         : 0;
}

// Rounds significand + extra / 2^64 (top bit set) to nearest, ties to even;
// a carry out of the top bit gives the integer bit and one more in the
// exponent.
[[gnu::always_inline]] constexpr std::uint64_t RoundSignificand(
    std::uint64_t significand, std::uint64_t extra, std::int32_t& exponent) {
  significand += RoundsUp(significand, extra);
  if (significand == 0) [[unlikely]] {  // carried out of the top bit
    significand = kIntegerBit;
    ++exponent;
  }
  return significand;
}

// An exact result before its rounding: significand + extra / 2^64, the
// significand's top bit set, times 2^(exponent − kBias − 63). A zero
// significand stands for an exact zero.
struct Exact {
  bool sign;
  std::int32_t exponent;
  std::uint64_t significand;
  std::uint64_t extra;
};

// significand × 2^64 shifted right by count ≥ 0, as two words; bits shifted
// out below the low word are folded into its bit 0.
constexpr Uint128 AlignBelow(std::uint64_t significand, std::int32_t count) {
  if (count < 64) [[likely]] {
    return ShiftRightWithinWord(Uint128(significand, 0), count);
  }
  if (count < 128) {
    const std::uint64_t lost = (significand << 1) << (127 - count);
    return {0, (significand >> (count - 64)) | (lost != 0 ? 1 : 0)};
  }
  return {0, 1};
}

// The exact product of two finite nonzero operands.
[[gnu::always_inline]] constexpr Exact ExactProduct(
    bool sign, std::int32_t exponent_a, std::uint64_t significand_a,
    std::int32_t exponent_b, std::uint64_t significand_b) {
  const Uint128 product = MultiplyWide(significand_a, significand_b);
  // Each significand is in [2^63, 2^64), so the product is in [2^126, 2^128):
  // one shift at most brings its top bit up, made without a branch as it is
  // data dependent.
  const std::uint64_t below_top = (product.high >> 63) ^ 1;
  return {sign,
          exponent_a + exponent_b - kBias + 1 -
              static_cast<std::int32_t>(below_top),
          (product.high << below_top) | ((product.low >> 63) & below_top),
          product.low << below_top};
}

// The short ways: two normal operands (exponent field 1 to all ones less one,
// integer bit set) whose exact result is sure to round to a normal value.
// Their fields are then already the unpacked form, none of the rules for
// special values applies, and the result needs neither the rounding at the
// denormal quantum nor the overflow check. Everything else takes the general
// path.
//
// They work on each operand's head, its 16 bits of sign and exponent field,
// as it stands: a result's head is an operand's head, or the sum of both
// heads for a product, moved by the binades that the result gains or loses,
// never taken apart into sign and exponent and packed again. Each short way
// takes the operands whose fields both lie in a window of a power-of-two
// width: a field lies in it when field − lowest, kept to 15 bits, is below
// the width, and those bits of head − lowest are the same, whatever the sign.
// So one test looks at both heads at once.
constexpr bool AreShortOperands(Extended a, Extended b, std::uint32_t lowest,
                                std::uint32_t width) {
  const std::uint32_t outside = kMaxExponent & ~(width - 1);
  return (((a.SignAndExponent() - lowest) | (b.SignAndExponent() - lowest)) &
          outside) == 0 &&
         (a.Significand() & b.Significand() & kIntegerBit) != 0;
}

// A rounded normal significand under `head`, where zero stands for a carry
// out of its top bit by the rounding: then 2^63 one binade up.
[[gnu::always_inline]] constexpr Extended CarriedUnderHead(
    std::int32_t head, std::uint64_t rounded) {
  if (rounded == 0) [[unlikely]] {
    rounded = kIntegerBit;
    ++head;
  }
  return Extended::FromBits(static_cast<std::uint16_t>(head), rounded);
}

// The normal result significand + extra / 2^64 (top bit set) under `head`,
// rounded by the rule of RoundsUp, the sign of the extra bits looked at
// first: a result below half a unit, the most common, needs nothing more.
[[gnu::always_inline]] constexpr Extended RoundedUnderHead(
    std::int32_t head, std::uint64_t significand, std::uint64_t extra) {
  // Below half a unit, or a tie with an even significand: kept.
  if (static_cast<std::int64_t>(extra) >= 0 ||
      ((extra << 1) == 0 && (significand & 1) == 0)) {
    return Extended::FromBits(static_cast<std::uint16_t>(head), significand);
  }
  return CarriedUnderHead(head, significand + 1);
}

// The fields for which a sum or a difference takes the short way. Up to
// 0x7FFC, neither the carry of a sum nor its rounding can reach the all-ones
// field. From 64 on, a difference that does not cancel exactly is at least
// one unit in the last place of the smaller operand, 2^(64 − kBias − 63) or
// more, so it is normal; and a cancellation by 63 binades at most leaves a
// field of 1 or more. The window of 2^14 fields from 0x2000 on (binary
// exponents −8191 to 8192) lies inside those bounds.
inline constexpr std::uint32_t kShortSumLowest = 0x2000;
inline constexpr std::uint32_t kShortSumWidth = 0x4000;
static_assert(kShortSumLowest >= 64 &&
              kShortSumLowest + kShortSumWidth - 1 <= kMaxExponent - 3);

constexpr bool IsShortSum(Extended a, Extended b) {
  return AreShortOperands(a, b, kShortSumLowest, kShortSumWidth);
}

// big + aligned / 2^64, both of one sign, under big's head. A carry out of
// the top bit halves the sum: the bit shifted out is then the rounding bit,
// and below it only whether any bit is set counts.
[[gnu::always_inline]] constexpr Extended ShortSameSignSum(std::int32_t head,
                                                           std::uint64_t big,
                                                           Uint128 aligned) {
  const std::uint64_t sum = big + aligned.high;
  if (sum >= big) return RoundedUnderHead(head, sum, aligned.low);
  // Kept when the bit shifted out is clear, or alone with an even result.
  const std::uint64_t halved = (sum >> 1) | kIntegerBit;
  if ((sum & 1) == 0 || (aligned.low == 0 && (halved & 1) == 0)) {
    return Extended::FromBits(static_cast<std::uint16_t>(head + 1), halved);
  }
  return CarriedUnderHead(head + 1, halved + 1);
}

// big − aligned / 2^64 under big's head, for operands one binade apart or
// more. The low word only takes from zero, and borrows from the high word
// unless it is zero itself. From two binades apart the difference keeps its
// top bit in the high word's top two; one binade apart it may cancel further,
// but then the aligned operand had one bit at most in its low word, which
// the first shift moves up, and the rest is exact.
[[gnu::always_inline]] constexpr Extended ShortDifference(std::int32_t head,
                                                          std::uint64_t big,
                                                          Uint128 aligned) {
  std::uint64_t low = 0 - aligned.low;
  std::uint64_t high = big - aligned.high - (aligned.low != 0 ? 1 : 0);
  if (high < kIntegerBit) {
    high = (high << 1) | (low >> 63);
    low <<= 1;
    --head;
    if (high < kIntegerBit) [[unlikely]] {
      const int shift = std::countl_zero(high);
      return Extended::FromBits(static_cast<std::uint16_t>(head - shift),
                                high << shift);
    }
  }
  return RoundedUnderHead(head, high, low);
}

// The difference of two significands under one field, exact: +0 when they
// are equal, else the sign of the larger one.
[[gnu::always_inline]] constexpr Extended ShortDifferenceInBinade(
    std::int32_t head, std::uint64_t minuend, std::uint64_t subtrahend) {
  std::uint64_t difference = minuend - subtrahend;
  if (minuend < subtrahend) {
    difference = subtrahend - minuend;
    head ^= kSignBit;
  }
  if (difference == 0) return Extended();
  const int shift = std::countl_zero(difference);
  return Extended::FromBits(static_cast<std::uint16_t>(head - shift),
                            difference << shift);
}

// Any two operands of the window, in either order and any distance apart.
[[gnu::always_inline]] constexpr Extended ShortSumOfAnyPair(
    std::int32_t head, std::uint64_t big, std::int32_t other_head,
    std::uint64_t small) {
  const bool same_sign = ((head ^ other_head) & kSignBit) == 0;
  // The fields' difference lies within ±2^14 in the window: it is the low 15
  // bits of the heads' difference, sign-extended, whatever the signs.
  std::int32_t apart =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(head - other_head)
                                << 17) >>
      17;
  if (apart < 0) {
    head = other_head;
    std::swap(big, small);
    apart = -apart;
  }
  // 66 binades or more below, the smaller operand is less than a quarter of
  // a unit in the last place of the larger one, or of the value below it
  // when a difference leaves the larger one's binade: the rounded result is
  // the larger operand.
  if (apart >= 66) {
    return Extended::FromBits(static_cast<std::uint16_t>(head), big);
  }
  if (same_sign) return ShortSameSignSum(head, big, AlignBelow(small, apart));
  if (apart == 0) return ShortDifferenceInBinade(head, big, small);
  return ShortDifference(head, big, AlignBelow(small, apart));
}

// a + b, or a − b: b's head as it enters the sum, its sign turned for a
// difference, is the other head. Of one sign, the heads differ as the
// fields do; of opposite signs, the head less the other head with its sign
// turned does. The usual cases, fields less than a word apart, are tested
// first, each order of the operands by one comparison: sums of one sign
// first for Add, differences first for Subtract, as most operands share
// their sign. A difference within one binade, and operands a word or more
// apart, take the way of any pair.
[[gnu::always_inline]] constexpr Extended ShortSum(Extended a, Extended b,
                                                   bool negate_b) {
  const std::int32_t head = a.SignAndExponent();
  const std::int32_t other_head =
      b.SignAndExponent() ^ (negate_b ? kSignBit : 0);
  const std::int32_t alike_apart = head - other_head;
  const std::int32_t unlike_apart = head - (other_head ^ kSignBit);
  // A sum of one sign, or a difference, with the larger field first.
  const auto alike = [](std::int32_t big_head, std::uint64_t big,
                        std::uint64_t small, std::int32_t apart) {
    return ShortSameSignSum(big_head, big,
                            ShiftRightWithinWord(Uint128(small, 0), apart));
  };
  const auto unlike = [](std::int32_t big_head, std::uint64_t big,
                         std::uint64_t small, std::int32_t apart) {
    return ShortDifference(big_head, big,
                           ShiftRightWithinWord(Uint128(small, 0), apart));
  };
  const auto below_a_word = [](std::int32_t apart) {
    return static_cast<std::uint32_t>(apart) < 64;
  };
  const auto from_one_to_a_word = [](std::int32_t apart) {
    return static_cast<std::uint32_t>(apart - 1) < 63;
  };
  const std::uint64_t sa = a.Significand();
  const std::uint64_t sb = b.Significand();
  if (!negate_b) {
    if (below_a_word(alike_apart)) return alike(head, sa, sb, alike_apart);
    if (below_a_word(-alike_apart)) {
      return alike(other_head, sb, sa, -alike_apart);
    }
  }
  if (from_one_to_a_word(unlike_apart)) {
    return unlike(head, sa, sb, unlike_apart);
  }
  if (from_one_to_a_word(-unlike_apart)) {
    return unlike(other_head, sb, sa, -unlike_apart);
  }
  if (negate_b) {
    if (below_a_word(alike_apart)) return alike(head, sa, sb, alike_apart);
    if (below_a_word(-alike_apart)) {
      return alike(other_head, sb, sa, -alike_apart);
    }
  }
  return ShortSumOfAnyPair(head, sa, other_head, sb);
}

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

// The product's head is the sum of the heads less kBias − 1: the two sign
// bits add to their exclusive or in bit 15 and a carry beyond 16 bits, which
// the packing drops; the fields add below them without reaching bit 15.
[[gnu::always_inline]] constexpr Extended ShortProduct(Extended a, Extended b) {
  std::int32_t head = a.SignAndExponent() + b.SignAndExponent() + 1 - kBias;
  Uint128 product = MultiplyWide(a.Significand(), b.Significand());
  if (product.high < kIntegerBit) {
    product = product << 1;
    --head;
  }
  return RoundedUnderHead(head, product.high, product.low);
}

// A result of a general path, rebuilt from its two fields. Joined with a
// short way's result, which the compiler holds as two scalars, it stays in
// registers; the object as it comes back from a call would be joined in
// memory.
[[gnu::always_inline]] constexpr Extended Rebuilt(Extended value) {
  return Extended::FromBits(value.SignAndExponent(), value.Significand());
}

// The general paths, out of line. The public operations below are always
// inlined, in unoptimised builds too, so that a failure is located in their
// caller.
Extended AddInGeneral(Extended a, Extended b, bool negate_b);
Extended MultiplyInGeneral(Extended a, Extended b);

}  // namespace extended_internal

// Each tests for its short path first and calls out of line when it does
// not apply; the call comes first in the code, as it must lie close to the
// start of its caller in unoptimised builds as well.
[[gnu::always_inline]] inline Extended Add(Extended a, Extended b) {
  if (!extended_internal::IsShortSum(a, b)) [[unlikely]] {
    return extended_internal::Rebuilt(
        extended_internal::AddInGeneral(a, b, false));
  }
  return extended_internal::ShortSum(a, b, false);
}

[[gnu::always_inline]] inline Extended Subtract(Extended a, Extended b) {
  if (!extended_internal::IsShortSum(a, b)) [[unlikely]] {
    return extended_internal::Rebuilt(
        extended_internal::AddInGeneral(a, b, true));
  }
  return extended_internal::ShortSum(a, b, true);
}

[[gnu::always_inline]] inline Extended Multiply(Extended a, Extended b) {
  if (!extended_internal::IsShortProduct(a, b)) [[unlikely]] {
    return extended_internal::Rebuilt(
        extended_internal::MultiplyInGeneral(a, b));
  }
  return extended_internal::ShortProduct(a, b);
}

}  // namespace diskmaps
