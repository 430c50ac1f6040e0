// The usual value's split into m × 10^K by its exponent field's table entry,
// against the general scaling, its general product and the processor.

#include "runtime/number/usual_split.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/number/extended.h"
#include "runtime/number/scale.h"
#include "testing/decimal_oracle.h"
#include "testing/long_double.h"

namespace diskmaps {
namespace {

using testing::Bits;

// Every field of the usual range and the two beside it; random
// significands, short ones (exact products, ties of the rounding) and
// those at the highest significand of the field and just above it.
Extended Draw(std::mt19937_64& random) {
  const auto field =
      static_cast<std::uint16_t>(kUsualLowestField - 1 + random() % 106);
  std::uint64_t significand = random() | extended_format::kIntegerBit;
  switch (random() % 4) {
    case 0:
      significand &= ~std::uint64_t{0} << random() % 64;
      break;
    case 1: {
      const std::size_t index = field - kUsualLowestField;
      if (index < kUsualFieldCount) {
        significand = HighestUsualSignificand(index) +
                      static_cast<std::uint64_t>(random() % 5) - 2;
        significand |= extended_format::kIntegerBit;
      }
      break;
    }
    default:
      break;
  }
  return Extended::FromBits(field, significand);
}

TEST(UsualSplitTest, IsTheLoopsFirstPassWhereThatIsTheLast) {
  std::mt19937_64 random(0x5B117);
  for (int i = 0; i < 400'000; ++i) {
    const Extended value = Draw(random);
    const std::int32_t estimate = DecimalExponentEstimate(value);
    const Extended general = ScaleByTableFactors(value, -estimate);
    ASSERT_EQ(IsUsualValue(value),
              value.BiasedExponent() >= kUsualLowestField &&
                  value.BiasedExponent() < kUsualLowestField + 104 &&
                  IsReducedField(general.BiasedExponent()))
        << Bits(value);
    if (!IsUsualValue(value)) continue;
    std::int32_t decimal_exponent = 0;
    const ReducedMagnitude m = SplitUsualValue(value, decimal_exponent);
    ASSERT_EQ(decimal_exponent, estimate) << Bits(value);
    const Extended split =
        Extended::FromBits(static_cast<std::uint16_t>(m.field), m.significand);
    ASSERT_EQ(split, general) << Bits(value);
    if (estimate != 0) {
      ASSERT_EQ(split, extended_internal::MultiplyInGeneral(
                           value, SmallPowersOfTen[-estimate]))
          << Bits(value);
    }
    if constexpr (testing::kLongDoubleIsExtended) {
      ASSERT_EQ(split, testing::ScaleOracle(value, -estimate).value)
          << Bits(value);
    }
  }
}

TEST(UsualSplitTest, LeavesEveryOtherValueToTheGeneralWay) {
  const Extended kOthers[] = {
      Extended(),                     // zero
      Extended::FromBits(0x0000, 1),  // denormal
      Extended::FromBits(kUsualLowestField - 1, ~std::uint64_t{0}),
      Extended::FromBits(extended_format::kBias + 4,
                         extended_format::kIntegerBit),
      Extended::FromBits(extended_format::kBias,
                         0x4000000000000000),                    // unnormal
      Extended::FromBits(0x7FFF, extended_format::kIntegerBit),  // infinity
  };
  for (const Extended& value : kOthers) {
    EXPECT_FALSE(IsUsualValue(value)) << Bits(value);
  }
  // 0.0016 to below 2^-9 times 10^4 lands in [16, 19.6): not in one pass.
  EXPECT_FALSE(IsUsualValue(
      Extended::FromBits(extended_format::kBias - 10, ~std::uint64_t{0})));
  EXPECT_TRUE(IsUsualValue(Extended::FromBits(extended_format::kBias - 10,
                                              extended_format::kIntegerBit)));
}

}  // namespace
}  // namespace diskmaps
