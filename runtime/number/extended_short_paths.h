#pragma once

// The short paths of Add, Subtract, Multiply and RoundToInt64, inline in
// every caller, and the exact arithmetic that
// they share with the general paths of runtime/number/extended_*.cpp. The
// short path of an operation takes the usual case, normal operands with a
// result sure to be normal: there the operands' fields are already the
// unpacked form, no rule for special values applies, and nothing can be
// raised. Every other case calls the general path, out of line, which
// locates a failure at its own call site: inside the caller of the public
// operation, where the short path is inlined. extended.h includes this
// header at its end; nothing else does.

#include <bit>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {

inline constexpr std::uint16_t kMaxExponent = Extended::kMaxBiasedExponent;
inline constexpr std::int32_t kBias = Extended::kExponentBias;
inline constexpr std::uint64_t kIntegerBit = Extended::kIntegerBit;
inline constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

// A finite nonzero value significand × 2^(exponent − kBias − 63), with the
// top bit of the significand set. The exponent falls below 1 for denormals.
struct Unpacked {
  bool sign;
  std::int32_t exponent;
  std::uint64_t significand;
};

// 1 when kept + extra / 2^64 rounds up to nearest, ties to even; else 0:
// exactly when extra + (half − 1 + the low bit of kept) carries out of 64
// bits. Without branches: the outcome is data dependent.
constexpr std::uint64_t RoundsUp(std::uint64_t kept, std::uint64_t extra) {
  std::uint64_t ignored = 0;
  return __builtin_add_overflow(extra, kHalf - 1 + (kept & 1), &ignored) ? 1
                                                                         : 0;
}

// Rounds significand + extra / 2^64 (top bit set) to nearest, ties to even;
// a carry out of the top bit gives the integer bit and one more in the
// exponent.
[[gnu::always_inline]] constexpr std::uint64_t RoundSignificand(
    std::uint64_t significand, std::uint64_t extra, std::int32_t& exponent) {
  significand += RoundsUp(significand, extra);
  if (significand == 0) [[unlikely]] {  // carried out of the top bit
    significand = kIntegerBit;
    ++exponent;
  }
  return significand;
}

// An exact result before its rounding: significand + extra / 2^64, the
// significand's top bit set, times 2^(exponent − kBias − 63). A zero
// significand stands for an exact zero.
struct Exact {
  bool sign;
  std::int32_t exponent;
  std::uint64_t significand;
  std::uint64_t extra;
};

// Rounds an exact nonzero result known to stay normal (the short ways of Add,
// Subtract and Multiply).
[[gnu::always_inline]] constexpr Extended RoundNormal(Exact exact) {
  const std::uint64_t significand =
      RoundSignificand(exact.significand, exact.extra, exact.exponent);
  return Extended::Make(exact.sign, static_cast<std::uint16_t>(exact.exponent),
                        significand);
}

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
// 63) or more, so it is normal. The short way takes the window of 2^14 fields
// from kShortSumLowest on (binary exponents −8191 to 8192), inside those
// bounds: as its width is a power of two, both fields are tested at once, by
// their offsets from its start OR-ed together.
inline constexpr std::uint32_t kShortSumLowest = 0x2000;
inline constexpr std::uint32_t kShortSumWidth = 0x4000;
static_assert(kShortSumLowest >= 64 &&
              kShortSumLowest + kShortSumWidth - 1 <= kMaxExponent - 3);

