/*
 * Sorts Windows exception codes into rows of the failure table. One lookup in a fixed table
 * decides both whether the vectored handler takes an exception and which FaultKind it gets. An
 * access violation also yields the kind of access and the address accessed.
 */
#include "runtime/platform/windows/faults.h"

#include <array>

namespace diskmaps {
namespace {

// One row of the lookup: an exception code and the kind it sorts into.
struct CodeKind {
  std::uint32_t code;
  FaultKind kind;
};

// The exception codes of the failure table.
constexpr std::array<CodeKind, 14> kFaultCodes = {{
    {0xC0000094, FaultKind::kIntDivideByZero},
    {0xC000008C, FaultKind::kBoundsExceeded},
    {0xC0000095, FaultKind::kIntOverflow},
    {0xC0000090, FaultKind::kFloatInvalid},
    {0xC0000092, FaultKind::kFloatInvalid},  // register-stack fault
    {0xC000008F, FaultKind::kFloatInvalid},  // inexact result
    {0xC000008E, FaultKind::kFloatDivideByZero},
    {0xC0000091, FaultKind::kFloatOverflow},
    {0xC0000093, FaultKind::kFloatUnderflow},
    {0xC000008D, FaultKind::kFloatUnderflow},  // denormal operand
    {0xC0000005, FaultKind::kAccessViolation},
    {0xC0000096, FaultKind::kPrivilegedInstruction},
    {0xC000013A, FaultKind::kConsoleInterrupt},
    {0xC00000FD, FaultKind::kStackOverflow},
}};

// The first parameter of an access violation that means a read; every other value is taken for a
// write.
constexpr std::uintptr_t kReadAccess = 0;

// Scans the table in order and returns the matching row, or null; the codes are all distinct, so
// the order of the rows does not matter.
const CodeKind* FindCode(std::uint32_t code) {
  for (const CodeKind& entry : kFaultCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

bool IsProcessorFaultCode(std::uint32_t code) {
  return FindCode(code) != nullptr;
}

ProcessorFault ClassifyException(const ExceptionFacts& facts) {
  ProcessorFault fault;
  fault.code = facts.code;
  fault.instruction = facts.instruction;
  const CodeKind* entry = FindCode(facts.code);
  // An unlisted code, such as a C++ exception, keeps the fault's default kind and no access
  // details.
  if (entry == nullptr) return fault;
  fault.kind = entry->kind;
  // Only an access violation whose record carries both parameters tells the access; with fewer,
  // the access and the address keep their defaults.
  if (fault.kind == FaultKind::kAccessViolation && facts.parameter_count >= 2) {
    fault.access = facts.parameters[0] == kReadAccess ? AccessKind::kRead
                                                      : AccessKind::kWrite;
    fault.accessed = facts.parameters[1];
  }
  return fault;
}

}  // namespace diskmaps
