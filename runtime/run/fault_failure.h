#pragma once

#include <string_view>
#include <variant>

#include "runtime/failure/exceptions.h"
#include "runtime/platform/platform.h"

namespace diskmaps {

// The failure object of a processor fault.
using ProcessorFaultFailure =
    std::variant<EDivByZero, ERangeError, EIntOverflow, EInvalidOp, EZeroDivide,
                 EOverflow, EUnderflow, EAccessViolation, EPrivilege, EControlC,
                 EStackOverflow, EExternalException>;
// Builds it; `module` is the module that contains the failing instruction,
// or nullptr when none does. The location is the instruction's offset from
// the start of that module's image.
ProcessorFaultFailure MakeOsFailure(const ProcessorFault& fault,
                                    const CodeModule* module);
const Exception& FailureOf(const ProcessorFaultFailure& failure);

// The file name of the module that contains a fault, as the report shows
// it: the program's own name for the executable and outside every module.
std::string_view FaultModuleName(const CodeModule* module);

}  // namespace diskmaps
