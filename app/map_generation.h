#pragma once

#include "runtime/number/extended.h"

namespace diskmaps {

// One map of the set: a point (x, y) of the closed unit disk and a radius
// parameter r0 from the user's range. x is held at double precision; y and r0
// stay extended and are never rounded to double.
struct MapRecord {
  double x = 0.0;
  Extended y;
  Extended r0;
};

// Draws the next map from three successive values of the random source, in
// the order x, y, r0:
//   x  = u1 * 2 - 1, rounded to double (exactly: x is a multiple of 2^-31);
//   y  = sqrt(1 - x * x) * (u2 * 2 - 1);
//   r0 = u3 * (R0Max - R0Min) + R0Min;
// every step rounded to extended. The bounds are used as they are, in either
// order. With finite bounds nothing can fail; an infinite bound gives an
// infinite r0 where defined and raises EInvalidOp for 0 * infinity or a sum
// of opposite infinities.
MapRecord DrawMapRecord(double R0Min, double R0Max);

// The bounds of r0 for a run of draws. With two finite bounds, R0Min widened
// and R0Max - R0Min rounded to extended are the same for every map, and
// their computation can raise nothing (the difference of two doubles is
// far inside the extended range, and never denormal there), so they are
// computed once. Otherwise every map computes them again, so that an invalid
// operation is still raised at its r0.
struct R0Range {
  double R0Min = 0.0;
  double R0Max = 0.0;
  // The values computed once; set with `prepared`.
  bool prepared = false;
  Extended widened_min;  // R0Min widened
  Extended span;         // R0Max − R0Min
};

R0Range PrepareR0Range(double R0Min, double R0Max);

// DrawMapRecord of the range's bounds.
MapRecord DrawMapRecord(const R0Range& range);

}  // namespace diskmaps
