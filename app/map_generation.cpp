#include "app/map_generation.h"

#include <cstdint>

#include "app/map_formula_steps.h"
#include "runtime/random/random_source.h"

namespace diskmaps {

MapRecord DrawMapRecord(double R0Min, double R0Max) {
  // The map's three draws, in the order of x, y and r0, taken together: the
  // steps between them do not read the source.
  const std::uint32_t first = NextDraw();
  const std::uint32_t second = NextDraw();
  const std::uint32_t third = NextDraw();

  // x = u1 × 2 − 1, then rounded to double; exact.
  const double x = TwiceLessOneAsDouble(first);
  // y = sqrt(1 − x × x) × t with t = u2 × 2 − 1, from the x held as a
  // double; 1 − x × x and t are exact, the root and the product rounded.
  const Extended root = SquareRoot(OneLessSquare(first));
  const Extended y = Multiply(root, TwiceLessOne(second));
  // r0 = u3 × (R0Max − R0Min) + R0Min.
  const Extended r0_min = ExtendedFromDouble(R0Min);
  const Extended span = Subtract(ExtendedFromDouble(R0Max), r0_min);
  return {x, y, Add(Multiply(UnitRealOfSeed(third), span), r0_min)};
}

}  // namespace diskmaps
