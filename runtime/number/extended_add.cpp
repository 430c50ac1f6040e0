// Add and Subtract: the exact sum of the operands, rounded once.

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps::extended_internal {
namespace {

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
  // big × 2^64 − aligned, word by word: the low word only takes from zero,
  // and borrows from the high word unless it is zero itself.
  const std::uint64_t low = 0 - aligned.low;
  const std::uint64_t high =
      big.significand - aligned.high - (aligned.low != 0 ? 1 : 0);
  // Less than two binades apart nothing was shifted out; from two on the
  // difference is at least 2^126 and takes one shift at most, so the sticky
  // bit stays below the rounding position. A high word of zero is left only
  // by a cancellation down to the low word, or to zero.
  if (high != 0) [[likely]] {
    const int shift = std::countl_zero(high);
    // (low >> 1) >> (63 − shift) is low >> (64 − shift) without an undefined
    // shift by 64.
    return {big.sign, big.exponent - shift,
            (high << shift) | ((low >> 1) >> (63 - shift)), low << shift};
  }
  if (low == 0) return {false, 0, 0, 0};
  const int shift = std::countl_zero(low);
  return {big.sign, big.exponent - 64 - shift, low << shift, 0};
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

}  // namespace

// The general path, out of line: every operand, with the failures located at
// its own call site, which is the public operation's, inlined in its caller.
[[gnu::noinline]] Extended AddInGeneral(Extended a, Extended b, bool negate_b) {
  return Finish(AddOutcome(a, b, negate_b), __builtin_return_address(0));
}

}  // namespace diskmaps::extended_internal
