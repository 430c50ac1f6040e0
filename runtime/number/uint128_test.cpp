/*
 * Tests Uint128 both in the build's own operators, native or plain, and in the always-compiled
 * plain namespace. Hand-worked cases pin down carries, wraparound, shifts, jamming and the hardest
 * division digits. Random identities then check that division undoes the wide product, that sums
 * and differences undo each other, and that shifts match products by powers of two. Where the
 * compiler has unsigned __int128, every plain operation is also compared with it directly.
 */
#include "runtime/number/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

// The 128-bit integers of the arithmetic, in the build's own way (native or
// plain) and in plain 64-bit code: worked cases and identities everywhere,
// and, where the compiler has a 128-bit type, the plain code against it.

namespace diskmaps {
namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Operands with long runs of ones and zeros, where carries and borrows run
// across the halves.
class Operands {
 public:
  // Five shapes of word: random, shifted right to leave leading zeros, with a run of low ones,
  // within 3 of all ones, or (two cases in five) plain random.
  std::uint64_t Word() {
    std::uint64_t bits = engine_();
    switch (engine_() % 5) {
      case 0:
        return bits >> (engine_() % 64);
      case 1:
        return bits | (kAllOnes >> (engine_() % 64));
      case 2:
        return kAllOnes - engine_() % 4;
      default:
        return bits;
    }
  }
  Uint128 Wide() { return {Word(), Word()}; }
  // Shift counts from 0 to 127, the range every shift function accepts.
  int Count() { return static_cast<int>(engine_() % 128); }

