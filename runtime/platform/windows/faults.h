#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/platform.h"

namespace diskmaps {

// What an exception record tells, before it is sorted into a FaultKind.
struct ExceptionFacts {
  std::uint32_t code = 0;          // the exception code
  std::uintptr_t instruction = 0;  // the exception address
  // The record's parameters: for an access violation the kind of access
  // (0 a read, 1 a write, 8 an instruction fetch) and the address accessed.
  std::size_t parameter_count = 0;
  std::uintptr_t parameters[2] = {};
};

// Whether `code` is one of the processor's faults that the failure table
// names. The vectored handler takes these; any other exception goes on to
// the handlers of the code it passes through (C++ exceptions are raised as
// exceptions too), and one that nobody handles reaches the unhandled
// exception filter as an external exception.
bool IsProcessorFaultCode(std::uint32_t code);

// Sorts an exception into its row of the failure table; the fault's code is
// the exception code.
ProcessorFault ClassifyException(const ExceptionFacts& facts);

}  // namespace diskmaps
