#pragma once

// The layout of a parameter file read from its bytes: the three header
// lines, then three lines of 23 characters per map, each ending with CR LF,
// and nothing after the last map.

#include <cstddef>
#include <string>
#include <string_view>

namespace diskmaps::inspect {

struct FileCheck;

// The record lines of the maps whose three lines have their layout.
class RecordLines {
 public:
  RecordLines() = default;
  RecordLines(std::string_view bytes, std::size_t records_start)
      : bytes_(bytes), records_start_(records_start) {}
  // Line `number` (from 1, after the header) without its line end.
  std::string_view Line(std::size_t number) const;

 private:
  std::string_view bytes_;
  std::size_t records_start_ = 0;
};

// Reads the header into `check` (header_read, header), counts the whole
// maps (whole_maps: those whose lines have 23 characters and CR LF) and sets
// the first problem of layout, with its line. A record line whose 23
// characters are not the text of a real differs from the program's line,
// and the check names it then (ShapeProblem).
RecordLines ReadRecordLines(std::string_view bytes, FileCheck& check);

// The problem of a record line whose 23 characters are not the text of a
// real, or "" when they are.
std::string ShapeProblem(std::string_view line);

// `bytes` as a readable quotation: printable ASCII as it is, other bytes as
// \xNN, cut after 40 bytes.
std::string Printable(std::string_view bytes);

}  // namespace diskmaps::inspect
