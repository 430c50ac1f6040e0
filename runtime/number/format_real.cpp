// The 23-character scientific text of an extended real: "
// d.ddddddddddddddE+dddd".
//
// The conversion is a pure function of the 80 bits. It finds a decimal
// exponent K and a reduced magnitude m in [1, 16) (SplitDecimalExponent),
// turns m × 10^17 into an integer P below 1.6 × 10^18 (BuildDigitString),
// rounds P half up at its 16th decimal digit and keeps 15 digits
// (WrittenDigits), and lays the text out in the caller's buffer. Every binary
// rounding is the extended arithmetic's (64-bit significand, to nearest, ties
// to even), so the digits are the same on every host.

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/number/decimal.h"
#include "runtime/number/extended.h"

namespace diskmaps {
namespace {

// Significant digits of the text: the field width less the sign, the point
// and the six characters of the exponent part.
constexpr int kSignificantDigits = kRealTextLength - 8;
static_assert(kSignificantDigits == 15, "the text is laid out in 8-byte words");

constexpr std::uint64_t kTenToThe15 = 1'000'000'000'000'000;
constexpr std::uint64_t kTenToThe7 = 10'000'000;

// The decimal exponent is estimated from the binary one as
// floor(e × 19728 / 65536); 19728/65536 lies just below log10(2).
constexpr int kLog2TenNumerator = 19728;
constexpr int kLog2TenShift = 16;  // 65536 = 2^16

// The exact extended value of a nonzero unsigned integer.
constexpr Extended ExactFromUnsigned(std::uint64_t value) {
  const int leading_zeros = std::countl_zero(value);
  return Extended::Make(
      false,
      static_cast<std::uint16_t>(Extended::kExponentBias + 63 - leading_zeros),
      value << leading_zeros);
}

constexpr Extended kTenToThe17 = ExactFromUnsigned(100'000'000'000'000'000);

// The digits of the text are made several at a time in the lanes of one
// 64-bit word, by multiplications and shifts (no division, no table). A word
// of text holds its first character in its low byte, as it lies in memory
// on a little-endian machine.

constexpr std::uint64_t kAsciiZeros = 0x3030'3030'3030'3030;

// Splits lanes of 2w bits, each holding a value v below 10^(2d) and below
// 2^w, into lanes of w bits holding q = v / 10^d in the low one and
// r = v % 10^d in the high one. q is (v × multiplier) >> shift, which is
// exact when the multiplier overestimates 2^shift / 10^d by so little that
// the product exceeds v / 10^d by less than 10^-d (the smallest distance from
// v / 10^d up to the next integer), and which stays within its lane:
//   d = 4, w = 32: 109951163 / 2^40 exceeds 10^-4 by less than 2.1e-13, an
//   error below 2.1e-5 for v < 10^8; v × 109951163 < 2^54.
//   d = 2, w = 16: 10486 / 2^20 exceeds 10^-2 by less than 2.3e-9, an error
//   below 2.3e-5 for v < 10^4; v × 10486 < 2^27 fits in a 32-bit lane.
//   d = 1, w = 8: 103 / 2^10 exceeds 10^-1 by less than 5.9e-4, an error
//   below 0.059 for v < 100; v × 103 < 2^14 fits in a 16-bit lane.
// Then q + r × 2^w = v × 2^w + q × (1 − 10^d × 2^w) in every lane at once.
template <std::uint64_t kMultiplier, int kShift, std::uint64_t kQuotientMask,
          std::uint64_t kDivisor, int kLaneWidth>
constexpr std::uint64_t SplitLanes(std::uint64_t lanes) {
  const std::uint64_t quotients =
      ((lanes * kMultiplier) >> kShift) & kQuotientMask;
  return (lanes << kLaneWidth) +
         quotients * ((std::uint64_t{1} - (kDivisor << kLaneWidth)));
}

// The eight ASCII digits of a value below 10^8, leading zeros included, as a
// word of text.
constexpr std::uint64_t EightDigitText(std::uint32_t value) {
  // Two 32-bit lanes of four digits each: value / 10^4 low, value % 10^4 high.
  std::uint64_t lanes = SplitLanes<109951163, 40, 0x3FFF, 10'000, 32>(value);
  lanes = SplitLanes<10486, 20, 0x0000'007F'0000'007F, 100, 16>(lanes);
  lanes = SplitLanes<103, 10, 0x000F'000F'000F'000F, 10, 8>(lanes);
  return lanes | kAsciiZeros;
}

// The four ASCII digits of a value below 10^4 in the low four bytes.
constexpr std::uint64_t FourDigitText(std::uint32_t value) {
  std::uint64_t lanes = SplitLanes<10486, 20, 0x7F, 100, 16>(value);
  lanes = SplitLanes<103, 10, 0x000F'000F, 10, 8>(lanes);
  return lanes | (kAsciiZeros >> 32);
}

static_assert(EightDigitText(12'345'678) == 0x3837'3635'3433'3231);
static_assert(EightDigitText(99'999'999) == 0x3939'3939'3939'3939);
static_assert(EightDigitText(0) == kAsciiZeros);
static_assert(FourDigitText(4951) == 0x3135'3934);

// Stores eight bytes of text (first character in the low byte).
inline void StoreText(std::uint64_t word, char* out) {
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
  std::memcpy(out, &word, sizeof word);
}

// The magnitude of a finite value in its canonical encoding. An unnormal
// (integer bit clear under a nonzero exponent field) or a pseudo-denormal
// (integer bit set under a zero exponent field) is brought to the normal,
// denormal or zero encoding of the same value, so that the arithmetic only
// ever sees operands it accepts and the text follows the value the bits
// stand for.
constexpr Extended CanonicalMagnitude(Extended value) {
  if (value.IsNormal()) return value.Magnitude();  // the usual case
  std::uint64_t significand = value.Significand();
  if (significand == 0) return Extended{};
  // A zero exponent field weighs like an exponent field of 1.
  int exponent = value.BiasedExponent() == 0 ? 1 : value.BiasedExponent();
  int shift = std::countl_zero(significand);
  if (shift > exponent - 1) shift = exponent - 1;
  significand <<= shift;
  exponent -= shift;
  if ((significand & Extended::kIntegerBit) == 0) exponent = 0;
  return Extended::Make(false, static_cast<std::uint16_t>(exponent),
                        significand);
}

// Splits a nonnegative finite a into m × 10^K with m zero or in [1, 16).
// Each pass estimates the decimal exponent from the binary one and scales by
// it; the loop stops when the binary exponent is 0 to 3.
Extended SplitDecimalExponent(Extended a, std::int32_t& decimal_exponent) {
  decimal_exponent = 0;
  while (!a.IsZero()) {
    // A denormal's zero exponent field counts as e = -16383.
    const int binary_exponent = a.BiasedExponent() - Extended::kExponentBias;
    // Arithmetic shift: the floor toward minus infinity.
    const int estimate = (binary_exponent * kLog2TenNumerator) >> kLog2TenShift;
    if (estimate == 0) break;
    decimal_exponent += estimate;
    a = ScaleByPowerOfTen(a, -estimate);
  }
  return a;
}

// P = m × 10^17, rounded to a 64-bit significand and then to an integer,
// both to nearest with ties to even; its 19 decimal digits, leading zeros
// included, are the digit string of the text. m is 0 or in [1, 16), so P is
// at most 1.6 × 10^18 (the product can round up to exactly that).
std::uint64_t BuildDigitString(Extended m) {
  return static_cast<std::uint64_t>(RoundToInt64(Multiply(m, kTenToThe17)));
}

// The 15 significant digits and the decimal exponent of the text, from P
// and K. Seen as 19 decimal digits S[0..18] (S[0] is 0 or 1), P is rounded
// half up at position 15: the digit S[16] alone decides, a carry runs left
// through the nines, and S[16..18] keep their values; adding 500 and
// dropping the last three digits does all of that at once (a carry out of
// S[16] happens exactly when S[16] is 5 or more, as S[17..18] + 500 stays
// below 1000), and cannot carry past S[0]. When S[0] is then 1, the written
// digits are S[0..14] and K grows by one; otherwise S[1..15].
constexpr std::uint64_t WrittenDigits(std::uint64_t p,
                                      std::int32_t& decimal_exponent) {
  const std::uint64_t digits = (p + 500) / 1000;
  // S[0] is 1 exactly when P rounded reaches 10^18, that is 10^15 thousands.
  if (digits >= kTenToThe15) {
    ++decimal_exponent;
    return digits / 10;
  }
  return digits;
}

char* WriteSpecialText(const char* text, int length, char* out) {
  const int blanks = kRealTextLength - length;
  std::memset(out, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(out + blanks, text, static_cast<std::size_t>(length));
  return out + kRealTextLength;
}

}  // namespace

char* FormatRealDefault(Extended value, char* out) {
  if (value.BiasedExponent() == Extended::kMaxBiasedExponent) {
    // Only the upper half of the significand tells an infinity from a NaN.
    constexpr std::uint32_t kInfinityHigh = 0x8000'0000;
    if (static_cast<std::uint32_t>(value.Significand() >> 32) ==
        kInfinityHigh) {
      return WriteSpecialText(value.Sign() ? "-Inf" : "+Inf", 4, out);
    }
    return WriteSpecialText("Nan", 3, out);
  }

  std::int32_t decimal_exponent = 0;
  const Extended m =
      SplitDecimalExponent(CanonicalMagnitude(value), decimal_exponent);
  const std::uint64_t digits =
      WrittenDigits(BuildDigitString(m), decimal_exponent);

  // The 15 digits d0..d14 as two words of eight: d0..d7 and "0" d8..d14.
  const auto leading = static_cast<std::uint32_t>(digits / kTenToThe7);
  const std::uint64_t high = EightDigitText(leading);
  const std::uint64_t low =
      EightDigitText(static_cast<std::uint32_t>(digits - leading * kTenToThe7));
  // |K| ≤ 4951 for every extended real.
  const auto magnitude = static_cast<std::uint32_t>(
      decimal_exponent < 0 ? -decimal_exponent : decimal_exponent);
  const std::uint64_t sign = value.Sign() ? '-' : ' ';
  const std::uint64_t exponent_sign = decimal_exponent < 0 ? '-' : '+';
  // Three overlapping stores: columns 0-7 (sign, d0, ".", d1..d5), 8-15
  // (d6..d13) and 15-22 (d13, d14, "E", the exponent's sign and digits).
  StoreText(
      sign | (high & 0xFF) << 8 | std::uint64_t{'.'} << 16 | (high >> 8) << 24,
      out);
  StoreText(high >> 48 | (low >> 8) << 16, out + 8);
  StoreText(low >> 48 | std::uint64_t{'E'} << 16 | exponent_sign << 24 |
                FourDigitText(magnitude) << 32,
            out + 15);
  return out + kRealTextLength;
}

}  // namespace diskmaps
