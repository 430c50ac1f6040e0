// The conversions between the extended real and double, and the rounding to
// a 64-bit integer.

#include <bit>
#include <cstdint>

#include "runtime/number/bit_cast.h"
#include "runtime/number/double_format.h"
#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

// The places between the extended significand and the double's fraction
// with its integer bit: 64 − 53.
constexpr int kShift = 63 - double_format::kFractionBits;
// The quantum of the double's subnormals is 2^-1074.
constexpr std::int32_t kSubnormalQuantumExponent =
    double_format::kBias - 1 + double_format::kFractionBits;

constexpr Outcome FromDoubleOutcome(std::uint64_t bits) {
  const bool sign = (bits >> 63) != 0;
  const auto exponent = static_cast<std::int32_t>(
      (bits & double_format::kExponentField) >> double_format::kFractionBits);
  const std::uint64_t fraction = bits & double_format::kFractionField;
  if (exponent == double_format::kMaxExponent) {
    if (fraction == 0) return Infinity(sign);
    if ((fraction & double_format::kQuietBit) == 0) {
      return Signal(Condition::kInvalidOp);  // signalling NaN
    }
    return Deliver(sign, kMaxExponent, kIntegerBit | (fraction << kShift));
  }
  if (exponent == 0) {
    if (fraction == 0) return Zero(sign);
    const int shift = std::countl_zero(fraction);
    return Deliver(sign, kBias + 63 - kSubnormalQuantumExponent - shift,
                   fraction << shift);
  }
  return Deliver(sign, exponent - double_format::kBias + kBias,
                 kIntegerBit | (fraction << kShift));
}

// The double's bits, or the condition.
struct DoubleOutcome {
  std::uint64_t bits;
  Condition condition;

  constexpr double Value() const { return BitCast<double>(bits); }
};

constexpr DoubleOutcome ToDoubleOutcome(Extended x) {
  const std::uint64_t sign = x.Sign() ? double_format::kSignBit : 0;
  constexpr std::uint64_t kDoubleInfinity = double_format::kExponentField;
  switch (KindOf(x)) {
    case Kind::kZero:
      return {sign, Condition::kNone};
    case Kind::kInfinity:
      return {sign | kDoubleInfinity, Condition::kNone};
    case Kind::kQuietNaN:
      return {sign | kDoubleInfinity |
                  ((x.Significand() >> kShift) & double_format::kFractionField),
              Condition::kNone};
    case Kind::kSignalingNaN:
    case Kind::kUnsupported:
      return {0, Condition::kInvalidOp};
    case Kind::kFinite:
      break;
  }
  const Unpacked u = Unpack(x);
  std::int32_t exponent = u.exponent - kBias + double_format::kBias;
  // Bits kept: 53 for normals; fewer below the normal range, where the
  // quantum is 2^-1074.
  const Uint128 wide = ShiftRightJam(Uint128(u.significand, 0),
                                     exponent <= 0 ? 1 - exponent : 0);
  if (exponent <= 0) exponent = 0;
  std::uint64_t kept = wide.high >> kShift;
  const std::uint64_t dropped =
      (wide >> kShift).low |
      ((wide.low & ((std::uint64_t{1} << kShift) - 1)) != 0 ? 1 : 0);
  kept += RoundsUp(kept, dropped);
  // A carry into bit 53 or, for subnormals, into bit 52 moves the exponent up
  // by one; adding the significand onto the exponent field does exactly that.
  if (exponent == 0) return {sign | kept, Condition::kNone};
  if (exponent >= static_cast<std::int32_t>(double_format::kMaxExponent)) {
    return {0, Condition::kOverflow};
  }
  const std::uint64_t bits = (static_cast<std::uint64_t>(exponent - 1)
                              << double_format::kFractionBits) +
                             kept;  // kept holds the hidden bit
  if ((bits >> double_format::kFractionBits) >= double_format::kMaxExponent) {
    return {0, Condition::kOverflow};
  }
  return {sign | bits, Condition::kNone};
}

struct IntegerOutcome {
  std::int64_t value;
  Condition condition;

  constexpr std::int64_t Value() const { return value; }
};

constexpr IntegerOutcome RoundToInt64Outcome(Extended x) {
  const Kind kind = KindOf(x);
  if (kind == Kind::kZero) return {0, Condition::kNone};
  if (kind != Kind::kFinite) return {0, Condition::kInvalidOp};
  const Unpacked u = Unpack(x);
  // value = significand × 2^-shift
  const std::int32_t shift = kBias + 63 - u.exponent;
  if (shift < 0) return {0, Condition::kInvalidOp};
  const Uint128 wide = ShiftRightJam(Uint128(u.significand, 0), shift);
  const std::uint64_t magnitude = wide.high + RoundsUp(wide.high, wide.low);
  // The range is -2^63 to 2^63 - 1.
  if (magnitude > kIntegerBit || (magnitude == kIntegerBit && !u.sign)) {
    return {0, Condition::kInvalidOp};
  }
  const std::uint64_t twos = u.sign ? ~magnitude + 1 : magnitude;
  return {static_cast<std::int64_t>(twos), Condition::kNone};
}

}  // namespace

// The general path of ExtendedFromDouble, out of line, likewise.
[[gnu::noinline]] Extended ExtendedFromDoubleInGeneral(std::uint64_t bits) {
  return Finish(FromDoubleOutcome(bits), __builtin_return_address(0));
}

}  // namespace extended_internal

[[gnu::noinline]] std::int64_t RoundToInt64(Extended value) {
  return extended_internal::Finish(
      extended_internal::RoundToInt64Outcome(value));
}

[[gnu::noinline]] double ExtendedToDouble(Extended value) {
  return extended_internal::Finish(extended_internal::ToDoubleOutcome(value));
}

}  // namespace diskmaps
