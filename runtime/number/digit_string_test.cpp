// P = m × 10^17, rounded twice at once, against the two roundings one after
// the other, against the general paths of the arithmetic and against the
// processor, on random values and on the ties of either rounding.

#include "runtime/number/digit_string.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "runtime/number/extended.h"
#include "runtime/number/uint128.h"
#include "testing/long_double.h"

namespace diskmaps {
namespace {

using testing::Bits;
using testing::FromLongDouble;
using testing::ToLongDouble;

// A normal m in [1, 16): random significands, and short ones, whose
// products are exact and meet the ties of both roundings.
Extended Draw(std::mt19937_64& random, int lowest) {
  std::uint64_t significand = random() | extended_format::kIntegerBit;
  if (random() % 2 == 0) significand &= ~std::uint64_t{0} << random() % 64;
  return Extended::Make(
      false, static_cast<std::uint16_t>(lowest + random() % 4), significand);
}

// P from both general paths and, where long double is the extended format,
// from the processor.
::testing::AssertionResult HasGeneralP(Extended m) {
  const std::uint64_t p =
      RoundedTimesTenToThe17(m.BiasedExponent(), m.Significand());
  const Extended product = extended_internal::MultiplyInGeneral(
      m, ExtendedFromUnsigned(kTenToThe17));
  const auto general = static_cast<std::uint64_t>(RoundToInt64(product));
  if (p != general) {
    return ::testing::AssertionFailure()
           << Bits(m) << ": " << p << ", the general paths " << general;
  }
  if constexpr (testing::kLongDoubleIsExtended) {
    volatile long double factor = 1e17L;
    const auto processor =
        static_cast<std::uint64_t>(std::llrint(ToLongDouble(m) * factor));
    if (p != processor) {
      return ::testing::AssertionFailure()
             << Bits(m) << ": " << p << ", the processor " << processor;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(DigitStringTest, IsRoundToInt64OfMultiplyOverOneToSixteen) {
  std::mt19937_64 random(0xD1617);
  for (int i = 0; i < 300'000; ++i) {
    ASSERT_TRUE(HasGeneralP(Draw(random, extended_format::kBias)));
  }
}

// kept + extra / 2^64 rounded to a multiple of 2h / 2^64, then to an
// integer, step by step on 128-bit integers; 1 when that is above kept.
std::uint64_t TwoRoundingsUp(std::uint64_t kept, std::uint64_t extra,
                             std::uint64_t h) {
  const Uint128 quantum = Uint128::From(2 * h);
  const Uint128 value(kept, extra);
  // To nearest with ties to even, by the remainder modulo the quantum.
  const auto round = [](Uint128 x, Uint128 step, int step_bits) {
    const Uint128 below = (x >> step_bits) << step_bits;
    const Uint128 rest = x - below;
    const Uint128 half = step >> 1;
    const bool odd = ((x >> step_bits).low & 1) != 0;
    return rest > half || (rest == half && odd) ? below + step : below;
  };
  const int quantum_bits = std::countr_zero(2 * h);
  const Uint128 first = round(value, quantum, quantum_bits);
  const Uint128 second = round(first, Uint128(1, 0), 64);
  return second.high - kept;
}

TEST(DigitStringTest, RoundsUpTwiceIsBothRoundingsInTurn) {
  using extended_format::kHalf;
  std::mt19937_64 random(0x2D0B1E);
  for (int shift = 0; shift <= 61; ++shift) {
    const std::uint64_t h = std::uint64_t{1} << shift;
    // Around the integer rounding's tie, the ties of the first rounding next
    // to it, and the ends of the fraction.
    const std::uint64_t kCentres[] = {
        kHalf, kHalf - h, kHalf + h, kHalf - 2 * h, kHalf + 2 * h, 0, h, 0 - h};
    for (const std::uint64_t kept : {std::uint64_t{6}, std::uint64_t{7}}) {
      for (const std::uint64_t centre : kCentres) {
        for (std::uint64_t offset = 0; offset < 5; ++offset) {
          const std::uint64_t extra = centre + offset - 2;
          ASSERT_EQ(RoundsUpTwice(kept, extra, h),
                    TwoRoundingsUp(kept, extra, h))
              << kept << " " << extra << " " << h;
        }
      }
      for (int i = 0; i < 200; ++i) {
        const std::uint64_t extra = random();
        ASSERT_EQ(RoundsUpTwice(kept, extra, h), TwoRoundingsUp(kept, extra, h))
            << kept << " " << extra << " " << h;
      }
    }
  }
}

// m whose exact product m × 10^17 = X / 2^64 has the low word of X just at,
// beside and around the ties of both roundings: X = S × 5^17 × 2^(18 + e),
// so S × 5^17 modulo 2^(46 − e) sets the low word, and S is solved for it
// by the inverse of 5^17 modulo 2^64, its upper bits drawn.
TEST(DigitStringTest, IsRoundToInt64OfMultiplyAtTheTies) {
  using extended_format::kHalf;
  std::uint64_t inverse = kFiveToThe17;  // right modulo 2^3; each step doubles
  for (int i = 0; i < 5; ++i) inverse *= 2 - kFiveToThe17 * inverse;
  ASSERT_EQ(inverse * kFiveToThe17, 1u);
  std::mt19937_64 random(0x71E5);
  int first_ties = 0;
  for (int e = 0; e < 4; ++e) {
    const int unit = 18 + e;  // the low word is a multiple of 2^unit
    for (int top = 0; top < 2; ++top) {
      const std::uint64_t h = std::uint64_t{1} << (56 + e + top);
      for (int d = -2; d <= 2; ++d) {
        for (int j = -1; j <= 1; ++j) {
          const std::uint64_t low = kHalf + static_cast<std::uint64_t>(d) * h +
                                    (static_cast<std::uint64_t>(j) << unit);
          const std::uint64_t residue =
              ((low >> unit) * inverse) & ((std::uint64_t{1} << (46 - e)) - 1);
          for (int i = 0; i < 300; ++i) {
            const std::uint64_t significand =
                residue | (random() << (46 - e)) | extended_format::kIntegerBit;
            const Extended m = Extended::FromBits(
                static_cast<std::uint16_t>(extended_format::kBias + e),
                significand);
            const Uint128 x =
                MultiplyWide(significand, kFiveToThe17 << (18 + e));
            ASSERT_EQ(x.low, low);
            if (std::bit_floor(x.high) == h && d % 2 != 0 && j == 0) {
              ++first_ties;
            }
            ASSERT_TRUE(HasGeneralP(m));
          }
        }
      }
    }
  }
  // The draws met the first rounding's ties beside the second's many times.
  EXPECT_GT(first_ties, 1000);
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
