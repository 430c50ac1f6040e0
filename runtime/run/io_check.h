#pragma once

#include <cstdint>

#include "runtime/failure/exceptions.h"

namespace diskmaps {

// Returns the pending I/O code and clears it.
std::int32_t TakeIoErrorCode();
// Builds the EInOutError of the pending code (and clears it).
EInOutError MakeIoFailure();
// Raises the failure of a pending I/O code, located just after the call.
// Returns at once when no code is pending.
[[gnu::noinline]] void IoCheck();

}  // namespace diskmaps
