#include "runtime/records/map_generation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/failure/exceptions.h"
#include "runtime/number/bit_cast.h"
#include "runtime/number/uint128.h"
#include "runtime/random/random_source.h"
#include "testing/decimal_oracle.h"
#include "testing/map_oracle.h"

namespace diskmaps {
namespace {

using testing::OracleDraw;
using testing::OracleRecord;

// States before a map whose first, second or third draw is a given value.
constexpr std::uint32_t kZeroState = 649090867u;  // the next draw is 0
constexpr std::uint32_t kFirstDrawZero = kZeroState;
constexpr std::uint32_t kSecondDrawZero = PreviousSeed(kZeroState);
constexpr std::uint32_t kThirdDrawZero = PreviousSeed(PreviousSeed(kZeroState));
constexpr std::uint32_t kSecondDrawHalf =
    PreviousSeed(PreviousSeed(std::uint32_t{1} << 31));
static_assert(NextSeed(kZeroState) == 0);

// Whether y * y <= c, exactly, for finite y and c > 0.
bool SquareAtMost(long double y, long double c) {
  if (y == 0.0L) return true;
  if (c == 0.0L) return false;
  int y_exponent = 0;
  int c_exponent = 0;
  const long double y_fraction = std::frexp(std::fabs(y), &y_exponent);
  const long double c_fraction = std::frexp(c, &c_exponent);
  // y = m * 2^(y_exponent - 64) and c = n * 2^(c_exponent - 64), with m and n
  // 64-bit integers whose top bit is set; compare m^2 * 2^(2 * y_exponent)
  // with (n * 2^64) * 2^c_exponent, both integers in [2^126, 2^128).
  const auto m = static_cast<std::uint64_t>(std::ldexp(y_fraction, 64));
  const auto n = static_cast<std::uint64_t>(std::ldexp(c_fraction, 64));
  const Uint128 square = MultiplyWide(m, m);
  const Uint128 bound(n, 0);
  const int shift = 2 * y_exponent - c_exponent;
  const Uint128 kTop(std::uint64_t{1} << 63, 0);
  if (shift >= 2) return false;
  if (shift == 1) return square < kTop && (square << 1) <= bound;
  if (shift == 0) return square <= bound;
  return true;  // bound * 2^-shift >= 2^128 > square
}

// Saves and restores the process-wide random state around each test.
class MapGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Random; }
  void TearDown() override { Random = saved_; }

  // Draws the map that follows `seed` and checks it bit for bit against the
  // processor, or that it fails where the processor meets an invalid
  // operation; from the bounds themselves, and from their range prepared
  // once, as the parameter file does. Either way exactly three draws are
  // taken.
  static void ExpectSameAsProcessor(std::uint32_t seed, double r0_min,
                                    double r0_max) {
    const OracleRecord expected = OracleDraw(seed, r0_min, r0_max);
    const std::uint32_t seed_after = NextSeed(NextSeed(NextSeed(seed)));
    const R0Range range = PrepareR0Range(r0_min, r0_max);
    for (const bool prepared : {false, true}) {
      Random.seed = seed;
      const auto draw = [&] {
        return prepared ? DrawMapRecord(range) : DrawMapRecord(r0_min, r0_max);
      };
      if (std::isnan(expected.r0)) {
        EXPECT_THROW(draw(), EInvalidOp)
            << "seed " << seed << " bounds " << r0_min << " " << r0_max;
      } else {
        const MapRecord record = draw();
        ASSERT_EQ(BitCast<std::uint64_t>(record.x),
                  BitCast<std::uint64_t>(expected.x))
            << "seed " << seed;
        ASSERT_EQ(record.y, testing::FromLongDouble(expected.y))
            << "seed " << seed;
        ASSERT_EQ(record.r0, testing::FromLongDouble(expected.r0))
            << "seed " << seed << " bounds " << r0_min << " " << r0_max
            << (prepared ? " prepared" : "");
      }
      ASSERT_EQ(Random.seed, seed_after);
    }
  }

 private:
  RandomSource saved_;
};

