/*
 * Checks the software extended arithmetic on hand-built bit patterns, and where its failures are
 * reported. A table pairs each operation with two operands and either the exception expected or
 * the exact 80 bits of the result. InSoftware runs each case and reports what was raised. Further
 * tests cover rounding to integers, widening and narrowing with their ties, and comparison and
 * classification. The last test calls noinline wrappers that each provoke one failure, and asks
 * the unwinder whether the reported location lies inside that wrapper.
 */
#include <gtest/gtest.h>
#include <unwind.h>

#include <cstdint>

#include "runtime/number/bit_cast.h"
#include "testing/extended_differential.h"

// Worked cases by their bits, and where failures are located.

namespace diskmaps {
namespace {

// Values by their bits: sign, biased exponent, significand.
constexpr Extended Value(bool sign, int exponent, std::uint64_t significand) {
  // The exponent is taken as int, so that offsets such as kBias - 1074 can be written before the
  // narrowing to the 16-bit field.
  return Extended::Make(sign, static_cast<std::uint16_t>(exponent),
                        significand);
}
// 1.0 is an unbiased exponent of 0 with only the integer bit; 2.0 is the same significand one
// exponent up.
constexpr Extended kOne = Value(false, kBias, kIntegerBit);
constexpr Extended kTwo = Value(false, kBias + 1, kIntegerBit);
constexpr Extended kZero = Extended();
constexpr Extended kNegativeZero = kZero.Negated();
constexpr Extended kInfinity = Extended::Infinity();
// All ones under the highest finite exponent field: 2^16384 less one ulp, with an odd last bit.
constexpr Extended kLargest = Value(false, kMaxExponent - 1, ~std::uint64_t{0});
// 2^-16445: one quantum of the zero exponent field, which weighs like field 1, so 2^-16382 ×
// 2^-63.
constexpr Extended kSmallestDenormal = Value(false, 0, 1);
// The quiet NaN has bit 62 set; the signalling one has bit 62 clear and a nonzero fraction.
constexpr Extended kQuietNaN = Value(false, kMaxExponent, 0xC000000000000000);
constexpr Extended kSignallingNaN =
    Value(false, kMaxExponent, 0x8000000000000001);
// The exponent field of 1.0 with the integer bit clear, so IsNormal is false; the table expects
// EInvalidOp for it rather than a value.
constexpr Extended kUnnormal = Value(false, kBias, 0x4000000000000000);

struct WorkedCase {
  const char* what;
  Extended (*operation)(Extended, Extended);
  Extended a;
  Extended b;
  Raised raised;
  Extended expected;  // when nothing is raised
};

// Fits the one-operand SquareRoot to the table's two-operand signature; the second operand is
// ignored.
Extended SquareRootOfFirst(Extended a, Extended) { return SquareRoot(a); }

TEST(ExtendedWorkedCasesTest, GiveTheProcessorsResults) {
  // The ulp of 1 is 2^-63. 2^-64 is half of it, a tie that keeps the even significand of 1, while
  // 3 × 2^-65 is three quarters of it and rounds up. Halving field 1 with all ones gives 2^63 -
  // 1/2 denormal quanta, a tie between 2^63 - 1 and the even 2^63, the smallest normal. Half an
  // ulp added to kLargest also ties, and its odd significand sends it up to 2^16384, which
  // overflows.
  const WorkedCase cases[] = {
      {"1 + 2^-64 is a tie, to even", Add, kOne,
       Value(false, kBias - 64, kIntegerBit), Raised::kNothing, kOne},
      {"1 + 3 * 2^-65 rounds up", Add, kOne,
       Value(false, kBias - 64, 0xC000000000000000), Raised::kNothing,
       Value(false, kBias, kIntegerBit | 1)},
      {"x - x is +0", Subtract, kTwo, kTwo, Raised::kNothing, kZero},
      {"-0 + -0 is -0", Add, kNegativeZero, kNegativeZero, Raised::kNothing,
       kNegativeZero},
      {"0 times a negative number is -0", Multiply, kZero, kTwo.Negated(),
       Raised::kNothing, kNegativeZero},
      {"sqrt(-0) is -0", SquareRootOfFirst, kNegativeZero, kZero,
       Raised::kNothing, kNegativeZero},
      {"sqrt(4) is 2", SquareRootOfFirst, Value(false, kBias + 2, kIntegerBit),
       kZero, Raised::kNothing, kTwo},
      {"half the smallest denormal is a tie, to +0", Divide, kSmallestDenormal,
       kTwo, Raised::kNothing, kZero},
      {"infinity plus a number", Add, kInfinity, kLargest, Raised::kNothing,
       kInfinity},
      {"a number over infinity is 0", Divide, kOne.Negated(), kInfinity,
       Raised::kNothing, kNegativeZero},
      {"infinity over zero is infinity", Divide, kInfinity, kZero,
       Raised::kNothing, kInfinity},
      {"a quiet NaN passes", Multiply, kOne, kQuietNaN, Raised::kNothing,
       kQuietNaN},
      {"0 * infinity", Multiply, kZero, kInfinity, Raised::kInvalidOp, {}},
      {"infinity - infinity",
       Subtract,
       kInfinity,
       kInfinity,
       Raised::kInvalidOp,
       {}},
      {"infinity + -infinity",
       Add,
       kInfinity,
       kInfinity.Negated(),
       Raised::kInvalidOp,
       {}},
      {"0 / 0", Divide, kNegativeZero, kZero, Raised::kInvalidOp, {}},
      {"infinity / infinity",
       Divide,
       kInfinity,
       kInfinity.Negated(),
       Raised::kInvalidOp,
       {}},
      {"sqrt(-1)",
       SquareRootOfFirst,
       kOne.Negated(),
       kZero,
       Raised::kInvalidOp,
       {}},
      {"a signalling NaN",
       Add,
       kSignallingNaN,
       kQuietNaN,
       Raised::kInvalidOp,
       {}},
      {"an unnormal", Multiply, kUnnormal, kOne, Raised::kInvalidOp, {}},
      {"1 / 0", Divide, kOne, kZero, Raised::kZeroDivide, {}},
      {"-1 / -0",
       Divide,
       kOne.Negated(),
       kNegativeZero,
       Raised::kZeroDivide,
       {}},
      {"a tie at the denormal quantum rounds up to the smallest normal", Divide,
       Value(false, 1, ~std::uint64_t{0}), kTwo, Raised::kNothing,
       Value(false, 1, kIntegerBit)},
      {"denormals are exact operands", Multiply, Value(false, 0, 3),
       Value(false, kBias + 10, kIntegerBit), Raised::kNothing,
       Value(false, 0, 3 << 10)},
      {"largest * 2", Multiply, kLargest, kTwo, Raised::kOverflow, {}},
      {"largest + 1/2 ulp is a tie, to even: overflow",
       Add,
       kLargest,
       Value(false, kMaxExponent - 65, kIntegerBit),
       Raised::kOverflow,
       {}},
      {"largest / 0.5",
       Divide,
       kLargest,
       Value(false, kBias - 1, kIntegerBit),
       Raised::kOverflow,
       {}},
  };
  for (const WorkedCase& c : cases) {
    Extended result;
    // InSoftware fills result and returns what was raised; result is compared only when nothing
    // was, since expected is left empty in raising cases.
    const Raised raised =
        InSoftware([&] { return c.operation(c.a, c.b); }, result);
    // Both sides are compared as strings, so that a mismatch prints readable names.
    EXPECT_EQ(Name(raised), std::string(Name(c.raised))) << c.what;
    if (raised == Raised::kNothing) {
      EXPECT_EQ(Bits(result), Bits(c.expected)) << c.what;
    }
  }
}

TEST(ExtendedWorkedCasesTest, ConversionsAndRounding) {
  // Ties to even: 2.5 to 2, 3.5 to 4, -2.5 to -2, 0.5 to 0.
  const Extended two_and_a_half = Value(false, kBias + 1, 0xA000000000000000);
  // 0xA000… is 1.25 and 0xE000… is 1.75, each doubled by the exponent kBias + 1.
  const Extended three_and_a_half = Value(false, kBias + 1, 0xE000000000000000);
  EXPECT_EQ(RoundToInt64(two_and_a_half), 2);
  EXPECT_EQ(RoundToInt64(three_and_a_half), 4);
  EXPECT_EQ(RoundToInt64(two_and_a_half.Negated()), -2);
  EXPECT_EQ(RoundToInt64(Value(false, kBias - 1, kIntegerBit)), 0);
  // -2^63 is exactly INT64_MIN; its positive twin on the next line is one past INT64_MAX and
  // raises EInvalidOp.
  EXPECT_EQ(RoundToInt64(Value(true, kBias + 63, kIntegerBit)), INT64_MIN);
  EXPECT_THROW(RoundToInt64(Value(false, kBias + 63, kIntegerBit)), EInvalidOp);
  EXPECT_THROW(RoundToInt64(kInfinity), EInvalidOp);
  EXPECT_THROW(RoundToInt64(kQuietNaN), EInvalidOp);

  // 0.1's double exponent, -4, is rebiased, and its 52 fraction bits move up 11 places under the
  // explicit integer bit, which leaves the low 11 bits zero.
  EXPECT_EQ(ExtendedFromDouble(0.1),
            Value(false, kBias - 4, 0xCCCCCCCCCCCCD000));
  EXPECT_EQ(ExtendedFromDouble(-0.0), kNegativeZero);
  // The smallest double denormal, 2^-1074, is normal as an extended value, so its single set bit
  // becomes the integer bit.
  EXPECT_EQ(ExtendedFromDouble(4.9406564584124654e-324),
            Value(false, kBias - 1074, kIntegerBit));
  EXPECT_EQ(ExtendedFromUnsigned(0), kZero);
  EXPECT_EQ(ExtendedFromUnsigned(1), kOne);
  // 2^64 - 1 needs all 64 significand bits, the integer bit standing for 2^63.
  EXPECT_EQ(ExtendedFromUnsigned(~std::uint64_t{0}),
            Value(false, kBias + 63, ~std::uint64_t{0}));

  // 1 + 2^-53 is halfway between two doubles: to even, 1.
  EXPECT_EQ(ExtendedToDouble(Value(false, kBias, kIntegerBit | (1 << 10))),
            1.0);
  // Bits 10 and 11 make 1 + 2^-52 + 2^-53, halfway between the odd 1 + 2^-52 and the even 1 +
  // 2^-51, which wins.
  EXPECT_EQ(ExtendedToDouble(Value(false, kBias, kIntegerBit | (3 << 10))),
            1.0 + 0x1p-51);
  EXPECT_EQ(ExtendedToDouble(Value(false, kBias - 1074, 0xC000000000000000)),
            0x1p-1073);  // 1.5 quanta below the normal range: a tie, to even
  // 2^-16445 is far below half the double quantum 2^-1074, so it rounds to +0.
  EXPECT_EQ(ExtendedToDouble(kSmallestDenormal), 0.0);
  // 2^1024 is above the largest double.
  EXPECT_THROW(ExtendedToDouble(Value(false, kBias + 1024, kIntegerBit)),
               EOverflow);
  EXPECT_THROW(ExtendedToDouble(kSignallingNaN), EInvalidOp);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(kQuietNaN)));
  EXPECT_EQ(ExtendedToDouble(kInfinity.Negated()), -HUGE_VAL);
}

