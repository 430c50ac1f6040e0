#pragma once

#include "runtime/number/extended.h"

namespace diskmaps {

// The 23-character text of a real, written into `out`; returns the end.
inline constexpr int kRealTextLength = 23;
char* FormatRealDefault(Extended value, char* out);

}  // namespace diskmaps
