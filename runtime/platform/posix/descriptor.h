#pragma once

#include "runtime/platform/platform.h"

namespace diskmaps {

// A descriptor as a handle, and back.
constexpr Handle HandleOfDescriptor(int descriptor) {
  return static_cast<Handle>(descriptor);
}
constexpr int DescriptorOf(Handle handle) { return static_cast<int>(handle); }

}  // namespace diskmaps
