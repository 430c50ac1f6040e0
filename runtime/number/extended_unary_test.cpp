#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/number/bit_cast.h"
#include "runtime/number/uint128.h"
#include "testing/extended_differential.h"

// The unary operations and conversions against the processor.

namespace diskmaps {
namespace {

// The unary operations and conversions, each over operands from the same
// source.
class ExtendedUnaryDifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_EXTENDED_LONG_DOUBLE(); }

  // Runs `check` on `count` operands until it has reported too many
  // mismatches.
  template <typename Operand, typename Check>
  void ForOperands(Operand next_operand, Check check) {
    int mismatches = 0;
    for (int i = 0; i < kPairsPerOperation; ++i) {
      if (!check(next_operand()) && ++mismatches == kMaxReportedMismatches) {
        return;
      }
    }
  }

  OperandSource source_{0x5EED1234};
};

// SquareRoot against the processor's fsqrt on one operand.
bool SquareRootAgrees(Extended x) {
  Extended soft;
  const Raised soft_raised = InSoftware([&] { return SquareRoot(x); }, soft);
  volatile long double operand = ToLongDouble(x);
  volatile long double hard_value = 0;
  const Raised hard_raised =
      OnProcessor([&] { hard_value = ProcessorSquareRoot(operand); });
  const Extended hard = FromLongDouble(hard_value);
  return Agree(
      [&] {
        return std::string("SquareRoot(") + Bits(x) + ") = " + Bits(soft) +
               ", processor " + Bits(hard);
      },
      soft_raised, soft, hard_raised, hard);
}

TEST_F(ExtendedUnaryDifferentialTest, SquareRoot) {
  ForOperands(
      [&] {
        if (source_.Below(4) == 0) {
          // Exact squares and their neighbours, where the root is exact or
          // the remainder is tiny.
          const std::uint64_t root = source_.Bits() >> 32 | 0x80000000;
          const std::uint64_t square =
              root * root + source_.Below(3) - 1;  // at least 2^62
          const int shift = std::countl_zero(square);
          return Extended::Make(false, source_.Exponent(), square << shift);
        }
        const Extended x = source_.Any();
        return source_.Below(4) == 0 ? x : x.Magnitude();
      },
      SquareRootAgrees);
}

// A positive operand whose significand times 2^scale is R, with a random
// biased exponent of the parity that takes that scale: the root's
// significand is then R's root rounded to an integer.
Extended WithScale(std::uint64_t significand, int scale,
                   OperandSource& source) {
  const auto exponent = static_cast<std::uint16_t>(
      (source.Below(kMaxExponent - 2) + 1) | 1);  // odd
  return Extended::Make(
      false, static_cast<std::uint16_t>(scale == 63 ? exponent : exponent + 1),
      significand);
}

// The significand s with R = s × 2^scale = q² + q + k, for an even k small
// beside q, or 0 when no s of 64 bits has its top bit set. The root of R is
// then within about k / 2q of the halfway point q + 1/2: the hardest cases
// to round. q² + q + k ≡ 0 modulo 2^scale is solved a bit at a time: with
// q found modulo 2^j, adding 2^j changes the left side by 2^j (2q + 1) +
// 2^2j, which is 2^j modulo 2^(j+1), so exactly one choice of that bit
// holds; the solutions are q and −1 − q modulo 2^scale.
std::uint64_t NearHalfway(std::int64_t k, int scale, bool other_root) {
  const std::uint64_t modulus_mask =
      scale == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << scale) - 1;
  std::uint64_t q = 0;
  for (int bit = 1; bit < scale; ++bit) {
    const std::uint64_t value = q * q + q + static_cast<std::uint64_t>(k);
    if ((value & ((std::uint64_t{2} << bit) - 1)) != 0) {
      q |= std::uint64_t{1} << bit;
    }
  }
  if (other_root) q = ~q & modulus_mask;
  if (scale == 63) q |= std::uint64_t{1} << 63;  // R at least 2^126
  Uint128 radicand = MultiplyWide(q, q) + Uint128::From(q);
  radicand = k >= 0 ? radicand + Uint128::From(static_cast<std::uint64_t>(k))
                    : radicand - Uint128::From(static_cast<std::uint64_t>(-k));
  const Uint128 significand = radicand >> scale;
  EXPECT_TRUE(IsZero(radicand - (significand << scale))) << q << " " << k;
  if (significand.high != 0 || (significand.low >> 63) == 0) return 0;
  return significand.low;
}

