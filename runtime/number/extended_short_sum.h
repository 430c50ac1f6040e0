#pragma once

// The short way of Add and Subtract, inline in every caller, and the two
// operations. extended_short_paths.h tells how the short ways work on the
// operands' heads, with a worked sum and difference; the exact sums are
// those of extended_exact.h, which the general path uses too.

#include <bit>
#include <cstdint>
#include <utility>

#include "runtime/number/extended_exact.h"
#include "runtime/number/extended_short_paths.h"
#include "runtime/number/extended_value.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {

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

// The two ways of operands in the window, the larger one's head and
// significand first, the smaller one aligned below it. Of one sign:
[[gnu::always_inline]] constexpr Extended ShortSameSignSum(std::int32_t head,
                                                           std::uint64_t big,
                                                           Uint128 aligned) {
  return SameSignSum(big, aligned, RoundedUnder{head});
}
// Of opposite signs, one binade apart or more: the difference is not zero.
[[gnu::always_inline]] constexpr Extended ShortDifference(std::int32_t head,
                                                          std::uint64_t big,
                                                          Uint128 aligned) {
  return Difference(big, aligned, RoundedUnder{head});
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

// The operands of a sum as they enter it: each one's head and significand,
// b's head with its sign turned for a difference.
struct SumOperands {
  std::int32_t head;
  std::uint64_t significand;
  std::int32_t other_head;
  std::uint64_t other_significand;
};

// `way` (ShortSameSignSum or ShortDifference) when the operands' fields lie
// from `nearest` to 63 binades apart, the larger one's first, by the
// distance `apart` that the heads give (from a's field to b's): true when
// taken, with the result in `result`. Each order is one comparison.
template <Extended (*way)(std::int32_t, std::uint64_t, Uint128)>
[[gnu::always_inline]] constexpr bool TakenWithinAWord(const SumOperands& o,
                                                       std::int32_t apart,
                                                       std::int32_t nearest,
                                                       Extended& result) {
  const auto within = [nearest](std::int32_t distance)
      __attribute__((always_inline)) {
    return static_cast<std::uint32_t>(distance - nearest) <
           static_cast<std::uint32_t>(64 - nearest);
  };
  if (within(apart)) {
    result = way(o.head, o.significand,
                 ShiftRightWithinWord(Uint128(o.other_significand, 0), apart));
    return true;
  }
  if (within(-apart)) {
    result = way(o.other_head, o.other_significand,
                 ShiftRightWithinWord(Uint128(o.significand, 0), -apart));
    return true;
  }
  return false;
}

// a + b, or a − b. Of one sign, the heads differ as the fields do; of
// opposite signs, the head less the other head with its sign turned does.
// The usual cases, fields less than a word apart, are tested first: sums of
// one sign first for Add, differences first for Subtract, as most operands
// share their sign. A difference within one binade, and operands a word or
// more apart, take the way of any pair.
[[gnu::always_inline]] constexpr Extended ShortSum(Extended a, Extended b,
                                                   bool negate_b) {
  const SumOperands o = {a.SignAndExponent(), a.Significand(),
                         b.SignAndExponent() ^ (negate_b ? kSignBit : 0),
                         b.Significand()};
  const std::int32_t alike_apart = o.head - o.other_head;
  const std::int32_t unlike_apart = o.head - (o.other_head ^ kSignBit);
  Extended result;
  if (negate_b) {
    if (TakenWithinAWord<ShortDifference>(o, unlike_apart, 1, result) ||
        TakenWithinAWord<ShortSameSignSum>(o, alike_apart, 0, result)) {
      return result;
    }
  } else if (TakenWithinAWord<ShortSameSignSum>(o, alike_apart, 0, result) ||
             TakenWithinAWord<ShortDifference>(o, unlike_apart, 1, result)) {
    return result;
  }
  return ShortSumOfAnyPair(o.head, o.significand, o.other_head,
                           o.other_significand);
}

// The general path, out of line.
Extended AddInGeneral(Extended a, Extended b, bool negate_b);

}  // namespace extended_internal

[[gnu::always_inline]] inline Extended Add(Extended a, Extended b) {
  if (extended_internal::IsShortSum(a, b)) [[likely]] {
    return extended_internal::ShortSum(a, b, false);
  }
  return extended_internal::AddInGeneral(a, b, false);
}

[[gnu::always_inline]] inline Extended Subtract(Extended a, Extended b) {
  if (extended_internal::IsShortSum(a, b)) [[likely]] {
    return extended_internal::ShortSum(a, b, true);
  }
  return extended_internal::AddInGeneral(a, b, true);
}

}  // namespace diskmaps
