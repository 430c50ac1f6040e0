// diskmaps-inspect's reader on any bytes: the check of a parameter file and
// its picture never fail and never read outside the bytes; a problem is
// always named with a line of the file, and a whole, consistent file has a
// seed unless it holds no map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inspect/file_check.h"
#include "inspect/svg_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using diskmaps::inspect::CheckParameterFile;
  using diskmaps::inspect::FileCheck;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const FileCheck check = CheckParameterFile(bytes, {});
  if (!check.Consistent() && check.problem.empty()) std::abort();
  if (check.Consistent() && check.header_read && check.header.MapCount != 0 &&
      !check.has_seed) {
    std::abort();
  }
  // The picture of the first few hundred maps at most, to keep runs short.
  if (size < 8192) {
    const auto picture = diskmaps::inspect::SvgPicture(bytes, check, "fuzz");
    if (picture.empty()) std::abort();
  }
  return 0;
}
