#pragma once

// The decimal exponent's split of the usual real, in place. The text of a
// real splits a magnitude a into m × 10^K, m zero or in [1, 16), by passes
// that each estimate the decimal exponent from the binary one and scale a by
// it (SplitDecimalExponent in format_real.cpp). For a normal value of
// magnitude from 2^-100 up to below 16 (exponent fields kBias − 100 to
// kBias + 3), the first estimate depends on the exponent field alone, and
// the scaling that it asks for, if any, is a single product by the small
// table of powers of ten, which brings the value into [1, 16) unless its
// significand is near the top of a few binades. One table by exponent field
// gives the factor, the estimate and that bound on the significand at once;
// the product is made on the fields as they are, as Multiply's short path
// makes it. usual_split_test.cpp holds the split against the general scaling
// and the processor.

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/extended_exact.h"
#include "runtime/number/powers_of_ten.h"

namespace diskmaps {

// The decimal exponent is estimated from the binary one e as
// floor(e × 19728 / 65536); 19728/65536 lies just below log10(2). A zero
// exponent field (a denormal) counts as e = -16383.
constexpr std::int32_t DecimalExponentEstimate(Extended a) {
  constexpr int kLog2TenNumerator = 19728;
  constexpr int kLog2TenShift = 16;  // 65536 = 2^16
  const int binary_exponent = a.BiasedExponent() - extended_format::kBias;
  // Arithmetic shift: the floor toward minus infinity.
  return (binary_exponent * kLog2TenNumerator) >> kLog2TenShift;
}

// The estimate is 0 exactly for the binary exponents 0 to 3, where the split
// stops: the exponent fields kBias to kBias + 3.
constexpr bool IsReducedField(std::int32_t field) {
  return static_cast<std::uint32_t>(field - extended_format::kBias) < 4;
}
static_assert([] {
  for (int field = 0; field <= extended_format::kMaxExponent; ++field) {
    const Extended a = Extended::FromBits(static_cast<std::uint16_t>(field),
                                          extended_format::kIntegerBit);
    if (IsReducedField(field) != (DecimalExponentEstimate(a) == 0)) {
      return false;
    }
  }
  return true;
}());

// m by its exponent field and significand, unpacked.
struct ReducedMagnitude {
  std::int32_t field;
  std::uint64_t significand;
};

// The product of two normal factors, given by their fields, whose product's
// field stays within the normal range, rounded to nearest with ties to even:
// Multiply's short way, its result's fields taken apart again.
[[gnu::always_inline]] constexpr ReducedMagnitude ShortProductFields(
    std::int32_t field_a, std::uint64_t significand_a, std::int32_t field_b,
    std::uint64_t significand_b) {
  const Extended product = extended_internal::ShortProduct(
      Extended::FromBits(static_cast<std::uint16_t>(field_a), significand_a),
      Extended::FromBits(static_cast<std::uint16_t>(field_b), significand_b));
  return {product.SignAndExponent(), product.Significand()};
}

inline constexpr int kUsualLowestField = extended_format::kBias - 100;
inline constexpr std::size_t kUsualFieldCount = 104;

// The split of a usual value by its exponent field: the factor 10^−K by its
// significand and exponent field, the estimate K (from -31 to 0), and the
// highest significand whose product stays below 16, less the integer bit (so
// that one unsigned comparison of a significand less the integer bit tests
// both). Where K is 0 the factor is 1, by which the product is exact: the
// value itself.
struct UsualScaling {
  std::uint64_t significand;
  std::uint64_t highest_significand_less_integer_bit;
  std::int16_t field;
  std::int16_t decimal_exponent;
};

inline constexpr std::array<UsualScaling, kUsualFieldCount> kUsualScalings =
    [] {
      std::array<UsualScaling, kUsualFieldCount> scalings{};
      for (std::size_t i = 0; i < kUsualFieldCount; ++i) {
        const int field = kUsualLowestField + static_cast<int>(i);
        const std::int32_t estimate = DecimalExponentEstimate(
            Extended::FromBits(static_cast<std::uint16_t>(field),
                               extended_format::kIntegerBit));
        const Extended power =
            SmallPowersOfTen[static_cast<std::size_t>(-estimate)];
        // The rounded product grows with the significand: the highest one
        // that stays below 16, by bisection.
        std::uint64_t low = extended_format::kIntegerBit;
        std::uint64_t high = ~std::uint64_t{0};
        const auto stays = [&](std::uint64_t significand) {
          return IsReducedField(ShortProductFields(field, significand,
                                                   power.BiasedExponent(),
                                                   power.Significand())
                                    .field);
        };
        if (!stays(high)) {
          while (high - low > 1) {
            const std::uint64_t middle = low + (high - low) / 2;
            (stays(middle) ? low : high) = middle;
          }
          high = low;
        }
        scalings[i] = {power.Significand(), high - extended_format::kIntegerBit,
                       static_cast<std::int16_t>(power.BiasedExponent()),
                       static_cast<std::int16_t>(estimate)};
      }
      return scalings;
    }();

// The estimates run from -31 (binary exponent -100) to 0 (binary exponents 0
// to 3), inside the small table, whose entries are normal: the product of two
// normal factors is exact before its one rounding, and its field, checked
// below for every usual value, stays normal.
static_assert(kUsualScalings.front().decimal_exponent == -31 &&
              kUsualScalings[kUsualFieldCount - 5].decimal_exponent == -1 &&
              kUsualScalings[kUsualFieldCount - 4].decimal_exponent == 0 &&
              kUsualScalings.back().decimal_exponent == 0);

// A usual value: normal, with an exponent field from kUsualLowestField on,
// and a significand from the integer bit up to the highest of its field.
constexpr bool IsUsualValue(Extended value) {
  const std::uint32_t index = value.BiasedExponent() - kUsualLowestField;
  return index < kUsualFieldCount &&
         value.Significand() - extended_format::kIntegerBit <=
             kUsualScalings[index].highest_significand_less_integer_bit;
}

// The highest significand that the split takes in the field at `index`.
constexpr std::uint64_t HighestUsualSignificand(std::size_t index) {
  return kUsualScalings[index].highest_significand_less_integer_bit +
         extended_format::kIntegerBit;
}

// m and K of a usual value.
[[gnu::always_inline]] constexpr ReducedMagnitude SplitUsualValue(
    Extended value, std::int32_t& decimal_exponent) {
  const UsualScaling& scaling =
      kUsualScalings[value.BiasedExponent() - kUsualLowestField];
  decimal_exponent = scaling.decimal_exponent;
  return ShortProductFields(value.BiasedExponent(), value.Significand(),
                            scaling.field, scaling.significand);
}

// The loop stops after that product: m lies in [1, 16) for every usual
// value, as the rounded product grows with the significand and the lowest
// and the highest significand of each field give an m in [1, 16). The next
// significand above the highest, where there is one, gives 16 or more.
static_assert([] {
  for (std::size_t i = 0; i < kUsualFieldCount; ++i) {
    const auto field = static_cast<std::uint16_t>(kUsualLowestField + i);
    const std::uint64_t highest = HighestUsualSignificand(i);
    std::int32_t decimal_exponent = 0;
    for (const std::uint64_t significand :
         {extended_format::kIntegerBit, highest}) {
      const Extended value = Extended::FromBits(field, significand);
      if (!IsUsualValue(value) ||
          !IsReducedField(SplitUsualValue(value, decimal_exponent).field)) {
        return false;
      }
    }
    if (highest != ~std::uint64_t{0} &&
        (IsUsualValue(Extended::FromBits(field, highest + 1)) ||
         SplitUsualValue(Extended::FromBits(field, highest + 1),
                         decimal_exponent)
                 .field != extended_format::kBias + 4)) {
      return false;
    }
  }
  return true;
}());

}  // namespace diskmaps
