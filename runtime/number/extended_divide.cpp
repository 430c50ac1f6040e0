// Divide: the quotient of the significands with its exact remainder, rounded
// once.

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

// Compresses the exact fraction remainder / divisor (below 1) into a round
// word: its top bit says whether the fraction reaches one half, its bottom bit
// whether anything else remains.
constexpr std::uint64_t RoundWord(std::uint64_t remainder,
                                  std::uint64_t divisor) {
  if (remainder == 0) return 0;
  const std::uint64_t rest = divisor - remainder;
  if (remainder < rest) return 1;
  return remainder == rest ? kHalf : kHalf | 1;
}

constexpr Outcome DivideOutcome(Extended a, Extended b) {
  const Kind kind_a = KindOf(a);
  const Kind kind_b = KindOf(b);
  if (NeedsNaNRules(kind_a) || NeedsNaNRules(kind_b)) [[unlikely]] {
    return PropagateNaN(a, kind_a, b, kind_b);
  }
  const bool sign = a.Sign() != b.Sign();
  if (kind_a == Kind::kInfinity) {
    if (kind_b == Kind::kInfinity) return Signal(Condition::kInvalidOp);
    return Infinity(sign);
  }
  if (kind_b == Kind::kInfinity) return Zero(sign);
  if (kind_b == Kind::kZero) {
    return Signal(kind_a == Kind::kZero ? Condition::kInvalidOp
                                        : Condition::kZeroDivide);
  }
  if (kind_a == Kind::kZero) return Zero(sign);

  const Unpacked ua = Unpack(a);
  const Unpacked ub = Unpack(b);
  // The quotient of the significands, scaled into [2^63, 2^64).
  std::int32_t exponent = ua.exponent - ub.exponent + kBias;
  std::uint64_t high = ua.significand >> 1;
  std::uint64_t low = ua.significand << 63;
  if (ua.significand < ub.significand) {
    high = ua.significand;
    low = 0;
    --exponent;
  }
  std::uint64_t remainder = 0;
  const std::uint64_t quotient =
      DivideWide(Uint128(high, low), ub.significand, remainder);
  return RoundAndPack(sign, exponent, quotient,
                      RoundWord(remainder, ub.significand));
}

}  // namespace
}  // namespace extended_internal

[[gnu::noinline]] Extended Divide(Extended a, Extended b) {
  return extended_internal::Finish(extended_internal::DivideOutcome(a, b));
}

}  // namespace diskmaps