struct BoundsCase {
  double r0_min;
  double r0_max;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

constexpr BoundsCase kBounds[] = {
    {0.1, 0.9},
    {0.5, 0.5},
    {0.9, 0.1},
    {-2.0, 3.0},
    {0.0, 0.0},
    {-0.0, 0.0},
    {kTiny, 5 * kTiny},
    {-kTiny, 2.2e-308},
    {kMax, -kMax},
    {-kMax, kMax},
    {kMax, kMax},
    {1e-300, 1e300},
    {0.0, kInfinity},
    {-1e300, kInfinity},
    {0.1, -kInfinity},
    {kInfinity, 0.5},
    {-kInfinity, 0.5},
    {kInfinity, kInfinity},
    {-kInfinity, kInfinity},
};

constexpr std::uint32_t kEdgeSeeds[] = {
    kFirstDrawZero, kSecondDrawZero, kThirdDrawZero, kSecondDrawHalf, 0u,
    0xFFFFFFFFu};

TEST_F(MapGenerationTest, MatchesProcessorArithmetic) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  constexpr int kSeedsPerBounds = 10000;
  for (const BoundsCase& bounds : kBounds) {
    for (std::uint32_t seed : kEdgeSeeds) {
      ExpectSameAsProcessor(seed, bounds.r0_min, bounds.r0_max);
    }
    std::uint32_t seed = 86399999u;
    for (int i = 0; i < kSeedsPerBounds; ++i) {
      seed += 0x9E3779B9u;  // spreads the seeds over the whole state space
      ExpectSameAsProcessor(seed, bounds.r0_min, bounds.r0_max);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(MapGenerationTest, ConsecutiveMapsTakeThreeDrawsEach) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  Random.seed = 45296789u;
  std::uint32_t seed = Random.seed;
  for (int i = 0; i < 1000; ++i) {
    const OracleRecord expected = OracleDraw(seed, 0.1, 0.9);
    const MapRecord record = DrawMapRecord(0.1, 0.9);
    ASSERT_EQ(record.x, expected.x);
    ASSERT_EQ(record.y, testing::FromLongDouble(expected.y));
    ASSERT_EQ(record.r0, testing::FromLongDouble(expected.r0));
    seed = NextSeed(NextSeed(NextSeed(seed)));
  }
}

TEST_F(MapGenerationTest, FirstDrawZeroGivesLeftEdgeAndSignedZero) {
  Random.seed = kFirstDrawZero;
  const MapRecord record = DrawMapRecord(0.1, 0.9);
  EXPECT_EQ(record.x, -1.0);
  // The second draw is 2^-32, below one half: y is zero with t's minus sign.
  EXPECT_TRUE(record.y.IsZero());
  EXPECT_TRUE(record.y.Sign());
}

TEST_F(MapGenerationTest, SecondDrawHalfGivesZeroOrdinate) {
  Random.seed = kSecondDrawHalf;
  const MapRecord record = DrawMapRecord(0.1, 0.9);
  EXPECT_EQ(record.y, Extended());
}

// A second draw of 0 gives t = -1 and y the lower end of the chord: the
// square root as rounded. At the one abscissa where this happens (the first
// draw of the map is the state 649090867 scaled), the root rounds up, so the
// point lies past the circle by that rounding, far below what the 15 written
// digits show.
TEST_F(MapGenerationTest, SecondDrawZeroGivesLowerEndOfChord) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  Random.seed = kSecondDrawZero;
  const MapRecord record = DrawMapRecord(0.1, 0.9);
  const Extended x = ExtendedFromDouble(record.x);
  const Extended one = ExtendedFromUnsigned(1);
  EXPECT_EQ(record.y, SquareRoot(Subtract(one, Multiply(x, x))).Negated());
  const long double x_wide = record.x;
  EXPECT_FALSE(
      SquareAtMost(testing::ToLongDouble(record.y), 1.0L - x_wide * x_wide));
}

TEST_F(MapGenerationTest, InfiniteBounds) {
  // An infinite upper bound is the r0 of every map whose third draw is above
  // zero, and an invalid operation (0 * infinity) when it is zero.
  Random.seed = kFirstDrawZero;
  EXPECT_EQ(DrawMapRecord(0.5, kInfinity).r0, Extended::Infinity());
  EXPECT_EQ(DrawMapRecord(0.5, -kInfinity).r0, Extended::Infinity(true));
  Random.seed = kThirdDrawZero;
  EXPECT_THROW(DrawMapRecord(0.5, kInfinity), EInvalidOp);
  // An infinite lower bound fails on every map.
  for (std::uint32_t seed : kEdgeSeeds) {
    for (double r0_max : {0.5, kInfinity, -kInfinity}) {
      Random.seed = seed;
      EXPECT_THROW(DrawMapRecord(kInfinity, r0_max), EInvalidOp);
      Random.seed = seed;
      EXPECT_THROW(DrawMapRecord(-kInfinity, r0_max), EInvalidOp);
    }
  }
}

// The shape of a long run: every point in the closed unit disk (checked
// exactly), x on the grid of multiples of 2^-31 and spread evenly over
// [-1, 1), r0 between reversed bounds.
TEST_F(MapGenerationTest, ShapeOfALongRun) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  constexpr int kMaps = 65535;
  constexpr int kBins = 16;
  int bins[kBins] = {};
  Random.seed = 45296789u;
  for (int i = 0; i < kMaps; ++i) {
    const MapRecord record = DrawMapRecord(0.9, 0.1);
    ASSERT_GE(record.x, -1.0);
    ASSERT_LT(record.x, 1.0);
    const long double grid = std::ldexp(static_cast<long double>(record.x), 31);
    ASSERT_EQ(grid, std::trunc(grid));
    const long double x = record.x;
    const long double y = testing::ToLongDouble(record.y);
    ASSERT_TRUE(SquareAtMost(y, 1.0L - x * x)) << record.x << " " << y;
    const long double r0 = testing::ToLongDouble(record.r0);
    ASSERT_GT(r0, static_cast<long double>(0.1));
    ASSERT_LE(r0, static_cast<long double>(0.9));
    ++bins[static_cast<int>((record.x + 1.0) * kBins / 2)];
  }
  const double expected = double{kMaps} / kBins;
  for (int count : bins) EXPECT_NEAR(count, expected, 6 * std::sqrt(expected));
}

}  // namespace
}  // namespace diskmaps
