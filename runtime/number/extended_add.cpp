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
  const auto exact = [&big](std::int32_t binades, std::uint64_t significand,
                            std::uint64_t extra)
      __attribute__((always_inline)) {
    return Exact{big.sign, big.exponent + binades, significand, extra};
  };
  if (big.sign == small.sign) {
    return SameSignSum(big.significand, aligned, exact);
  }
  return Difference(big.significand, aligned, exact);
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
