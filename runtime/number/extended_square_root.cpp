// SquareRoot's general path, and the rare correction of the short path's
// estimate (extended_square_root.h).

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps::extended_internal {
namespace {

// Whether D = R − q², held in two's complement, exceeds q: whether
// D − q − 1 = D + (2^64 − 1 − q) − 2^64 is at least 0.
constexpr bool RemainderExceeds(Uint128 rest, std::uint64_t root) {
  return static_cast<std::int64_t>((rest + Uint128::From(~root)).high) > 0;
}

constexpr Outcome SquareRootOutcome(Extended a) {
  const Kind kind = KindOf(a);
  if (IsInvalidOperand(kind)) return Signal(Condition::kInvalidOp);
  if (kind == Kind::kQuietNaN || kind == Kind::kZero) return Deliver(a);
  if (a.Sign()) return Signal(Condition::kInvalidOp);
  if (kind == Kind::kInfinity) return Deliver(a);
  const Unpacked u = Unpack(a);
  return Deliver(PositiveRoot(u.exponent, u.significand));
}

}  // namespace

// From q to q + 1, D = R − q² loses 2q + 1.
[[gnu::noinline]] std::uint64_t RaiseToRoundedRoot(std::uint64_t root,
                                                   Uint128 radicand) {
  Uint128 rest = radicand - MultiplyWide(root, root);
  while (RemainderExceeds(rest, root)) {
    rest = rest - Uint128(root >> 63, root << 1) - Uint128::From(1);
    ++root;
  }
  return root;
}

// The general path, out of line: every operand, with the failures located at
// its own call site, which is the public operation's, inlined in its caller.
[[gnu::noinline]] Extended SquareRootInGeneral(Extended a) {
  return Finish(SquareRootOutcome(a), __builtin_return_address(0));
}

}  // namespace diskmaps::extended_internal
