/*
 * Parses header numbers in the program's own decimal form, and computes a parameter file's size
 * from its header.
 */
#include "runtime/records/parameter_layout.h"

namespace diskmaps {
namespace {

// Counts decimal digits; zero has one.
std::size_t DecimalLength(std::uint32_t value) {
  std::size_t length = 1;
  for (; value >= 10; value /= 10) ++length;
  return length;
}

}  // namespace

std::optional<std::uint32_t> ReadHeaderNumber(std::string_view text,
                                              std::uint32_t highest) {
  constexpr std::size_t kLongest = 10;  // more digits than any highest value
  if (text.empty() || text.size() > kLongest) return std::nullopt;
  // Leading zeros fail, as in "01" and "00", but "0" alone passes.
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    // Ten digits fit in 64 bits, so the sum cannot overflow before the range check.
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (value > highest) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::size_t ParameterFileSize(const ParameterHeader& header) {
  // Types without a degree write 0, one digit, whatever Degree holds.
  const std::uint32_t degree =
      HasDegree(header.SymmetryType) ? header.Degree : 0;
  return DecimalLength(header.SymmetryType) + DecimalLength(degree) +
         DecimalLength(header.MapCount) + kHeaderLines * kLineEnd.size() +
         kMapSize * header.MapCount;
}

}  // namespace diskmaps
