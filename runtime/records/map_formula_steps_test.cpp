#include "runtime/records/map_formula_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/number/bit_cast.h"
#include "runtime/random/random_source.h"

namespace diskmaps {
namespace {

constexpr Extended kOne =
    Extended::Make(false, extended_format::kBias, extended_format::kIntegerBit);
constexpr Extended kTwo = Extended::Make(false, extended_format::kBias + 1,
                                         extended_format::kIntegerBit);
constexpr std::uint32_t kHalf = std::uint32_t{1} << 31;

// The same steps through the general operations, as the formulas state them.
Extended GeneralTwiceLessOne(std::uint32_t draw) {
  return Subtract(Multiply(UnitRealOfSeed(draw), kTwo), kOne);
}
double GeneralX(std::uint32_t draw) {
  return ExtendedToDouble(GeneralTwiceLessOne(draw));
}
Extended GeneralOneLessSquare(std::uint32_t draw) {
  const Extended x = ExtendedFromDouble(GeneralX(draw));
  return Subtract(kOne, Multiply(x, x));
}

// floor(sqrt(value)).
std::uint64_t IntegerRoot(std::uint64_t value) {
  auto root =
      static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// The draws 2^31 ± magnitude, for each magnitude in range.
void AddBothSides(std::uint64_t magnitude, std::vector<std::uint32_t>& draws) {
  if (magnitude <= kHalf)
    draws.push_back(static_cast<std::uint32_t>(kHalf - magnitude));
  if (magnitude < kHalf)
    draws.push_back(static_cast<std::uint32_t>(kHalf + magnitude));
}

// Draws that stand for every draw. Each step computes an exact integer n
// from |k| (k = draw − 2^31): n = |k| for the first two steps, n = 2^62 − k²
// for the third, in 64-bit arithmetic that never wraps. It then packs n with
// a shift and an exponent that depend only on the sign of k and the bit
// length of n. The general operations are exact on these steps (see the
// header), so they too give the one encoding of the same value, whose
// significand is n shifted up by 64 less its bit length. Within a class of
// draws with the same sign of k and the same bit length of n, both ways are
// thus n shifted and packed with constants of the class; one draw of the
// class that agrees proves that the constants agree, and so the whole class.
// n is monotone in |k|, so each class is a run of |k|; both ends of every
// run are taken, on both sides of 2^31, and k = 0.
std::vector<std::uint32_t> DrawsOfEveryClass() {
  std::vector<std::uint32_t> draws;
  // n = |k|: bit length L runs over [2^(L-1), 2^L − 1].
  for (int length = 1; length <= 32; ++length) {
    AddBothSides(std::uint64_t{1} << (length - 1), draws);
    AddBothSides((std::uint64_t{1} << length) - 1, draws);
  }
  // n = 2^62 − k² has bit length L for 2^62 − 2^L < k² ≤ 2^62 − 2^(L−1).
  constexpr std::uint64_t kFour62 = std::uint64_t{1} << 62;
  for (int length = 1; length <= 63; ++length) {
    const std::uint64_t largest =
        IntegerRoot(kFour62 - (std::uint64_t{1} << (length - 1)));
    const std::uint64_t smallest =
        length == 63 ? 0
                     : IntegerRoot(kFour62 - (std::uint64_t{1} << length)) + 1;
    if (smallest > largest) continue;  // no k gives that length
    AddBothSides(smallest, draws);
    AddBothSides(largest, draws);
  }
  AddBothSides(0, draws);
  AddBothSides(kHalf, draws);
  return draws;
}

TEST(MapFormulaStepsTest, AgreeWithTheGeneralOperationsOnEveryClassOfDraws) {
  const std::vector<std::uint32_t> draws = DrawsOfEveryClass();
  ASSERT_GT(draws.size(), 200u);
  for (const std::uint32_t draw : draws) {
    EXPECT_EQ(TwiceLessOne(draw), GeneralTwiceLessOne(draw)) << draw;
    EXPECT_EQ(BitCast<std::uint64_t>(TwiceLessOneAsDouble(draw)),
              BitCast<std::uint64_t>(GeneralX(draw)))
        << draw;
    EXPECT_EQ(OneLessSquare(draw), GeneralOneLessSquare(draw)) << draw;
  }
}

// A spread of draws besides: every 65537th, and the formulas' edge cases.
TEST(MapFormulaStepsTest, AgreeWithTheGeneralOperationsOnASpreadOfDraws) {
  std::uint32_t draw = 0;
  do {
    ASSERT_EQ(TwiceLessOne(draw), GeneralTwiceLessOne(draw)) << draw;
    ASSERT_EQ(BitCast<std::uint64_t>(TwiceLessOneAsDouble(draw)),
              BitCast<std::uint64_t>(GeneralX(draw)))
        << draw;
    ASSERT_EQ(OneLessSquare(draw), GeneralOneLessSquare(draw)) << draw;
    draw += 65537;
  } while (draw >= 65537);
  // u = 0: x = −1, 1 − x × x = +0; u = 1/2: t = +0.
  EXPECT_EQ(TwiceLessOneAsDouble(0), -1.0);
  EXPECT_EQ(OneLessSquare(0), Extended());
  EXPECT_EQ(TwiceLessOne(kHalf), Extended());
  EXPECT_EQ(OneLessSquare(kHalf), kOne);
}

}  // namespace
}  // namespace diskmaps
