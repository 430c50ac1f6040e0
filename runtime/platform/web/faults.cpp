/*
 * Turns a trap's row and code offset into a fault; the row becomes its code, and rows 1 to 6 pick
 * its kind.
 */
#include "runtime/platform/web/faults.h"

namespace diskmaps {

ProcessorFault ClassifyTrap(int row, std::uint32_t offset) {
  ProcessorFault fault;
  fault.code = static_cast<std::uint32_t>(row);
  fault.instruction = offset;
  if (row >= 1 && row <= static_cast<int>(kTrapFaults.size())) {
    fault.kind = kTrapFaults[static_cast<std::size_t>(row - 1)].kind;
  }
  return fault;
}

}  // namespace diskmaps
