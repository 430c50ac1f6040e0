#pragma once

// The check of one parameter file's bytes: its layout, the seed of its
// records, every record regenerated from that seed and compared byte for
// byte, and the bounds of r0, given or recovered.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/bounds_recovery.h"
#include "runtime/records/parameter_layout.h"

namespace diskmaps::inspect {

// The bounds given on the command line, as doubles.
struct GivenBounds {
  bool given = false;
  double r0_min = 0.0;
  double r0_max = 0.0;
};

struct FileCheck {
  bool header_read = false;  // the three header lines are as written
  ParameterHeader header;
  std::size_t whole_maps = 0;  // maps whose three lines have their layout
  bool has_seed = false;
  std::uint32_t seed = 0;
  // The bounds: checked as given, or as recovered.
  bool bounds_known = false;
  BoundsState bounds_state = BoundsState::kNotFound;
  double r0_min = 0.0;
  double r0_max = 0.0;
  // The first problem, with its line (from 1); 0 when the file is whole
  // and consistent.
  std::size_t problem_line = 0;
  std::string problem;

  bool Consistent() const { return problem_line == 0; }
};

// Never fails, whatever the bytes.
FileCheck CheckParameterFile(std::string_view bytes, const GivenBounds& bounds);

// "hh:mm:ss.mmm" of a seed below one day's milliseconds.
std::string TimeOfDayText(std::uint32_t seed);

}  // namespace diskmaps::inspect
