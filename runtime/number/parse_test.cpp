/*
 * Tests ParseInteger on a table of accepted and rejected tokens, and ParseReal on a table, on very
 * long texts, on random tokens and on tokens that strtold also rounds correctly. The random tokens
 * are compared bit for bit with a reading that gathers the digits in long double and scales with
 * ScaleOracle. Each check first sets ok to the opposite of the expected outcome, so a parser that
 * never writes the flag fails. An overflow is expected as a thrown EOverflow, not as a false flag.
 */
#include "runtime/number/parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "runtime/failure/exceptions.h"
#include "runtime/number/extended.h"
#include "testing/decimal_oracle.h"

namespace diskmaps {
namespace {

using testing::FromLongDouble;
using testing::OracleResult;
using testing::ScaleOracle;

// Reached by "-2147483648" and by the hex pattern $80000000, which is read as two's complement.
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

struct IntegerCase {
  const char* token;
  bool ok;
  std::int32_t value;  // 0 on failure
};

// Hex takes any 32-bit pattern, and leading zeros cost nothing: in "$0FFFFFFFF" the value before
// the last digit is 0x0FFFFFFF, still scalable, while in "$000000010000000F" it is already
// 0x10000000 and the F is refused. A sign cannot precede a hex mark, because the sign hands the
// rest to the decimal reader, which rejects '$' and 'x'.
TEST(ParseIntegerTest, Table) {
  const IntegerCase cases[] = {
      {"5", true, 5},
      {"+5", true, 5},
      {"005", true, 5},
      {"-5", true, -5},
      {"-0", true, 0},
      {"0", true, 0},
      {"   42", true, 42},
      {"0000000000002147483647", true, 2147483647},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"xFF", true, 255},
      {"XFF", true, 255},
      {"0xFF", true, 255},
      {"0XFF", true, 255},
      {"$7FFFFFFF", true, 2147483647},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, kIntMin},
      {"$0FFFFFFFF", true, -1},
      {"0x000000000000001a", true, 26},
      {"$100000000", false, 0},
      {"$000000010000000F", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"2147483649", false, 0},
      {"-2147483648", true, kIntMin},
      {"-2147483649", false, 0},
      {"-2147483650", false, 0},
      {"4294967296", false, 0},
      {"4294967301", false, 0},  // wraps to 5 in 32 bits
      {"21474836470", false, 0},
      {"99999999999999999999", false, 0},
      {"-$10", false, 0},
      {"+0x10", false, 0},
      {"-x10", false, 0},
      {"+$10", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"x", false, 0},
      {"0x", false, 0},
      {"0X", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"\t5", false, 0},
      {"5 ", false, 0},
      {"--5", false, 0},
      {"+-5", false, 0},
      {"12abc", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
      {"0$10", false, 0},
      {"00x10", false, 0},
      {"$G", false, 0},
      {"0x-1", false, 0},
      {"x+1", false, 0},
  };
  for (const IntegerCase& c : cases) {
    // Starting ok at the opposite value makes the second check fail if ParseInteger leaves the
    // flag untouched.
    bool ok = !c.ok;
    EXPECT_EQ(ParseInteger(c.token, ok), c.value) << '"' << c.token << '"';
    EXPECT_EQ(ok, c.ok) << '"' << c.token << '"';
  }
}

// kOverflow means ParseReal throws EOverflow instead of returning, so no value or flag is
// compared.
enum class Outcome { kValue, kFails, kOverflow };

struct RealCase {
  const char* token;
  Outcome outcome;
  long double value;  // for kValue
};

// Bit-for-bit expectations, long double standing for the extended value.
void ExpectReal(const std::string& token, Outcome outcome, long double value) {
  // For kValue the flag starts false and must become true. For kFails it starts true and must be
  // cleared.
  bool ok = outcome != Outcome::kValue;
  switch (outcome) {
    case Outcome::kValue:
      EXPECT_EQ(ParseReal(token.c_str(), ok), FromLongDouble(value))
          << '"' << token << '"';
      EXPECT_TRUE(ok) << '"' << token << '"';
      break;
    case Outcome::kFails:
      EXPECT_EQ(ParseReal(token.c_str(), ok), Extended())
          << '"' << token << '"';
      EXPECT_FALSE(ok) << '"' << token << '"';
      break;
    case Outcome::kOverflow:
      EXPECT_THROW(ParseReal(token.c_str(), ok), EOverflow)
          << '"' << token << '"';
      break;
  }
}

// An empty mantissa such as "." or "e5" reads as zero and keeps its sign. A power of 5120 or more
// gives infinity even for "0e5120", while 5000 or 5119 throws. Exponents that would wrap in fixed
// width, such as 4294967297 (1 modulo 2^32) or 18446744073709551617 (1 modulo 2^64), must still
// give infinity.
TEST(ParseRealTest, Table) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  using enum Outcome;
  const RealCase cases[] = {
      {"0.1", kValue, 1.0L / 10},
      {".5", kValue, 0.5L},
      {"5.", kValue, 5.0L},
      {".", kValue, 0.0L},
      {"-.", kValue, -0.0L},
      {"e5", kValue, 0.0L},
      {"E-3", kValue, 0.0L},
      {".e1", kValue, 0.0L},
      {"-e5", kValue, -0.0L},
      {"-0", kValue, -0.0L},
      {"+0", kValue, 0.0L},
      {"0000.0000", kValue, 0.0L},
      {"1e-3", kValue, 1.0L / 1000},
      {"1E+2", kValue, 100.0L},
      {"1000e-3", kValue, 1.0L},
      {"  +7", kValue, 7.0L},
      {"123.456", kValue, 123456.0L / 1000},
      {"-2.5e-1", kValue, -0.25L},
      {"18446744073709551615", kValue, 18446744073709551615.0L},
      {"1e0010", kValue, 1e10L},
      {"0,1", kFails, 0},
      {"1e", kFails, 0},
      {"1e+", kFails, 0},
      {"1e-", kFails, 0},
      {"e", kFails, 0},
      {"+", kFails, 0},
      {"-", kFails, 0},
      {"", kFails, 0},
      {"   ", kFails, 0},
      {"+ 1", kFails, 0},
      {"1 ", kFails, 0},
      {"\t1", kFails, 0},
      {"1e 5", kFails, 0},
      {"1.5.2", kFails, 0},
      {"1e3.5", kFails, 0},
      {"1e5e5", kFails, 0},
      {"1e--5", kFails, 0},
      {"++1", kFails, 0},
      {"inf", kFails, 0},
      {"nan", kFails, 0},
      {"$1", kFails, 0},
      {"0x10", kFails, 0},
      {"1x", kFails, 0},
      {"1e5000", kOverflow, 0},
      {"1e5119", kOverflow, 0},
      {"-1e5000", kOverflow, 0},
      {"0.01e4935", kOverflow, 0},
      {"1e5120", kValue, kInfinity},
      {"0e5120", kValue, kInfinity},
      {"-1e5120", kValue, -kInfinity},
      {"1e-5000", kValue, 0.0L},
      {"1e-5120", kValue, 0.0L},
      {"-1e-5120", kValue, -0.0L},
      // Exponent fields far beyond the limits saturate; nothing wraps.
      {"1e999999999", kValue, kInfinity},
      {"1e1000000000", kValue, kInfinity},
      {"-1e1000000000", kValue, -kInfinity},
      {"1e-1000000000", kValue, 0.0L},
      {"-1e-1000000000", kValue, -0.0L},
      {"1e2147483648", kValue, kInfinity},
      {"1e-2147483649", kValue, 0.0L},
      {"1e4294967297", kValue, kInfinity},
      {"1e-4294967295", kValue, 0.0L},
      {"1e18446744073709551617", kValue, kInfinity},
      {"1e-18446744073709551615", kValue, 0.0L},
      {"1e99999999999999999999999999999999999999", kValue, kInfinity},
      {"0e99999999999999999999999999999999999999", kValue, kInfinity},
  };
  for (const RealCase& c : cases) {
    ExpectReal(c.token, c.outcome, c.value);
  }
}

