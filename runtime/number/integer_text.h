#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace diskmaps {

// The writers of every integer that the program shows. Each writes into the
// caller's buffer and returns the end of what it wrote. Every decimal digit
// comes from the one table of digit pairs below.

// "00" to "99", two characters per entry.
inline constexpr std::array<char, 200> kDecimalDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the two digits of `value` (below 100) at `out`, as one two-byte
// copy at run time.
constexpr void WriteDigitPair(std::uint64_t value, char* out) {
  const char* pair = &kDecimalDigitPairs[static_cast<std::size_t>(2 * value)];
  if (std::is_constant_evaluated()) {
    out[0] = pair[0];
    out[1] = pair[1];
  } else {
    std::memcpy(out, pair, 2);
  }
}

// Longest signed decimal text of a 32-bit integer: "-2147483648".
inline constexpr std::size_t kMaxDecimalLength = 11;
// Longest hexadecimal text of a 64-bit integer.
inline constexpr std::size_t kMaxHexadecimalLength = 16;

// Signed decimal, without leading zeros or blanks.
char* WriteDecimal(std::int32_t value, char* out);
// Uppercase hexadecimal, with leading zeros up to `min_digits` digits (at
// most kMaxHexadecimalLength).
char* WriteHexadecimal(std::uint64_t value, std::size_t min_digits, char* out);

}  // namespace diskmaps
