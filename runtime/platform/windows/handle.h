#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/platform/platform.h"

namespace diskmaps {

// A system handle as the platform's handle, and back.
inline Handle HandleOf(HANDLE handle) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}
inline HANDLE SystemHandleOf(Handle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

}  // namespace diskmaps