 private:
  // A fixed seed, so each Operands object yields the same sequence.
  std::mt19937_64 engine_{0x128128};
};

TEST(Uint128Test, WorkedCases) {
  // (2^64 − 1)² = 2^128 − 2^65 + 1, whose high half is 2^64 − 2 and whose low half is 1.
  EXPECT_EQ(MultiplyWide(kAllOnes, kAllOnes), Uint128(kAllOnes - 1, 1));
  EXPECT_EQ(plain::MultiplyWide(kAllOnes, kAllOnes), Uint128(kAllOnes - 1, 1));
  EXPECT_EQ(MultiplySigned(-1, 1), Uint128(kAllOnes, kAllOnes));
  // (−2^63)² = 2^126; in the plain code the two corrections add up to 2^64, which wraps to zero
  // and leaves the unsigned product unchanged.
  EXPECT_EQ(plain::MultiplySigned(INT64_MIN, INT64_MIN), Uint128(kTop >> 1, 0));
  EXPECT_EQ(Uint128(0, kAllOnes) + Uint128::From(1), Uint128(1, 0));
  EXPECT_EQ(Uint128(1, 0) - Uint128::From(1), Uint128(0, kAllOnes));
  // Subtraction wraps modulo 2^128, so 0 − 1 gives all ones.
  EXPECT_EQ(Uint128() - Uint128::From(1), Uint128(kAllOnes, kAllOnes));
  EXPECT_EQ(Uint128::From(1) << 127, Uint128(kTop, 0));
  EXPECT_EQ(Uint128(kTop, 0) >> 127, Uint128::From(1));
  // 3 × 2^64 shifted right by 63 is 3 × 2 = 6, with bits crossing from the high half into the low
  // half.
  EXPECT_EQ(Uint128(3, 0) >> 63, Uint128::From(6));
  // With a zero high half the count is 64 + countl_zero(0) = 128.
  EXPECT_EQ(CountLeadingZeros(Uint128()), 128);
  EXPECT_EQ(CountLeadingZeros(Uint128::From(1)), 127);
  EXPECT_EQ(CountLeadingZeros(Uint128(1, 0)), 63);
  EXPECT_TRUE(Uint128(1, 0) > Uint128(0, kAllOnes));
  // Bits shifted out are folded into bit 0.
  EXPECT_EQ(ShiftRightJam(Uint128(2, 1), 64), Uint128::From(3));
  // The lost bit is zero here, so bit 0 stays clear; on the next line the low 1 is lost and gets
  // folded in, giving 3.
  EXPECT_EQ(ShiftRightJam(Uint128(4, 0), 65), Uint128::From(2));
  EXPECT_EQ(ShiftRightJam(Uint128(4, 1), 65), Uint128::From(3));
  EXPECT_EQ(ShiftRightJam(Uint128(kTop, 0), 128), Uint128::From(1));
  EXPECT_EQ(ShiftRightJam(Uint128(), 200), Uint128());

  // Quotients whose first estimated digit is too large, and the largest
  // quotient.
  struct Division {
    Uint128 dividend;
    std::uint64_t divisor;
    std::uint64_t quotient;
    std::uint64_t remainder;
  };
  for (const Division& d : {
           // (2^127 − 1) / 2^63 = 2^64 − 1 with remainder 2^63 − 1: the largest quotient that
           // fits.
           Division{{kTop - 1, kAllOnes}, kTop, kAllOnes, kTop - 1},
           Division{{0x7FFFFFFF'00000000, 0},
                    0x80000000'00000001,
                    0xFFFFFFFD'FFFFFFFE,
                    0x00000002'00000002},
           Division{{kAllOnes - 1, 1}, kAllOnes, kAllOnes, 0},
           Division{{0, 12345}, 1, 12345, 0},
           Division{{2, 7}, 3, 0xAAAAAAAA'AAAAAAAD, 0},
       }) {
    std::uint64_t remainder = 0;
    EXPECT_EQ(DivideWide(d.dividend, d.divisor, remainder), d.quotient);
    EXPECT_EQ(remainder, d.remainder);
    std::uint64_t plain_remainder = 0;
    EXPECT_EQ(plain::DivideWide(d.dividend, d.divisor, plain_remainder),
              d.quotient);
    EXPECT_EQ(plain_remainder, d.remainder);
  }
}

// quotient × divisor + remainder, divided again, gives both back; sums and
// differences undo each other; shifts agree with products by powers of two.
TEST(Uint128Test, IdentitiesHold) {
  Operands operands;
  for (int i = 0; i < 200'000; ++i) {
    // An odd divisor is never zero. Because remainder < divisor, the dividend is below (quotient +
    // 1) × divisor ≤ 2^64 × divisor, which keeps DivideWide's precondition dividend.high <
    // divisor.
    const std::uint64_t divisor = operands.Word() | 1;
    const std::uint64_t quotient = operands.Word();
    const std::uint64_t remainder = operands.Word() % divisor;
    const Uint128 dividend =
        MultiplyWide(quotient, divisor) + Uint128::From(remainder);
    ASSERT_EQ(plain::MultiplyWide(quotient, divisor) + Uint128::From(remainder),
              dividend);
    std::uint64_t low = quotient;
    const std::uint64_t high = MultiplyWideInPlace(low, divisor);
    ASSERT_EQ(Uint128(high, low), MultiplyWide(quotient, divisor));
    std::uint64_t rest = 0;
    ASSERT_EQ(DivideWide(dividend, divisor, rest), quotient)
        << dividend.high << ":" << dividend.low << " / " << divisor;
    ASSERT_EQ(rest, remainder);
    // rest is overwritten, so the plain result is checked on its own.
    ASSERT_EQ(plain::DivideWide(dividend, divisor, rest), quotient)
        << dividend.high << ":" << dividend.low << " / " << divisor;
    ASSERT_EQ(rest, remainder);

    const Uint128 a = operands.Wide();
    const Uint128 b = operands.Wide();
    // Both directions hold modulo 2^128, even when a + b overflows.
    ASSERT_EQ((a + b) - b, a);
    ASSERT_EQ(plain::Subtract(plain::Add(a, b), a), b);
    const int count = operands.Count();
    ASSERT_EQ(plain::ShiftLeft(a, count), a << count);
    ASSERT_EQ(plain::ShiftRight(a, count), a >> count);
    const Uint128 power = count < 64
                              ? Uint128::From(std::uint64_t{1} << count)
                              : Uint128(std::uint64_t{1} << (count - 64), 0);
    // A single bit at position count has exactly 127 − count zeros above it.
    ASSERT_EQ(CountLeadingZeros(power), 127 - count);
    // Only counts below 64 are used, so the shifted 64-bit value still fits in 128 bits.
    if (count < 64) {
      ASSERT_EQ(MultiplyWide(a.low, std::uint64_t{1} << count),
                Uint128::From(a.low) << count);
    }
    const auto x = static_cast<std::int64_t>(operands.Word());
    const auto y = static_cast<std::int64_t>(operands.Word());
    ASSERT_EQ(plain::MultiplySigned(x, y), MultiplySigned(x, y));
    // (−x) × y = −(x × y) modulo 2^128.
    if (x != INT64_MIN) {
      ASSERT_EQ(MultiplySigned(-x, y) + MultiplySigned(x, y), Uint128());
    }
  }
}

#if defined(__SIZEOF_INT128__)
// The plain code against the compiler's own 128-bit integers.
TEST(Uint128Test, PlainCodeMatchesTheCompilersIntegers) {
  __extension__ using Native = unsigned __int128;
  __extension__ using NativeSigned = __int128;
  const auto to = [](Uint128 value) {
    return Native{value.high} << 64 | value.low;
  };
  Operands operands;
  for (int i = 0; i < 200'000; ++i) {
    const Uint128 a = operands.Wide();
    const Uint128 b = operands.Wide();
    const int count = operands.Count();
    ASSERT_EQ(to(plain::Add(a, b)), to(a) + to(b));
    ASSERT_EQ(to(plain::Subtract(a, b)), to(a) - to(b));
    ASSERT_EQ(to(plain::ShiftLeft(a, count)), to(a) << count);
    ASSERT_EQ(to(plain::ShiftRight(a, count)), to(a) >> count);
    // Checks that the defaulted <=> compares the high halves first, as unsigned values.
    ASSERT_EQ(a < b, to(a) < to(b));
    ASSERT_EQ(to(plain::MultiplyWide(a.low, b.low)), Native{a.low} * b.low);
    // Reading the random high halves as signed makes about half of the factors negative.
    const auto x = static_cast<std::int64_t>(a.high);
    const auto y = static_cast<std::int64_t>(b.high);
    ASSERT_EQ(to(plain::MultiplySigned(x, y)),
              static_cast<Native>(NativeSigned{x} * y));
    const std::uint64_t divisor = b.low | 1;
    // Reducing the high half modulo divisor keeps dividend.high < divisor, as DivideWide requires.
    const Uint128 dividend(a.high % divisor, a.low);
    std::uint64_t remainder = 0;
    const std::uint64_t quotient =
        plain::DivideWide(dividend, divisor, remainder);
    ASSERT_EQ(quotient, static_cast<std::uint64_t>(to(dividend) / divisor));
    ASSERT_EQ(remainder, static_cast<std::uint64_t>(to(dividend) % divisor));
  }
}
#endif

}  // namespace
}  // namespace diskmaps
