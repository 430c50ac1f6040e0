// The run's frame: its set-up, its end, and the reports of the failures
// that escape the program.

#include "runtime/run/run.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "runtime/channel/text_channel.h"
#include "runtime/platform/platform.h"
#include "runtime/run/fault_failure.h"
#include "runtime/run/io_check.h"
#include "runtime/run/report.h"

namespace diskmaps {
namespace {

// A C++ exception that is none of the program's failures: reported under
// the root class with the text it carries.
class UnclassifiedFailure : public Exception {
 public:
  explicit UnclassifiedFailure(std::string_view text)
      : Exception("Exception", text) {}
};

struct RunState {
  ModulePath program_path;  // noted by StartRun
  bool failure_layer_installed = false;
  bool reporting = false;  // a report is being written
  bool ended = false;      // the end has been handed to the platform
  bool plain_report_pending = false;
  std::int32_t plain_error_number = 0;
  std::uint32_t plain_location = 0;
};
RunState run_state;

// Made before the run starts, so that reporting memory exhaustion takes no
// memory.
EOutOfMemory out_of_memory_failure;

constexpr std::size_t kRaiseReserveBytes = 4096;

[[gnu::noinline]] const void* CallerAddress() {
  return __builtin_return_address(0);
}

// Writes `text` as one line on ConsoleOutput.
void WriteReportLine(std::string_view text) {
  WriteText(ConsoleOutput, text);
  EndLine(ConsoleOutput);
}

// Writes the report as one statement on ConsoleOutput. A report that
// cannot be written is dropped: reporting that failure would go through the
// same channel again.
void WriteReport(const Exception& failure, std::string_view module_name) {
  WriteReportLine(ComposeFailureReport(failure, module_name).View());
  TakeIoErrorCode();
}

// EndRun up to the process exit: the pending plain report, the failure
// layer removed, the console channels closed. Returns the I/O code that the
// close of ConsoleOutput left (its last bytes not handed over), or 0; the
// close of ConsoleInput loses nothing, and what it leaves is dropped.
std::int32_t TakeRunDown() {
  if (run_state.plain_report_pending) {
    run_state.plain_report_pending = false;
    WriteReportLine(ComposePlainReport(run_state.plain_error_number,
                                       run_state.plain_location)
                        .View());
  }
  if (run_state.failure_layer_installed) {
    run_state.failure_layer_installed = false;
    CurrentPlatform().RemoveFaultHandlers();
  }
  CloseChannel(ConsoleInput);
  TakeIoErrorCode();
  const bool console_output_open =
      ConsoleOutput.state == TextChannel::State::kOutput;
  CloseChannel(ConsoleOutput);
  const std::int32_t console_code = TakeIoErrorCode();
  return console_output_open ? console_code : 0;
}

// The end of the process from a fault handler.
[[noreturn]] void EndAtOnce() {
  run_state.ended = true;
  CurrentPlatform().EndProcessAtOnce(1);
  std::abort();  // as in EndRun
}

// Runs on the fault's own stack: the whole report path uses only the
// channel's fixed buffer and plain system calls.
void OnProcessorFault(const ProcessorFault& fault) {
  if (run_state.reporting) EndAtOnce();
  run_state.reporting = true;
  const CodeModule* module =
      CurrentPlatform().FindCodeModule(fault.instruction);
  const ProcessorFaultFailure failure = MakeOsFailure(fault, module);
  WriteReport(FailureOf(failure), FaultModuleName(module));
  TakeRunDown();
  EndAtOnce();
}

}  // namespace

std::string_view ProgramModuleName() {
  return ModuleFileName(run_state.program_path.View());
}

void ReportUnhandledFailure(const Exception& failure) {
  if (!run_state.reporting) {
    run_state.reporting = true;
    WriteReport(failure, ProgramModuleName());
  }
  EndRun(1);
}

void StartRun() {
  Platform& platform = CurrentPlatform();
  // The program's module.
  run_state = RunState();
  run_state.program_path = platform.ExecutableFilePath();
  platform.NoteCodeModules();
  // The run-time core. The arithmetic is done in software, always rounding
  // to nearest with a 64-bit significand: there is no floating-point unit to
  // set.
  BindName(ConsoleInput, "");
  BindName(ConsoleOutput, "");
  platform.IgnoreBrokenPipe();
  // Raising a failure takes a little memory for the failure in flight; the
  // block tried here stays in the heap for it. Without even that, start-up
  // ends with the plain report.
  void* volatile reserve = std::malloc(kRaiseReserveBytes);
  if (reserve == nullptr) {
    EndRunWithRuntimeError(kOutOfMemoryErrorNumber, CallerAddress());
  }
  std::free(reserve);
  // The failure layer: its texts are constants and the out-of-memory
  // failure exists already; from here on a processor fault is reported.
  platform.InstallFaultHandlers(&OnProcessorFault);
  run_state.failure_layer_installed = true;
}

void EndRunWithRuntimeError(std::int32_t error_number,
                            const void* code_address) {
  run_state.plain_report_pending = true;
  run_state.plain_error_number = error_number;
  run_state.plain_location = FailureLocationOf(code_address);
  EndRun(error_number);
}

void EndRun(int exit_code) {
  // Console text lost at the end makes the run a failed one: with nothing
  // else to report, its code is the exit code, as a run-time error's number
  // is (nothing more can be written on a console that has just failed).
  const std::int32_t console_code = TakeRunDown();
  if (exit_code == 0) exit_code = console_code;
  run_state.ended = true;
  CurrentPlatform().EndProcess(exit_code);
  // A platform's end never returns (the compiler does not carry that
  // through the virtual call).
  std::abort();
}

void RunProgram(void (*body)()) {
  try {
    StartRun();
  } catch (const std::bad_alloc&) {
    EndRunWithRuntimeError(kOutOfMemoryErrorNumber, CallerAddress());
  }
  try {
    body();
  } catch (const Exception& failure) {
    ReportUnhandledFailure(failure);
  } catch (const std::bad_alloc&) {
    out_of_memory_failure.SetLocation(FailureLocationOf(CallerAddress()));
    ReportUnhandledFailure(out_of_memory_failure);
  } catch (const std::exception& failure) {
    ReportUnhandledFailure(UnclassifiedFailure(failure.what()));
  } catch (...) {
    // The system's end never returns; a test platform ends the run by
    // unwinding, which passes through the frame untouched.
    if (run_state.ended) throw;
    ReportUnhandledFailure(UnclassifiedFailure(""));
  }
  EndRun(0);
}

}  // namespace diskmaps
