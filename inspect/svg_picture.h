#pragma once

// The picture of a parameter file: the unit circle and its axes, each map's
// point (x, y) as a dot coloured by its r0 on a scale between the bounds,
// the scale's legend, and a title.

#include <string>
#include <string_view>

#include "inspect/file_check.h"

namespace diskmaps::inspect {

// The SVG text of the picture of `bytes`, whose check is `check`: the maps
// whose lines have their layout are drawn.
std::string SvgPicture(std::string_view bytes, const FileCheck& check,
                       std::string_view title);

// The picture's geometry, for its tests: the disk's centre and radius in
// pixels of the picture's own size.
inline constexpr int kPictureWidth = 720;
inline constexpr int kPictureHeight = 640;
inline constexpr double kDiskCentreX = 300;
inline constexpr double kDiskCentreY = 340;
inline constexpr double kDiskRadius = 270;

}  // namespace diskmaps::inspect
