#pragma once

#include <cstdint>

#include "runtime/channel/text_channel.h"
#include "runtime/failure/exceptions.h"

namespace diskmaps {

// Returns the pending I/O code and clears it.
std::int32_t TakeIoErrorCode();
// Builds the EInOutError of the pending code (and clears it).
EInOutError MakeIoFailure();
// Raises the failure of the pending code, located just after its own call.
[[noreturn, gnu::noinline]] void RaiseIoFailure();

// Raises the failure of a pending I/O code, located just after the check in
// its caller. Returns at once when no code is pending: the test is inline,
// as it follows every line written, and only a failure calls out.
[[gnu::always_inline]] inline void IoCheck() {
  if (IoErrorCode != 0) [[unlikely]] {
    RaiseIoFailure();
  }
}

}  // namespace diskmaps
