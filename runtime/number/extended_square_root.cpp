// SquareRoot: an estimate of the root from a table and Newton's rule, and
// the exact remainder, which settles the rounding.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

// floor(sqrt(value)), one bit of the root per step; for the table below.
constexpr std::uint64_t FloorRoot(std::uint64_t value) {
  std::uint64_t root = 0;
  for (int bit = 31; bit >= 0; --bit) {
    const std::uint64_t trial = root | std::uint64_t{1} << bit;
    if (trial * trial <= value) root = trial;
  }
  return root;
}

// The radicand's top word T, read as the fraction X = T / 2^64 in [1/4, 1),
// falls in one of 384 intervals [i/512, (i+1)/512) by its top nine bits i.
// Each seed is 1/sqrt(X) in units of 2^-15, the one value whose relative
// error is the same at both ends of its interval, 2 / (sqrt(a) + sqrt(b)):
// within 2^-9 of 1/sqrt(X) on the whole interval. In integers,
// sqrt(i/512) = sqrt(i × 2^41) / 2^25.5, so the seed is
// 2^41 / (sqrt(i × 2^41) + sqrt((i + 1) × 2^41)), rounded.
inline constexpr int kSeedIndexShift = 55;
inline constexpr std::size_t kFirstSeedIndex = 128;

constexpr std::array<std::uint16_t, 384> kReciprocalRootSeeds = [] {
  std::array<std::uint16_t, 384> seeds{};
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::uint64_t index = kFirstSeedIndex + i;
    const std::uint64_t sum =
        FloorRoot(index << 41) + FloorRoot((index + 1) << 41);
    seeds[i] =
        static_cast<std::uint16_t>(((std::uint64_t{1} << 41) + sum / 2) / sum);
  }
  return seeds;
}();

// 2q as a 128-bit value.
constexpr Uint128 Twice(std::uint64_t root) {
  return Uint128(root >> 63, root << 1);
}

// a < b, from the borrow of a − b.
constexpr bool IsBelow(Uint128 a, Uint128 b) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  const bool low_borrow = __builtin_sub_overflow(a.low, b.low, &low);
  const bool high_borrow = __builtin_sub_overflow(a.high, b.high, &high);
  return high_borrow || __builtin_sub_overflow(high, low_borrow ? 1 : 0, &high);
}

// Whether a remainder, held in two's complement, is negative.
constexpr bool IsNegative(Uint128 value) { return (value.high >> 63) != 0; }

// Moves q to the rounded root, given the exact D = R − q²; for an estimate
// that missed it, which the bound below makes rare.
[[gnu::noinline]] constexpr std::uint64_t SettleRoot(std::uint64_t root,
                                                     Uint128 rest) {
  constexpr Uint128 kOne = Uint128::From(1);
  while (IsNegative(rest + Uint128::From(root - 1))) {  // D ≤ −q
    --root;
    rest = rest + Twice(root) + kOne;
  }
  while (!IsNegative(rest - Uint128::From(root) - kOne)) {  // D > q
    rest = rest - Twice(root) - kOne;
    ++root;
  }
  return root;
}

