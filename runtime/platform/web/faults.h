#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/platform/platform.h"

namespace diskmaps {

// A trap of the page's WebAssembly engine: the words of its message that
// the page looks for, and the row of the failure table it belongs to. The
// engine tells no address accessed and no processor code; the traps without
// a row of their own are reported as other platform faults, their code the
// number of their row here (the page shows the engine's own message beside
// the report).
struct TrapFault {
  std::string_view message;
  FaultKind kind;
};

// Numbered from 1; 0 is a trap whose message is none of these.
inline constexpr std::array<TrapFault, 6> kTrapFaults = {{
    {"unreachable", FaultKind::kOther},
    {"memory access out of bounds", FaultKind::kOther},
    {"divide by zero", FaultKind::kIntDivideByZero},
    {"integer overflow", FaultKind::kIntOverflow},
    {"call stack size exceeded", FaultKind::kStackOverflow},
    {"function signature mismatch", FaultKind::kOther},
}};

// The fault of the trap of row `row` (0 for an unknown trap) at the code
// offset `offset`.
ProcessorFault ClassifyTrap(int row, std::uint32_t offset);

}  // namespace diskmaps
