#include "runtime/run/text_builder.h"

#include <algorithm>

#include "runtime/number/integer_text.h"

namespace diskmaps {

void TextBuilder::Append(std::string_view text) {
  const std::size_t count = std::min(text.size(), capacity_ - length_);
  std::copy_n(text.data(), count, out_ + length_);
  length_ += count;
}

void TextBuilder::AppendDecimal(std::int32_t value) {
  char digits[kMaxDecimalLength];
  Append({digits, WriteDecimal(value, digits)});
}

void TextBuilder::AppendHexadecimal(std::uint64_t value,
                                    std::size_t min_digits) {
  char digits[kMaxHexadecimalLength];
  Append({digits, WriteHexadecimal(value, min_digits, digits)});
}

}  // namespace diskmaps