TEST(ExtendedWorkedCasesTest, ComparisonsAndClassification) {
  EXPECT_TRUE(IsEqual(kZero, kNegativeZero));
  EXPECT_FALSE(IsLess(kNegativeZero, kZero));
  // Any negative normal orders below the smallest positive denormal.
  EXPECT_TRUE(IsLess(kOne.Negated(), kSmallestDenormal));
  EXPECT_TRUE(IsLess(kLargest, kInfinity));
  // A pseudo-denormal equals the smallest normal.
  EXPECT_TRUE(
      IsEqual(Value(false, 0, kIntegerBit), Value(false, 1, kIntegerBit)));
  // A NaN is unequal even to its own bits, and orders neither way against a number.
  EXPECT_FALSE(IsEqual(kQuietNaN, kQuietNaN));
  EXPECT_FALSE(IsLess(kQuietNaN, kOne) || IsLess(kOne, kQuietNaN));
  EXPECT_TRUE(kQuietNaN.IsNaN() && kSignallingNaN.IsNaN());
  EXPECT_TRUE(kSmallestDenormal.IsSubnormal() && kInfinity.IsInfinite());
}

// Failures located in these functions: by a general path out of line
// behind an inline short path (Add, Subtract, Multiply, ExtendedFromDouble,
// SquareRoot) and by an operation that finishes itself (Divide).
[[gnu::noinline]] std::uint32_t LocationOfOverflow(Extended a) {
  // Each wrapper is noinline, so it has an address of its own for the check below; the volatile
  // result keeps the operation from being dropped. With kLargest the square overflows. Returns 0
  // when nothing is raised.
  try {
    volatile Extended result = Multiply(a, a);
    static_cast<void>(result);
  } catch (const EOverflow& failure) {
    return failure.Location();
  }
  return 0;
}

