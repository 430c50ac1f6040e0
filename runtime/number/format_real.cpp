// The 23-character scientific text of an extended real: "
// d.ddddddddddddddE+dddd".
//
// The conversion is a pure function of the 80 bits. It finds a decimal
// exponent K and a reduced magnitude m in [1, 16) (SplitDecimalExponent),
// turns m × 10^17 into an integer P below 1.6 × 10^18 (BuildDigitString),
// rounds P half up at its 16th decimal digit and keeps 15 digits
// (WrittenDigits), and writes the text into the caller's buffer. Every binary
// rounding is the extended arithmetic's (64-bit significand, to nearest, ties
// to even), so the digits are the same on every host. The usual value, a
// normal one of magnitude from 2^-100 up to below 16 that one scaling brings
// into [1, 16), takes the same steps in place: its split by one table entry
// per exponent field (SplitUsualValue), P's two roundings at once
// (RoundedTimesTenToThe17); every other value goes out of line
// (FormatInGeneral).

#include "runtime/number/format_real.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/number/digit_string.h"
#include "runtime/number/extended.h"
#include "runtime/number/integer_text.h"
#include "runtime/number/scale.h"
#include "runtime/number/uint128.h"
#include "runtime/number/usual_split.h"

namespace diskmaps {
namespace {

// Significant digits of the text: the field width less the sign, the point
// and the six characters of the exponent part.
constexpr int kSignificantDigits = kRealTextLength - 8;
// The digits after the point go in pairs.
constexpr std::size_t kFractionPairs = (kSignificantDigits - 1) / 2;
static_assert(kSignificantDigits == 1 + 2 * kFractionPairs);

constexpr std::uint64_t kTenToThe18 = 1'000'000'000'000'000'000;

// A number below 2^64 in fixed point: integer + fraction / 2^64.
struct FixedPoint {
  std::uint64_t integer;
  std::uint64_t fraction;
};

// X' = Q / 10^c in fixed point, for the written digits of Q = P + 500 (see
// WrittenDigits): from above, within less than 10^-c. X = Q / 10^c is a
// whole multiple of 10^-c, so each of its first c digits after the point is
// also X''s, and so is its integer part: a digit of X' could differ only if
// X' reached the next multiple of 10^-c above X.
//
// With multiplier = ceil(2^(64 + shift) / 10^c), Q × multiplier / 2^shift
// exceeds X × 2^64 by less than Q / 2^shift; floor(·) + 1 then lies above
// X × 2^64 by more than 0 and less than Q / 2^shift + 1, that is
// X' − X < Q / 2^(64 + shift) + 2^-64. For c = 17 (Q below 10^18) and
// shift = 54 that is below 3.1 × 10^-18; for c = 18 (Q below 1.7 × 10^18)
// and shift = 57, below 7 × 10^-19. The products stay below 2^123. The + 1
// never carries out of the fraction: that would make X' a whole number, and
// X, a multiple of 10^-c below it, at least 10^-c away.
template <int kPowerOfTen, int kShift>
constexpr FixedPoint DividedByPowerOfTen(std::uint64_t q) {
  constexpr std::uint64_t kMultiplier = [] {
    std::uint64_t power = 1;
    for (int i = 0; i < kPowerOfTen; ++i) power *= 10;
    // 2^(64 + shift) / 10^c fits in 64 bits as 2^shift < 10^c.
    std::uint64_t remainder = 0;
    return DivideWide(Uint128(std::uint64_t{1} << kShift, 0), power,
                      remainder) +
           1;
  }();
  const Uint128 scaled = MultiplyWide(q, kMultiplier) >> kShift;
  return {scaled.high, scaled.low + 1};
}

// Writes the first 2 × count digits of fraction / 2^64, two at a time: each
// product by 100 moves the next two digits into the integer part (the high
// word), exactly.
constexpr void WriteFractionDigits(std::uint64_t fraction, std::size_t count,
                                   char* out) {
#pragma GCC unroll 8
  for (std::size_t pair = 0; pair < count; ++pair) {
    WriteDigitPair(MultiplyWideInPlace(fraction, 100), out + 2 * pair);
  }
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
  if ((significand & extended_format::kIntegerBit) == 0) exponent = 0;
  return Extended::Make(false, static_cast<std::uint16_t>(exponent),
                        significand);
}

// Splits a nonnegative finite a into m × 10^K with m zero or in [1, 16).
// Each pass estimates the decimal exponent from the binary one and scales by
// it; the loop stops when the binary exponent is 0 to 3.
Extended SplitDecimalExponent(Extended a, std::int32_t& decimal_exponent) {
  decimal_exponent = 0;
  while (!a.IsZero()) {
    const std::int32_t estimate = DecimalExponentEstimate(a);
    if (estimate == 0) break;
    decimal_exponent += estimate;
    a = ScaleByPowerOfTen(a, -estimate);
  }
  return a;
}

// The 15 significant digits and the decimal exponent of the text, from P
// and K. Seen as 19 decimal digits S[0..18] (S[0] is 0 or 1), P is rounded
// half up at position 15: the digit S[16] alone decides, a carry runs left
// through the nines, and S[16..18] keep their values; adding 500 to P does
// all of that at once (a carry out of S[16] happens exactly when S[16] is 5
// or more, as S[17..18] + 500 stays below 1000), and cannot carry past S[0].
// When S[0] is then 1, the written digits are S[0..14] and K grows by one;
// otherwise S[1..15]. They come as the first digits of Q / 10^18 or
// Q / 10^17: its integer part is the first written digit, and those after
// the point follow.
constexpr FixedPoint WrittenDigits(std::uint64_t p,
                                   std::int32_t& decimal_exponent) {
  const std::uint64_t q = p + 500;
  // S[0] is 1 exactly when Q reaches 10^18.
  if (q >= kTenToThe18) {
    ++decimal_exponent;
    return DividedByPowerOfTen<18, 57>(q);
  }
  return DividedByPowerOfTen<17, 54>(q);
}

// The written digits and the exponent's step for a few values of P: no
// rounding, a carry into S[0], a cut last digit, the largest P.
struct DigitsAndStep {
  std::array<char, kSignificantDigits> digits;
  std::int32_t step;
};
constexpr DigitsAndStep DigitsOf(std::uint64_t p) {
  DigitsAndStep result{};
  const FixedPoint x = WrittenDigits(p, result.step);
  result.digits[0] = static_cast<char>('0' + x.integer);
  WriteFractionDigits(x.fraction, kFractionPairs, result.digits.data() + 1);
  return result;
}
constexpr bool HasDigits(std::uint64_t p, std::string_view digits,
                         std::int32_t step) {
  const DigitsAndStep result = DigitsOf(p);
  return std::string_view(result.digits.data(), result.digits.size()) ==
             digits &&
         result.step == step;
}
static_assert(HasDigits(0, "000000000000000", 0));
static_assert(HasDigits(100'000'000'000'000'000, "100000000000000", 0));
static_assert(HasDigits(999'999'999'999'999'499, "999999999999999", 0));
static_assert(HasDigits(999'999'999'999'999'500, "100000000000000", 1));
static_assert(HasDigits(518'334'842'109'825'500, "518334842109826", 0));
static_assert(HasDigits(1'234'567'890'123'456'780, "123456789012345", 1));
static_assert(HasDigits(1'399'999'999'999'999'500, "140000000000000", 1));
static_assert(HasDigits(1'600'000'000'000'000'000, "160000000000000", 1));

char* WriteSpecialText(const char* text, int length, char* out) {
  const int blanks = kRealTextLength - length;
  std::memset(out, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(out + blanks, text, static_cast<std::size_t>(length));
  return out + kRealTextLength;
}

// Characters at `out`, as many as the bytes of Word (two or four), by one
// copy of a Word laid out in their order.
template <typename Word>
void WriteCharacters(const std::array<std::uint32_t, sizeof(Word)>& characters,
                     char* out) {
  Word word = 0;
  for (std::size_t i = 0; i < sizeof(Word); ++i) {
    const std::size_t place =
        std::endian::native == std::endian::little ? i : sizeof(Word) - 1 - i;
    word = static_cast<Word>(word | characters[i] << (8 * place));
  }
  std::memcpy(out, &word, sizeof word);
}

// The 15 written digits with the point after the first, from P; returns the
// decimal exponent K after its step.
[[gnu::always_inline]] inline std::int32_t WriteSignificand(
    std::uint64_t p, std::int32_t decimal_exponent, char* out) {
  const FixedPoint digits = WrittenDigits(p, decimal_exponent);
  WriteCharacters<std::uint16_t>(
      {'0' + static_cast<std::uint32_t>(digits.integer), '.'}, out + 1);
  WriteFractionDigits(digits.fraction, kFractionPairs, out + 3);
  return decimal_exponent;
}

// The sign of K as a character.
constexpr std::uint32_t ExponentSign(std::int32_t decimal_exponent) {
  return decimal_exponent < 0 ? '-' : '+';
}

// |K|, as the unsigned magnitude of a signed 32-bit K.
constexpr std::uint32_t Magnitude(std::int32_t decimal_exponent) {
  return decimal_exponent < 0
             ? 0u - static_cast<std::uint32_t>(decimal_exponent)
             : static_cast<std::uint32_t>(decimal_exponent);
}

// "E", the sign and the four digits of the decimal exponent K; |K| ≤ 4951
// for every extended real.
[[gnu::always_inline]] inline void WriteExponent(std::int32_t decimal_exponent,
                                                 char* out) {
  const std::uint32_t magnitude = Magnitude(decimal_exponent);
  WriteCharacters<std::uint16_t>({'E', ExponentSign(decimal_exponent)}, out);
  WriteDigitPair(magnitude / 100, out + 2);
  WriteDigitPair(magnitude % 100, out + 4);
}

// The same for |K| below 100, whose upper pair is "00": the usual value's K,
// from -31 to 1.
[[gnu::always_inline]] inline void WriteTwoDigitExponent(
    std::int32_t decimal_exponent, char* out) {
  WriteCharacters<std::uint32_t>(
      {'E', ExponentSign(decimal_exponent), '0', '0'}, out);
  WriteDigitPair(Magnitude(decimal_exponent), out + 4);
}

// Every value, by the steps as they stand.
[[gnu::noinline]] char* FormatInGeneral(Extended value, char* out) {
  if (value.BiasedExponent() == extended_format::kMaxExponent) {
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
  out[0] = value.Sign() ? '-' : ' ';
  WriteExponent(WriteSignificand(BuildDigitString(m), decimal_exponent, out),
                out + 17);
  return out + kRealTextLength;
}

}  // namespace

// The usual value in place, without a call; the others out of line.
char* FormatRealDefault(Extended value, char* out) {
  if (!IsUsualValue(value)) [[unlikely]] {
    return FormatInGeneral(value, out);
  }
  // The sign first, so that nothing of the value stays live past the split.
  out[0] = value.Sign() ? '-' : ' ';
  std::int32_t decimal_exponent = 0;
  const ReducedMagnitude m = SplitUsualValue(value, decimal_exponent);
  WriteTwoDigitExponent(
      WriteSignificand(RoundedTimesTenToThe17(m.field, m.significand),
                       decimal_exponent, out),
      out + 17);
  return out + kRealTextLength;
}

}  // namespace diskmaps
