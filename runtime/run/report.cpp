/*
 * Composes the report texts written when a run ends on a failure, and the module file name they
 * show.
 */
#include "runtime/run/report.h"

#include <algorithm>

#include "runtime/channel/console_line_ends.h"
#include "runtime/number/integer_text.h"
#include "runtime/platform/platform.h"
#include "runtime/run/text_builder.h"

namespace diskmaps {

ReportText ComposeFailureReport(const Exception& failure,
                                std::string_view module_name) {
  ReportText report;
  TextBuilder builder(report.bytes, sizeof report.bytes);
  builder.Append(messages::kReportException);
  builder.Append(failure.ClassName());
  builder.Append(messages::kReportInModule);
  builder.Append(module_name);
  builder.Append(messages::kReportAt);
  // Always 8 digits here, e.g. 0x8EDC prints as 00008EDC.
  builder.AppendHexadecimal(failure.Location(), 8);
  builder.Append(messages::kReportEnd);
  // The first line ends with a bare LF, inside the report's one text.
  const char line_feed = static_cast<char>(kLineFeed);
  builder.Append({&line_feed, 1});
  const std::string_view message = failure.MessageText();
  builder.Append(message);
  // A full stop is added unless the message is empty or already ends with one: "Fin." stays, and
  // "a.b" becomes "a.b.".
  if (!message.empty() && message.back() != '.') builder.Append(".");
  report.length = builder.Length();
  return report;
}

ReportText ComposePlainReport(std::int32_t error_number,
                              std::uint32_t location) {
  // The number ends at the 17th character; the location fills the last 8.
  constexpr std::size_t kNumberEnd = 17;
  constexpr std::size_t kLocationDigits = 8;
  ReportText report;
  const std::string_view model = messages::kPlainReportTemplate;
  std::copy(model.begin(), model.end(), report.bytes);
  report.length = model.size();
  char number[kMaxDecimalLength];
  char* const number_end = WriteDecimal(error_number, number);
  // Right-aligns the number so it ends before index 17, over the template's blanks: 5 gives
  // "Runtime error   5", and 1234 fills the gap to give "Runtime error1234".
  std::copy_backward(number, number_end, report.bytes + kNumberEnd);
  // The location overwrites the last 8 of the template's bytes.
  WriteHexadecimal(location, kLocationDigits,
                   report.bytes + report.length - kLocationDigits);
  return report;
}

std::string_view ModuleFileName(std::string_view path) {
  // The path is cut before the separator is searched for, so the name comes from at most
  // kMaxModulePathLength bytes; a trailing separator leaves an empty name.
  path = path.substr(0, kMaxModulePathLength);
  const std::size_t separator = path.rfind(kPathSeparator);
  return separator == std::string_view::npos ? path
                                             : path.substr(separator + 1);
}

}  // namespace diskmaps
