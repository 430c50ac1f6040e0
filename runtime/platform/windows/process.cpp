// The process on Win32: its image and module names, the delivery of
// processor faults through a vectored exception handler, and its end.

#include <windows.h>

#include <algorithm>
#include <array>

#include "runtime/platform/native_platform.h"
#include "runtime/platform/windows/faults.h"

namespace diskmaps {
namespace {

// Stack that the system keeps free when the thread's stack overflows, so
// that the exception reaches the vectored handler, which moves to the fault
// stack at once.
constexpr ULONG kStackGuarantee = 64 << 10;

// The process-wide state of this file.
struct ProcessState {
  FaultHandler fault_handler = nullptr;
  void* vectored_handler = nullptr;
  bool delivering = false;  // a fault is being handed to the handler
  CodeModule executable;    // noted at start-up
  CodeModule found;         // the module that FindCodeModule found last
  char found_path[kMaxModulePathLength + 1] = {};
  const EXCEPTION_RECORD* fault_record = nullptr;  // the one being delivered
  // The stack that the fault handler runs on.
  alignas(16) std::array<char, std::size_t{64} << 10> fault_stack;
};
ProcessState process_state;

// The allocation that contains `address`, when it is a loaded image: its
// load address and one past its last byte.
bool ImageContaining(std::uintptr_t address, std::uintptr_t& start,
                     std::uintptr_t& end) {
  MEMORY_BASIC_INFORMATION region = {};
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region,
                   sizeof region) == 0 ||
      region.Type != MEM_IMAGE || region.AllocationBase == nullptr) {
    return false;
  }
  start = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(start);
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(start + dos->e_lfanew);
  end = start + nt->OptionalHeader.SizeOfImage;
  return true;
}

// Hands the fault of process_state.fault_record to the handler, which ends
// the process.
void DeliverNoted() {
  const EXCEPTION_RECORD& record = *process_state.fault_record;
  ExceptionFacts facts;
  facts.code = record.ExceptionCode;
  facts.instruction = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  facts.parameter_count = std::min<std::size_t>(record.NumberParameters,
                                                std::size(facts.parameters));
  std::copy_n(record.ExceptionInformation, facts.parameter_count,
              facts.parameters);
  process_state.fault_handler(ClassifyException(facts));
  TerminateProcess(GetCurrentProcess(), 1);
}

// Hands a fault to the handler on the fault stack: the thread's own stack
// may have no room left (the system's guarantee after a stack overflow is
// not kept everywhere; wine keeps none). A fault while the handler runs
// ends the process at once.
[[noreturn]] void Deliver(const EXCEPTION_RECORD& record) {
  if (process_state.delivering || process_state.fault_handler == nullptr) {
    TerminateProcess(GetCurrentProcess(), 1);
  }
  process_state.delivering = true;
  process_state.fault_record = &record;
  char* const top =
      process_state.fault_stack.data() + process_state.fault_stack.size();
  // The new stack keeps the 32 bytes that a callee may use for its
  // register arguments (the x64 calling convention).
  asm volatile(
      "mov %0, %%rsp\n\t"
      "sub $32, %%rsp\n\t"
      "call *%1"
      :
      : "r"(top), "r"(&DeliverNoted)
      : "memory");
  __builtin_unreachable();
}

LONG WINAPI OnVectoredException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  if (!IsProcessorFaultCode(record.ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  Deliver(record);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  Deliver(*exception->ExceptionRecord);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

ModulePath NativePlatform::ExecutableFilePath() {
  ModulePath path;
  const DWORD length =
      GetModuleFileNameA(nullptr, path.bytes, sizeof path.bytes);
  path.length = std::min<std::size_t>(length, sizeof path.bytes);
  return path;
}

void NativePlatform::NoteCodeModules() {
  CodeModule& executable = process_state.executable;
  executable = CodeModule();
  executable.is_executable =
      ImageContaining(ExecutableImageBase(), executable.start, executable.end);
}

const CodeModule* NativePlatform::FindCodeModule(std::uintptr_t address) {
  const CodeModule& executable = process_state.executable;
  if (executable.is_executable && address >= executable.start &&
      address < executable.end) {
    return &executable;
  }
  CodeModule& module = process_state.found;
  module = CodeModule();
  if (!ImageContaining(address, module.start, module.end)) return nullptr;
  const DWORD length =
      GetModuleFileNameA(reinterpret_cast<HMODULE>(module.start),
                         process_state.found_path, kMaxModulePathLength);
  process_state
      .found_path[std::min<std::size_t>(length, kMaxModulePathLength)] = '\0';
  module.path = process_state.found_path;
  return &module;
}

std::uintptr_t NativePlatform::ExecutableImageBase() {
  // The image that holds this file's own state.
  MEMORY_BASIC_INFORMATION region = {};
  VirtualQuery(&process_state, &region, sizeof region);
  return reinterpret_cast<std::uintptr_t>(region.AllocationBase);
}

void NativePlatform::InstallFaultHandlers(FaultHandler handler) {
  process_state.fault_handler = handler;
  process_state.delivering = false;
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
  // No dialog box: a fault that escapes the handler ends the process.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  process_state.vectored_handler =
      AddVectoredExceptionHandler(1, &OnVectoredException);
  SetUnhandledExceptionFilter(&OnUnhandledException);
}

void NativePlatform::RemoveFaultHandlers() {
  SetUnhandledExceptionFilter(nullptr);
  if (process_state.vectored_handler != nullptr) {
    RemoveVectoredExceptionHandler(process_state.vectored_handler);
    process_state.vectored_handler = nullptr;
  }
  process_state.fault_handler = nullptr;
}

void NativePlatform::IgnoreBrokenPipe() {
  // Nothing to do: a write to a pipe without reader fails with its own code.
}

void NativePlatform::EndProcess(int exit_code) {
  ::ExitProcess(static_cast<UINT>(exit_code));
}

void NativePlatform::EndProcessAtOnce(int exit_code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  ::ExitProcess(static_cast<UINT>(exit_code));
}

}  // namespace diskmaps
