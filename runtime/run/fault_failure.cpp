/*
 * Turns a processor fault from the platform into one failure object of the matching class, with a
 * built message for access violations and other faults, and a location for the report. The variant
 * holds one failure at a time. FailureOf gives it back as the root Exception, so a report need not
 * know its class. FaultModuleName gives the module name that both the access-violation text and
 * the report show.
 */
#include "runtime/run/fault_failure.h"

#include "runtime/run/report.h"
#include "runtime/run/run.h"
#include "runtime/run/text_builder.h"

namespace diskmaps {
namespace {

// An absolute address in a message: at least 8 uppercase hexadecimal
// digits, more when the address needs them.
constexpr std::size_t kAddressDigits = 8;

}  // namespace

std::string_view FaultModuleName(const CodeModule* module) {
  // No module, or the executable itself, gives the program's own name; any other module gives its
  // file name without the directory.
  return module == nullptr || module->is_executable
             ? ProgramModuleName()
             : ModuleFileName(module->path);
}

ProcessorFaultFailure MakeOsFailure(const ProcessorFault& fault,
                                    const CodeModule* module) {
  ProcessorFaultFailure failure;
  switch (fault.kind) {
    case FaultKind::kIntDivideByZero:
      failure.emplace<EDivByZero>();
      break;
    case FaultKind::kBoundsExceeded:
      failure.emplace<ERangeError>();
      break;
    case FaultKind::kIntOverflow:
      failure.emplace<EIntOverflow>();
      break;
    case FaultKind::kFloatInvalid:
      failure.emplace<EInvalidOp>();
      break;
    case FaultKind::kFloatDivideByZero:
      failure.emplace<EZeroDivide>();
      break;
    case FaultKind::kFloatOverflow:
      failure.emplace<EOverflow>();
      break;
    case FaultKind::kFloatUnderflow:
      failure.emplace<EUnderflow>();
      break;
    case FaultKind::kAccessViolation: {
      char text[Exception::kMaxMessageLength];
      TextBuilder builder(text, sizeof text);
      builder.Append(messages::kAccessViolationAt);
      // At least 8 digits, and more for wider addresses: the top page prints as FFFFF000 with
      // 32-bit addresses and FFFFFFFFFFFFF000 with 64-bit ones.
      builder.AppendHexadecimal(fault.instruction, kAddressDigits);
      // The module clause appears only when a module contains the failing instruction.
      if (module != nullptr) {
        builder.Append(messages::kAccessViolationInModule);
        builder.Append(FaultModuleName(module));
        builder.Append(messages::kAccessViolationModuleEnd);
      }
      builder.Append(messages::kAccessViolationSeparator);
      // Only kRead gives the read text; kWrite and kUnknown both give the write text.
      builder.Append(fault.access == AccessKind::kRead
                         ? messages::kReadAccess
                         : messages::kWriteAccess);
      builder.Append(messages::kAccessViolationOf);
      builder.AppendHexadecimal(fault.accessed, kAddressDigits);
      failure.emplace<EAccessViolation>(builder.View());
      break;
    }
    case FaultKind::kPrivilegedInstruction:
      failure.emplace<EPrivilege>();
      break;
    case FaultKind::kConsoleInterrupt:
      failure.emplace<EControlC>();
      break;
    case FaultKind::kStackOverflow:
      failure.emplace<EStackOverflow>();
      break;
    case FaultKind::kOther: {
      char text[40];
      TextBuilder builder(text, sizeof text);
      builder.Append(messages::kExternalExceptionPrefix);
      // No minimum width, so code 31 gives 1F.
      builder.AppendHexadecimal(fault.code, 1);
      failure.emplace<EExternalException>(builder.View());
      break;
    }
  }
  // Inside a module, the location is the offset in its image, e.g. 0x7F012345 − 0x7F001000 =
  // 0x11345; otherwise FailureLocationOf maps the raw address.
  const std::uint32_t location =
      module != nullptr
          ? static_cast<std::uint32_t>(fault.instruction - module->start)
          : FailureLocationOf(reinterpret_cast<const void*>(fault.instruction));
  std::visit([location](auto& object) { object.SetLocation(location); },
             failure);
  return failure;
}

const Exception& FailureOf(const ProcessorFaultFailure& failure) {
  // Each alternative binds to the root Exception, so callers read its class name, message and
  // location alike.
  return std::visit(
      [](const auto& object) -> const Exception& { return object; }, failure);
}

}  // namespace diskmaps
