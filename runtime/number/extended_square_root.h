#pragma once

// The short path of SquareRoot, inline in every caller: a positive normal
// operand, whose fields are already the unpacked form and whose root is
// always normal, so that nothing can be raised. Its root comes from an
// estimate from a table and Newton's rule, settled by the exact remainder.
// Every other operand calls the general path, out of line, which locates a
// failure at its own call site: inside the caller of the public operation,
// where the short path is inlined. extended.h includes this header at its
// end; nothing else does.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/number/extended_value.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {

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
// Over each, the first estimate of 1/sqrt(X) is the chord from the value at
// its start down to the value at its end, in units of 2^-30:
// sqrt(512 / i) × 2^30 = sqrt(2^69 / i), truncated. 1/sqrt is convex, so the
// chord lies above it, by at most f''(X) (2^-9)² / 8 = (3/32) X^(-5/2) 2^-18,
// or 2^-17.4 of the value at X = 1/4 (and less elsewhere); the truncations
// add a few units of 2^-30.
// The table holds the values at the intervals' ends, 385 of them: an
// interval's drop is its start less the next one's.
inline constexpr int kSeedIndexShift = 55;
inline constexpr std::uint64_t kFirstSeedIndex = 128;
inline constexpr std::size_t kSeedIntervals = 384;

constexpr std::uint32_t ReciprocalRootAt(std::uint64_t index) {
  return static_cast<std::uint32_t>(
      FloorRoot((std::uint64_t{1} << 63) / index << 6));
}

inline constexpr std::array<std::uint32_t, kSeedIntervals + 1>
    kReciprocalRootSeeds = [] {
      std::array<std::uint32_t, kSeedIntervals + 1> seeds{};
      for (std::size_t i = 0; i < seeds.size(); ++i) {
        seeds[i] = ReciprocalRootAt(kFirstSeedIndex + i);
      }
      return seeds;
    }();

// Moves an estimate q that fell below the rounded root up to it, out of line:
// the bound below makes it rare.
std::uint64_t RaiseToRoundedRoot(std::uint64_t root, Uint128 radicand);

// The root ρ of R in [2^126, 2^128), rounded to an integer q. Ties cannot
// occur: (q + 1/2)² is not an integer. And ρ < 2^64 − 1/2, as R is at most
// 2^128 − 2^64: q fits 64 bits.
//
// An estimate from below. X = T / 2^64 for R's top word T is in [1/4, 1).
// Newton's rule y += y (1 − X y²) / 2 for y ≈ 1/sqrt(X), with δ the relative
// error of y, leaves −(3/2) δ² − δ³/2: never above 1/sqrt(X), and the
// chord's 2^-17.4 becomes 2^-34.2 after a step at 61 bits. There the
// products are truncated, the defect 1 − X y² rounded up by less than
// 2^-60: y comes out less than y1 × 2^-91 (at most 2 units of 2^-61) above
// the exact step, so y less 4 units is below 1/sqrt(X) by 2^-61 of it at
// least. R's low word makes R / 2^128 exceed X by 2^-63 of it at most, so y
// is below 1/sqrt(R / 2^128) = 2^64 / ρ too.
//
// Then r = X y in units of 2^-64, truncated, is below ρ, by ρ ε with
// ε ≈ 2^-34.2. The same rule for the root, r += (R − r²) y / 2, adds
// (ρ − r) (ρ + r) y / 2^65, less than ρ − r as y < 2^64 / ρ < 2^65 /
// (ρ + r): r stays below ρ, by about (3/2) ε² ρ, less than a tenth of a
// unit. Rounding that correction up by a half and truncating it, with
// R − r² and its product truncated too, gives an estimate not above
// ρ + 1/2 and within a unit of it: at most q, and q but for roots that
// close to a half.
//
// The exact remainder D = R − q² settles it: q is the rounded root exactly
// when −q < D ≤ q, as (q ± 1/2)² = q² ± q + 1/4. For an estimate at most q
// only D ≤ q, or R ≤ q (q + 1), is in doubt: an estimate below q has D
// above it. (An estimate of 2^64 − 1, where q + 1 wraps round to 0, is q;
// the long way finds it so.)
[[gnu::always_inline]] constexpr std::uint64_t RoundedRoot(Uint128 radicand) {
  const std::uint64_t top = radicand.high;
  // y1 on the chord, in units of 2^-30, at most 2^31: the drop times the
  // position within the interval, T's next 32 bits.
  const auto interval =
      static_cast<std::size_t>((top >> kSeedIndexShift) - kFirstSeedIndex);
  const std::uint32_t start = kReciprocalRootSeeds[interval];
  const std::uint32_t drop = start - kReciprocalRootSeeds[interval + 1];
  const auto within = static_cast<std::uint32_t>(top >> (kSeedIndexShift - 32));
  const auto y1 =
      static_cast<std::int64_t>(start - ((std::uint64_t{drop} * within) >> 32));
  // 1 − X y1² in units of 2^-60, rounded up, then y2 in units of 2^-61, less
  // 4 units.
  const auto y1_unsigned = static_cast<std::uint64_t>(y1);
  const auto defect1 = static_cast<std::int64_t>(
      (std::uint64_t{1} << 60) -
      MultiplyWide(top, y1_unsigned * y1_unsigned).high);
  const auto y2 = static_cast<std::uint64_t>(
      (y1 << 31) +
      static_cast<std::int64_t>((MultiplySigned(y1, defect1) >> 30).low) - 4);
  // r = X y2 in units of 2^-61, below 2^61, then 2^-64: its last three bits
  // are below its accuracy.
  const std::uint64_t estimate = MultiplyWide(top, y2).high << 3;
  // R − r², positive and below 2^96; scaled by 2^-34 it fits a word. The
  // correction, in units of 2^-28 of the product's top word, rounded up by a
  // half and truncated.
  const Uint128 defect = radicand - MultiplyWide(estimate, estimate);
  const std::uint64_t scaled_defect = (defect >> 34).low;
  const std::uint64_t correction =
      (MultiplyWide(scaled_defect, y2).high + (std::uint64_t{1} << 27)) >> 28;
  const std::uint64_t root = estimate + correction;

  if (MultiplyWide(root, root + 1) < radicand) [[unlikely]] {
    return RaiseToRoundedRoot(root, radicand);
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

// The general path, out of line.
Extended SquareRootInGeneral(Extended a);

}  // namespace extended_internal

[[gnu::always_inline]] inline Extended SquareRoot(Extended a) {
  if (a.IsPositiveNormal()) [[likely]] {
    return extended_internal::PositiveRoot(a.BiasedExponent(), a.Significand());
  }
  return extended_internal::SquareRootInGeneral(a);
}

}  // namespace diskmaps
