/*
 * Builds an SVG picture of a parameter file's maps as dots in the unit disk, coloured by their r0.
 * PointsOf reads the file's layout again into a fresh FileCheck and converts each whole map's x, y
 * and r0 to doubles. SvgPicture takes the colour range from the checked bounds, or else from the
 * drawn r0 values, and groups the dots into one path per colour. It then adds the circle, the
 * axes, the legend and the escaped title.
 */
#include "inspect/svg_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "inspect/real_text.h"
#include "inspect/record_lines.h"
#include "runtime/records/parameter_layout.h"

namespace diskmaps::inspect {
namespace {

// The colour scale, from the lower bound to the upper one.
constexpr std::array<const char*, 12> kScale = {
    "#30123b", "#4145ab", "#4675ed", "#39a2fc", "#1bcfd4", "#24eca6",
    "#61fc6c", "#a4fc3b", "#d1e834", "#f3c63a", "#fe9b2d", "#e1440f"};

// Coordinates are printed with one decimal, so 300 is written as "300.0".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Escapes the characters that XML reserves.
std::string XmlText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        // Control bytes and bytes from 0x7F up become "?", so the title carries only printable
        // ASCII.
        escaped += static_cast<unsigned char>(c) < 0x20 ||
                           static_cast<unsigned char>(c) >= 0x7F
                       ? '?'
                       : c;
    }
  }
  return escaped;
}

struct Point {
  double x;
  double y;
  double r0;
};

std::vector<Point> PointsOf(std::string_view bytes, const FileCheck& check) {
  std::vector<Point> points;
  // Without a header the record lines cannot be located, so nothing is drawn.
  if (!check.header_read) return points;
  // A separate FileCheck, because the caller's check is const; only its whole_maps and the line
  // positions are used.
  FileCheck layout;
  const RecordLines lines = ReadRecordLines(bytes, layout);
  points.reserve(layout.whole_maps);
  for (std::size_t map = 0; map < layout.whole_maps; ++map) {
    const std::size_t first = kHeaderLines + kLinesPerMap * map + 1;
    const std::optional<Extended> x = ReadRealText(lines.Line(first));
    const std::optional<Extended> y = ReadRealText(lines.Line(first + 1));
    const std::optional<Extended> r0 = ReadRealText(lines.Line(first + 2));
    // A map whose x or y is not a readable finite real, a special text for example, is left out of
    // the picture.
    if (!x || !y) continue;
    const std::string_view r0_text = lines.Line(first + 2);
    double r0_value = 0;
    // An infinite r0 is recognised by "Inf" in its special text, with a minus for -∞; Nan and
    // unreadable texts stay at 0.
    if (r0) {
      r0_value = RoughDouble(*r0);
    } else if (r0_text.find("Inf") != std::string_view::npos) {
      r0_value =
          r0_text.find('-') != std::string_view::npos ? -HUGE_VAL : HUGE_VAL;
    }
    points.push_back({RoughDouble(*x), RoughDouble(*y), r0_value});
  }
  return points;
}

}  // namespace