TEST(ParseRealTest, LongTextsSaturateWithoutOverflowingCounts) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  using enum Outcome;
  const std::string zeros(6000, '0');
  // Exponent and fraction count cancel before the limits apply.
  ExpectReal("0." + zeros + "1e6000", kValue, 1.0L / 10);
  // The 6001 fraction digits cancel an exponent of 6001, so the power is 0 and the value is 1.
  ExpectReal("0." + zeros + "1e6001", kValue, 1.0L);
  // The power is -6001, beyond the clamp, so the value is zero.
  ExpectReal("0." + zeros + "1", kValue, 0.0L);
  ExpectReal("0." + zeros + "1e99999999999999999999", kValue, kInfinity);
  ExpectReal("-." + zeros + "e-99999999999999999999", kValue, -0.0L);
  // Leading zeros leave the exact integer at 0, so 125 is still gathered exactly and is scaled by
  // 10^-1.
  ExpectReal(zeros + "12.5", kValue, 12.5L);
  // A mantissa beyond the extended range overflows while it is gathered...
  ExpectReal("1" + zeros, kOverflow, 0);
  // ...but a malformed text fails before any arithmetic.
  ExpectReal("1" + zeros + "x", kFails, 0);
  ExpectReal("1" + zeros + "e", kFails, 0);
}