[[gnu::noinline]] std::uint32_t LocationOfSumOverflow(Extended a) {
  try {
    // kLargest + kLargest overflows.
    volatile Extended result = Add(a, a);
    static_cast<void>(result);
  } catch (const EOverflow& failure) {
    return failure.Location();
  }
  return 0;
}

[[gnu::noinline]] std::uint32_t LocationOfDifferenceOverflow(Extended a) {
  try {
    // Subtracting the negation doubles a, taking kLargest past the top.
    volatile Extended result = Subtract(a, a.Negated());
    static_cast<void>(result);
  } catch (const EOverflow& failure) {
    return failure.Location();
  }
  return 0;
}

[[gnu::noinline]] std::uint32_t LocationOfZeroDivide(Extended a) {
  try {
    // Any nonzero finite a over +0 raises EZeroDivide.
    volatile Extended result = Divide(a, Extended());
    static_cast<void>(result);
  } catch (const EZeroDivide& failure) {
    return failure.Location();
  }
  return 0;
}

[[gnu::noinline]] std::uint32_t LocationOfNegativeRoot(Extended a) {
  try {
    // The negation makes the root invalid for any positive a, kLargest included.
    volatile Extended result = SquareRoot(a.Negated());
    static_cast<void>(result);
  } catch (const EInvalidOp& failure) {
    return failure.Location();
  }
  return 0;
}

