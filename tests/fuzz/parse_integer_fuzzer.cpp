// ParseInteger on any text, against a second reading of the same rules
// written for clarity: the magnitude is gathered exactly (saturating far
// beyond the 32-bit range) and judged once at the end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/number/parse.h"

namespace {

// 2^40 is far above both limits checked later (2147483648 and 0xFFFFFFFF), so a capped magnitude
// still fails them. Capping each step also keeps value * 16 + 15 well inside 64 bits.
constexpr std::uint64_t kSaturation = std::uint64_t{1} << 40;

// Gathers an unsigned magnitude. Hex letters of either case count only in base 16. An empty
// string, or any other character (a space, a second sign, a '.'), gives nullopt. Example: "1A" in
// base 16 is 1, then 1 * 16 + 10 = 26.
std::optional<std::uint64_t> Digits(const char* p, unsigned base) {
  if (*p == '\0') return std::nullopt;
  std::uint64_t value = 0;
  for (; *p != '\0'; ++p) {
    unsigned digit = 0;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<unsigned>(*p - '0');
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = static_cast<unsigned>(*p - 'a' + 10);
    } else if (base == 16 && *p >= 'A' && *p <= 'F') {
      digit = static_cast<unsigned>(*p - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > kSaturation) value = kSaturation;
  }
  return value;
}

std::optional<std::int32_t> Decimal(const char* p, bool negative) {
  const std::optional<std::uint64_t> magnitude = Digits(p, 10);
  if (!magnitude) return std::nullopt;
  // The negative limit is one larger so that "-2147483648" reaches INT32_MIN. The int64 below lets
  // that magnitude be negated before narrowing.
  if (*magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> Hexadecimal(const char* p) {
  const std::optional<std::uint64_t> pattern = Digits(p, 16);
  // Any pattern up to 0xFFFFFFFF is taken, so "FFFFFFFF" reads as -1. A hex value takes no sign of
  // its own.
  if (!pattern || *pattern > 0xFFFFFFFFu) return std::nullopt;
  // Two's complement of the 32-bit pattern.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*pattern));
}

// Only leading spaces are skipped; a trailing space fails inside Digits. "-$10" goes to Decimal,
// which rejects the '$'.
std::optional<std::int32_t> Reference(const char* p) {
  while (*p == ' ') ++p;
  switch (*p) {
    case '-':
      return Decimal(p + 1, true);
    case '+':
      return Decimal(p + 1, false);
    case '$':
    case 'x':
    case 'X':
      return Hexadecimal(p + 1);
    case '0':
      // Only "0x" or "0X" switches to hexadecimal. "0" and "012" stay decimal, and "012" is 12.
      if (p[1] == 'x' || p[1] == 'X') return Hexadecimal(p + 2);
      return Decimal(p, false);
    default:
      return Decimal(p, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // The text ends at its first NUL, as a token buffer does.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Starts true so that a failure only shows if ParseInteger clears it.
  bool ok = true;
  const std::int32_t value = diskmaps::ParseInteger(text.c_str(), ok);
  const std::optional<std::int32_t> expected = Reference(text.c_str());
  // A success must match the value exactly. A failure must clear ok and return 0.
  const bool agrees = expected ? ok && value == *expected : !ok && value == 0;
  if (!agrees) {
    std::fprintf(stderr,
                 "ParseInteger(\"%s\"): ok %d value %d, expected %s %d\n",
                 text.c_str(), ok, value, expected ? "ok" : "failure",
                 expected.value_or(0));
    std::abort();
  }
  return 0;
}
