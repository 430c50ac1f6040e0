#include "runtime/number/integer_text.h"

#include <algorithm>

namespace diskmaps {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Writes the digits of `value` in `base` leftwards from `end`, at least
// `min_digits` of them; returns their start.
char* WriteDigitsLeftwards(std::uint64_t value, unsigned base,
                           std::size_t min_digits, char* end) {
  char* start = end;
  do {
    *--start = kDigits[value % base];
    value /= base;
  } while (value != 0);
  while (static_cast<std::size_t>(end - start) < min_digits) *--start = '0';
  return start;
}

}  // namespace

char* WriteDecimal(std::int32_t value, char* out) {
  char digits[kMaxDecimalLength];
  char* const end = digits + kMaxDecimalLength;
  // The magnitude as unsigned, so that the most negative value has one.
  const std::uint32_t magnitude = value < 0
                                      ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  char* start = WriteDigitsLeftwards(magnitude, 10, 1, end);
  if (value < 0) *--start = '-';
  return std::copy(start, end, out);
}

char* WriteHexadecimal(std::uint64_t value, std::size_t min_digits, char* out) {
  char digits[kMaxHexadecimalLength];
  char* const end = digits + kMaxHexadecimalLength;
  char* start = WriteDigitsLeftwards(
      value, 16, std::min(min_digits, kMaxHexadecimalLength), end);
  return std::copy(start, end, out);
}

}  // namespace diskmaps
