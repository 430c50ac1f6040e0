/*
 * Checks header-number parsing against accepted and refused texts, and checks file sizes computed
 * from headers.
 */
#include "runtime/records/parameter_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace diskmaps {
namespace {

TEST(ParameterLayoutTest, HeaderNumbersAreDecimalAsWritten) {
  struct Case {
    std::string_view text;
    std::uint32_t highest;
    std::optional<std::uint32_t> value;
  };
  // Each case pairs a text and its limit with the expected value, or nullopt; "99999999999" fails
  // on its length before any digit is read.
  constexpr Case kCases[] = {
      {"0", 3, 0},
      {"3", 3, 3},
      {"4", 3, std::nullopt},
      {"65535", 65535, 65535},
      {"65536", 65535, std::nullopt},
      {"", 3, std::nullopt},
      {"01", 65535, std::nullopt},
      {"00", 65535, std::nullopt},
      {"+1", 65535, std::nullopt},
      {" 1", 65535, std::nullopt},
      {"1 ", 65535, std::nullopt},
      {"99999999999", 65535, std::nullopt},
      {"1a", 65535, std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadHeaderNumber(c.text, c.highest), c.value) << c.text;
  }
}

TEST(ParameterLayoutTest, FileSizesOfTheExamples) {
  // Two maps: 1+1+1 header digits, 6 line-end bytes and 2×75 map bytes give 159.
  EXPECT_EQ(ParameterFileSize({0, 0, 2}), 159u);
  EXPECT_EQ(ParameterFileSize({3, 8, 15}), 1135u);
  EXPECT_EQ(ParameterFileSize({1, 0, 0}), 9u);
  // A degree given to a type without one is written as 0.
  EXPECT_EQ(ParameterFileSize({1, 500, 0}), 9u);
  // In the largest header, 1+5+5 digits and 6 line-end bytes make the 17.
  EXPECT_EQ(ParameterFileSize({3, 65535, 65535}), 75u * 65535 + 17);
}

}  // namespace
}  // namespace diskmaps
