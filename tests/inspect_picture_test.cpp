// The picture of diskmaps-inspect rendered by a real SVG renderer
// (rsvg-convert) to a bitmap, checked at the pixels of known points and
// outside the disk.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "inspect/inspector.h"
#include "inspect/svg_picture.h"
#include "testing/png_image.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

class InspectPictureTest : public ProgramTest {
 protected:
  std::string Path(const std::string& name) const {
    return directory_ + "/" + name;
  }
  // Writes f.txt with the program at a fixed clock and its picture.
  void Draw(const std::string& answers) {
    ProgramOptions options = Options();
    options.utc_millisecond_of_day = 45296789;
    options.input = answers + "f\n";
    ASSERT_EQ(RunDiskmaps(options).exit_code, 0);
    std::string out;
    const std::vector<std::string> arguments = {"--svg", Path("f.svg"),
                                                Path("f.txt")};
    const std::vector<std::string_view> views(arguments.begin(),
                                              arguments.end());
    ASSERT_EQ(inspect::RunInspector(views, out), 0) << out;
  }
  std::optional<PngImage> Rendered() const {
    const ProgramResult rendering = RunProgram(
        DISKMAPS_RSVG_CONVERT, {"-o", Path("f.png"), Path("f.svg")}, {});
    if (rendering.exit_code != 0) return std::nullopt;
    return ReadPng(ReadFile(Path("f.png")).value_or(""));
  }
};

bool IsWhite(Rgb c) { return c.red > 245 && c.green > 245 && c.blue > 245; }
// A colour of the scale, not white nor the grey of the circle and axes.
bool IsScaleColour(Rgb c) {
  const int high = std::max({c.red, c.green, c.blue});
  const int low = std::min({c.red, c.green, c.blue});
  return high - low > 20;
}

TEST_F(InspectPictureTest, DotsAtTheMapsPointsNothingOutsideTheDisk) {
  Draw("2\n8\n15\n0.1\n0.9\n");
  const std::optional<PngImage> image = Rendered();
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, static_cast<std::uint32_t>(inspect::kPictureWidth));
  ASSERT_EQ(image->height, static_cast<std::uint32_t>(inspect::kPictureHeight));
  // The points of the first maps of seed 45296789, from the file's lines.
  const std::string file = ReadFile(Path("f.txt")).value_or("");
  for (int map = 0; map < 15; ++map) {
    const std::size_t at = 10 + static_cast<std::size_t>(map) * 75;
    const double x = std::strtod(file.substr(at, 23).c_str(), nullptr);
    const double y = std::strtod(file.substr(at + 25, 23).c_str(), nullptr);
    const auto px = static_cast<std::uint32_t>(inspect::kDiskCentreX +
                                               x * inspect::kDiskRadius + 0.5);
    const auto py = static_cast<std::uint32_t>(inspect::kDiskCentreY -
                                               y * inspect::kDiskRadius + 0.5);
    EXPECT_TRUE(IsScaleColour(image->At(px, py)))
        << map << " " << x << " " << y;
  }
  // Outside the disk, away from the title and the legend: white.
  for (const auto& [px, py] :
       std::vector<std::pair<int, int>>{{20, 620},
                                        {560, 90},
                                        {40, 80},
                                        {580, 610},
                                        {300 + 200, 340 + 200}}) {
    EXPECT_TRUE(IsWhite(image->At(px, py))) << px << "," << py;
  }
  // The circle is drawn: its leftmost point on the horizontal axis.
  EXPECT_FALSE(IsWhite(image->At(30, 340)));
}

TEST_F(InspectPictureTest, LargestFileGivesASmallPicture) {
  Draw("3\n65535\n65535\n0.1\n0.9\n");
  const std::string svg = ReadFile(Path("f.svg")).value_or("");
  EXPECT_LT(svg.size(), 2u << 20);
  const std::optional<PngImage> image = Rendered();
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(IsWhite(image->At(560, 90)));
}

}  // namespace
}  // namespace diskmaps::testing