// The signalling NaN travels as its bits: an x87 load would quiet it.
[[gnu::noinline]] std::uint32_t LocationOfSignallingWidening(Extended) {
  // Volatile keeps these bits from being folded into a constant; the wrapper's argument is unused.
  volatile std::uint64_t signalling = 0x7FF0000000000001;
  try {
    volatile Extended result = ExtendedFromDouble(BitCast<double>(signalling));
    static_cast<void>(result);
  } catch (const EInvalidOp& failure) {
    return failure.Location();
  }
  return 0;
}

// The location is the return address of the call that raises, in the
// caller of the public operation: the inline operations are always inlined
// (their short paths and their calls out of line alike), in every build
// type. The unwinder's tables tell which function holds that address, wherever
// the compiler put the call within it.
TEST(ExtendedFailureLocationTest, IsTheCallSite) {
  // Each wrapper is called with kLargest, which provokes its failure.
  for (std::uint32_t (*located)(Extended) :
       {&LocationOfOverflow, &LocationOfSumOverflow,
        &LocationOfDifferenceOverflow, &LocationOfZeroDivide,
        &LocationOfNegativeRoot, &LocationOfSignallingWidening}) {
    const auto function = reinterpret_cast<std::uintptr_t>(located);
    // The code treats location - function_location as the return address's offset within the
    // wrapper.
    const std::uint32_t function_location =
        FailureLocationOf(reinterpret_cast<const void*>(function));
    const std::uint32_t location = located(kLargest);
    // Also fails when a wrapper returned 0, that is, when nothing was raised.
    ASSERT_GT(location, function_location);
    // The address just before the return address lies in the call itself.
    const std::uintptr_t call = function + (location - function_location) - 1;
    // The enclosing function must be the wrapper itself, not a function of the arithmetic.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(
                  _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(call))),
              function);
  }
}

}  // namespace
}  // namespace diskmaps
