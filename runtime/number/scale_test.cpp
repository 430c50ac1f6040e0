/*
 * Tests ScaleByPowerOfTen at its edges and against ScaleOracle, which runs the same rounded steps
 * on the processor's extended long double. Power 0, and powers at or beyond ±kScaleLimit, are
 * checked for every kind of value. Single table factors are checked to come back exactly. Overflow
 * must raise EOverflow, while underflow quietly gives a subnormal or zero. Tests that need the
 * processor's long double skip on machines without it.
 */
#include "runtime/number/scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "runtime/failure/exceptions.h"
#include "runtime/number/extended.h"
#include "runtime/number/powers_of_ten.h"
#include "testing/decimal_oracle.h"

namespace diskmaps {
namespace {

using testing::FromLongDouble;
using testing::OracleResult;
using testing::ScaleOracle;
using testing::ToLongDouble;

// The table's 10^0 entry, which the powers-of-ten test proves is exactly one.
constexpr Extended kOne = SmallPowersOfTen[0];

TEST(ScaleByPowerOfTenTest, ZeroPowerReturnsTheValueItself) {
  const Extended nan = Extended::FromBits(0x7FFF, 0xC000000000000001);
  // Power 0 returns before any arithmetic, so zero, −1, −∞, a NaN and the smallest subnormal all
  // come back as given.
  for (Extended x : {Extended(), kOne.Negated(), Extended::Infinity(true), nan,
                     Extended::FromBits(0, 1)}) {
    EXPECT_EQ(ScaleByPowerOfTen(x, 0), x);
  }
}

TEST(ScaleByPowerOfTenTest, PowersOfOneAreTheTableEntriesInOrder) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  // One factor: the entry itself.
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 1), SmallPowersOfTen[1]);
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 31), SmallPowersOfTen[31]);
  // 32 splits as small 0, medium 1, large 0: the small factor 10^0 is still applied but changes
  // nothing, leaving the medium entry.
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 32), MediumPowersOfTen[1]);
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 512), LargePowersOfTen[1]);
  // 4608 = 9 × 512 splits as (0, 0, 9), so only the large entry 10^4608 is used.
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 4608), LargePowersOfTen[9]);
  // n = −1 divides by ten.
  volatile long double ten = 10.0L;
  EXPECT_EQ(ScaleByPowerOfTen(kOne, -1), FromLongDouble(1.0L / ten));
  // The largest power multiplies by 10^31, 10^480 and 10^4608 in this order;
  // a tiny x keeps the product in range.
  const Extended tiny =
      Extended::Make(false, 100, extended_format::kIntegerBit);
  const long double expected =
      ToLongDouble(tiny) * ToLongDouble(SmallPowersOfTen[31]) *
      ToLongDouble(MediumPowersOfTen[15]) * ToLongDouble(LargePowersOfTen[9]);
  EXPECT_EQ(ScaleByPowerOfTen(tiny, 5119), FromLongDouble(expected));
}

TEST(ScaleByPowerOfTenTest, BeyondTheLimitsTheValueIsIgnored) {
  const Extended nan = Extended::FromBits(0xFFFF, 0xC000000000000000);
  // Both signs of zero and one, −∞ and a NaN: past the limits the value is never looked at.
  for (Extended x : {Extended(), Extended().Negated(), kOne, kOne.Negated(),
                     Extended::Infinity(true), nan}) {
    for (std::int32_t power : {5120, 5121, 100000, 1000000000,
                               std::numeric_limits<std::int32_t>::max()}) {
      EXPECT_EQ(ScaleByPowerOfTen(x, power), Extended::Infinity()) << power;
      EXPECT_EQ(ScaleByPowerOfTen(x, -power), Extended()) << power;
    }
    // INT32_MIN cannot be negated in the loop above, so it gets its own check; it is far below
    // −kScaleLimit.
    EXPECT_EQ(ScaleByPowerOfTen(x, std::numeric_limits<std::int32_t>::min()),
              Extended());
  }
}

