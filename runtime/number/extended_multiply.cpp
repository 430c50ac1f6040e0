// Multiply: the exact product of the significands, rounded once.

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps::extended_internal {
namespace {

constexpr Outcome MultiplyOutcome(Extended a, Extended b) {
  const Kind kind_a = KindOf(a);
  const Kind kind_b = KindOf(b);
  if (NeedsNaNRules(kind_a) || NeedsNaNRules(kind_b)) [[unlikely]] {
    return PropagateNaN(a, kind_a, b, kind_b);
  }
  const bool sign = a.Sign() != b.Sign();
  if (kind_a == Kind::kInfinity || kind_b == Kind::kInfinity) {
    if (kind_a == Kind::kZero || kind_b == Kind::kZero) {
      return Signal(Condition::kInvalidOp);
    }
    return Infinity(sign);
  }
  if (kind_a == Kind::kZero || kind_b == Kind::kZero) return Zero(sign);

  const Unpacked ua = Unpack(a);
  const Unpacked ub = Unpack(b);
  return SignificandProduct(
      ua.significand, ub.significand,
      [ sign, exponent = ua.exponent + ub.exponent - kBias + 1 ](
          std::int32_t binades, std::uint64_t significand, std::uint64_t extra)
          __attribute__((always_inline)) {
            return RoundAndPack(sign, exponent + binades, significand, extra);
          });
}

}  // namespace

// The general path, out of line: every operand, with the failures located at
// its own call site, which is the public operation's, inlined in its caller.
[[gnu::noinline]] Extended MultiplyInGeneral(Extended a, Extended b) {
  return Finish(MultiplyOutcome(a, b), __builtin_return_address(0));
}

}  // namespace diskmaps::extended_internal
