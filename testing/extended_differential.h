#pragma once

// Shared by the tests of the extended arithmetic: the processor as oracle,
// the failure each side raised, and operands across the whole format.

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "runtime/failure/exceptions.h"
#include "runtime/number/extended.h"
#include "testing/decimal_oracle.h"
#include "testing/long_double.h"

namespace diskmaps {

using extended_format::kBias;
using extended_format::kIntegerBit;
using extended_format::kMaxExponent;

// Fewer pairs where each raised failure is slow: under the sanitizers, and
// on Windows, whose exception dispatch wine emulates.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__) || \
    defined(_WIN32)
constexpr int kPairsPerOperation = 1 << 17;
#else
constexpr int kPairsPerOperation = 1 << 20;
#endif

using testing::Bits;
using testing::FromLongDouble;
using testing::ToLongDouble;

enum class Raised { kNothing, kInvalidOp, kZeroDivide, kOverflow };

inline const char* Name(Raised raised) {
  switch (raised) {
    case Raised::kNothing:
      return "nothing";
    case Raised::kInvalidOp:
      return "EInvalidOp";
    case Raised::kZeroDivide:
      return "EZeroDivide";
    case Raised::kOverflow:
      return "EOverflow";
  }
  return "?";
}

// The condition the processor flagged, the invalid operation first.
inline Raised FromFlags(int flags) {
  if ((flags & FE_INVALID) != 0) return Raised::kInvalidOp;
  if ((flags & FE_DIVBYZERO) != 0) return Raised::kZeroDivide;
  if ((flags & FE_OVERFLOW) != 0) return Raised::kOverflow;
  return Raised::kNothing;
}

// Runs `operation` in software; returns the failure class it raised.
template <typename Result, typename Operation>
Raised InSoftware(Operation operation, Result& result) {
  try {
    result = operation();
    return Raised::kNothing;
  } catch (const EInvalidOp&) {
    return Raised::kInvalidOp;
  } catch (const EZeroDivide&) {
    return Raised::kZeroDivide;
  } catch (const EOverflow&) {
    return Raised::kOverflow;
  }
}

// Runs `operation` on the processor, which stores its result through a
// volatile so that it stays between the flag calls; returns the flags.
template <typename Operation>
Raised OnProcessor(Operation operation) {
  std::feclearexcept(FE_ALL_EXCEPT);
  operation();
  return FromFlags(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW));
}

// The processor's own square root instruction: a C library's sqrtl may
// produce the NaN of a negative operand without raising the condition.
inline long double ProcessorSquareRoot(long double operand) {
#if defined(__x86_64__) || defined(__i386__)
  long double root;
  asm volatile("fsqrt" : "=t"(root) : "0"(operand));
  return root;
#else
  return __builtin_sqrtl(operand);
#endif
}

