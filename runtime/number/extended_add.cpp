// Add and Subtract: the exact sum of the operands, rounded once.

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

// significand × 2^64 shifted right by count ≥ 0, as two words; bits shifted
// out below the low word are folded into its bit 0.
constexpr Uint128 AlignBelow(std::uint64_t significand, std::int32_t count) {
  if (count < 64) [[likely]] {
    // (significand << 1) << (63 − count) is significand << (64 − count)
    // without an undefined shift by 64.
    return {significand >> count, (significand << 1) << (63 - count)};
  }
  if (count < 128) {
    const std::uint64_t lost = (significand << 1) << (127 - count);
    return {0, (significand >> (count - 64)) | (lost != 0 ? 1 : 0)};
  }
  return {0, 1};
}

// The exact sum of two finite nonzero operands, the bits shifted out of the
// smaller one kept as a sticky bit.
[[gnu::always_inline]] constexpr Exact ExactSum(Unpacked a, Unpacked b) {
  // The larger magnitude first, chosen without a branch: which one it is
  // depends on the data.
  // NOLINTBEGIN(readability-implicit-bool-conversion)
  const bool b_larger =
      (a.exponent < b.exponent) |
      ((a.exponent == b.exponent) & (a.significand < b.significand));
  // NOLINTEND(readability-implicit-bool-conversion)
  const Unpacked big = b_larger ? b : a;
  const Unpacked small = b_larger ? a : b;
  const Uint128 aligned =
      AlignBelow(small.significand, big.exponent - small.exponent);
  if (big.sign == small.sign) {
    const std::uint64_t sum = big.significand + aligned.high;
    // A carry out of the top bit comes back in, the bit shifted out kept as
    // sticky; without branches, as it is data dependent.
    const std::uint64_t carry = sum < big.significand ? 1 : 0;
    return {
        big.sign, big.exponent + static_cast<std::int32_t>(carry),
        (sum >> carry) | (carry << 63),
        (aligned.low >> carry) | (aligned.low & carry) | ((sum & carry) << 63)};
  }
  Uint128 difference = Uint128(big.significand, 0) - aligned;
  if (IsZero(difference)) return {false, 0, 0, 0};
  // Less than two binades apart nothing was shifted out; from two on the
  // difference is at least 2^126 and takes one shift at most, so the sticky
  // bit stays below the rounding position.
  const int shift = CountLeadingZeros(difference);
  difference = difference << shift;
  return {big.sign, big.exponent - shift, difference.high, difference.low};
}

constexpr Outcome AddOutcome(Extended a, Extended b, bool negate_b) {
  const Kind kind_a = KindOf(a);
  const Kind kind_b = KindOf(b);
  if (NeedsNaNRules(kind_a) || NeedsNaNRules(kind_b)) [[unlikely]] {
    return PropagateNaN(a, kind_a, b, kind_b);
  }
  const bool sign_a = a.Sign();
  const bool sign_b = b.Sign() != negate_b;
  if (kind_a == Kind::kInfinity) {
    if (kind_b == Kind::kInfinity && sign_a != sign_b) {
      return Signal(Condition::kInvalidOp);
    }
    return Infinity(sign_a);
  }
  if (kind_b == Kind::kInfinity) return Infinity(sign_b);
  if (kind_a == Kind::kZero) {
    if (kind_b == Kind::kZero) return Zero(sign_a && sign_b);
    return Repack(sign_b, b);
  }
  if (kind_b == Kind::kZero) return Repack(sign_a, a);

  Unpacked ua = Unpack(a);
  Unpacked ub = Unpack(b);
  ua.sign = sign_a;
  ub.sign = sign_b;
  const Exact sum = ExactSum(ua, ub);
  if (sum.significand == 0) return Zero(false);  // exact cancellation: +0
  return RoundAndPack(sum.sign, sum.exponent, sum.significand, sum.extra);
}

// The short way: two normal operands (exponent field 1 to all ones less one,
// integer bit set) whose exact sum is sure to round to a normal value. Their
// fields are then already the unpacked form, none of the rules for special
// values applies, and the result needs neither the rounding at the denormal
// quantum nor the overflow check. Everything else takes the general path.
//
// The exponent fields for which a sum or a difference takes the short way.
// Up to 0x7FFC, neither the carry of a sum nor its rounding can reach the
// all-ones field. From 64 on, a difference that does not cancel exactly is
// at least one unit in the last place of the smaller operand, 2^(64 − kBias −
// 63) or more, so it is normal.
constexpr std::int32_t kShortSumLowest = 64;
constexpr std::int32_t kShortSumHighest = kMaxExponent - 3;

constexpr bool IsShortSum(Extended a, Extended b) {
  constexpr auto kSpan =
      static_cast<std::uint32_t>(kShortSumHighest - kShortSumLowest);
  return static_cast<std::uint32_t>(a.BiasedExponent() - kShortSumLowest) <=
             kSpan &&
         static_cast<std::uint32_t>(b.BiasedExponent() - kShortSumLowest) <=
             kSpan &&
         (a.Significand() & b.Significand() & kIntegerBit) != 0;
}

[[gnu::always_inline]] constexpr Extended ShortSum(Extended a, Extended b,
                                                   bool negate_b) {
  const Exact sum =
      ExactSum({a.Sign(), a.BiasedExponent(), a.Significand()},
               {b.Sign() != negate_b, b.BiasedExponent(), b.Significand()});
  if (sum.significand == 0) return Extended();  // exact cancellation gives +0
  return RoundNormal(sum);
}

// The general path, out of line: every operand, with the failures located at
// `call_site`.
[[gnu::noinline]] Extended AddInGeneral(Extended a, Extended b, bool negate_b,
                                        const void* call_site) {
  return Finish(AddOutcome(a, b, negate_b), call_site);
}

}  // namespace
}  // namespace extended_internal

[[gnu::noinline]] Extended Add(Extended a, Extended b) {
  if (extended_internal::IsShortSum(a, b)) [[likely]] {
    return extended_internal::ShortSum(a, b, false);
  }
  return extended_internal::AddInGeneral(a, b, false,
                                         __builtin_return_address(0));
}

[[gnu::noinline]] Extended Subtract(Extended a, Extended b) {
  if (extended_internal::IsShortSum(a, b)) [[likely]] {
    return extended_internal::ShortSum(a, b, true);
  }
  return extended_internal::AddInGeneral(a, b, true,
                                         __builtin_return_address(0));
}

}  // namespace diskmaps
