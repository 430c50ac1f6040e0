/*
 * Checks both writers against literal texts, writing each case into a buffer exactly as long as
 * the widest text and reading it back from the buffer's start to the returned end.
 */
#include "runtime/number/integer_text.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace diskmaps {
namespace {

TEST(IntegerTextTest, DecimalOfEveryMagnitudeAndSign) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {203, "203"},
      {1000000, "1000000"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const auto& test : cases) {
    // No room for a terminating NUL, so "-2147483648" fills every byte and only the returned end
    // bounds the text.
    char text[kMaxDecimalLength];
    EXPECT_EQ(std::string(text, WriteDecimal(test.value, text)), test.text);
  }
}

TEST(IntegerTextTest, HexadecimalPaddedToTheLeastDigits) {
  const struct {
    std::uint64_t value;
    std::size_t min_digits;
    const char* text;
  } cases[] = {
      {0, 1, "0"},
      {0, 8, "00000000"},
      {0x8EDC, 8, "00008EDC"},
      {0xC0000005, 1, "C0000005"},
      {0x7FFF12345678, 8, "7FFF12345678"},
      {UINT64_MAX, 8, "FFFFFFFFFFFFFFFF"},
      {0xAB, 40, "00000000000000AB"},  // cut to the widest text
  };
  for (const auto& test : cases) {
    // 40 wanted digits against 16 bytes here shows that min_digits is cut to kMaxHexadecimalLength
    // before any padding.
    char text[kMaxHexadecimalLength];
    EXPECT_EQ(
        std::string(text, WriteHexadecimal(test.value, test.min_digits, text)),
        test.text);
  }
}

}  // namespace
}  // namespace diskmaps
