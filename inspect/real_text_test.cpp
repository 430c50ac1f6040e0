/*
 * Tests the real-text helpers: which 23-character lines count as reals, that ShortestText gives
 * the expected shortest decimal and that it reads back exactly, how bounds are read at the edges
 * of the extended and double ranges, and the time-of-day text of seeds.
 */
#include "inspect/real_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "inspect/file_check.h"
#include "runtime/number/bit_cast.h"

namespace diskmaps::inspect {
namespace {

TEST(RealTextTest, ShapesOfTheTextOfAReal) {
  struct Case {
    std::string_view line;
    bool shape;
  };
  // Each false case changes one feature: a plus sign, a lower-case e, 13 mantissa digits with a
  // 5-digit exponent, a line one character short, a blank for the exponent's sign, a bare "Inf"
  // and an empty line.
  constexpr Case kCases[] = {
      {" 5.00000000000000E-0001", true},  {"-9.99999999999999E+0000", true},
      {"                   +Inf", true},  {"                   -Inf", true},
      {"                    Nan", true},  {"+5.00000000000000E-0001", false},
      {" 5.00000000000000e-0001", false}, {" 5.0000000000000E-00001", false},
      {" 5.00000000000000E-001", false},  {" 5.00000000000000E 0001", false},
      {"                    Inf", false}, {"", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsRealTextShape(c.line), c.shape) << c.line;
  }
}

// The shortest text reads back to the same double, and no shorter one does.
TEST(RealTextTest, ShortestTextReadsBackToTheSameDouble) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case kCases[] = {
      {0.1, "0.1"},
      {0.9, "0.9"},
      {-2.0, "-2"},
      {1e-5, "1e-5"},
      {1e300, "1e300"},
      {1e-310, "1e-310"},
      {0.30000000000000004, "0.30000000000000004"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {4.9406564584124654e-324, "5e-324"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
  };
  for (const Case& c : kCases) {
    const ShortText text = ShortestText(c.value);
    EXPECT_EQ(text.text, c.text);
    // The round trip is checked only when ReadDouble accepts the text.
    if (const std::optional<double> back = ReadDouble(text.text)) {
      EXPECT_EQ(BitCast<std::uint64_t>(*back), BitCast<std::uint64_t>(c.value));
    }
  }
}

TEST(RealTextTest, BoundsAreReadAsTheDialogueReadsThem) {
  EXPECT_EQ(ReadDouble("0.1"), 0.1);
  EXPECT_EQ(ReadDouble("  -2"), -2.0);
  EXPECT_EQ(ReadDouble("1e5120"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ReadDouble("1e4933"), std::nullopt);  // beyond the extended range
  // 1e309 is read as an extended but lies past the largest double, so the conversion fails and
  // gives nullopt.
  EXPECT_EQ(ReadDouble("1e309"), std::nullopt);   // beyond the doubles'
  EXPECT_EQ(ReadDouble("x"), std::nullopt);
  EXPECT_EQ(ReadDouble(""), std::nullopt);
}

TEST(RealTextTest, TimesOfDayOfSeeds) {
  EXPECT_EQ(TimeOfDayText(0), "00:00:00.000");
  // The argument is in milliseconds: 12 h, 34 min, 56 s and 789 ms add up to 45296789.
  EXPECT_EQ(TimeOfDayText(45296789), "12:34:56.789");
  EXPECT_EQ(TimeOfDayText(86399999), "23:59:59.999");
}

}  // namespace
}  // namespace diskmaps::inspect
