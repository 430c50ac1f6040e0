#pragma once

#include <bit>
#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/platform/platform.h"

namespace diskmaps {

// The process's pseudo-random source: a 32-bit linear congruential generator
// with one word of state, 0 from start-up. Only the program's one thread uses
// it, without a lock.
struct RandomSource {
  std::uint32_t seed = 0;
};

extern RandomSource Random;

// The recurrence: seed <- seed * kRandomMultiplier + 1, modulo 2^32.
inline constexpr std::uint32_t kRandomMultiplier = 134775813;  // 0x08088405
inline constexpr std::uint32_t kRandomIncrement = 1;

// One step of the recurrence, wrapping in unsigned 32-bit arithmetic.
constexpr std::uint32_t NextSeed(std::uint32_t seed) {
  return seed * kRandomMultiplier + kRandomIncrement;
}

// Milliseconds since midnight of `time`, from 0 to 86399999.
std::uint32_t SeedOfTimeOfDay(const TimeOfDay& time);

// Sets the state from the current platform's UTC time of day, to the
// millisecond. The date and the time zone play no part. Cannot fail.
void SeedFromClock();

// `seed` times 2^-32 as an extended real: exact, in [0, 1).
constexpr Extended UnitRealOfSeed(std::uint32_t seed) {
  if (seed == 0) return Extended();
  // The highest set bit p of seed gives a value in [2^(p-32), 2^(p-31)); the
  // significand is seed shifted up until that bit is the integer bit.
  const int leading_zeros = std::countl_zero(seed);
  const int top_bit = 31 - leading_zeros;
  const auto biased_exponent =
      static_cast<std::uint16_t>(extended_format::kBias + top_bit - 32);
  const std::uint64_t significand = std::uint64_t{seed} << (32 + leading_zeros);
  return Extended::Make(false, biased_exponent, significand);
}

// Advances the state by one step and returns the new state: the draw, whose
// value is draw times 2^-32.
inline std::uint32_t NextDraw() {
  Random.seed = NextSeed(Random.seed);
  return Random.seed;
}

// The value of the next draw, so the first value after seeding with s is
// never s * 2^-32 itself.
inline Extended NextUnitRandom() { return UnitRealOfSeed(NextDraw()); }

}  // namespace diskmaps