TEST_F(ExtendedUnaryDifferentialTest, SquareRootAtItsEdges) {
  std::vector<Extended> operands;
  // Roots a tiny distance either side of a halfway point: every k up to 64,
  // where q's remainder q + k is next to the bounds ±q, and more at random.
  std::vector<std::int64_t> ks;
  for (std::int64_t k = -64; k <= 64; k += 2) ks.push_back(k);
  for (int i = 0; i < 4000; ++i) {
    const auto k = static_cast<std::int64_t>(source_.Bits() >> 14);
    ks.push_back((k & ~std::int64_t{1}) - (std::int64_t{1} << 49));
  }
  for (const std::int64_t k : ks) {
    for (const int scale : {63, 64}) {
      for (const bool other_root : {false, true}) {
        const std::uint64_t significand = NearHalfway(k, scale, other_root);
        if (significand != 0) {
          operands.push_back(WithScale(significand, scale, source_));
        }
      }
    }
  }
  ASSERT_GT(operands.size(), 4000u);
  // The ends of the 1/512-wide intervals of R's top word, where the first
  // estimate changes, and the ends of the range.
  for (std::uint64_t top = std::uint64_t{1} << 62; top != 0;
       top += std::uint64_t{1} << 55) {
    for (const std::uint64_t near : {top - 1, top, top + 1}) {
      if ((near >> 63) != 0) {
        operands.push_back(WithScale(near, 64, source_));
      } else if ((near >> 62) != 0) {
        operands.push_back(WithScale(near << 1, 63, source_));
        operands.push_back(WithScale(near << 1 | 1, 63, source_));
      }
    }
  }
  for (const std::uint64_t significand :
       {kIntegerBit, kIntegerBit + 1, ~std::uint64_t{0},
        ~std::uint64_t{0} - 1}) {
    operands.push_back(WithScale(significand, 63, source_));
    operands.push_back(WithScale(significand, 64, source_));
  }
  int mismatches = 0;
  for (const Extended x : operands) {
    if (!SquareRootAgrees(x) && ++mismatches == kMaxReportedMismatches) break;
  }
}

TEST_F(ExtendedUnaryDifferentialTest, RoundToInt64) {
  ForOperands(
      [&] {
        if (source_.Coin()) return source_.Any();
        // Around the integers and the int64 range, halves included.
        const auto exponent =
            static_cast<std::uint16_t>(kBias - 3 + source_.Below(68));
        std::uint64_t significand = source_.Significand();
        if (source_.Coin()) {
          const int shift = kBias + 62 - exponent;  // keeps the halves bit
          if (shift > 0 && shift < 64) {
            significand &= ~std::uint64_t{0} << shift;
          }
        }
        return Extended::Make(source_.Coin(), exponent, significand);
      },
      [](Extended x) {
        std::int64_t soft = 0;
        const Raised soft_raised =
            InSoftware([&] { return RoundToInt64(x); }, soft);
        volatile long double operand = ToLongDouble(x);
        volatile long long hard = 0;
        const Raised hard_raised =
            OnProcessor([&] { hard = std::llrintl(operand); });
        return Agree(
            [&] {
              return std::string("RoundToInt64(") + Bits(x) +
                     ") = " + std::to_string(soft) + ", processor " +
                     std::to_string(hard);
            },
            soft_raised, soft, hard_raised, static_cast<std::int64_t>(hard));
      });
}

