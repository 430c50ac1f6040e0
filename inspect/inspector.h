#pragma once

// diskmaps-inspect [--bounds MIN MAX] [--svg PICTURE.svg] FILE...
// Checks each parameter file, prints one summary each and names the files
// drawn from the same seed together. Exit status 0 when every file is whole
// and consistent, 1 when one is not, 2 when a file cannot be read or the
// arguments are wrong.

#include <span>
#include <string>
#include <string_view>

namespace diskmaps::inspect {

inline constexpr int kExitConsistent = 0;
inline constexpr int kExitInconsistent = 1;
inline constexpr int kExitTrouble = 2;

// Runs the checker on `arguments` (without the program's name); the text
// for the standard output is appended to `out`. Files are read and the
// pictures written through the current platform.
int RunInspector(std::span<const std::string_view> arguments, std::string& out);

}  // namespace diskmaps::inspect