// Operands across the whole format, biased towards the places where the
// arithmetic has edges.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t Bits() { return engine_(); }
  std::uint64_t Below(std::uint64_t bound) { return engine_() % bound; }
  bool Coin() { return (engine_() & 1) != 0; }

  // A significand with its integer bit set and patterns that make exact
  // results and ties likely.
  std::uint64_t Significand() {
    std::uint64_t bits = engine_();
    switch (Below(6)) {
      case 0:
        bits &= ~std::uint64_t{0} << Below(64);  // trailing zeros
        break;
      case 1:
        bits |= (std::uint64_t{1} << Below(64)) - 1;  // trailing ones
        break;
      case 2:  // one bit away from all zeros or all ones
        bits =
            (Coin() ? 0 : ~std::uint64_t{0}) ^ (std::uint64_t{1} << Below(64));
        break;
      case 3:  // halfway between two doubles
        bits = (bits & ~std::uint64_t{0x7FF}) | 0x400;
        break;
      default:
        break;
    }
    return bits | kIntegerBit;
  }

  // A biased exponent of a normal number.
  std::uint16_t Exponent() {
    switch (Below(6)) {
      case 0:
        return static_cast<std::uint16_t>(1 + Below(80));  // near the bottom
      case 1:
        return static_cast<std::uint16_t>(kMaxExponent - 1 - Below(80));
      case 2:  // within the double range
        return static_cast<std::uint16_t>(kBias - 1100 + Below(2200));
      case 3:
        return static_cast<std::uint16_t>(kBias - 70 + Below(140));
      default:
        return static_cast<std::uint16_t>(1 + Below(kMaxExponent - 1));
    }
  }

  Extended Normal() {
    return Extended::Make(Coin(), Exponent(), Significand());
  }

  // Zeros, infinities, NaNs, denormals and the encodings the processor does
  // not support.
  Extended Special() {
    const bool sign = Coin();
    const std::uint64_t fraction = Significand() & ~kIntegerBit;
    switch (Below(10)) {
      case 0:
        return Extended::Make(sign, 0, 0);
      case 1:
        return Extended::Infinity(sign);
      case 2:  // quiet NaN
        return Extended::Make(
            sign, kMaxExponent,
            kIntegerBit | (std::uint64_t{1} << 62) | (Coin() ? fraction : 0));
      case 3:  // signalling NaN
        return Extended::Make(sign, kMaxExponent,
                              kIntegerBit | (fraction >> 1) | 1);
      case 4:  // pseudo-denormal
        return Extended::Make(sign, 0, kIntegerBit | fraction);
      case 5:  // unnormal
        return Extended::Make(sign,
                              static_cast<std::uint16_t>(1 + Below(0x7FFD)),
                              fraction >> Below(64));
      case 6:  // pseudo-infinity or pseudo-NaN
        return Extended::Make(sign, kMaxExponent, Coin() ? 0 : fraction >> 1);
      default:  // denormal
        return Extended::Make(sign, 0, fraction >> Below(64));
    }
  }

  Extended Any() { return Below(8) == 0 ? Special() : Normal(); }

  // A second operand for `a`: exponents 0 to 70 apart, or meeting at the
  // edges of the range in a product or a quotient, or cancelling.
  Extended Partner(Extended a) {
    if (Below(8) == 0 || !a.IsFinite() || a.BiasedExponent() == 0) {
      return Any();
    }
    const int exponent_a = a.BiasedExponent();
    int exponent = exponent_a;
    std::uint64_t significand = Significand();
    switch (Below(4)) {
      case 0: {  // close to a, for cancellation
        const auto delta = static_cast<std::int64_t>(Below(5)) - 2;
        significand = a.Significand() + static_cast<std::uint64_t>(delta);
        significand |= kIntegerBit;
        exponent += static_cast<int>(Below(3)) - 1;
        break;
      }
      case 1: {  // the product or quotient lands near the edges
        const int target = Coin() ? 0 : kMaxExponent - 1;
        const int offset = static_cast<int>(Below(140)) - 70;
        exponent = Coin() ? target + kBias - exponent_a + offset
                          : exponent_a + kBias - target + offset;
        break;
      }
      default: {
        const int delta = static_cast<int>(Below(71));
        exponent += Coin() ? delta : -delta;
        break;
      }
    }
    if (exponent <= 0) {  // a denormal then
      const int shift = 1 - exponent;
      return Extended::Make(Coin(), 0, shift >= 64 ? 0 : significand >> shift);
    }
    if (exponent >= kMaxExponent) exponent = kMaxExponent - 1;
    return Extended::Make(Coin(), static_cast<std::uint16_t>(exponent),
                          significand);
  }

 private:
  std::mt19937_64 engine_;
};

// Compares one operation on one operand set; returns false on a mismatch,
// after reporting it.
template <typename Describe, typename Result>
bool Agree(Describe what, Raised soft_raised, Result soft, Raised hard_raised,
           Result hard) {
  if (soft_raised == hard_raised &&
      (hard_raised != Raised::kNothing || soft == hard)) {
    return true;
  }
  ADD_FAILURE() << what() << ": software raised " << Name(soft_raised)
                << ", processor " << Name(hard_raised);
  return false;
}

constexpr int kMaxReportedMismatches = 10;

}  // namespace diskmaps