constexpr bool IsShortSum(Extended a, Extended b) {
  return ((a.BiasedExponent() - kShortSumLowest) |
          (b.BiasedExponent() - kShortSumLowest)) < kShortSumWidth &&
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

// The short way: two normal operands (exponent field 1 to all ones less one,
// integer bit set) whose exact product is sure to round to a normal value;
// see Add's. A product of two normals has the exponent field ea + eb − kBias
// + 1, less one when its top bit needs a shift, and one more when the
// rounding carries. The short way takes both fields in the window of 2^13
// fields from kShortProductLowest on (binary exponents −4095 to 4096), tested
// at once as for a sum: their product's field then lies from 0x2001 to
// 0x6001, normal.
inline constexpr std::uint32_t kShortProductLowest = 0x3000;
inline constexpr std::uint32_t kShortProductWidth = 0x2000;
static_assert(2 * kShortProductLowest - kBias >= 1 &&
              2 * (kShortProductLowest + kShortProductWidth - 1) - kBias + 2 <
                  kMaxExponent);

constexpr bool IsShortProduct(Extended a, Extended b) {
  return ((a.BiasedExponent() - kShortProductLowest) |
          (b.BiasedExponent() - kShortProductLowest)) < kShortProductWidth &&
         (a.Significand() & b.Significand() & kIntegerBit) != 0;
}

[[gnu::always_inline]] constexpr Extended ShortProduct(Extended a, Extended b) {
  return RoundNormal(ExactProduct(a.Sign() != b.Sign(), a.BiasedExponent(),
                                  a.Significand(), b.BiasedExponent(),
                                  b.Significand()));
}

// The usual case of RoundToInt64: a normal value of magnitude from 1 up to
// below 2^63, whose integer part and fraction are both within the
// significand; its magnitude rounded, or 2^63 when it rounds up to that,
// which only the general path settles.
constexpr bool IsShortRound(Extended value) {
  const std::int32_t shift = kBias + 63 - value.BiasedExponent();
  return static_cast<std::uint32_t>(shift - 1) < 63 &&
         (value.Significand() & kIntegerBit) != 0;
}

// significand / 2^shift rounded to an integer, for a shift from 1 to 63.
[[gnu::always_inline]] constexpr std::uint64_t RoundedShiftRight(
    std::uint64_t significand, std::int32_t shift) {
  const std::uint64_t integer = significand >> shift;
  return integer + RoundsUp(integer, significand << (64 - shift));
}

[[gnu::always_inline]] constexpr std::uint64_t ShortRoundedMagnitude(
    Extended value) {
  return RoundedShiftRight(value.Significand(),
                           kBias + 63 - value.BiasedExponent());
}

// The general paths, out of line. The public operations below are always
// inlined, in unoptimised builds too, so that a failure is located in their
// caller.
Extended AddInGeneral(Extended a, Extended b, bool negate_b);
Extended MultiplyInGeneral(Extended a, Extended b);
std::int64_t RoundToInt64InGeneral(Extended value);

}  // namespace extended_internal

// Each tests for its short path first and calls out of line when it does
// not apply; the call comes first in the code, as it must lie close to the
// start of its caller in unoptimised builds as well.
[[gnu::always_inline]] inline std::int64_t RoundToInt64(Extended value) {
  if (!extended_internal::IsShortRound(value)) [[unlikely]] {
    return extended_internal::RoundToInt64InGeneral(value);
  }
  const std::uint64_t magnitude =
      extended_internal::ShortRoundedMagnitude(value);
  if (magnitude == Extended::kIntegerBit) [[unlikely]] {  // 2^63: -2^63 only
    return extended_internal::RoundToInt64InGeneral(value);
  }
  const std::uint64_t twos = value.Sign() ? ~magnitude + 1 : magnitude;
  return static_cast<std::int64_t>(twos);
}

[[gnu::always_inline]] inline Extended Add(Extended a, Extended b) {
  if (!extended_internal::IsShortSum(a, b)) [[unlikely]] {
    return extended_internal::AddInGeneral(a, b, false);
  }
  return extended_internal::ShortSum(a, b, false);
}

[[gnu::always_inline]] inline Extended Subtract(Extended a, Extended b) {
  if (!extended_internal::IsShortSum(a, b)) [[unlikely]] {
    return extended_internal::AddInGeneral(a, b, true);
  }
  return extended_internal::ShortSum(a, b, true);
}

[[gnu::always_inline]] inline Extended Multiply(Extended a, Extended b) {
  if (!extended_internal::IsShortProduct(a, b)) [[unlikely]] {
    return extended_internal::MultiplyInGeneral(a, b);
  }
  return extended_internal::ShortProduct(a, b);
}

}  // namespace diskmaps