// The steps of the conversion carried out by the processor: the mantissa
// gathered digit by digit with m ← m × 10 then m ← m + d, then the scaling.
struct ExpectedReal {
  OracleResult result;
  bool negative;
};

// The digits come without the point, and point is the index where the fraction begins. The sign is
// returned apart and applied by the caller. Unlike GatherMantissa it never builds an exact integer
// first; the two readings agree because both steps are exact while the value stays below 2^64.
ExpectedReal ProcessorReading(const std::string& sign,
                              const std::string& digits, std::size_t point,
                              std::int64_t exponent) {
  // volatile makes each multiply and each add a separate stored operation, rounded on its own, so
  // they cannot be fused or reordered.
  volatile long double m = 0;
  for (char c : digits) {
    m = m * 10;
    m = m + (c - '0');
  }
  // Example: digits "12345" with point 2 give 3 fraction digits, and an exponent of 1 then gives
  // the power -2.
  const auto fraction_digits = static_cast<std::int64_t>(digits.size() - point);
  const auto power = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(exponent - fraction_digits, -5120, 5120));
  return {ScaleOracle(FromLongDouble(m), power), sign == "-"};
}

// Digits may start with zeros, so leading zeros are covered.
std::string RandomDigits(std::mt19937_64& random, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) {
    digits += static_cast<char>('0' + random() % 10);
  }
  return digits;
}

// Half the draws spread over 0 to 5199, a quarter are small powers up to 40 and a quarter fall in
// the narrow band 4880 to 4969. The caller decides the sign from the exponent mark.
std::int64_t RandomExponent(std::mt19937_64& random) {
  switch (random() % 4) {
    case 0:
      return static_cast<std::int64_t>(random() % 41);
    case 1:
      return static_cast<std::int64_t>(4880 + random() % 90);
    default:
      return static_cast<std::int64_t>(random() % 5200);
  }
}

