#pragma once

#include <cstdint>

#include "runtime/number/extended.h"

namespace diskmaps {

// Conversions of a NUL-terminated token. On failure `ok` is false and the
// value is 0 (+0).
std::int32_t ParseInteger(const char* text, bool& ok);
Extended ParseReal(const char* text, bool& ok);

}  // namespace diskmaps
