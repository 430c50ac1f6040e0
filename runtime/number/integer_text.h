#pragma once

#include <cstddef>
#include <cstdint>

namespace diskmaps {

// The writers of every integer that the program shows. Each writes into the
// caller's buffer and returns the end of what it wrote.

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