// Random tokens in all the accepted shapes against the processor, bit for
// bit, and an overflow exactly where the processor flags one.
void CompareRandomTokens(int count, int min_digits, int max_digits,
                         std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const char* const signs[] = {"", "+", "-"};
  // Three of the six marks end in '-', so half the exponents are negative. The duplicated "e-" is
  // what evens the split.
  const char* const exponent_marks[] = {"e", "E", "e+", "E-", "e-", "e-"};
  int overflows = 0;
  for (int i = 0; i < count; ++i) {
    const int digit_count =
        min_digits + static_cast<int>(random() % (max_digits - min_digits + 1));
    const std::string digits = RandomDigits(random, digit_count);
    const std::string sign = signs[random() % 3];
    // The draw ranges over 0 to size + 1. A draw of 0 gives ".123", size gives "123." and size + 1
    // gives no point at all.
    const auto point = static_cast<std::size_t>(
        random() % (digits.size() + 2));  // > size: none
    std::string token = sign + digits.substr(0, point);
    if (point <= digits.size()) {
      token.append(".").append(digits, point);
    }
    std::int64_t exponent = 0;
    if (random() % 8 != 0) {
      const std::string mark = exponent_marks[random() % 6];
      exponent = RandomExponent(random);
      // A quarter of the exponent fields get two leading zeros, which must not change the value.
      token += mark + std::string(random() % 4 == 0 ? 2 : 0, '0') +
               std::to_string(exponent);
      exponent = mark.back() == '-' ? -exponent : exponent;
    }
    const ExpectedReal expected = ProcessorReading(
        sign, digits, std::min(point, digits.size()), exponent);
    bool ok = false;
    if (expected.result.overflow) {
      ++overflows;
      EXPECT_THROW(ParseReal(token.c_str(), ok), EOverflow) << token;
      continue;
    }
    const Extended value = expected.negative ? expected.result.value.Negated()
                                             : expected.result.value;
    EXPECT_EQ(ParseReal(token.c_str(), ok), value) << token;
    EXPECT_TRUE(ok) << token;
  }
  // Demands more than 2% overflows, so the throwing path is actually exercised and not just
  // allowed.
  EXPECT_GT(overflows, count / 50);
}

// Up to 19 digits stays below 10^19 < 2^64, so the mantissa is gathered exactly.
TEST(ParseRealTest, MatchesTheProcessorUpToNineteenDigits) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  CompareRandomTokens(60000, 1, 19, 1);
}

// Longer mantissas are rounded at every step of their gathering.
TEST(ParseRealTest, MatchesTheProcessorForLongMantissas) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  CompareRandomTokens(20000, 20, 45, 2);
}

// With an exact mantissa and a power within ±27, one product or quotient of
// exact operands gives the correctly rounded value, as strtold does.
TEST(ParseRealTest, AgreesWithStrtoldWhereBothAreCorrectlyRounded) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  // Each fixed token has an exact mantissa and a power within ±27.
  for (const char* token : {"0.1", "3.14159", "1e-27", "123456789e20",
                            "9999999999999999999e-27", "-0.333", "2.5e27"}) {
    bool ok = false;
    EXPECT_EQ(ParseReal(token, ok),
              FromLongDouble(std::strtold(token, nullptr)))
        << token;
  }
  std::mt19937_64 random(3);
  for (int i = 0; i < 20000; ++i) {
    const std::string digits =
        RandomDigits(random, 1 + static_cast<int>(random() % 19));
    const auto point = static_cast<std::size_t>(random() % (digits.size() + 1));
    const auto fraction_digits =
        static_cast<std::int64_t>(digits.size() - point);
    // Subtracting 27 and adding back the fraction digits keeps the power (exponent minus fraction
    // digits) within -27 to 27. For "12.345", a draw of 30 gives exponent 6 and power 3.
    const std::int64_t exponent =
        static_cast<std::int64_t>(random() % 55) - 27 + fraction_digits;
    // Every token carries a point, possibly leading or trailing, and an explicit exponent.
    const std::string token = digits.substr(0, point) + "." +
                              digits.substr(point) + "e" +
                              std::to_string(exponent);
    bool ok = false;
    EXPECT_EQ(ParseReal(token.c_str(), ok),
              FromLongDouble(std::strtold(token.c_str(), nullptr)))
        << token;
  }
}

}  // namespace
}  // namespace diskmaps