TEST_F(ExtendedUnaryDifferentialTest, ExtendedToDouble) {
  ForOperands(
      [&] {
        if (source_.Coin()) return source_.Any();
        // Around the double range and its subnormals.
        const int offset = static_cast<int>(source_.Below(140)) - 70;
        const int edge = source_.Coin() ? kBias + 1024 : kBias - 1022 - 26;
        return Extended::Make(source_.Coin(),
                              static_cast<std::uint16_t>(edge + offset),
                              source_.Significand());
      },
      [](Extended x) {
        double soft = 0;
        const Raised soft_raised =
            InSoftware([&] { return ExtendedToDouble(x); }, soft);
        volatile long double operand = ToLongDouble(x);
        volatile double hard = 0;
        const Raised hard_raised =
            OnProcessor([&] { hard = static_cast<double>(operand); });
        const auto soft_bits = BitCast<std::uint64_t>(soft);
        const auto hard_bits =
            BitCast<std::uint64_t>(static_cast<double>(hard));
        return Agree(
            [&] {
              return std::string("ExtendedToDouble(") + Bits(x) +
                     ") = " + std::to_string(soft_bits) + ", processor " +
                     std::to_string(hard_bits);
            },
            soft_raised, soft_bits, hard_raised, hard_bits);
      });
}

TEST_F(ExtendedUnaryDifferentialTest, ExtendedFromDouble) {
  ForOperands(
      [&] {
        std::uint64_t bits = source_.Bits();
        switch (source_.Below(4)) {
          case 0:  // subnormal or zero
            bits &= ~(std::uint64_t{0x7FF} << 52);
            bits >>= source_.Below(64);
            break;
          case 1:  // infinity or NaN, quiet or signalling
            bits |= std::uint64_t{0x7FF} << 52;
            if (source_.Coin()) bits &= ~((std::uint64_t{1} << 52) - 1);
            break;
          default:
            break;
        }
        return bits;
      },
      [](std::uint64_t bits) {
        const double value = BitCast<double>(bits);
        Extended soft;
        const Raised soft_raised =
            InSoftware([&] { return ExtendedFromDouble(value); }, soft);
        // The operand is kept as its bits until the load that widens it:
        // copied as a double through an x87 register (i386), a signalling
        // NaN would be quieted before the flags are watched.
        volatile std::uint64_t operand = bits;
        volatile long double hard_value = 0;
        const Raised hard_raised = OnProcessor([&] {
          const std::uint64_t operand_bits = operand;
          double widened = 0;
          std::memcpy(&widened, &operand_bits, sizeof widened);
          hard_value = widened;
        });
        const Extended hard = FromLongDouble(hard_value);
        return Agree(
            [&] {
              return std::string("ExtendedFromDouble(") + std::to_string(bits) +
                     ") = " + Bits(soft) + ", processor " + Bits(hard);
            },
            soft_raised, soft, hard_raised, hard);
      });
}

TEST_F(ExtendedUnaryDifferentialTest, ExtendedFromUnsigned) {
  ForOperands([&] { return source_.Bits() >> source_.Below(64); },
              [](std::uint64_t value) {
                volatile std::uint64_t operand = value;
                volatile long double hard = static_cast<long double>(operand);
                if (ExtendedFromUnsigned(value) == FromLongDouble(hard)) {
                  return true;
                }
                ADD_FAILURE() << "ExtendedFromUnsigned(" << value
                              << ") = " << Bits(ExtendedFromUnsigned(value));
                return false;
              });
}

TEST_F(ExtendedUnaryDifferentialTest, Comparisons) {
  ForOperands(
      [&] {
        const Extended a = source_.Any();
        const Extended b = source_.Below(4) == 0   ? a.Negated()
                           : source_.Below(4) == 0 ? a
                                                   : source_.Partner(a);
        return std::pair{a, b};
      },
      [](std::pair<Extended, Extended> operands) {
        const auto [a, b] = operands;
        // Encodings the processor does not support give an invalid
        // operation there; here they compare as unordered.
        volatile long double x = ToLongDouble(a);
        volatile long double y = ToLongDouble(b);
        const bool hard_less = x < y;
        const bool hard_equal = x == y;
        if (IsLess(a, b) == hard_less && IsEqual(a, b) == hard_equal) {
          return true;
        }
        ADD_FAILURE() << "comparing " << Bits(a) << " with " << Bits(b)
                      << ": IsLess " << IsLess(a, b) << ", IsEqual "
                      << IsEqual(a, b) << "; processor " << hard_less << ", "
                      << hard_equal;
        return false;
      });
}

}  // namespace
}  // namespace diskmaps
