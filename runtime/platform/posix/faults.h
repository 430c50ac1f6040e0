#pragma once

#include <cstdint>

#include "runtime/platform/platform.h"

namespace diskmaps {

// What a fault signal tells, before it is sorted into a FaultKind.
struct SignalFacts {
  int signal = 0;
  int code = 0;  // si_code: <= 0 when another process sent the signal
  std::uintptr_t instruction = 0;
  std::uintptr_t accessed = 0;
  std::uintptr_t stack_pointer = 0;
  // The x86-64 page-fault error code, or -1 when the processor gives none.
  long page_fault_error = -1;
};

// The main thread's stack: [low, high), `low` its lowest possible end.
struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

// Sorts a fault signal into its row of the failure table; the fault's code
// is the signal number. A segmentation fault at the end of the stack, or
// just around the stack pointer, is a stack overflow.
ProcessorFault ClassifySignal(const SignalFacts& facts,
                              const StackBounds& stack);

}  // namespace diskmaps
