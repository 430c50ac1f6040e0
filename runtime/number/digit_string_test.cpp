// P = m × 10^17, rounded twice by the short paths that it takes, against the
// general paths of the arithmetic and against the processor.

#include "runtime/number/digit_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "runtime/number/extended.h"
#include "testing/long_double.h"

namespace diskmaps {
namespace {

using testing::Bits;
using testing::FromLongDouble;
using testing::ToLongDouble;

// A normal m in [1, 16): random significands, and short ones, whose
// products are exact and meet the ties of both roundings.
Extended Draw(std::mt19937_64& random, int lowest) {
  std::uint64_t significand = random() | Extended::kIntegerBit;
  if (random() % 2 == 0) significand &= ~std::uint64_t{0} << random() % 64;
  return Extended::Make(
      false, static_cast<std::uint16_t>(lowest + random() % 4), significand);
}

TEST(DigitStringTest, IsRoundToInt64OfMultiplyOverOneToSixteen) {
  const Extended ten_to_the_17 = ExtendedFromUnsigned(kTenToThe17);
  std::mt19937_64 random(0xD1617);
  for (int i = 0; i < 300'000; ++i) {
    const Extended m = Draw(random, Extended::kExponentBias);
    const std::uint64_t p =
        RoundedTimesTenToThe17(m.BiasedExponent(), m.Significand());
    const Extended product =
        extended_internal::MultiplyInGeneral(m, ten_to_the_17);
    ASSERT_EQ(p, static_cast<std::uint64_t>(
                     extended_internal::RoundToInt64InGeneral(product)))
        << Bits(m);
    if constexpr (testing::kLongDoubleIsExtended) {
      volatile long double factor = 1e17L;
      ASSERT_EQ(
          p, static_cast<std::uint64_t>(std::llrint(ToLongDouble(m) * factor)))
          << Bits(m);
    }
  }
}

TEST(DigitStringTest, WorkedValuesOfP) {
  EXPECT_EQ(BuildDigitString(Extended()), 0u);
  EXPECT_EQ(BuildDigitString(ExtendedFromUnsigned(1)), kTenToThe17);
  EXPECT_EQ(BuildDigitString(ExtendedFromUnsigned(15)), 15 * kTenToThe17);
  // Just below 16, the product rounds up to 1.6 × 10^18.
  EXPECT_EQ(BuildDigitString(Extended::FromBits(0x4002, ~std::uint64_t{0})),
            16 * kTenToThe17);
  // The extended value nearest to 12.3456789012345678.
  EXPECT_EQ(BuildDigitString(Extended::FromBits(0x4002, 0xC587E6997B83D209)),
            1'234'567'890'123'456'780u);
}

}  // namespace
}  // namespace diskmaps