std::string SvgPicture(std::string_view bytes, const FileCheck& check,
                       std::string_view title) {
  const std::vector<Point> points = PointsOf(bytes, check);
  // The scale: between the bounds when known, else between the r0 drawn.
  double low = 0;
  double high = 0;
  // The bounds set the scale only when both are finite; min and max order them, so bounds given
  // the wrong way round still work.
  if (check.bounds_known && std::isfinite(check.r0_min) &&
      std::isfinite(check.r0_max)) {
    low = std::min(check.r0_min, check.r0_max);
    high = std::max(check.r0_min, check.r0_max);
  } else if (!points.empty()) {
    low = HUGE_VAL;
    high = -HUGE_VAL;
    // Infinite r0 values are left out of the range; if none is finite, low stays above high and
    // the range falls back to 0 to 0.
    for (const Point& p : points) {
      if (std::isfinite(p.r0)) {
        low = std::min(low, p.r0);
        high = std::max(high, p.r0);
      }
    }
    if (low > high) low = high = 0;
  }
  const auto shade = [&](double r0) -> std::size_t {
    // With an empty range, or for a NaN, the dot takes the first colour. With low 0 and high 1, r0
    // = 0.5 gives t = 0.5 and index 6, while r0 = 1 gives 12, which is capped at 11.
    if (!(high > low) || std::isnan(r0)) return 0;
    const double t = std::clamp((r0 - low) / (high - low), 0.0, 1.0);
    return std::min(
        kScale.size() - 1,
        static_cast<std::size_t>(t * static_cast<double>(kScale.size())));
  };
  // One path per colour: each dot a zero-length stroke with round caps.
  std::array<std::string, kScale.size()> paths;
  for (const Point& p : points) {
    std::string& path = paths[shade(p.r0)];
    path += 'M';
    // The disk maps x from -1 to 1 onto 30 to 570 pixels; y is subtracted because SVG's y axis
    // points down.
    path += Number(kDiskCentreX + p.x * kDiskRadius);
    path += ' ';
    path += Number(kDiskCentreY - p.y * kDiskRadius);
    // A zero-length segment, which the round line caps turn into a dot.
    path += "h0";
  }
  const double dot = points.size() > 2000 ? 1.6 : 4.0;

  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" +
                    std::to_string(kPictureWidth) + "' height='" +
                    std::to_string(kPictureHeight) + "' viewBox='0 0 " +
                    std::to_string(kPictureWidth) + " " +
                    std::to_string(kPictureHeight) +
                    "'>\n<rect width='100%' height='100%' fill='white'/>\n";
  svg += "<text x='20' y='30' font-family='sans-serif' font-size='15'>" +
         XmlText(title) + "</text>\n";
  const std::string cx = Number(kDiskCentreX);
  const std::string cy = Number(kDiskCentreY);
  const std::string r = Number(kDiskRadius);
  // The circle and two axes through its centre, which reach 10 pixels past the disk on each side.
  svg += "<g fill='none' stroke='#888' stroke-width='1'>\n<circle cx='" + cx +
         "' cy='" + cy + "' r='" + r + "'/>\n<path d='M" +
         Number(kDiskCentreX - kDiskRadius - 10) + " " + cy + "H" +
         Number(kDiskCentreX + kDiskRadius + 10) + "M" + cx + " " +
         Number(kDiskCentreY - kDiskRadius - 10) + "V" +
         Number(kDiskCentreY + kDiskRadius + 10) + "'/>\n</g>\n";
  svg += "<g fill='none' stroke-linecap='round' stroke-width='" + Number(dot) +
         "'>\n";
  for (std::size_t i = 0; i < kScale.size(); ++i) {
    if (paths[i].empty()) continue;
    svg += "<path stroke='" + std::string(kScale[i]) + "' d='" + paths[i] +
           "'/>\n";
  }
  svg += "</g>\n";
  // The legend: the scale from the lower bound (bottom) to the upper one.
  constexpr double kLegendX = 630;
  constexpr double kLegendTop = 120;
  constexpr double kLegendHeight = 440;
  const double step = kLegendHeight / static_cast<double>(kScale.size());
  for (std::size_t i = 0; i < kScale.size(); ++i) {
    // Box i is stacked up from the bottom, so colour 0 sits next to the lower label; each of the
    // 12 boxes is 440 / 12, about 36.7 pixels, tall.
    svg +=
        "<rect x='" + Number(kLegendX) + "' y='" +
        Number(kLegendTop + kLegendHeight - step * static_cast<double>(i + 1)) +
        "' width='24' height='" + Number(step) + "' fill='" + kScale[i] +
        "'/>\n";
  }
  const auto label = [&](double y, const std::string& text) {
    svg += "<text x='" + Number(kLegendX - 10) + "' y='" + Number(y) +
           "' font-family='sans-serif' font-size='13'>" + XmlText(text) +
           "</text>\n";
  };
  label(kLegendTop - 30, "r0");
  // The range ends are written with ShortestText, so 0.5 appears as "0.5" and not with 17 digits.
  label(kLegendTop - 8, ShortestText(high).text);
  label(kLegendTop + kLegendHeight + 20, ShortestText(low).text);
  svg += "</svg>\n";
  return svg;
}

}  // namespace diskmaps::inspect
