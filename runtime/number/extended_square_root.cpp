// SquareRoot: the integer square root of the scaled significand with its
// exact remainder, rounded once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

// floor(sqrt(radicand)) for a radicand in [2^126, 2^128), with the remainder
// radicand − root² in `remainder`: one bit of the root per step.
constexpr std::uint64_t SquareRootByDigits(Uint128 radicand,
                                           Uint128& remainder) {
  Uint128 rest;
  std::uint64_t root = 0;
  for (int i = 0; i < 64; ++i) {
    rest = (rest << 2) | (radicand >> 126);
    radicand = radicand << 2;
    root <<= 1;
    const Uint128 trial = Uint128(root >> 63, root << 1 | 1);
    if (rest >= trial) {
      rest = rest - trial;
      root |= 1;
    }
  }
  remainder = rest;
  return root;
}

// Seeds for the reciprocal square root: 1/sqrt of the middle of
// [i/256, (i+1)/256) in units of 2^-14, for the leading byte i (64 to 255) of
// a value in [1/4, 1). Each is within 2^-8 of the reciprocal root of every
// value with that leading byte.
constexpr std::array<std::uint16_t, 192> kReciprocalRootSeeds = [] {
  std::array<std::uint16_t, 192> seeds{};
  for (std::size_t i = 64; i < 256; ++i) {
    Uint128 unused;
    // sqrt(2^37 / (2i + 1)) = 2^14 / sqrt((2i + 1) / 512)
    const Uint128 scaled = Uint128::From((std::uint64_t{1} << 37) / (2 * i + 1))
                           << 96;
    seeds[i - 64] =
        static_cast<std::uint16_t>(SquareRootByDigits(scaled, unused) >> 48);
  }
  return seeds;
}();

// 2 root − 1 and 2 root, as 128-bit values.
constexpr Uint128 TwiceRoot(std::uint64_t root) {
  return Uint128(root >> 63, root << 1);
}
constexpr Uint128 kOne128 = Uint128::From(1);

// Whether a value of the square root's defects, all far below 2^127 in
// magnitude, is negative in two's complement.
constexpr bool IsNegative(Uint128 value) { return (value.high >> 63) != 0; }

// floor(sqrt(radicand)) for a radicand in [2^126, 2^128), with the remainder
// radicand − root² in `remainder`.
//
// With x the radicand's top 64 bits read as a fraction in [1/4, 1), a seeded
// reciprocal root y ≈ 1/sqrt(x) is refined twice by Newton's rule
// y += y (1 − x y²) / 2 to about 30 bits; x y then approximates the root, and
// one step root += (radicand − root²) y / 2 brings it within about one unit.
// The exact remainder settles the last unit. The signed quantities are held
// in two's complement.
constexpr std::uint64_t IntegerSquareRoot(Uint128 radicand,
                                          Uint128& remainder) {
  const std::uint64_t top = radicand.high;
  // y in units of 2^-61, below 2^63.
  std::uint64_t y =
      std::uint64_t{
          kReciprocalRootSeeds[static_cast<std::size_t>(top >> 56) - 64]}
      << 47;
  for (int step = 0; step < 2; ++step) {
    const std::uint64_t square = (MultiplyWide(y, y) >> 61).low;
    const std::uint64_t product = MultiplyWide(top, square).high;
    const auto defect =
        static_cast<std::int64_t>((std::uint64_t{1} << 61) - product);
    y += (MultiplySigned(static_cast<std::int64_t>(y), defect) >> 62).low;
  }
  const Uint128 first = MultiplyWide(top, y) >> 61;
  const std::uint64_t estimate =
      first.high != 0 ? ~std::uint64_t{0} : first.low;
  // The defect of the estimate, scaled by 2^-44; it must fit in 64 bits.
  const Uint128 defect = radicand - MultiplyWide(estimate, estimate);
  const auto defect_top = static_cast<std::int64_t>(defect.high) >> 43;
  if (defect_top != 0 && defect_top != -1) [[unlikely]] {
    return SquareRootByDigits(radicand, remainder);
  }
  const auto scaled_defect = static_cast<std::int64_t>((defect >> 44).low);
  const std::int64_t correction =
      static_cast<std::int64_t>(
          MultiplySigned(scaled_defect, static_cast<std::int64_t>(y)).high) >>
      18;
  std::uint64_t root = estimate + static_cast<std::uint64_t>(correction);
  if (correction > 0 && root < estimate) root = ~std::uint64_t{0};
  Uint128 rest = radicand - MultiplyWide(root, root);
  while (IsNegative(rest)) {
    rest = rest + TwiceRoot(root) - kOne128;
    --root;
  }
  while (rest > TwiceRoot(root)) {
    ++root;
    rest = rest - (TwiceRoot(root) - kOne128);
  }
  remainder = rest;
  return root;
}

constexpr Outcome SquareRootOutcome(Extended a) {
  const Kind kind = KindOf(a);
  if (IsInvalidOperand(kind)) return Signal(Condition::kInvalidOp);
  if (kind == Kind::kQuietNaN || kind == Kind::kZero) return Deliver(a);
  if (a.Sign()) return Signal(Condition::kInvalidOp);
  if (kind == Kind::kInfinity) return Deliver(a);

  const Unpacked u = Unpack(a);
  // value = significand × 2^(exponent − kBias − 63); scale the significand
  // by 2^63 or 2^64 so that the remaining power of two is even.
  const int scale = (u.exponent & 1) != 0 ? 63 : 64;
  const Uint128 radicand = Uint128::From(u.significand) << scale;
  const std::int32_t exponent =
      (u.exponent - kBias - 63 - scale) / 2 + kBias + 63;
  Uint128 remainder;
  const std::uint64_t root = IntegerSquareRoot(radicand, remainder);
  // The root is never a half-integer: above one half exactly when the
  // remainder exceeds the root.
  const std::uint64_t extra =
      IsZero(remainder) ? 0 : (remainder > Uint128::From(root) ? kHalf | 1 : 1);
  return RoundAndPack(false, exponent, root, extra);
}

}  // namespace
}  // namespace extended_internal

[[gnu::noinline]] Extended SquareRoot(Extended a) {
  return extended_internal::Finish(extended_internal::SquareRootOutcome(a));
}

}  // namespace diskmaps