TEST(ScaleByPowerOfTenTest, ProductOverflowRaisesAndQuotientUnderflowIsSilent) {
  // 10^4932 is still below the largest finite extended value, about 1.19 × 10^4932, and 10^4933 is
  // above it.
  EXPECT_NO_THROW(ScaleByPowerOfTen(kOne, 4932));
  EXPECT_THROW(ScaleByPowerOfTen(kOne, 4933), EOverflow);
  EXPECT_THROW(ScaleByPowerOfTen(kOne, 5119), EOverflow);
  EXPECT_THROW(ScaleByPowerOfTen(kOne.Negated(), 5000), EOverflow);
  Extended below_normal;
  // 10^−4940 lies below the smallest normal, about 3.4 × 10^−4932, but above the smallest
  // subnormal, so the quotient becomes subnormal without raising.
  EXPECT_NO_THROW(below_normal = ScaleByPowerOfTen(kOne, -4940));
  EXPECT_TRUE(below_normal.IsSubnormal());
  EXPECT_EQ(ScaleByPowerOfTen(kOne, -5119), Extended());
}

// The powers from 1 to 31, each a single product, for values on either side
// of the bound of the short product and at the ends of the exponent range.
TEST(ScaleByPowerOfTenTest, SmallPowersMatchTheProcessorAtEveryExponentBound) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  // A fixed seed makes every run draw the same values, so a failure can be repeated.
  std::mt19937_64 random(20261212);
  // Fields on both sides of kShortScaleHighest send values down both the short product and
  // ScaleByTableFactors; 0 gives subnormals and kMaxExponent − 1 gives the top normal field.
  const std::uint16_t kFields[] = {0,
                                   1,
                                   2,
                                   extended_format::kBias - 100,
                                   extended_format::kBias,
                                   kShortScaleHighest - 1,
                                   kShortScaleHighest,
                                   kShortScaleHighest + 1,
                                   kShortScaleHighest + 2,
                                   extended_format::kMaxExponent - 3,
                                   extended_format::kMaxExponent - 1};
  for (std::int32_t power = 1; power < 32; ++power) {
    for (std::uint16_t field : kFields) {
      for (int i = 0; i < 20; ++i) {
        // Short significands meet the ties of the rounding.
        std::uint64_t bits = random() << (i % 2 == 0 ? 0 : random() % 64);
        // Nonzero fields need the integer bit to be normal; field 0 keeps the random bits as
        // drawn.
        if (field != 0) bits |= extended_format::kIntegerBit;
        const Extended x = Extended::Make(i % 3 == 0, field, bits);
        const OracleResult expected = ScaleOracle(x, power);
        // When the oracle reports overflow it gives no value, so only the throw is checked.
        if (expected.overflow) {
          EXPECT_THROW(ScaleByPowerOfTen(x, power), EOverflow) << power;
        } else {
          EXPECT_EQ(ScaleByPowerOfTen(x, power), expected.value)
              << std::hex << x.SignAndExponent() << ":" << x.Significand()
              << std::dec << " × 10^" << power;
        }
      }
    }
  }
}

// Every power from −5119 to 5119 for random values of every magnitude,
// including subnormals, against the processor carrying out the same steps.
TEST(ScaleByPowerOfTenTest, MatchesTheProcessorBitForBit) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  std::mt19937_64 random(20260611);
  std::uniform_int_distribution<std::int32_t> any_power(-5119, 5119);
  std::uniform_int_distribution<int> any_exponent(0, 0x7FFE);
  int overflows = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    const auto exponent =
        static_cast<std::uint16_t>(i % 16 == 0 ? 0 : any_exponent(random));
    // Exponent field 0 makes a subnormal, otherwise a normal value.
    const std::uint64_t significand =
        exponent == 0 ? bits >> 1 : bits | extended_format::kIntegerBit;
    const Extended x = Extended::Make((bits & 1) != 0, exponent, significand);
    // The first 10239 iterations walk every power from −5119 (i = 0) to 5119 (i = 10238) once; the
    // rest are drawn at random.
    const std::int32_t power = i < 10239 ? i - 5119 : any_power(random);
    const OracleResult expected = ScaleOracle(x, power);
    if (expected.overflow) {
      ++overflows;
      EXPECT_THROW(ScaleByPowerOfTen(x, power), EOverflow) << power;
    } else {
      EXPECT_EQ(ScaleByPowerOfTen(x, power), expected.value)
          << std::hex << x.SignAndExponent() << ":" << x.Significand()
          << std::dec << " × 10^" << power;
    }
  }
  // Guards that random sampling really reaches the overflow path often enough for the throw check
  // to mean something.
  EXPECT_GT(overflows, 1000);
}

}  // namespace
}  // namespace diskmaps
