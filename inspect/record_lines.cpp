/*
 * Walks a parameter file's bytes line by line, checking the layout of its three header lines and
 * of the three record lines per map, and stores the first problem found, with its line number, in
 * a FileCheck. ReadRecordLines drives the walk: ReadHeader parses and range-checks the header, and
 * each record line is then checked only for its length and its CR LF. The fuller shape check is
 * left to RecordLineProblem when a failure is described, and to ShapeProblem for the caller.
 * RecordLines keeps the bytes and the start of the records, so any record line is found by
 * arithmetic.
 */
#include "inspect/record_lines.h"

#include <cstdio>
#include <string>

#include "inspect/file_check.h"
#include "inspect/real_text.h"
#include "runtime/records/parameter_layout.h"

namespace diskmaps::inspect {
namespace {

// One line of the file from `position`.
struct LineRead {
  enum Kind { kLine, kEndOfFile, kNoLineEnd, kLineFeedAlone };
  Kind kind = kEndOfFile;
  std::string_view text;  // without its line end
  std::size_t next = 0;   // where the next line starts
};

LineRead ReadLine(std::string_view bytes, std::size_t position) {
  // At or past the end, next stays at position, so repeated reads keep reporting the end of file.
  if (position >= bytes.size()) return {LineRead::kEndOfFile, {}, position};
  const std::size_t feed = bytes.find('\n', position);
  if (feed == std::string_view::npos) {
    return {LineRead::kNoLineEnd, bytes.substr(position), bytes.size()};
  }
  // An LF at position has no room for a CR before it, so an empty LF-only line counts as LF alone;
  // testing feed == position first keeps bytes[feed - 1] from reading before the line.
  if (feed == position || bytes[feed - 1] != '\r') {
    return {LineRead::kLineFeedAlone, bytes.substr(position, feed - position),
            feed + 1};
  }
  return {LineRead::kLine, bytes.substr(position, feed - 1 - position),
          feed + 1};
}

// Overwrites any earlier problem; callers return right after setting one, so only the first
// problem found is kept.
void Problem(FileCheck& check, std::size_t line, std::string text) {
  check.problem_line = line;
  check.problem = std::move(text);
}

// The problem of a line that is not whole, or false.
bool LineEndProblem(const LineRead& read, std::size_t line, FileCheck& check) {
  switch (read.kind) {
    case LineRead::kLine:
      return false;
    case LineRead::kLineFeedAlone:
      Problem(
          check, line,
          "ends with LF alone, without CR: \"" + Printable(read.text) + "\"");
      return true;
    case LineRead::kNoLineEnd:
      Problem(check, line, "has no line end: the file ends inside it");
      return true;
    case LineRead::kEndOfFile:
      Problem(check, line, "is missing: the file ends before it");
      return true;
  }
  // Reached only if kind holds a value outside its enum.
  return true;
}

constexpr const char* kHeaderNames[] = {"symmetry type", "degree",
                                        "number of maps"};

bool ReadHeader(std::string_view bytes, FileCheck& check,
                std::size_t& position) {
  std::uint32_t values[kHeaderLines] = {};
  for (int index = 0; index < kHeaderLines; ++index) {
    const std::size_t line = static_cast<std::size_t>(index) + 1;
    const LineRead read = ReadLine(bytes, position);
    if (LineEndProblem(read, line, check)) return false;
    // Each header line's upper bound: the symmetry type for the first line and the map count for
    // the third; the degree's bound depends on the symmetry type already read, and is 0 when that
    // type has no degree.
    std::uint32_t highest = kHighestMapCount;
    if (index == 0) highest = kHighestSymmetryType;
    if (index == 1) {
      highest =
          HasDegree(static_cast<std::uint8_t>(values[0])) ? kHighestDegree : 0;
    }
    const std::optional<std::uint32_t> value =
        ReadHeaderNumber(read.text, highest);
    if (!value) {
      Problem(check, line,
              std::string("the ") + kHeaderNames[index] + " is \"" +
                  Printable(read.text) + "\", not a whole number from 0 to " +
                  std::to_string(highest) + " as the program writes it");
      return false;
    }
    values[index] = *value;
    position = read.next;
  }
  check.header.SymmetryType = static_cast<std::uint8_t>(values[0]);
  check.header.Degree = static_cast<std::uint16_t>(values[1]);
  check.header.MapCount = static_cast<std::uint16_t>(values[2]);
  check.header_read = true;
  return true;
}

// Whether the line at `position` has the length of a record line: 23
// characters and CR LF. Whether the 23 characters are the text of a real is
// seen when they are compared with the line that the program writes, and
// told only when they differ (IsWholeRecordLine).
bool IsRecordLine(std::string_view bytes, std::size_t position) {
  // position is tested first so that the subtraction cannot wrap; then the 23 characters must be
  // followed by CR and LF.
  return position <= bytes.size() &&
         bytes.size() - position >= kRecordLineSize &&
         bytes[position + kRealTextLength] == '\r' &&
         bytes[position + kRealTextLength + 1] == '\n';
}

bool IsWholeRecordLine(std::string_view bytes, std::size_t position) {
  return IsRecordLine(bytes, position) &&
         IsRealTextShape(bytes.substr(position, kRealTextLength));
}

// The problem of the record line at `position`, which is not whole.
void RecordLineProblem(std::string_view bytes, std::size_t position,
                       std::size_t line, std::size_t map_count,
                       FileCheck& check) {
  // Added to the end-of-file problems to say how far the file got, e.g. "; the file holds 2 whole
  // maps of 5".
  const std::string held = "; the file holds " +
                           std::to_string(check.whole_maps) +
                           " whole maps of " + std::to_string(map_count);
  const LineRead read = ReadLine(bytes, position);
  if (read.kind == LineRead::kEndOfFile) {
    Problem(check, line, "is missing: the file ends before it" + held);
    return;
  }
  if (read.kind == LineRead::kNoLineEnd) {
    Problem(check, line, "has no line end: the file ends inside it" + held);
    return;
  }
  if (LineEndProblem(read, line, check)) return;
  if (IsWholeRecordLine(bytes, position)) return;
  // A line ending in CR LF but of the wrong length lands here and is quoted.
  Problem(check, line,
          "is \"" + Printable(read.text) +
              "\", not the 23-character text of a real");
}

}  // namespace

std::string_view RecordLines::Line(std::size_t number) const {
  // Line numbers include the header, so line kHeaderLines + 1 starts at records_start_; every
  // record line has the same size, so no scanning is needed.
  return bytes_.substr(
      records_start_ + (number - kHeaderLines - 1) * kRecordLineSize,
      kRealTextLength);
}

RecordLines ReadRecordLines(std::string_view bytes, FileCheck& check) {
  std::size_t position = 0;
  if (bytes.empty()) {
    Problem(check, 1, "is missing: the file is empty");
    return {};
  }
  if (!ReadHeader(bytes, check, position)) return {};
  // Built before the records are checked, so the lines of the maps before a problem can still be
  // read.
  const RecordLines lines(bytes, position);
  const std::size_t map_count = check.header.MapCount;
  std::size_t line = kHeaderLines + 1;
  for (std::size_t map = 0; map < map_count; ++map) {
    for (int field = 0; field < kLinesPerMap; ++field, ++line) {
      if (!IsRecordLine(bytes, position)) {
        RecordLineProblem(bytes, position, line, map_count, check);
        return lines;
      }
      position += kRecordLineSize;
    }
    // Counted only after all of a map's lines pass, so a map cut short is not whole.
    check.whole_maps = map + 1;
  }
  // Bytes remain after the maps the header counts. Complete extra maps are counted, and only if
  // they run exactly to the end of the file is a disagreement of the map count reported; e.g. a
  // header of 2 over 3 whole maps gives "begins 1 more maps than the header's 2". Otherwise the
  // surplus is reported as lying beyond the maps.
  if (position < bytes.size()) {
    std::size_t more_maps = 0;
    for (std::size_t next = position;
         IsRecordLine(bytes, next) &&
         IsRecordLine(bytes, next + kRecordLineSize) &&
         IsRecordLine(bytes, next + 2 * kRecordLineSize);
         next += kMapSize) {
      ++more_maps;
      if (next + kMapSize == bytes.size()) {
        Problem(check, line,
                "begins " + std::to_string(more_maps) +
                    " more maps than the header's " +
                    std::to_string(map_count) +
                    ": the number of maps disagrees with the records");
        return lines;
      }
    }
    Problem(check, line,
            "is more than the file holds: the header gives " +
                std::to_string(map_count) + " maps, and they end before it");
  }
  return lines;
}

std::string ShapeProblem(std::string_view line) {
  // An empty result means the line has the shape of a real, so callers can test for "".
  if (IsRealTextShape(line)) return "";
  return "is \"" + Printable(line) + "\", not the 23-character text of a real";
}

std::string Printable(std::string_view bytes) {
  constexpr std::size_t kLongest = 40;
  std::string text;
  for (const char c : bytes.substr(0, kLongest)) {
    const auto byte = static_cast<unsigned char>(c);
    // The quote and the backslash are escaped as well, so the quotation is unambiguous inside its
    // quotes; a CR, for example, becomes \x0D.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  // The "..." marks a text cut at 40 bytes.
  if (bytes.size() > kLongest) text += "...";
  return text;
}

}  // namespace diskmaps::inspect
