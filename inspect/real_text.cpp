#include "inspect/real_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "runtime/failure/exceptions.h"
#include "runtime/number/decimal.h"

namespace diskmaps::inspect {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

constexpr std::string_view kPositiveInfinity = "                   +Inf";
constexpr std::string_view kNegativeInfinity = "                   -Inf";
constexpr std::string_view kNan = "                    Nan";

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
  if (!IsRealTextShape(line) || line[1] == ' ') return std::nullopt;
  char token[kRealTextLength + 1] = {};
  line.copy(token, line.size());
  bool ok = false;
  const Extended value = ParseReal(token, ok);
  if (!ok) return std::nullopt;
  return value;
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
  bool ok = false;
  const Extended value = ParseReal(token, ok);
  if (!ok) return std::nullopt;
  try {
    return ExtendedToDouble(value);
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
  if (std::isinf(value)) return {value < 0 ? "-inf" : "inf", 0};
  if (value == 0) return {std::signbit(value) ? "-0" : "0", 1};
  constexpr int kMostDigits = 17;
  char text[40];
  for (int digits = 1; digits <= kMostDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    const std::optional<double> back = ReadDouble(text);
    if (back && std::bit_cast<std::uint64_t>(*back) ==
                    std::bit_cast<std::uint64_t>(value)) {
      return {text, digits};
    }
  }
  std::snprintf(text, sizeof text, "%.*g", kMostDigits, value);
  return {text, kMostDigits};
}

}  // namespace diskmaps::inspect
