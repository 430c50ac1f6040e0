/*
 * Checks ClassifyException and IsProcessorFaultCode against the failure table: each listed code,
 * two unlisted ones, and the access details of an access violation.
 */
#include "runtime/platform/windows/faults.h"

#include "gtest/gtest.h"

namespace diskmaps {
namespace {

// Every table code must map to its kind and unlisted codes to kOther, while the code and the
// instruction pass through unchanged whatever the kind.
TEST(ClassifyExceptionTest, CodesOntoTheRowsOfTheFailureTable) {
  struct Case {
    std::uint32_t code;
    FaultKind kind;
  };
  for (const Case& c : {
           Case{0xC0000094, FaultKind::kIntDivideByZero},
           Case{0xC000008C, FaultKind::kBoundsExceeded},
           Case{0xC0000095, FaultKind::kIntOverflow},
           Case{0xC0000090, FaultKind::kFloatInvalid},
           Case{0xC0000092, FaultKind::kFloatInvalid},
           Case{0xC000008F, FaultKind::kFloatInvalid},
           Case{0xC000008E, FaultKind::kFloatDivideByZero},
           Case{0xC0000091, FaultKind::kFloatOverflow},
           Case{0xC0000093, FaultKind::kFloatUnderflow},
           Case{0xC000008D, FaultKind::kFloatUnderflow},
           Case{0xC0000005, FaultKind::kAccessViolation},
           Case{0xC0000096, FaultKind::kPrivilegedInstruction},
           Case{0xC000013A, FaultKind::kConsoleInterrupt},
           Case{0xC00000FD, FaultKind::kStackOverflow},
           Case{0xC000001D, FaultKind::kOther},  // illegal instruction
           Case{0x20474343, FaultKind::kOther},  // a C++ exception
       }) {
    // Puts the code in any failure's message, so that a failing case of the loop can be told
    // apart.
    SCOPED_TRACE(c.code);
    ExceptionFacts facts;
    facts.code = c.code;
    facts.instruction = 0x140001234;
    const ProcessorFault fault = ClassifyException(facts);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.code, c.code);
    EXPECT_EQ(fault.instruction, 0x140001234u);
    // Ties the two functions together: a code counts as a processor fault exactly when its kind is
    // not kOther.
    EXPECT_EQ(IsProcessorFaultCode(c.code), c.kind != FaultKind::kOther);
  }
}

TEST(ClassifyExceptionTest, AccessViolationTellsTheAccessAndTheAddress) {
  struct Case {
    std::uintptr_t access;
    AccessKind kind;
  };
  // 8, an instruction fetch, is expected as a write, since only 0 reads as a read.
  for (const Case& c : {Case{0, AccessKind::kRead}, Case{1, AccessKind::kWrite},
                        Case{8, AccessKind::kWrite}}) {
    SCOPED_TRACE(c.access);
    ExceptionFacts facts;
    facts.code = 0xC0000005;
    facts.parameter_count = 2;
    facts.parameters[0] = c.access;
    facts.parameters[1] = 0x10;
    const ProcessorFault fault = ClassifyException(facts);
    EXPECT_EQ(fault.access, c.kind);
    EXPECT_EQ(fault.accessed, 0x10u);
  }
  // With parameter_count left at 0 the parameters are not looked at, so the access stays kUnknown.
  ExceptionFacts without_parameters;
  without_parameters.code = 0xC0000005;
  EXPECT_EQ(ClassifyException(without_parameters).access, AccessKind::kUnknown);
}

}  // namespace
}  // namespace diskmaps
