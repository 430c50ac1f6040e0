#include "runtime/platform/posix/faults.h"

#include <signal.h>

#include <algorithm>

namespace diskmaps {
namespace {

// Beyond the stack's lowest end the kernel keeps a gap of unmapped pages;
// a fault there is the stack running into its limit too.
constexpr std::uintptr_t kStackGuardGap = std::uintptr_t{1} << 20;
// A fault this close to the stack pointer is a push or a frame that did not
// fit.
constexpr std::uintptr_t kStackPointerReach = std::uintptr_t{64} << 10;

FaultKind FloatingPointKind(int code) {
  switch (code) {
    case FPE_INTDIV:
      return FaultKind::kIntDivideByZero;
    case FPE_INTOVF:
      return FaultKind::kIntOverflow;
    case FPE_FLTDIV:
      return FaultKind::kFloatDivideByZero;
    case FPE_FLTOVF:
      return FaultKind::kFloatOverflow;
    case FPE_FLTUND:
      return FaultKind::kFloatUnderflow;
    case FPE_FLTRES:
    case FPE_FLTINV:
      return FaultKind::kFloatInvalid;
    case FPE_FLTSUB:
      return FaultKind::kBoundsExceeded;
    default:
      return FaultKind::kOther;
  }
}

bool IsStackOverflow(const SignalFacts& facts, const StackBounds& stack) {
  const std::uintptr_t address = facts.accessed;
  if (stack.high != 0 && address < stack.high &&
      address >= stack.low - std::min(stack.low, kStackGuardGap)) {
    return true;
  }
  const std::uintptr_t sp = facts.stack_pointer;
  return sp != 0 && address + kStackPointerReach >= sp &&
         address <= sp + kStackPointerReach;
}

}  // namespace

ProcessorFault ClassifySignal(const SignalFacts& facts,
                              const StackBounds& stack) {
  ProcessorFault fault;
  fault.code = static_cast<std::uint32_t>(facts.signal);
  fault.instruction = facts.instruction;
  // A fault signal that another process sent is no fault of this one.
  if (facts.code <= 0) return fault;
  switch (facts.signal) {
    case SIGSEGV:
    case SIGBUS:
      if (facts.signal == SIGSEGV && IsStackOverflow(facts, stack)) {
        fault.kind = FaultKind::kStackOverflow;
        break;
      }
      fault.kind = FaultKind::kAccessViolation;
      fault.accessed = facts.accessed;
      // Error code bit 1: a write; bit 4: an instruction fetch. Only a
      // plain data read counts as a read.
      if (facts.page_fault_error >= 0) {
        fault.access = (facts.page_fault_error & 0x12) == 0
                           ? AccessKind::kRead
                           : AccessKind::kWrite;
      }
      break;
    case SIGFPE:
      fault.kind = FloatingPointKind(facts.code);
      break;
    case SIGILL:
      if (facts.code == ILL_PRVOPC || facts.code == ILL_PRVREG) {
        fault.kind = FaultKind::kPrivilegedInstruction;
      }
      break;
    default:
      break;
  }
  return fault;
}

}  // namespace diskmaps
