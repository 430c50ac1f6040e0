#pragma once

// The layout of a parameter file: three header lines (the symmetry type, the
// degree and the number of maps, each in decimal), then three lines of 23
// characters per map (x, y and r0), every line ending with CR LF.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/number/format_real.h"

namespace diskmaps {

inline constexpr std::uint8_t kHighestSymmetryType = 3;
inline constexpr std::uint32_t kHighestDegree = 65535;
inline constexpr std::uint32_t kHighestMapCount = 65535;
inline constexpr int kHeaderLines = 3;
inline constexpr int kLinesPerMap = 3;
inline constexpr std::string_view kLineEnd = "\r\n";
// A record line with its line end.
inline constexpr std::size_t kRecordLineSize =
    kRealTextLength + kLineEnd.size();
inline constexpr std::size_t kMapSize = kLinesPerMap * kRecordLineSize;

// Types 2 (cyclic, Z(n)) and 3 (dihedral, D(n)) have a degree n; the others
// write 0 in its place.
constexpr bool HasDegree(std::uint8_t symmetry_type) {
  return symmetry_type >= 2;
}

// The header as the file gives it.
struct ParameterHeader {
  std::uint8_t SymmetryType = 0;
  std::uint16_t Degree = 0;
  std::uint16_t MapCount = 0;
};

// The value of a header line's text (without its line end) when it is
// decimal as the program writes it: digits only, no sign, no leading zero,
// "0" for zero, at most `highest`; nullopt otherwise.
std::optional<std::uint32_t> ReadHeaderNumber(std::string_view text,
                                              std::uint32_t highest);

// The size in bytes of the whole file of `header`.
std::size_t ParameterFileSize(const ParameterHeader& header);

}  // namespace diskmaps
