#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <type_traits>

// The 128-bit unsigned integers of the extended arithmetic: two 64-bit
// halves, with the few operations the arithmetic needs. Where the compiler
// has a 128-bit integer type, each operation is done in it (and a division by
// the processor's own 128-by-64-bit divide on x86-64); elsewhere, or when the
// build defines DISKMAPS_PLAIN_UINT128, in plain 64-bit code. Both ways give
// the same results: the plain ones are always compiled (namespace plain), so
// that tests can hold them against the native ones on any machine.

#if defined(__SIZEOF_INT128__) && !defined(DISKMAPS_PLAIN_UINT128)
#define DISKMAPS_NATIVE_UINT128 1
#endif

namespace diskmaps {

struct Uint128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  constexpr Uint128() = default;
  constexpr Uint128(std::uint64_t high_half, std::uint64_t low_half)
      : high(high_half), low(low_half) {}
  // A 64-bit value, zero-extended.
  static constexpr Uint128 From(std::uint64_t value) { return {0, value}; }

  // Unsigned order: the high halves first. (clang-tidy 14 takes the
  // defaulted comparison for a literal 0 used as a pointer.)
  // NOLINTNEXTLINE(modernize-use-nullptr)
  friend constexpr auto operator<=>(const Uint128&, const Uint128&) = default;
  friend constexpr bool operator==(const Uint128&, const Uint128&) = default;
};

static_assert(std::is_trivially_copyable_v<Uint128>);

namespace plain {

// Sums and differences modulo 2^128, the carry or borrow passed from the low
// half to the high one.
constexpr Uint128 Add(Uint128 a, Uint128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}
constexpr Uint128 Subtract(Uint128 a, Uint128 b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// Shifts by 0 to 127 bits.
constexpr Uint128 ShiftLeft(Uint128 value, int count) {
  if (count == 0) return value;
  if (count >= 64) return {value.low << (count - 64), 0};
  return {(value.high << count) | (value.low >> (64 - count)),
          value.low << count};
}
constexpr Uint128 ShiftRight(Uint128 value, int count) {
  if (count == 0) return value;
  if (count >= 64) return {0, value.high >> (count - 64)};
  return {value.high >> count,
          (value.low >> count) | (value.high << (64 - count))};
}

// The full product of two 64-bit values, from four 32-bit partial products.
constexpr Uint128 MultiplyWide(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow32 = 0xFFFFFFFF;
  const std::uint64_t a_low = a & kLow32;
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t b_low = b & kLow32;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_high = a_high * b_high;
  // The middle column, at most 3 (2^32 − 1): no overflow.
  const std::uint64_t middle =
      (low_low >> 32) + (high_low & kLow32) + (low_high & kLow32);
  return {high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
          (middle << 32) | (low_low & kLow32)};
}

// The product of two signed 64-bit values, in two's complement.
constexpr Uint128 MultiplySigned(std::int64_t a, std::int64_t b) {
  const Uint128 product = MultiplyWide(static_cast<std::uint64_t>(a),
                                       static_cast<std::uint64_t>(b));
  // Reading a negative factor as unsigned adds 2^64 times the other.
  const std::uint64_t correction = (a < 0 ? static_cast<std::uint64_t>(b) : 0) +
                                   (b < 0 ? static_cast<std::uint64_t>(a) : 0);
  return {product.high - correction, product.low};
}

// The quotient of dividend / divisor for dividend.high < divisor (so that it
// fits in 64 bits), the remainder in `remainder`: schoolbook division in base
// 2^32 with the divisor normalised, each 32-bit quotient digit estimated from
// the top two digits and corrected at most twice.
constexpr std::uint64_t DivideWide(Uint128 dividend, std::uint64_t divisor,
                                   std::uint64_t& remainder) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  const int shift = std::countl_zero(divisor);
  divisor <<= shift;
  const Uint128 shifted = ShiftLeft(dividend, shift);
  const std::uint64_t divisor_high = divisor >> 32;
  const std::uint64_t divisor_low = divisor & (kBase - 1);
  // One quotient digit of (top × 2^32 + next) / divisor, top < divisor.
  const auto digit = [&](std::uint64_t top, std::uint64_t next,
                         std::uint64_t& rest) {
    std::uint64_t quotient = top / divisor_high;
    std::uint64_t partial = top - quotient * divisor_high;
    while (quotient >= kBase ||
           quotient * divisor_low > (partial << 32 | next)) {
      --quotient;
      partial += divisor_high;
      if (partial >= kBase) break;
    }
    rest = (top << 32 | next) - quotient * divisor;
    return quotient;
  };
  std::uint64_t middle = 0;
  const std::uint64_t quotient_high =
      digit(shifted.high, shifted.low >> 32, middle);
  std::uint64_t rest = 0;
  const std::uint64_t quotient_low =
      digit(middle, shifted.low & (kBase - 1), rest);
  remainder = rest >> shift;
  return quotient_high << 32 | quotient_low;
}

}  // namespace plain

