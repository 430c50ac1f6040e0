#pragma once

// Whole files read and written through the current platform.

#include <string>
#include <string_view>

namespace diskmaps::inspect {

// The largest file that the checker reads: one byte more than the largest
// parameter file, so that a longer file is seen to be longer.
inline constexpr std::size_t kLargestRead = 75 * 65535 + 17 + 1;

// Reads the file `name` into `bytes`, at most kLargestRead bytes; returns ""
// or the text of the failure.
std::string ReadWholeFile(std::string_view name, std::string& bytes);

// Creates or empties the file `name` and writes `bytes`; returns "" or the
// text of the failure.
std::string WriteWholeFile(std::string_view name, std::string_view bytes);

// Writes `text` on the standard output.
void WriteStandardOutput(std::string_view text);

}  // namespace diskmaps::inspect
