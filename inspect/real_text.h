#pragma once

// The reals of a parameter file read back, and doubles written the short
// way, for the checker.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/number/extended.h"

namespace diskmaps::inspect {

// Whether `line` (without its line end) has the shape of the 23-character
// text of a real: a blank or "-", a digit, ".", 14 digits, "E", a sign and 4
// digits; or 19 blanks and "+Inf" or "-Inf"; or 20 blanks and "Nan".
bool IsRealTextShape(std::string_view line);

// The value of a 23-character text of a finite real, read as the program
// reads its answers; nullopt for the special texts.
std::optional<Extended> ReadRealText(std::string_view line);

// The 23 characters of FormatRealDefault.
std::string RealText(Extended value);

// `text` read as the program reads a real answer, then rounded to double;
// nullopt when it is no real or beyond the doubles' range.
std::optional<double> ReadDouble(std::string_view text);

// A value rounded to double, ±∞ beyond the doubles' range (an estimate; it
// never fails).
double RoughDouble(Extended value);

// The shortest decimal text that ReadDouble reads back as `value` exactly
// ("0.1", "-2", "1e-310", "inf" for an infinity), and its number of
// significant digits.
struct ShortText {
  std::string text;
  int digits = 0;
};
ShortText ShortestText(double value);

}  // namespace diskmaps::inspect
