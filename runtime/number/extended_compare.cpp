// The numeric comparisons of extended reals.

#include "runtime/number/extended.h"
#include "runtime/number/extended_internal.h"
#include "runtime/number/uint128.h"

namespace diskmaps {
namespace extended_internal {
namespace {

// Numeric order key of a value that is not a NaN: the magnitude, with
// denormals and pseudo-denormals weighing as exponent 1.
constexpr Uint128 MagnitudeKey(Extended x) {
  const std::uint16_t exponent = x.BiasedExponent();
  return {exponent == 0 ? 1u : exponent, x.Significand()};
}

constexpr bool IsOrdered(Extended x) { return KindOf(x) <= Kind::kInfinity; }

}  // namespace
}  // namespace extended_internal

bool IsLess(Extended a, Extended b) {
  using extended_internal::IsOrdered;
  using extended_internal::MagnitudeKey;
  if (!IsOrdered(a) || !IsOrdered(b)) return false;
  if (a.IsZero() && b.IsZero()) return false;
  if (a.Sign() != b.Sign()) return a.Sign();  // zeros handled above
  return a.Sign() ? MagnitudeKey(b) < MagnitudeKey(a)
                  : MagnitudeKey(a) < MagnitudeKey(b);
}

bool IsEqual(Extended a, Extended b) {
  using extended_internal::IsOrdered;
  using extended_internal::MagnitudeKey;
  if (!IsOrdered(a) || !IsOrdered(b)) return false;
  if (a.IsZero() && b.IsZero()) return true;
  return a.Sign() == b.Sign() && MagnitudeKey(a) == MagnitudeKey(b);
}

}  // namespace diskmaps
