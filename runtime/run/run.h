#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/failure/exceptions.h"

namespace diskmaps {

// The run-time error number of memory exhaustion.
inline constexpr std::int32_t kOutOfMemoryErrorNumber = 203;

// The executable's file name as StartRun noted it.
std::string_view ProgramModuleName();

// Writes the report on ConsoleOutput and ends the run with exit code 1. A
// report that cannot be written is dropped.
[[noreturn]] void ReportUnhandledFailure(const Exception& failure);

// Sets the run up on the current platform: the program's module, the
// console channels, then the failure layer (fault
// delivery included).
void StartRun();
// Takes the run down and ends the process with `exit_code` through the
// platform.
[[noreturn]] void EndRun(int exit_code);

// A run-time error while the failure layer is not installed (a failure of
// StartRun): no failure object; EndRun writes the plain report and ends the
// process with `error_number` as exit code.
[[noreturn]] void EndRunWithRuntimeError(std::int32_t error_number,
                                         const void* code_address);

// The run's frame: StartRun, `body`, EndRun(0). Every failure that escapes
// `body` becomes the report; memory exhaustion (std::bad_alloc) is reported
// as EOutOfMemory.
[[noreturn]] void RunProgram(void (*body)());

}  // namespace diskmaps
