#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace diskmaps {

// Appends text and numbers to a fixed buffer, cutting what does not fit.
// It allocates nothing, so that a report can be built inside a fault
// handler.
class TextBuilder {
 public:
  TextBuilder(char* out, std::size_t capacity)
      : out_(out), capacity_(capacity) {}

  void Append(std::string_view text);
  // Signed decimal, no leading zeros or blanks.
  void AppendDecimal(std::int32_t value);
  // Uppercase hexadecimal, with leading zeros up to `min_digits` digits.
  void AppendHexadecimal(std::uint64_t value, std::size_t min_digits);
  std::size_t Length() const { return length_; }
  std::string_view View() const { return {out_, length_}; }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace diskmaps
