#pragma once

// The pieces that the files of the extended arithmetic share; nothing outside
// runtime/number/extended_*.cpp includes this header.
//
// Every operation follows the same plan: classify the operands, settle the
// special cases (NaNs, infinities, zeros) by table, unpack the finite
// operands into a normalised significand and an unbounded exponent, compute
// the exact result (or a significand with an exact round and sticky part),
// and hand it to RoundAndPack, which rounds it to the format, at the denormal
// quantum below the normal range, and finds overflows. Add, Subtract and
// Multiply first look whether both operands are normal, the usual case, with
// a result sure to be normal: then a shorter way to the same exact result
// runs on the operands' fields as they stand, inline, and rounds in place
// by the same rule. The conversions to double and to an integer round at
// their own quantum, by the same RoundsUp. The operations do not raise anything
// themselves: they return an outcome that is either the result or a
// condition, and Finish turns a condition into the failure, located at the
// call site of the public entry point.

#include <bit>
#include <cstdint>

#include "runtime/failure/exceptions.h"
#include "runtime/number/extended.h"
#include "runtime/number/extended_exact.h"
#include "runtime/number/uint128.h"

namespace diskmaps::extended_internal {

inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

static_assert(kBias == (kMaxExponent >> 1));
static_assert(kSignBit == 0x8000);
static_assert(Extended::Infinity().SignAndExponent() == 0x7FFF);

enum class Condition : std::uint8_t {
  kNone,
  kInvalidOp,
  kZeroDivide,
  kOverflow,
};

// The one place where conditions become failures.
[[noreturn, gnu::noinline, gnu::cold]] inline void Raise(
    Condition condition, const void* call_site) {
  switch (condition) {
    case Condition::kZeroDivide:
      RaiseAt(EZeroDivide(), call_site);
    case Condition::kOverflow:
      RaiseAt(EOverflow(), call_site);
    case Condition::kInvalidOp:
    case Condition::kNone:
      break;
  }
  RaiseAt(EInvalidOp(), call_site);
}

// Finishes a public operation: the value of the outcome, or the failure of
// its condition located at the operation's own call site. That is
// `call_site` when given (by a general path out of line, which the public
// operation calls with its return address), else the return address of the
// public operation into which Finish is inlined.
template <typename Outcome>
[[gnu::always_inline]] inline auto Finish(Outcome outcome,
                                          const void* call_site = nullptr) {
  if (outcome.condition != Condition::kNone) [[unlikely]] {
    Raise(outcome.condition,
          call_site != nullptr ? call_site : __builtin_return_address(0));
  }
  return outcome.Value();
}

// The result of an operation: the 80 bits, or the condition raised instead.
// At most sixteen bytes, so that it travels in registers.
struct Outcome {
  std::uint64_t significand;
  std::uint16_t sign_and_exponent;
  Condition condition;

  constexpr Extended Value() const {
    return Extended::FromBits(sign_and_exponent, significand);
  }
};
static_assert(sizeof(Outcome) <= 16);

constexpr Outcome Deliver(Extended value) {
  return {value.Significand(), value.SignAndExponent(), Condition::kNone};
}
constexpr Outcome Deliver(bool sign, std::int32_t biased_exponent,
                          std::uint64_t significand) {
  return {significand,
          static_cast<std::uint16_t>((sign ? kSignBit : 0) | biased_exponent),
          Condition::kNone};
}
constexpr Outcome Signal(Condition condition) { return {0, 0, condition}; }
constexpr Outcome Zero(bool sign) { return Deliver(sign, 0, 0); }
constexpr Outcome Infinity(bool sign) {
  return Deliver(sign, kMaxExponent, kIntegerBit);
}

// The kinds of encodings, as the processor sees them. Everything from
// kQuietNaN on needs the NaN rules.
enum class Kind : std::uint8_t {
  kZero,
  kFinite,  // normals, denormals and pseudo-denormals
  kInfinity,
  kQuietNaN,
  kSignalingNaN,
  kUnsupported,  // unnormals, pseudo-infinities and pseudo-NaNs
};

constexpr Kind KindOf(Extended x) {
  const std::uint16_t exponent = x.BiasedExponent();
  const std::uint64_t significand = x.Significand();
  if (exponent == 0) return significand == 0 ? Kind::kZero : Kind::kFinite;
  if ((significand & kIntegerBit) == 0) return Kind::kUnsupported;
  if (exponent != kMaxExponent) return Kind::kFinite;
  if (significand == kIntegerBit) return Kind::kInfinity;
  return (significand & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignalingNaN;
}

constexpr bool NeedsNaNRules(Kind kind) { return kind >= Kind::kQuietNaN; }
constexpr bool IsInvalidOperand(Kind kind) {
  return kind >= Kind::kSignalingNaN;
}

// A finite nonzero value significand × 2^(exponent − kBias − 63), with the
// top bit of the significand set. The exponent falls below 1 for denormals.
struct Unpacked {
  bool sign;
  std::int32_t exponent;
  std::uint64_t significand;
};

constexpr Unpacked Unpack(Extended x) {
  std::int32_t exponent = x.BiasedExponent();
  std::uint64_t significand = x.Significand();
  if (exponent == 0) {
    // Denormals and pseudo-denormals weigh as exponent 1.
    const int shift = std::countl_zero(significand);
    significand <<= shift;
    exponent = 1 - shift;
  }
  return {x.Sign(), exponent, significand};
}

// The result when an operand is a NaN or an unsupported encoding: a
// signalling NaN or an unsupported operand is an invalid operation; else the
// quiet NaN passes, and of two quiet NaNs the one with the larger
// significand, the positive one if they differ only in sign.
constexpr Outcome PropagateNaN(Extended a, Kind kind_a, Extended b,
                               Kind kind_b) {
  if (IsInvalidOperand(kind_a) || IsInvalidOperand(kind_b)) {
    return Signal(Condition::kInvalidOp);
  }
  if (kind_a != Kind::kQuietNaN) return Deliver(b);
  if (kind_b != Kind::kQuietNaN) return Deliver(a);
  if (a.Significand() != b.Significand()) {
    return Deliver(a.Significand() > b.Significand() ? a : b);
  }
  return Deliver(a.Sign() ? b : a);
}

// Rounds sign × (significand + extra / 2^64) × 2^(exponent − kBias − 63) to
// the extended format, to nearest with ties to even. The significand has its
// top bit set; the exponent is unbounded. A result below the normal range is
// rounded once, at the denormal quantum 2^-16445; a result beyond the largest
// finite value is an overflow.
constexpr Outcome RoundAndPack(bool sign, std::int32_t exponent,
                               std::uint64_t significand, std::uint64_t extra) {
  if (exponent <= 0) [[unlikely]] {
    const Uint128 shifted =
        ShiftRightJam(Uint128(significand, extra), 1 - exponent);
    significand = shifted.high + RoundsUp(shifted.high, shifted.low);
    // Rounding up into the integer bit gives the smallest normal.
    return Deliver(sign, (significand & kIntegerBit) != 0 ? 1 : 0, significand);
  }
  significand = RoundSignificand(significand, extra, exponent);
  if (exponent >= kMaxExponent) [[unlikely]] {
    return Signal(Condition::kOverflow);
  }
  return Deliver(sign, exponent, significand);
}

// A finite operand passed on as a result: denormals stay, pseudo-denormals
// become the normal of the same value.
constexpr Outcome Repack(bool sign, Extended x) {
  const Unpacked u = Unpack(x);
  return RoundAndPack(sign, u.exponent, u.significand, 0);
}

}  // namespace diskmaps::extended_internal
