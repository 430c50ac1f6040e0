/*
 * Fills a caller's fixed buffer with text and numbers; each append copies only what still fits and
 * drops the rest. Numbers are first written into a stack array sized for their longest text, then
 * appended like any other text.
 */
#include "runtime/run/text_builder.h"

#include <algorithm>

#include "runtime/number/integer_text.h"

namespace diskmaps {

void TextBuilder::Append(std::string_view text) {
  // `length_` only grows by counts clipped to the free space, so the subtraction cannot wrap; with
  // capacity 10, length 8 and a 5-character text, 2 characters are copied.
  const std::size_t count = std::min(text.size(), capacity_ - length_);
  std::copy_n(text.data(), count, out_ + length_);
  length_ += count;
}

void TextBuilder::AppendDecimal(std::int32_t value) {
  char digits[kMaxDecimalLength];
  const char* const end = WriteDecimal(value, digits);
  Append({digits, static_cast<std::size_t>(end - digits)});
}

void TextBuilder::AppendHexadecimal(std::uint64_t value,
                                    std::size_t min_digits) {
  char digits[kMaxHexadecimalLength];
  const char* const end = WriteHexadecimal(value, min_digits, digits);
  Append({digits, static_cast<std::size_t>(end - digits)});
}

}  // namespace diskmaps
