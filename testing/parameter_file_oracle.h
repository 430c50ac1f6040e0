#pragma once

// The parameter file computed a second way, for the tests of the built
// program: its records from the processor's own 80-bit arithmetic, and the
// seed of a run recovered from the file it wrote.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/random/random_source.h"
#include "testing/format_oracle.h"
#include "testing/long_double.h"
#include "testing/map_oracle.h"

namespace diskmaps::testing {

// The file that a run seeded with `seed` (its UTC millisecond of the day)
// writes after `header`.
inline std::string ExpectedFile(std::string_view header, std::uint32_t seed,
                                int map_count, double r0_min, double r0_max) {
  const LongDoubleFormatter formatter;
  auto line = [&](long double value) {
    return formatter.Format(FromLongDouble(value)) + "\r\n";
  };
  std::string file(header);
  for (int map = 0; map < map_count; ++map) {
    const OracleRecord record = OracleDraw(seed, r0_min, r0_max);
    file += line(record.x) + line(record.y) + line(record.r0);
    for (int draw = 0; draw < 3; ++draw) seed = NextSeed(seed);
  }
  return file;
}

// The seed of the run that wrote `file`, whose header is `header_size`
// bytes: the first x is u × 2 − 1 exactly, with u the first state ÷ 2^32, and
// its 15 digits fix that state; the seed is the state before it. nullopt
// when the file holds no record or its first x is no such value.
inline std::optional<std::uint32_t> RecoveredSeed(std::string_view file,
                                                  std::size_t header_size) {
  if (file.size() < header_size + 23) return std::nullopt;
  const std::string x_text(file.substr(header_size, 23));
  const long double x = std::strtold(x_text.c_str(), nullptr);
  const long double state = std::nearbyint((x + 1.0L) * 2147483648.0L);
  if (!(state >= 0 && state < 4294967296.0L)) return std::nullopt;
  const auto first_state = static_cast<std::uint32_t>(state);
  const long double exact_x = UnitOfState(first_state) * 2.0L - 1.0L;
  if (std::fabs(exact_x - x) > 1e-14L) return std::nullopt;
  return PreviousSeed(first_state);
}

}  // namespace diskmaps::testing
