#pragma once

// The exact arithmetic that the short ways (extended_short_paths.h,
// extended_short_sum.h) and the general paths (runtime/number/extended_*.cpp)
// share: the alignment of a sum's smaller operand, the exact sum or
// difference of two significands, the exact product, and the rounding rule.
// Each way then rounds the exact result in its own manner: the short ways
// under an operand's head, the general paths by RoundAndPack.

#include <bit>
#include <cstdint>

#include "runtime/number/extended_value.h"
#include "runtime/number/uint128.h"

namespace diskmaps::extended_internal {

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

// The exact sums, differences and products of significands, handed on as
// significand + extra / 2^64 with the significand's top bit set, and the
// binades that the result gains (1) or loses (a negative number) against the
// operand it is measured from: finish(binades, significand, extra). Each
// case calls `finish` on its own, so that the way that rounds the result
// does so in each branch, with nothing joined between them.

// The sum of a larger significand `big` (top bit set) and a smaller one
// aligned below it, of one sign. A carry out of the top bit halves the sum:
// the bit shifted out becomes the top of the extra bits, and below it only
// whether any bit is set counts.
template <typename Finish>
[[gnu::always_inline]] constexpr auto SameSignSum(std::uint64_t big,
                                                  Uint128 aligned,
                                                  Finish finish) {
  const std::uint64_t sum = big + aligned.high;
  if (sum >= big) return finish(0, sum, aligned.low);
  return finish(1, (sum >> 1) | kIntegerBit,
                (sum << 63) | (aligned.low >> 1) | (aligned.low & 1));
}

// The same of opposite signs: big × 2^64 − aligned, word by word, for
// aligned below big. The low word only takes from zero, and borrows from the
// high word unless it is zero itself. Less than two binades apart nothing
// was shifted out; from two on the difference is at least 2^126 and takes
// one shift at most, so the bit folded in from below stays below the
// rounding position. A high word of zero is left only by a cancellation
// down to the low word, or to zero, handed on as a zero significand.
template <typename Finish>
[[gnu::always_inline]] constexpr auto Difference(std::uint64_t big,
                                                 Uint128 aligned,
                                                 Finish finish) {
  const std::uint64_t low = 0 - aligned.low;
  const std::uint64_t high = big - aligned.high - (aligned.low != 0 ? 1 : 0);
  if (high >= kIntegerBit) [[likely]] {
    return finish(0, high, low);
  }
  if (high != 0) [[likely]] {
    const int shift = std::countl_zero(high);
    // (low >> 1) >> (63 − shift) is low >> (64 − shift) without an undefined
    // shift by 64.
    return finish(-shift, (high << shift) | ((low >> 1) >> (63 - shift)),
                  low << shift);
  }
  if (low == 0) return finish(0, 0, 0);
  const int shift = std::countl_zero(low);
  return finish(-64 - shift, low << shift, 0);
}

// The product of two significands (top bits set), measured from the sum of
// their exponents plus one: in [2^126, 2^128), it loses a binade when its
// top bit needs a shift.
template <typename Finish>
[[gnu::always_inline]] constexpr auto SignificandProduct(
    std::uint64_t significand_a, std::uint64_t significand_b, Finish finish) {
  const Uint128 product = MultiplyWide(significand_a, significand_b);
  if (product.high < kIntegerBit) {
    const Uint128 shifted = product << 1;
    return finish(-1, shifted.high, shifted.low);
  }
  return finish(0, product.high, product.low);
}

}  // namespace diskmaps::extended_internal
