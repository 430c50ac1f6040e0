#include "runtime/records/map_generation.h"

#include <cstdint>

#include "runtime/number/bit_cast.h"
#include "runtime/number/double_format.h"
#include "runtime/random/random_source.h"
#include "runtime/records/map_formula_steps.h"

namespace diskmaps {

namespace {

// Whether a double is finite, from its exponent field alone: no operation
// of the processor's is involved.
constexpr bool IsFiniteDouble(double value) {
  return (BitCast<std::uint64_t>(value) & double_format::kExponentField) !=
         double_format::kExponentField;
}

}  // namespace

R0Range PrepareR0Range(double R0Min, double R0Max) {
  R0Range range;
  range.R0Min = R0Min;
  range.R0Max = R0Max;
  if (IsFiniteDouble(R0Min) && IsFiniteDouble(R0Max)) {
    range.widened_min = ExtendedFromDouble(R0Min);
    range.span = Subtract(ExtendedFromDouble(R0Max), range.widened_min);
    range.prepared = true;
  }
  return range;
}

namespace {

// Inlined into DrawMapRecord, where it runs once per map.
[[gnu::always_inline]] inline Extended R0OfDrawInline(std::uint32_t draw,
                                                      const R0Range& range) {
  // r0 = u3 × (R0Max − R0Min) + R0Min.
  Extended widened_min = range.widened_min;
  Extended span = range.span;
  if (!range.prepared) [[unlikely]] {
    widened_min = ExtendedFromDouble(range.R0Min);
    span = Subtract(ExtendedFromDouble(range.R0Max), widened_min);
  }
  return Add(Multiply(UnitRealOfSeed(draw), span), widened_min);
}

}  // namespace

Extended R0OfDraw(std::uint32_t draw, const R0Range& range) {
  return R0OfDrawInline(draw, range);
}

MapRecord DrawMapRecord(const R0Range& range) {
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
  return {x, y, R0OfDrawInline(third, range)};
}

MapRecord DrawMapRecord(double R0Min, double R0Max) {
  return DrawMapRecord(PrepareR0Range(R0Min, R0Max));
}

}  // namespace diskmaps