#if DISKMAPS_NATIVE_UINT128
namespace native {
__extension__ using Type = unsigned __int128;
constexpr Type To(Uint128 value) { return Type{value.high} << 64 | value.low; }
constexpr Uint128 From(Type value) {
  return {static_cast<std::uint64_t>(value >> 64),
          static_cast<std::uint64_t>(value)};
}
}  // namespace native
#endif

constexpr Uint128 operator+(Uint128 a, Uint128 b) {
#if DISKMAPS_NATIVE_UINT128
  return native::From(native::To(a) + native::To(b));
#else
  return plain::Add(a, b);
#endif
}

constexpr Uint128 operator-(Uint128 a, Uint128 b) {
#if DISKMAPS_NATIVE_UINT128
  return native::From(native::To(a) - native::To(b));
#else
  return plain::Subtract(a, b);
#endif
}

// Shifts by 0 to 127 bits.
constexpr Uint128 operator<<(Uint128 value, int count) {
#if DISKMAPS_NATIVE_UINT128
  return native::From(native::To(value) << count);
#else
  return plain::ShiftLeft(value, count);
#endif
}

constexpr Uint128 operator>>(Uint128 value, int count) {
#if DISKMAPS_NATIVE_UINT128
  return native::From(native::To(value) >> count);
#else
  return plain::ShiftRight(value, count);
#endif
}

constexpr Uint128 operator|(Uint128 a, Uint128 b) {
  return {a.high | b.high, a.low | b.low};
}

constexpr bool IsZero(Uint128 value) {
#if DISKMAPS_NATIVE_UINT128
  return native::To(value) == 0;
#else
  return (value.high | value.low) == 0;
#endif
}

constexpr int CountLeadingZeros(Uint128 value) {
  return value.high != 0 ? std::countl_zero(value.high)
                         : 64 + std::countl_zero(value.low);
}

// The full product of two 64-bit values.
constexpr Uint128 MultiplyWide(std::uint64_t a, std::uint64_t b) {
#if DISKMAPS_NATIVE_UINT128
  return native::From(native::Type{a} * b);
#else
  return plain::MultiplyWide(a, b);
#endif
}

// The full product of value and factor: its low word replaces value, its
// high word is returned. On x86-64 one multiply, with both words where the
// processor leaves them, so that a chain of such products (digits drawn from
// a fraction) moves nothing between registers.
constexpr std::uint64_t MultiplyWideInPlace(std::uint64_t& value,
                                            std::uint64_t factor) {
#if DISKMAPS_NATIVE_UINT128 && defined(__x86_64__)
  if (!std::is_constant_evaluated()) {
    std::uint64_t high = 0;
    __asm__("mulq %2" : "+a"(value), "=d"(high) : "rm"(factor) : "cc");
    return high;
  }
#endif
  const Uint128 product = MultiplyWide(value, factor);
  value = product.low;
  return product.high;
}

// The product of two signed 64-bit values, in two's complement.
constexpr Uint128 MultiplySigned(std::int64_t a, std::int64_t b) {
#if DISKMAPS_NATIVE_UINT128
  __extension__ using Signed = __int128;
  return native::From(static_cast<native::Type>(Signed{a} * b));
#else
  return plain::MultiplySigned(a, b);
#endif
}

// The quotient of dividend / divisor for dividend.high < divisor (so that it
// fits in 64 bits), the remainder in `remainder`.
constexpr std::uint64_t DivideWide(Uint128 dividend, std::uint64_t divisor,
                                   std::uint64_t& remainder) {
#if DISKMAPS_NATIVE_UINT128 && defined(__x86_64__)
  if (!std::is_constant_evaluated()) {
    std::uint64_t quotient = 0;
    __asm__("divq %4"
            : "=a"(quotient), "=d"(remainder)
            : "a"(dividend.low), "d"(dividend.high), "rm"(divisor)
            : "cc");
    return quotient;
  }
#endif
#if DISKMAPS_NATIVE_UINT128
  const native::Type wide = native::To(dividend);
  const auto quotient = static_cast<std::uint64_t>(wide / divisor);
  remainder =
      static_cast<std::uint64_t>(wide - native::Type{quotient} * divisor);
  return quotient;
#else
  return plain::DivideWide(dividend, divisor, remainder);
#endif
}

// Shifts right by `count` ≥ 0, folding every bit shifted out into bit 0.
constexpr Uint128 ShiftRightJam(Uint128 value, int count) {
  if (count <= 0) return value;
  if (count >= 128) return Uint128::From(IsZero(value) ? 0 : 1);
#if DISKMAPS_NATIVE_UINT128
  const native::Type wide = native::To(value);
  return native::From((wide >> count) | ((wide << (128 - count)) != 0 ? 1 : 0));
#else
  const bool lost = !IsZero(value << (128 - count));
  return (value >> count) | Uint128::From(lost ? 1 : 0);
#endif
}

}  // namespace diskmaps
