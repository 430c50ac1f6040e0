/*
 * Checks the software binary operations against long double arithmetic on the processor in three
 * ways: a parameterised test of random pairs per operation, a fixed table of rounding and range
 * edges, and a grid of exponent fields, exponent differences, significands and signs around the
 * inline short ways. Every check follows one path: the software result and its raised conditions
 * come from InSoftware, the processor's from a Hard* wrapper run inside OnProcessor, and
 * FromLongDouble turns the processor's value back into an Extended. Agree then gets both results
 * and both sets of conditions, with a lambda that builds the message.
 */
#include <gtest/gtest.h>

#include "testing/extended_differential.h"

// The extended arithmetic against the processor's own 80-bit format: under
// the default x87 control word (64-bit significand, nearest even) the same
// operands must give the same 80 bits, and a failure exactly where the
// processor flags invalid operation, division by zero or overflow.

namespace diskmaps {
namespace {

using SoftBinary = Extended (*)(Extended, Extended);
using HardBinary = long double (*)(long double, long double);

// One operation under test: its name, its software function and its processor counterpart. The
// name also seeds the operand stream and becomes the test's name.
struct BinaryCase {
  const char* name;
  SoftBinary soft;
  HardBinary hard;
};

// Keeps the listed test names free of addresses, so they are the same in
// every build.
void PrintTo(const BinaryCase& operation, std::ostream* out) {
  *out << operation.name;
}

// The operands are copied into volatile locals, so the addition reads them at run time and is
// carried out by the processor inside the OnProcessor call, where its conditions are observed. The
// other three wrappers do the same.
long double HardAdd(long double a, long double b) {
  volatile long double x = a;
  volatile long double y = b;
  return x + y;
}
long double HardSubtract(long double a, long double b) {
  volatile long double x = a;
  volatile long double y = b;
  return x - y;
}
long double HardMultiply(long double a, long double b) {
  volatile long double x = a;
  volatile long double y = b;
  return x * y;
}
long double HardDivide(long double a, long double b) {
  volatile long double x = a;
  volatile long double y = b;
  return x / y;
}

// The parameter is a BinaryCase, so one test body serves all four operations.
class ExtendedDifferentialTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(ExtendedDifferentialTest, MatchesProcessorBitForBit) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  const BinaryCase& operation = GetParam();
  // Adding the hash of the name to a fixed base gives each operation its own operand sequence.
  OperandSource source(0x5EED0000 + std::hash<std::string>{}(operation.name));
  int mismatches = 0;
  for (int i = 0; i < kPairsPerOperation; ++i) {
    const Extended a = source.Any();
    // On a coin flip b comes from Partner(a) instead of an independent draw.
    const Extended b = source.Coin() ? source.Partner(a) : source.Any();
    Extended soft;
    const Raised soft_raised =
        InSoftware([&] { return operation.soft(a, b); }, soft);
    // Volatile, so the store inside the lambda really happens within OnProcessor.
    volatile long double hard_value = 0;
    const Raised hard_raised = OnProcessor(
        [&] { hard_value = operation.hard(ToLongDouble(a), ToLongDouble(b)); });
    const Extended hard = FromLongDouble(hard_value);
    // Because of &&, mismatches counts only failed comparisons. The test returns at the
    // kMaxReportedMismatches-th failure, which caps the report instead of flooding it.
    if (!Agree(
            [&] {
              return std::string(operation.name) + "(" + Bits(a) + ", " +
                     Bits(b) + ") = " + Bits(soft) + ", processor " +
                     Bits(hard);
            },
            soft_raised, soft, hard_raised, hard) &&
        ++mismatches == kMaxReportedMismatches) {
      return;
    }
  }
}

// The name generator returns the operation's name, so the instances end in /Add, /Subtract,
// /Multiply and /Divide.
INSTANTIATE_TEST_SUITE_P(
    Operations, ExtendedDifferentialTest,
    ::testing::Values(BinaryCase{"Add", Add, HardAdd},
                      BinaryCase{"Subtract", Subtract, HardSubtract},
                      BinaryCase{"Multiply", Multiply, HardMultiply},
                      BinaryCase{"Divide", Divide, HardDivide}),
    [](const ::testing::TestParamInfo<BinaryCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Normal operand pairs where the rounding has edges: exact ties either way,
// carries into the next binade, sticky bits far below, and results that leave
// the normal range (underflow into the denormals, rounding up into the
// smallest normal, overflow by the rounding carry). Each pair is checked in
// both orders, against the processor.
TEST(ExtendedNormalOperandsTest, TiesCarriesStickyBitsAndRangeEdges) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
  // Builds a positive value from an unbiased exponent, worth significand × 2^(exponent − 63). For
  // example, value(0, kIntegerBit) is exactly 1, and value(1 − kBias, …) has field 1.
  const auto value = [](int exponent, std::uint64_t significand) {
    return Extended::Make(false, static_cast<std::uint16_t>(kBias + exponent),
                          significand);
  };
  const Extended one = value(0, kIntegerBit);
  // Works out as 0xB1A2BC2EC5000000 × 2^-7.
  const Extended ten_to_the_17 = value(56, 0xB1A2BC2EC5000000);
  struct Case {
    const char* what;
    // Each case carries its operation, so additions, subtractions and multiplications can share
    // one table.
    BinaryCase operation;
    Extended a;
    Extended b;
  };
  const BinaryCase add{"Add", Add, HardAdd};
  const BinaryCase subtract{"Subtract", Subtract, HardSubtract};
  const BinaryCase multiply{"Multiply", Multiply, HardMultiply};
  // Exponent pairs such as −8000 and −8382 are chosen so that the product's exponent lands at the
  // field named in the description. Because each pair also runs swapped, the operands within a
  // case may appear in either order.
  const Case cases[] = {
      {"(2 - 2^-63)^2 rounds up into the next binade", multiply,
       value(0, kAllOnes), value(0, kAllOnes)},
      {"(1 + 2^-32)^2 is a tie, kept even", multiply,
       value(0, kIntegerBit | 1u << 31), value(0, kIntegerBit | 1u << 31)},
      {"3 (1 + 2^-63) is a tie, up to even", multiply,
       value(1, 0xC000000000000000), value(0, kIntegerBit | 1)},
      {"3 (1 + 3 2^-63) is a tie, down to even", multiply,
       value(1, 0xC000000000000000), value(0, kIntegerBit | 3)},
      {"(1 + 2^-24) 10^17 is a tie", multiply,
       value(0, kIntegerBit | 1ull << 39), ten_to_the_17},
      {"a product at the smallest normal", multiply, value(-8000, kIntegerBit),
       value(-8382, kIntegerBit | 5)},
      {"a product just below it, rounded at the denormal quantum", multiply,
       value(-8000, 0xC000000000000001), value(-8383, kIntegerBit | 1)},
      {"a product rounding up into the smallest normal", multiply,
       value(-8000, kAllOnes), value(-8383, kIntegerBit | 1)},
      {"a product at the largest exponent", multiply, value(8000, kAllOnes),
       value(8383, kIntegerBit)},
      {"a product overflowing by its rounding carry", multiply,
       value(8000, kAllOnes), value(8383, kIntegerBit | 1)},
      {"1 + 2^-64 is a tie, kept even", add, one, value(-64, kIntegerBit)},
      {"(1 + 2^-63) + 2^-64 is a tie, up to even", add,
       value(0, kIntegerBit | 1), value(-64, kIntegerBit)},
      {"1 + 2^-64 + 2^-127 is above the tie by its sticky bit", add, one,
       value(-64, kIntegerBit | 1)},
      {"1 + 2^-200 leaves only a sticky bit", add, one,
       value(-200, kIntegerBit)},
      {"(2 - 2^-63) + 2^-64 rounds up into the next binade", add,
       value(0, kAllOnes), value(-64, kIntegerBit)},
      {"(2 - 2^-63) + (2 - 2^-63): the carry, then a tie to even", add,
       value(0, kAllOnes), value(0, kAllOnes)},
      {"the largest plus half an ulp overflows", add,
       value(kMaxExponent - 1 - kBias, kAllOnes),
       value(kMaxExponent - 1 - kBias - 64, kIntegerBit)},
      {"1 - (1 - 2^-64) needs a long normalisation", subtract, one,
       value(-1, kAllOnes)},
      {"1 - 2^-65 is a tie below a binade", subtract, one,
       value(-65, kIntegerBit)},
      {"1 - (2^-65 + 2^-200) rounds down through the sticky bit", subtract, one,
       value(-65, kIntegerBit | 1)},
      {"normals whose difference is a denormal", subtract,
       value(1 - kBias, kIntegerBit | 7), value(1 - kBias, kIntegerBit | 2)},
      {"equal normals give +0", subtract, value(5, kIntegerBit | 9),
       value(5, kIntegerBit | 9)},
      {"a difference of one unit at field 64 is the smallest normal", subtract,
       value(64 - kBias, kIntegerBit | 1), value(64 - kBias, kIntegerBit)},
      {"a difference of one unit at field 63 is a denormal", subtract,
       value(63 - kBias, kIntegerBit | 1), value(63 - kBias, kIntegerBit)},
      {"a sum at field 0x7FFC carrying twice", add,
       value(0x7FFC - kBias, kAllOnes),
       value(0x7FFC - kBias, 0xC000000000000000)},
      {"a sum at field 0x7FFD carrying twice overflows", add,
       value(0x7FFD - kBias, kAllOnes),
       value(0x7FFD - kBias, 0xC000000000000000)},
      {"a product rounding up into the top binade", multiply,
       value(0x7FFD - kBias, kAllOnes), value(-1, kIntegerBit | 1)},
      {"a pseudo-denormal times a normal", multiply,
       Extended::Make(false, 0, kIntegerBit | 5), value(40, kIntegerBit)},
      {"a pseudo-denormal plus a normal", add,
       Extended::Make(false, 0, kIntegerBit | 5), value(1 - kBias, kAllOnes)},
  };
  // Each case runs four times: in both operand orders, and with the first operand of each order
  // positive and negative. The second operand keeps its sign, so a subtraction is also checked as
  // a sum of opposite signs.
  for (const Case& c : cases) {
    for (const std::pair<Extended, Extended>& operands :
         {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
      const Extended b = operands.second;
      for (const bool negative : {false, true}) {
        const Extended signed_a =
            negative ? operands.first.Negated() : operands.first;
        Extended soft;
        const Raised soft_raised =
            InSoftware([&] { return c.operation.soft(signed_a, b); }, soft);
        volatile long double hard_value = 0;
        const Raised hard_raised = OnProcessor([&] {
          hard_value =
              c.operation.hard(ToLongDouble(signed_a), ToLongDouble(b));
        });
        const Extended hard = FromLongDouble(hard_value);
        // The result of Agree is ignored here: every case in the table is checked, with no early
        // stop.
        Agree(
            [&] {
              return std::string(c.what) + ": " + c.operation.name + "(" +
                     Bits(signed_a) + ", " + Bits(b) + ") = " + Bits(soft) +
                     ", processor " + Bits(hard);
            },
            soft_raised, soft, hard_raised, hard);
      }
    }
  }
}

// Normal operands around every edge of the inline short ways of Add,
// Subtract and Multiply: fields at the borders of their windows and at the
// extremes of the range, inside and out; exponent differences at which a
// sum's alignment changes (none, one binade that may cancel far, a whole
// word, past it, at the window's width); significands that carry, cancel
// exactly or meet ties; every sign. The processor decides value and
// condition.
TEST(ExtendedNormalOperandsTest, EdgesOfTheShortWays) {
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  // Exponent fields at the edges of the ranges named in this test, from field 1 up to 0x7FFE.
  const int fields[] = {1,      0x1FFF, 0x2000, 0x2FFF, 0x3000, kBias,
                        0x4FFF, 0x5000, 0x5FFF, 0x6000, 0x7FFE};
  // Differences between the two operands' fields. 0 to 3 and 63 to 67 straddle one binade and one
  // word of alignment, 127 to 129 straddle two words, and the largest values reach across most of
  // the range.
  const int offsets[] = {0,  1,   2,   3,   63,     64,     65,    66,
                         67, 127, 128, 129, 0x1FFF, 0x3FFF, 0x4000};
  // The significands cover the lowest values with small low bits, both sides of 0xC000000000000000
  // (where sums carry), one irregular pattern, and the two largest values.
  const std::uint64_t significands[] = {kIntegerBit,        kIntegerBit | 1,
                                        kIntegerBit | 3,    0xBFFFFFFFFFFFFFFF,
                                        0xC000000000000000, 0xD3A1F2C4B5E69708,
                                        ~std::uint64_t{1},  ~std::uint64_t{0}};
  const BinaryCase operations[] = {{"Add", Add, HardAdd},
                                   {"Subtract", Subtract, HardSubtract},
                                   {"Multiply", Multiply, HardMultiply}};
  int mismatches = 0;
  for (const int field : fields) {
    for (const int offset : offsets) {
      // The second field lies above or below the first by the offset. With offset 0 the same pair
      // is tried twice.
      for (const int other_field : {field + offset, field - offset}) {
        // Skips second fields outside [1, kMaxExponent), so both operands always have a nonzero
        // field below kMaxExponent.
        if (other_field < 1 || other_field >= kMaxExponent) continue;
        for (const std::uint64_t significand : significands) {
          for (const std::uint64_t other_significand : significands) {
            // Bit 0 of signs sets a's sign and bit 1 sets b's, so the four values cover every sign
            // pair.
            for (int signs = 0; signs < 4; ++signs) {
              const Extended a = Extended::Make(
                  (signs & 1) != 0, static_cast<std::uint16_t>(field),
                  significand);
              const Extended b = Extended::Make(
                  (signs & 2) != 0, static_cast<std::uint16_t>(other_field),
                  other_significand);
              for (const BinaryCase& operation : operations) {
                Extended soft;
                const Raised soft_raised =
                    InSoftware([&] { return operation.soft(a, b); }, soft);
                volatile long double hard_value = 0;
                const Raised hard_raised = OnProcessor([&] {
                  hard_value = operation.hard(ToLongDouble(a), ToLongDouble(b));
                });
                // The processor's value is converted twice, once for the message and once for the
                // comparison. As in the parameterised test, the first kMaxReportedMismatches
                // failures end the whole grid.
                if (!Agree(
                        [&] {
                          return std::string(operation.name) + "(" + Bits(a) +
                                 ", " + Bits(b) + ") = " + Bits(soft) +
                                 ", processor " +
                                 Bits(FromLongDouble(hard_value));
                        },
                        soft_raised, soft, hard_raised,
                        FromLongDouble(hard_value)) &&
                    ++mismatches == kMaxReportedMismatches) {
                  return;
                }
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace diskmaps
