#pragma once

// The bounds of r0 found from a file's records: each r0 is
// u3 × (R0Max − R0Min) + R0Min with u3 known from the seed, so two maps of
// different u3 fix the two bounds to within the 15 digits of their text; of
// the pairs of doubles within that reach that regenerate the sample maps'
// r0 exactly, the one with the fewest significant digits is taken (the 0.1
// that a person typed rather than its neighbours).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace diskmaps::inspect {

// One map's r0 as the file shows it, with the third draw of the map.
struct R0Sample {
  std::uint32_t draw = 0;
  std::string_view text;  // 23 characters
};

enum class BoundsState : std::uint8_t {
  kRecovered,    // r0_min and r0_max found
  kOneMap,       // a single map: one r0 cannot fix two bounds
  kCommonValue,  // every r0 alike: r0_min = r0_max, the common value
  kInfinite,     // every r0 the same infinity: R0Max is it, R0Min any finite
  kNotFound,     // no pair regenerates the sample
};

struct RecoveredBounds {
  BoundsState state = BoundsState::kNotFound;
  double r0_min = 0.0;
  double r0_max = 0.0;
};

// The bounds that the samples show, from a choice of maps: attempt 0 takes
// maps spread over the file with those of the smallest and largest u3;
// attempt 1 these two alone, attempt 2 those of the next smallest and
// largest u3, so that one damaged r0 among them still leaves a pair that
// the other maps show.
inline constexpr int kRecoveryAttempts = 3;
RecoveredBounds RecoverBounds(std::span<const R0Sample> samples,
                              int attempt = 0);

// The first sample whose r0 with these bounds differs from its text, or
// samples.size(); `stops` is set when the program cannot draw that r0 with
// these bounds (an invalid operation ends its run there).
std::size_t FirstR0Difference(std::span<const R0Sample> samples, double r0_min,
                              double r0_max, bool& stops);

}  // namespace diskmaps::inspect
