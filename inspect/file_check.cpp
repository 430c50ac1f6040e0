/*
 * Checks one parameter file's bytes against what the program writes. The record lines are split
 * out, the seed is recovered from the first x, and each map's x and y are regenerated from that
 * seed and compared text for text. The r0 lines of the maps that matched are then checked against
 * given or recovered bounds. Every finding goes into one FileCheck, which keeps only the problem
 * of the earliest line. Regeneration draws from the global Random generator, so the check sets
 * Random.seed.
 */
#include "inspect/file_check.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "inspect/real_text.h"
#include "inspect/record_lines.h"
#include "runtime/failure/exceptions.h"
#include "runtime/number/format_real.h"
#include "runtime/random/random_source.h"
#include "runtime/records/map_formula_steps.h"
#include "runtime/records/map_generation.h"

namespace diskmaps::inspect {
namespace {

// A problem on the same or an earlier line is already set, so this one is dropped: the reported
// problem is the earliest line's, and on a tie the one set first.
void SetProblem(FileCheck& check, std::size_t line, std::string text) {
  if (check.problem_line != 0 && check.problem_line <= line) return;
  check.problem_line = line;
  check.problem = std::move(text);
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// A line that differs from the program's: either no text of a real, or
// another value than the program's.
void SetValueProblem(FileCheck& check, std::size_t line, std::string_view name,
                     std::string_view found, std::string_view expected) {
  // Only when ShapeProblem finds nothing wrong with the text is the value itself said to differ.
  std::string problem = ShapeProblem(found);
  if (problem.empty()) {
    problem = std::string(name) + " is " + Quoted(found) +
              ", the program writes " + Quoted(expected);
  }
  SetProblem(check, line, std::move(problem));
}

// The first draw of a file from the text of its first x: x = d × 2^-31 − 1
// exactly, and 15 digits of it tell the 2^32 values apart.
std::optional<std::uint32_t> FirstDrawOfX(std::string_view text) {
  const std::optional<Extended> x = ReadRealText(text);
  if (!x) return std::nullopt;
  // With x = d × 2^-31 − 1, (x + 1) × 2^31 gives d to within the rounding of the shown digits. For
  // an x text of 0 it is 2147483648, and draws 2147483646 to 2147483650 are tried.
  const double estimate = (RoughDouble(*x) + 1.0) * 2147483648.0;
  if (!(estimate > -4 && estimate < 4294967300.0)) return std::nullopt;
  const auto middle = static_cast<std::int64_t>(std::nearbyint(estimate));
  for (std::int64_t draw = middle - 2; draw <= middle + 2; ++draw) {
    if (draw < 0 || draw > 0xFFFFFFFF) continue;
    const auto candidate = static_cast<std::uint32_t>(draw);
    // A draw is accepted only if its x formats to exactly this text.
    if (RealText(ExtendedFromDouble(TwiceLessOneAsDouble(candidate))) == text) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The line numbers of map i (from 0): x, y and r0.
std::size_t LineOfMap(std::size_t map, int field) {
  return kHeaderLines + kLinesPerMap * map + static_cast<std::size_t>(field) +
         1;
}

// x and y of every whole map from the seed; returns the maps that match
// (those before the first difference) and their third draws.
std::size_t CompareRecords(const RecordLines& lines, std::size_t maps,
                           std::uint32_t seed, FileCheck& check,
                           std::vector<R0Sample>& samples) {
  Random.seed = seed;
  // The bounds are unknown here, so a zero range is passed and r0 is checked later from each map's
  // kept draw.
  const R0Range no_range = PrepareR0Range(0.0, 0.0);
  std::size_t map = 0;
  bool differs = false;
  char text[kRealTextLength];
  samples.reserve(maps);
  ForEachMapRecord(
      static_cast<std::uint16_t>(maps), no_range, [&](const MapRecord& record) {
        // After the first difference the remaining records are still drawn but ignored, so samples
        // holds only the maps before it.
        if (differs) return;
        FormatRealDefault(ExtendedFromDouble(record.x), text);
        const std::string_view x_line = lines.Line(LineOfMap(map, 0));
        const std::string_view x_text(text, sizeof text);
        if (x_line != x_text) {
          SetValueProblem(check, LineOfMap(map, 0), "x", x_line, x_text);
          differs = true;
          return;
        }
        FormatRealDefault(record.y, text);
        const std::string_view y_line = lines.Line(LineOfMap(map, 1));
        const std::string_view y_text(text, sizeof text);
        if (y_line != y_text) {
          SetValueProblem(check, LineOfMap(map, 1), "y", y_line, y_text);
          differs = true;
          return;
        }
        // Random.seed as it stands after this record is kept as the map's draw for r0, beside the
        // file's r0 line.
        samples.push_back({Random.seed, lines.Line(LineOfMap(map, 2))});
        ++map;
      });
  return map;
}

void CheckR0(std::span<const R0Sample> samples, double r0_min, double r0_max,
             FileCheck& check) {
  bool stops = false;
  const std::size_t map = FirstR0Difference(samples, r0_min, r0_max, stops);
  if (map == samples.size()) return;
  // A malformed r0 line is reported as such before any comparison of values.
  if (std::string shape = ShapeProblem(samples[map].text); !shape.empty()) {
    SetProblem(check, LineOfMap(map, 2), std::move(shape));
    return;
  }
  if (stops) {
    SetProblem(check, LineOfMap(map, 2),
               "r0: with these bounds the program stops at this map "
               "(invalid operation)");
    return;
  }
  const R0Range range = PrepareR0Range(r0_min, r0_max);
  SetProblem(check, LineOfMap(map, 2),
             "r0 is " + Quoted(samples[map].text) + ", with the bounds " +
                 ShortestText(r0_min).text + " " + ShortestText(r0_max).text +
                 " the program writes " +
                 Quoted(RealText(R0OfDraw(samples[map].draw, range))));
}

void CheckBounds(std::span<const R0Sample> samples, const GivenBounds& given,
                 FileCheck& check) {
  // Given bounds are not recovered: they are recorded as known and every r0 is checked against
  // them.
  if (given.given) {
    check.bounds_known = true;
    check.bounds_state = BoundsState::kRecovered;
    check.r0_min = given.r0_min;
    check.r0_max = given.r0_max;
    CheckR0(samples, given.r0_min, given.r0_max, check);
    return;
  }
  if (samples.empty()) return;
  // The first pair that the chosen maps show and that every map confirms;
  // failing that, the first r0 that differs from the first pair found.
  RecoveredBounds first_found;
  // A pair counts only when every sample confirms it, so an r0 that breaks one attempt's pair
  // sends the search on to the next attempt's other maps.
  for (int attempt = 0; attempt < kRecoveryAttempts; ++attempt) {
    const RecoveredBounds found = RecoverBounds(samples, attempt);
    switch (found.state) {
      case BoundsState::kOneMap:
      case BoundsState::kInfinite:
        // Nothing more to check: any bounds give the one r0, and every r0
        // is the same infinite line.
        check.bounds_state = found.state;
        check.r0_max = found.r0_max;
        check.bounds_known = found.state == BoundsState::kInfinite;
        return;
      case BoundsState::kNotFound:
        continue;
      case BoundsState::kCommonValue:
      case BoundsState::kRecovered: {
        bool stops = false;
        if (FirstR0Difference(samples, found.r0_min, found.r0_max, stops) ==
            samples.size()) {
          check.bounds_known = true;
          check.bounds_state = found.state;
          check.r0_min = found.r0_min;
          check.r0_max = found.r0_max;
          return;
        }
        // Only the first unconfirmed pair is kept, to report where its r0 first differs.
        if (first_found.state == BoundsState::kNotFound) first_found = found;
        break;
      }
    }
  }
  // No attempt was confirmed. The first pair found names its first differing r0, or, with no pair
  // at all, map 0's r0 line carries the problem.
  check.bounds_state = BoundsState::kNotFound;
  if (first_found.state != BoundsState::kNotFound) {
    CheckR0(samples, first_found.r0_min, first_found.r0_max, check);
    return;
  }
  SetProblem(check, LineOfMap(0, 2),
             "r0: no pair of bounds regenerates the r0 of every map");
}

}  // namespace

std::string TimeOfDayText(std::uint32_t seed) {
  char text[16];
  // Milliseconds are split into hours, minutes, seconds and the rest: seed 45296789 gives
  // 12:34:56.789.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", seed / 3600000,
                seed / 60000 % 60, seed / 1000 % 60, seed % 1000);
  return text;
}

FileCheck CheckParameterFile(std::string_view bytes,
                             const GivenBounds& bounds) {
  FileCheck check;
  const RecordLines lines = ReadRecordLines(bytes, check);
  // Without a header or a whole map nothing can be regenerated, and the check is returned as
  // ReadRecordLines left it.
  if (!check.header_read) return check;
  const std::size_t maps = check.whole_maps;
  if (maps == 0) return check;

  const std::optional<std::uint32_t> first_draw =
      FirstDrawOfX(lines.Line(LineOfMap(0, 0)));
  if (!first_draw) {
    std::string problem = ShapeProblem(lines.Line(LineOfMap(0, 0)));
    if (problem.empty()) {
      problem = "x is no value that the program draws: " +
                Quoted(lines.Line(LineOfMap(0, 0)));
    }
    SetProblem(check, LineOfMap(0, 0), std::move(problem));
    return check;
  }
  check.has_seed = true;
  // PreviousSeed steps back from the first draw to the seed the generator held before it.
  check.seed = PreviousSeed(*first_draw);
  std::vector<R0Sample> samples;
  CompareRecords(lines, maps, check.seed, check, samples);
  CheckBounds(samples, bounds, check);
  // Set last at the first x line, this problem replaces any found at a later record line but not
  // one in the header.
  if (check.seed >= kMillisecondsPerDay) {
    SetProblem(check, LineOfMap(0, 0),
               "seed " + std::to_string(check.seed) +
                   " is no time of day: the program did not write this file");
  }
  return check;
}

}  // namespace diskmaps::inspect