// The root of R in [2^126, 2^128), rounded to an integer q. Ties cannot
// occur: (q + 1/2)² is not an integer.
//
// The estimate, with X = T / 2^64 for R's top word T and δ the relative error
// of y ≈ 1/sqrt(X): Newton's rule y += y (1 − X y²) / 2 leaves −(3/2) δ² −
// δ³/2, so the seed's 2^-9 becomes 2^-17.4 after a step at 30 bits, and
// 2^-34.2 after a step at 61 bits. Then r = X y, in units of 2^-64, is the
// root within the same relative error, and r += (R − r²) y / 2, the same
// rule for the root, brings it within (3/2) δ² of it: 2^-68.4 relative, less
// than a tenth of a unit, plus the truncations of the fixed-point products,
// which stay below the unit. Rounded, that is q but for roots that close to
// a half. The exact remainder D = R − q² settles q: q is the rounded root
// exactly when −q < D ≤ q, as (q ± 1/2)² = q² ± q + 1/4.
[[gnu::always_inline]] constexpr std::uint64_t RoundedRoot(Uint128 radicand) {
  const std::uint64_t top = radicand.high;
  const std::uint64_t y0 =
      kReciprocalRootSeeds[static_cast<std::size_t>(top >> kSeedIndexShift) -
                           kFirstSeedIndex];
  // 1 − X y0² in units of 2^-62 (X y0² is within 2^-8 of 1), then y1 in
  // units of 2^-30.
  const auto defect0 = static_cast<std::int64_t>((std::uint64_t{1} << 62) -
                                                 (top >> 32) * (y0 * y0));
  const auto y0_signed = static_cast<std::int64_t>(y0);
  const std::int64_t y1 =
      (y0_signed << 15) + ((y0_signed * (defect0 >> 16)) >> 32);
  // 1 − X y1² in units of 2^-60, then y2 in units of 2^-61.
  const auto y1_unsigned = static_cast<std::uint64_t>(y1);
  const auto defect1 = static_cast<std::int64_t>(
      (std::uint64_t{1} << 60) -
      MultiplyWide(top, y1_unsigned * y1_unsigned).high);
  const std::int64_t y2 =
      (y1 << 31) +
      static_cast<std::int64_t>((MultiplySigned(y1, defect1) >> 30).low);
  // r = X y2 in units of 2^-61, then 2^-64: its last three bits are below
  // its accuracy. It may come out just above 2^64, where it stops.
  std::uint64_t scaled_estimate =
      MultiplyWide(top, static_cast<std::uint64_t>(y2)).high;
  constexpr std::uint64_t kLargest = (std::uint64_t{1} << 61) - 1;
  if (scaled_estimate > kLargest) scaled_estimate = kLargest;
  const std::uint64_t estimate = scaled_estimate << 3;
  // R − r² is below 2^96 in magnitude; scaled by 2^-34 it fits a word. The
  // correction, in units of 2^-28 of the product's top word, rounded.
  const Uint128 defect = radicand - MultiplyWide(estimate, estimate);
  const auto scaled_defect =
      static_cast<std::int64_t>(defect.high << 30 | defect.low >> 34);
  const std::int64_t correction =
      (static_cast<std::int64_t>(MultiplySigned(scaled_defect, y2).high) +
       (std::int64_t{1} << 27)) >>
      28;
  // An estimate just above 2^64 - 1 wraps round to a small number: it then
  // stops at 2^64 − 1.
  std::uint64_t root = estimate + static_cast<std::uint64_t>(correction);
  if (root < (std::uint64_t{1} << 62)) root = ~std::uint64_t{0};

  // D = R − q²; settled when D + q − 1, read as unsigned, is below 2q.
  const Uint128 rest = radicand - MultiplyWide(root, root);
  if (!IsBelow(rest + Uint128::From(root - 1), Twice(root))) [[unlikely]] {
    return SettleRoot(root, rest);
  }
  return root;
}

// The root of significand × 2^(exponent − kBias − 63), rounded to nearest:
// the significand's top bit set, the exponent from −62 (a denormal,
// normalised) to kMaxExponent − 1. The result is always normal. R is the
// significand times 2^63 when the exponent is odd (the bias is odd, so the
// power of two left, exponent − kBias − 126, is even), else times 2^64; its
// rounded root is the result's significand.
[[gnu::always_inline]] constexpr Extended PositiveRoot(
    std::int32_t exponent, std::uint64_t significand) {
  const int odd = exponent & 1;
  const Uint128 radicand(significand >> odd, odd != 0 ? significand << 63 : 0);
  return Extended::Make(false,
                        static_cast<std::uint16_t>((exponent + kBias) >> 1),
                        RoundedRoot(radicand));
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

// The usual case: a positive normal operand, whose fields are already the
// unpacked form.
constexpr bool IsPositiveNormal(Extended a) {
  return static_cast<std::uint16_t>(a.SignAndExponent() - 1) <
             Extended::kMaxBiasedExponent - 1 &&
         (a.Significand() & kIntegerBit) != 0;
}

// The general path, out of line, with the failures located at the public
// operation's call site.
[[gnu::noinline]] Extended SquareRootInGeneral(Extended a,
                                               const void* call_site) {
  return Finish(SquareRootOutcome(a), call_site);
}

}  // namespace
}  // namespace extended_internal

[[gnu::noinline]] Extended SquareRoot(Extended a) {
  if (!extended_internal::IsPositiveNormal(a)) [[unlikely]] {
    return extended_internal::SquareRootInGeneral(a,
                                                  __builtin_return_address(0));
  }
  return extended_internal::PositiveRoot(a.BiasedExponent(), a.Significand());
}

}  // namespace diskmaps
