#include "app/map_generation.h"

#include <cstdint>

#include "app/map_formula_steps.h"
#include "runtime/random/random_source.h"

namespace diskmaps {

MapRecord DrawMapRecord(double R0Min, double R0Max) {
  MapRecord record;

  // x = u1 × 2 − 1, then rounded to double; exact.
  const std::uint32_t first = NextDraw();
  record.x = TwiceLessOneAsDouble(first);

  // y = sqrt(1 − x × x) × t with t = u2 × 2 − 1, from the x held as a
  // double; 1 − x × x and t are exact, the root and the product rounded.
  const std::uint32_t second = NextDraw();
  record.y = Multiply(SquareRoot(OneLessSquare(first)), TwiceLessOne(second));

  // r0 = u3 × (R0Max − R0Min) + R0Min.
  const Extended u3 = NextUnitRandom();
  const Extended r0_min = ExtendedFromDouble(R0Min);
  const Extended span = Subtract(ExtendedFromDouble(R0Max), r0_min);
  record.r0 = Add(Multiply(u3, span), r0_min);
  return record;
}

}  // namespace diskmaps
