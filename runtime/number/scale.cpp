#include "runtime/number/scale.h"

#include <cstdint>

#include "runtime/number/extended.h"
#include "runtime/number/powers_of_ten.h"

namespace diskmaps {
namespace {

// The three table factors of a power from 1 to 5119, in the order in which
// they are applied. A medium or large index of 0 means that the factor is
// skipped; the small factor is always applied.
struct PowerSplit {
  std::uint32_t small;
  std::uint32_t medium;
  std::uint32_t large;
};

constexpr PowerSplit SplitPower(std::uint32_t power) {
  return {power % 32, (power / 32) % 16, power / 512};
}

// x by each table factor of `power` in turn, by `step` (Multiply or
// Divide), each step rounded. Inlined, so that a failure of a step is
// located in ScaleByTableFactors.
template <Extended (*step)(Extended, Extended)>
[[gnu::always_inline]] inline Extended ByTableFactors(Extended x,
                                                      std::uint32_t power) {
  const PowerSplit split = SplitPower(power);
  x = step(x, SmallPowersOfTen[split.small]);
  if (split.medium != 0) {
    x = step(x, MediumPowersOfTen[split.medium]);
  }
  if (split.large != 0) {
    x = step(x, LargePowersOfTen[split.large]);
  }
  return x;
}

}  // namespace

Extended ScaleByTableFactors(Extended x, std::int32_t power) {
  if (power == 0) {
    return x;
  }
  if (power >= kScaleLimit) {
    return Extended::Infinity();
  }
  if (power <= -kScaleLimit) {
    return Extended();
  }
  if (power > 0) {
    return ByTableFactors<Multiply>(x, static_cast<std::uint32_t>(power));
  }
  return ByTableFactors<Divide>(x, static_cast<std::uint32_t>(-power));
}

}  // namespace diskmaps
