#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/failure/exceptions.h"

namespace diskmaps {

// Longest report text: "Exception <class> dans le module <260 bytes> à
// <8 digits>." LF, then a message with its full stop.
inline constexpr std::size_t kMaxReportLength = 768;
struct ReportText {
  char bytes[kMaxReportLength];
  std::size_t length = 0;
  std::string_view View() const { return {bytes, length}; }
};

// The report text of `failure` in `module_name`, without its final line end.
ReportText ComposeFailureReport(const Exception& failure,
                                std::string_view module_name);

// The report of a run-time error raised outside the failure layer:
// "Runtime error nnnn at hhhhhhhh", 29 bytes.
inline constexpr std::size_t kPlainReportLength = 29;
ReportText ComposePlainReport(std::int32_t error_number,
                              std::uint32_t location);

// A module's file name without its directory, from its path cut to
// kMaxModulePathLength bytes.
std::string_view ModuleFileName(std::string_view path);

}  // namespace diskmaps
