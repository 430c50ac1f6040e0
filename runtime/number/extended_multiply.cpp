// Multiply: the exact product of the significands, rounded once.

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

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
  const Exact product = ExactProduct(sign, ua.exponent, ua.significand,
                                     ub.exponent, ub.significand);
  return RoundAndPack(sign, product.exponent, product.significand,
                      product.extra);
}

// The short way: two normal operands (exponent field 1 to all ones less one,
// integer bit set) whose exact product is sure to round to a normal value;
// see Add's. A product of two normals has the exponent field ea + eb − kBias
// + 1, less one when its top bit needs a shift, and one more when the
// rounding carries. For ea + eb − kBias from 1 to 0x7FFC every case is
// normal.
constexpr bool IsShortProduct(Extended a, Extended b) {
  constexpr std::uint32_t kNormalSpan = kMaxExponent - 1;
  const std::uint32_t exponent_a = a.BiasedExponent();
  const std::uint32_t exponent_b = b.BiasedExponent();
  return exponent_a - 1 < kNormalSpan && exponent_b - 1 < kNormalSpan &&
         exponent_a + exponent_b - kBias - 1 <
             static_cast<std::uint32_t>(kMaxExponent - 3) &&
         (a.Significand() & b.Significand() & kIntegerBit) != 0;
}

[[gnu::always_inline]] constexpr Extended ShortProduct(Extended a, Extended b) {
  return RoundNormal(ExactProduct(a.Sign() != b.Sign(), a.BiasedExponent(),
                                  a.Significand(), b.BiasedExponent(),
                                  b.Significand()));
}

// The general path, out of line: every operand, with the failures located at
// `call_site`.
[[gnu::noinline]] Extended MultiplyInGeneral(Extended a, Extended b,
                                             const void* call_site) {
  return Finish(MultiplyOutcome(a, b), call_site);
}

}  // namespace
}  // namespace extended_internal

[[gnu::noinline]] Extended Multiply(Extended a, Extended b) {
  if (extended_internal::IsShortProduct(a, b)) [[likely]] {
    return extended_internal::ShortProduct(a, b);
  }
  return extended_internal::MultiplyInGeneral(a, b,
                                              __builtin_return_address(0));
}

}  // namespace diskmaps
