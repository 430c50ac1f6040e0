#pragma once

// The processor's 80-bit long double as the oracle of the power-of-ten
// scaling (x86-64, where long double is the same format).

#include <cfenv>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/powers_of_ten.h"
#include "testing/long_double.h"

namespace diskmaps::testing {

// A result of the oracle: the value, and whether the processor flagged an
// overflow while computing it.
struct OracleResult {
  Extended value;
  bool overflow = false;
};

// x × 10^power by the processor, with the same table entries in the same
// order as the program's scaling, each step one rounding of the 80-bit unit.
inline OracleResult ScaleOracle(Extended x, std::int32_t power) {
  if (power == 0) {
    return {x, false};
  }
  if (power >= 5120) {
    return {Extended::Infinity(), false};
  }
  if (power <= -5120) {
    return {Extended(), false};
  }
  const auto magnitude = static_cast<std::uint32_t>(power > 0 ? power : -power);
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile long double value = ToLongDouble(x);
  const auto step = [&](Extended factor) {
    const long double operand = ToLongDouble(factor);
    value = power > 0 ? value * operand : value / operand;
  };
  step(SmallPowersOfTen[magnitude % 32]);
  if ((magnitude / 32) % 16 != 0) {
    step(MediumPowersOfTen[(magnitude / 32) % 16]);
  }
  if (magnitude / 512 != 0) {
    step(LargePowersOfTen[magnitude / 512]);
  }
  const bool overflow = std::fetestexcept(FE_OVERFLOW) != 0;
  return {FromLongDouble(value), overflow};
}

}  // namespace diskmaps::testing
