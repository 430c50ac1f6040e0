#include "runtime/number/integer_text.h"

#include <algorithm>

namespace diskmaps {
namespace {

// Writes the decimal digits of `value` leftwards from `end`, two at a time;
// returns their start.
char* WriteDecimalLeftwards(std::uint32_t value, char* end) {
  while (value >= 100) {
    end -= 2;
    WriteDigitPair(value % 100, end);
    value /= 100;
  }
  if (value >= 10) {
    end -= 2;
    WriteDigitPair(value, end);
    return end;
  }
  // The second character of a pair is its units digit.
  *--end = kDecimalDigitPairs[2 * value + 1];
  return end;
}

constexpr char HexadecimalDigit(std::uint64_t digit) {
  return static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
}

}  // namespace

char* WriteDecimal(std::int32_t value, char* out) {
  char digits[kMaxDecimalLength];
  char* const end = digits + kMaxDecimalLength;
  // The magnitude as unsigned, so that the most negative value has one.
  const std::uint32_t magnitude = value < 0
                                      ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  char* start = WriteDecimalLeftwards(magnitude, end);
  if (value < 0) *--start = '-';
  return std::copy(start, end, out);
}

char* WriteHexadecimal(std::uint64_t value, std::size_t min_digits, char* out) {
  char digits[kMaxHexadecimalLength];
  char* const end = digits + kMaxHexadecimalLength;
  const std::size_t least = std::min(min_digits, kMaxHexadecimalLength);
  char* start = end;
  do {
    *--start = HexadecimalDigit(value % 16);
    value /= 16;
  } while (value != 0);
  while (static_cast<std::size_t>(end - start) < least) *--start = '0';
  return std::copy(start, end, out);
}

}  // namespace diskmaps
