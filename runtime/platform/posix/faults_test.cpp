/*
 * Tests ClassifySignal on built signal facts: signal codes sorted into fault kinds, read or write
 * from the page-fault error code, and stack overflows told apart by the stack bounds and the stack
 * pointer.
 */
#include "runtime/platform/posix/faults.h"

#include <signal.h>

#include "gtest/gtest.h"

namespace diskmaps {
namespace {

// An 8 MiB stack; its guard gap reaches 1 MiB below low, down to 0x7EF00000.
constexpr StackBounds kStack = {0x7F000000, 0x7F800000};

// Address 0x10 is far from both the stack and the stack pointer, so only cases that change these
// can give a stack overflow.
SignalFacts Fault(int signal, int code) {
  SignalFacts facts;
  facts.signal = signal;
  facts.code = code;
  facts.instruction = 0x401234;
  facts.accessed = 0x10;
  facts.stack_pointer = 0x7F7F0000;
  return facts;
}

TEST(ClassifySignalTest, SignalsOntoTheRowsOfTheFailureTable) {
  struct Case {
    int signal;
    int code;
    FaultKind kind;
  };
  const Case cases[] = {
      {SIGFPE, FPE_INTDIV, FaultKind::kIntDivideByZero},
      {SIGFPE, FPE_INTOVF, FaultKind::kIntOverflow},
      {SIGFPE, FPE_FLTDIV, FaultKind::kFloatDivideByZero},
      {SIGFPE, FPE_FLTOVF, FaultKind::kFloatOverflow},
      {SIGFPE, FPE_FLTUND, FaultKind::kFloatUnderflow},
      {SIGFPE, FPE_FLTINV, FaultKind::kFloatInvalid},
      {SIGFPE, FPE_FLTRES, FaultKind::kFloatInvalid},
      {SIGFPE, FPE_FLTSUB, FaultKind::kBoundsExceeded},
      {SIGILL, ILL_PRVOPC, FaultKind::kPrivilegedInstruction},
      {SIGILL, ILL_ILLOPC, FaultKind::kOther},
      {SIGSEGV, SEGV_MAPERR, FaultKind::kAccessViolation},
      {SIGSEGV, SEGV_ACCERR, FaultKind::kAccessViolation},
      {SIGBUS, BUS_ADRERR, FaultKind::kAccessViolation},
      // Sent by another process: no fault of this one.
      {SIGSEGV, SI_USER, FaultKind::kOther},
      {SIGFPE, SI_TKILL, FaultKind::kOther},
  };
  for (const Case& c : cases) {
    const ProcessorFault fault =
        ClassifySignal(Fault(c.signal, c.code), kStack);
    EXPECT_EQ(fault.kind, c.kind) << c.signal << " " << c.code;
    // The code and instruction are set before the early return, so signals sent by another process
    // keep them too.
    EXPECT_EQ(fault.code, static_cast<std::uint32_t>(c.signal));
    EXPECT_EQ(fault.instruction, 0x401234u);
  }
}

TEST(ClassifySignalTest, AccessKindFromThePageFaultErrorCode) {
  struct Case {
    long error;
    AccessKind access;
  };
  // The mask 0x12 tests bits 1 and 4: 0x4 and 0x5 have neither and read; 0x6 has bit 1 and 0x14
  // bit 4, both writes.
  const Case cases[] = {
      {-1, AccessKind::kUnknown}, {0x4, AccessKind::kRead},
      {0x6, AccessKind::kWrite},  {0x14, AccessKind::kWrite},  // fetch
      {0x5, AccessKind::kRead},
  };
  for (const Case& c : cases) {
    SignalFacts facts = Fault(SIGSEGV, SEGV_MAPERR);
    facts.page_fault_error = c.error;
    const ProcessorFault fault = ClassifySignal(facts, kStack);
    EXPECT_EQ(fault.access, c.access) << c.error;
    EXPECT_EQ(fault.accessed, 0x10u);
  }
}

TEST(ClassifySignalTest, FaultsAtTheEndOfTheStackAreStackOverflows) {
  struct Case {
    std::uintptr_t accessed;
    std::uintptr_t stack_pointer;
    bool overflow;
  };
  // Gap case: 0x7EF80000 lies above 0x7EF00000. Below-gap case: 0x7EE00000 lies under it and far
  // from 0x1000. The last case fails the bounds test, as high is excluded, and lies beyond 64 KiB
  // above its pointer.
  const Case cases[] = {
      {kStack.low - 8, kStack.low, true},      // a push past the end
      {kStack.low - 0x80000, 0x1000, true},    // in the guard gap
      {kStack.low - 0x200000, 0x1000, false},  // below the gap
      {0x5000000, 0x5000010, true},            // beside the pointer
      {0x10, 0x7F7F0000, false},
      {kStack.high, 0x7F700000, false},
  };
  for (const Case& c : cases) {
    SignalFacts facts = Fault(SIGSEGV, SEGV_MAPERR);
    facts.accessed = c.accessed;
    facts.stack_pointer = c.stack_pointer;
    EXPECT_EQ(ClassifySignal(facts, kStack).kind == FaultKind::kStackOverflow,
              c.overflow)
        << std::hex << c.accessed;
  }
}

}  // namespace
}  // namespace diskmaps
