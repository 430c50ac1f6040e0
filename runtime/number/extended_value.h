#pragma once

#include <cstdint>
#include <type_traits>

namespace diskmaps {

// The constants of the format, defined here alone.
namespace extended_format {
// The exponent field's bias, and its all-ones value, which marks infinities
// and NaNs.
inline constexpr std::int32_t kBias = 16383;
inline constexpr std::uint16_t kMaxExponent = 0x7FFF;
// The sign bit, above the 15-bit exponent field in the 16 bits of the head.
inline constexpr std::uint16_t kSignBit = 0x8000;
// The explicit integer bit, the top bit of the 64-bit significand.
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
// Half a unit in the last place of a significand, as the 64 bits below it
// hold it: extra / 2^64 = 1/2.
inline constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
}  // namespace extended_format

// The arithmetic's own pieces use them unqualified.
namespace extended_internal {
using extended_format::kBias;
using extended_format::kHalf;
using extended_format::kIntegerBit;
using extended_format::kMaxExponent;
using extended_format::kSignBit;
}  // namespace extended_internal

// An 80-bit extended real: sign bit, 15-bit exponent with bias 16383 (all
// ones for infinities and NaNs), and a 64-bit significand whose top bit is the
// explicit integer bit. The value type holds exactly those 80 bits; all
// arithmetic on it is done in software (extended_*.cpp) with a 64-bit
// significand, rounding to nearest with ties to even. Invalid operations,
// divisions by zero and overflows raise EInvalidOp, EZeroDivide and EOverflow
// at the operation itself; underflow, denormal operands and inexact results
// are silent.
class Extended {
 public:
  constexpr Extended() = default;  // +0

  static constexpr Extended FromBits(std::uint16_t sign_and_exponent,
                                     std::uint64_t significand) {
    Extended value;
    value.sign_and_exponent_ = sign_and_exponent;
    value.significand_ = significand;
    return value;
  }
  static constexpr Extended Make(bool sign, std::uint16_t biased_exponent,
                                 std::uint64_t significand) {
    return FromBits(
        static_cast<std::uint16_t>((sign ? extended_format::kSignBit : 0) |
                                   biased_exponent),
        significand);
  }
  static constexpr Extended Infinity(bool sign = false) {
    return Make(sign, extended_format::kMaxExponent,
                extended_format::kIntegerBit);
  }

  constexpr std::uint16_t SignAndExponent() const { return sign_and_exponent_; }
  constexpr std::uint64_t Significand() const { return significand_; }
  constexpr bool Sign() const {
    return (sign_and_exponent_ & extended_format::kSignBit) != 0;
  }
  constexpr std::uint16_t BiasedExponent() const {
    return sign_and_exponent_ & extended_format::kMaxExponent;
  }

  // Classification by encoding.
  constexpr bool IsZero() const {
    return BiasedExponent() == 0 && significand_ == 0;
  }
  // Exponent field 0 with a nonzero significand (denormals and
  // pseudo-denormals).
  constexpr bool IsSubnormal() const {
    return BiasedExponent() == 0 && significand_ != 0;
  }
  constexpr bool IsInfinite() const {
    return BiasedExponent() == extended_format::kMaxExponent &&
           significand_ == extended_format::kIntegerBit;
  }
  // Every other pattern with an all-ones exponent, pseudo-NaNs included.
  constexpr bool IsNaN() const {
    return BiasedExponent() == extended_format::kMaxExponent &&
           significand_ != extended_format::kIntegerBit;
  }
  constexpr bool IsFinite() const {
    return BiasedExponent() != extended_format::kMaxExponent;
  }
  // Exponent field 1 to all ones less one, with the integer bit set.
  constexpr bool IsNormal() const {
    return IsNormalUpTo(extended_format::kMaxExponent - 1);
  }
  // Normal, with an exponent field of at most `highest`.
  constexpr bool IsNormalUpTo(std::uint16_t highest) const {
    return IsNormalField(BiasedExponent(), highest);
  }
  // Normal with the sign clear: the head, sign bit included, is read as
  // the field, so that one comparison tests both.
  constexpr bool IsPositiveNormal() const {
    return IsNormalField(sign_and_exponent_, extended_format::kMaxExponent - 1);
  }

  constexpr Extended Negated() const {
    return FromBits(static_cast<std::uint16_t>(sign_and_exponent_ ^
                                               extended_format::kSignBit),
                    significand_);
  }
  constexpr Extended Magnitude() const {
    return FromBits(BiasedExponent(), significand_);
  }

  // Identity of the 80 bits (not numeric equality: +0 and -0 differ).
  friend constexpr bool operator==(const Extended&, const Extended&) = default;

 private:
  // `field` from 1 to `highest`, and the integer bit set.
  constexpr bool IsNormalField(std::uint16_t field,
                               std::uint16_t highest) const {
    return static_cast<std::uint16_t>(field - 1) < highest &&
           (significand_ & extended_format::kIntegerBit) != 0;
  }

  std::uint64_t significand_ = 0;
  std::uint16_t sign_and_exponent_ = 0;
};

// A plain value of two fields that is copied by its bits and fits in two
// 64-bit registers; its size follows the ABI's alignment of 64-bit integers
// (16 bytes on most, 12 on i386).
static_assert(std::is_trivially_copyable_v<Extended>);
static_assert(alignof(Extended) == alignof(std::uint64_t));
static_assert(sizeof(Extended) ==
              (sizeof(std::uint64_t) + sizeof(std::uint16_t) +
               alignof(std::uint64_t) - 1) /
                  alignof(std::uint64_t) * alignof(std::uint64_t));
static_assert(sizeof(Extended) <= 2 * sizeof(std::uint64_t));
static_assert(Extended::FromBits(0xBFFF, extended_format::kIntegerBit).Sign() &&
              Extended::FromBits(0xBFFF, 1).BiasedExponent() == 0x3FFF);

}  // namespace diskmaps
