#pragma once

#include <cstdint>

namespace diskmaps {

// The I/O code of an errno value; kIoCodeGeneralFailure for any value
// without an entry of its own. Never 0.
std::int32_t IoCodeFromErrno(int error_number);

}  // namespace diskmaps
