/*
 * Reads and writes the 23-character texts of reals in parameter files, and finds the shortest
 * decimal text for a double. IsRealTextShape checks the fixed layout character by character.
 * ReadRealText and ReadDouble copy their text into a zero-terminated buffer and parse it through
 * ParseToken, which turns both a failed parse and an overflow into nullopt. ShortestText tries 1
 * to 17 significant digits with printf and keeps the first text that ReadDouble reads back bit for
 * bit.
 */
#include "inspect/real_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/failure/exceptions.h"
#include "runtime/number/bit_cast.h"
#include "runtime/number/format_real.h"
#include "runtime/number/parse.h"

namespace diskmaps::inspect {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return std::ranges::all_of(text, IsDigit);
}

// The special texts are right-aligned in the 23 characters; they pass the shape check, but
// ReadRealText rejects them because their line[1] is a blank.
constexpr std::string_view kPositiveInfinity = "                   +Inf";
constexpr std::string_view kNegativeInfinity = "                   -Inf";
constexpr std::string_view kNan = "                    Nan";

// A token read as the program reads a real; nullopt when it is none, or when
// reading it overflows (the program's run would end there).
std::optional<Extended> ParseToken(const char* token) {
  try {
    bool ok = false;
    const Extended value = ParseReal(token, ok);
    if (!ok) return std::nullopt;
    return value;
  } catch (const EMathError&) {
    return std::nullopt;
  }
}

// "1e+300" as "1e300" and "1e-05" as "1e-5".
void TidyExponent(char* text) {
  char* exponent = std::strchr(text, 'e');
  if (exponent == nullptr) return;
  char* out = exponent + 1;
  const char* in = exponent + 1;
  if (*in == '+') ++in;
  // A minus is kept and leading zeros are dropped, but the last digit stays, so "e+00" becomes
  // "e0" and "e-05" becomes "e-5".
  if (*in == '-') *out++ = *in++;
  while (*in == '0' && in[1] != '\0') ++in;
  while (*in != '\0') *out++ = *in++;
  *out = '\0';
}

}  // namespace

bool IsRealTextShape(std::string_view line) {
  if (line.size() != static_cast<std::size_t>(kRealTextLength)) return false;
  if (line == kPositiveInfinity || line == kNegativeInfinity || line == kNan) {
    return true;
  }
  return (line[0] == ' ' || line[0] == '-') && IsDigit(line[1]) &&
         line[2] == '.' && AllDigits(line.substr(3, 14)) && line[17] == 'E' &&
         (line[18] == '+' || line[18] == '-') && AllDigits(line.substr(19, 4));
}

std::optional<Extended> ReadRealText(std::string_view line) {
  // line[1] is a blank only in the special texts, so infinities and Nan give nullopt.
  if (!IsRealTextShape(line) || line[1] == ' ') return std::nullopt;
  // Zero-initialised and one longer than the text, so the copied token stays terminated for
  // ParseReal.
  char token[kRealTextLength + 1] = {};
  line.copy(token, line.size());
  return ParseToken(token);
}

std::string RealText(Extended value) {
  char text[kRealTextLength];
  FormatRealDefault(value, text);
  return {text, sizeof text};
}

std::optional<double> ReadDouble(std::string_view text) {
  constexpr std::size_t kLongest = 400;
  if (text.empty() || text.size() > kLongest) return std::nullopt;
  char token[kLongest + 1] = {};
  text.copy(token, text.size());
  const std::optional<Extended> value = ParseToken(token);
  if (!value) return std::nullopt;
  try {
    return ExtendedToDouble(*value);
  } catch (const EMathError&) {
    return std::nullopt;  // beyond the doubles' range
  }
}

double RoughDouble(Extended value) {
  try {
    return ExtendedToDouble(value);
  } catch (const EMathError&) {
    return value.Sign() ? -HUGE_VAL : HUGE_VAL;
  }
}

ShortText ShortestText(double value) {
  // Infinities report 0 digits; zero reports 1 digit and keeps its sign, so -0.0 gives "-0".
  if (std::isinf(value)) return {value < 0 ? "-Inf" : "+Inf", 0};
  if (value == 0) return {std::signbit(value) ? "-0" : "0", 1};
  constexpr int kMostDigits = 17;
  char text[40];
  // For 0.1, "%.1g" gives "0.1", which reads back to the same bits, so the loop stops with digits
  // = 1.
  for (int digits = 1; digits <= kMostDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    TidyExponent(text);
    const std::optional<double> back = ReadDouble(text);
    if (back &&
        BitCast<std::uint64_t>(*back) == BitCast<std::uint64_t>(value)) {
      return {text, digits};
    }
  }
  // Reached only when no length from 1 to 17 read back exactly; the 17-digit text is returned as
  // it is.
  std::snprintf(text, sizeof text, "%.*g", kMostDigits, value);
  TidyExponent(text);
  return {text, kMostDigits};
}

}  // namespace diskmaps::inspect
