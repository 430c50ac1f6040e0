// The process on POSIX: the dynamic loader's module list, the fault signals
// on an alternate stack, and the process's end.

#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "runtime/platform/native_platform.h"
#include "runtime/platform/posix/faults.h"

// Start of the executable image, provided by the linker.
extern "C" const char
    __executable_start[];  // NOLINT(bugprone-reserved-identifier)

namespace diskmaps {
namespace {

constexpr std::array<int, 4> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

constexpr std::size_t kMaxCodeModules = 64;

// The process-wide state of this file: the modules noted at start-up, the
// fault handler, and the alternate stack that the handler runs on.
struct ProcessState {
  std::array<CodeModule, kMaxCodeModules> modules;
  std::size_t module_count = 0;
  FaultHandler fault_handler = nullptr;
  StackBounds stack;
  alignas(16) std::array<char, std::size_t{64} << 10> signal_stack;
};
ProcessState process_state;

int NoteOneModule(dl_phdr_info* info, std::size_t, void*) {
  if (process_state.module_count == kMaxCodeModules) return 1;
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    low = std::min<std::uintptr_t>(low, header.p_vaddr);
    high = std::max<std::uintptr_t>(high, header.p_vaddr + header.p_memsz);
  }
  if (high <= low) return 0;
  CodeModule& module = process_state.modules[process_state.module_count++];
  module.start = info->dlpi_addr + low;
  module.end = info->dlpi_addr + high;
  // The first object is the executable itself, listed with an empty name.
  module.is_executable = process_state.module_count == 1;
  module.path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  return 0;
}

StackBounds CurrentThreadStack() {
  StackBounds bounds;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    bounds.low = reinterpret_cast<std::uintptr_t>(low);
    bounds.high = bounds.low + size;
  }
  pthread_attr_destroy(&attributes);
  return bounds;
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
  if (info->si_code <= 0) {
    // Sent by another process, not raised by an instruction: the handler is
    // back to the default action, which ends the process once this returns.
    raise(signal);
    return;
  }
  SignalFacts facts;
  facts.signal = signal;
  facts.code = info->si_code;
  facts.accessed = reinterpret_cast<std::uintptr_t>(info->si_addr);
#if defined(__x86_64__)
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
  facts.instruction = static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
  facts.stack_pointer = static_cast<std::uintptr_t>(machine->gregs[REG_RSP]);
  if (signal == SIGSEGV) facts.page_fault_error = machine->gregs[REG_ERR];
#else
  static_cast<void>(context);
  facts.instruction = facts.accessed;
#endif
  const FaultHandler handler = process_state.fault_handler;
  if (handler != nullptr) handler(ClassifySignal(facts, process_state.stack));
  _exit(1);
}

}  // namespace

// The link /proc/self/exe; where it cannot be read (no /proc in a chroot or
// a container), the path that the process was started by, as the kernel
// recorded it at start-up.
ModulePath NativePlatform::ExecutableFilePath() {
  ModulePath path;
  const ssize_t length =
      readlink("/proc/self/exe", path.bytes, sizeof path.bytes);
  if (length > 0) {
    path.length = static_cast<std::size_t>(length);
    return path;
  }
  const auto* started_as = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started_as == nullptr) return path;
  while (path.length < sizeof path.bytes && started_as[path.length] != '\0') {
    path.bytes[path.length] = started_as[path.length];
    ++path.length;
  }
  return path;
}

void NativePlatform::NoteCodeModules() {
  process_state.module_count = 0;
  dl_iterate_phdr(&NoteOneModule, nullptr);
}

const CodeModule* NativePlatform::FindCodeModule(std::uintptr_t address) {
  for (std::size_t i = 0; i < process_state.module_count; ++i) {
    const CodeModule& module = process_state.modules[i];
    if (address >= module.start && address < module.end) return &module;
  }
  return nullptr;
}

void NativePlatform::InstallFaultHandlers(FaultHandler handler) {
  process_state.fault_handler = handler;
  process_state.stack = CurrentThreadStack();
  stack_t alternate = {};
  alternate.ss_sp = process_state.signal_stack.data();
  alternate.ss_size = process_state.signal_stack.size();
  sigaltstack(&alternate, nullptr);
  struct sigaction action = {};
  action.sa_sigaction = &OnFaultSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFaultSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kFaultSignals) sigaction(signal, &action, nullptr);
}

void NativePlatform::RemoveFaultHandlers() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFaultSignals) sigaction(signal, &action, nullptr);
  process_state.fault_handler = nullptr;
}

std::uintptr_t NativePlatform::ExecutableImageBase() {
  return reinterpret_cast<std::uintptr_t>(__executable_start);
}

void NativePlatform::IgnoreBrokenPipe() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
  // A write beyond the file-size limit (RLIMIT_FSIZE) likewise fails with
  // EFBIG instead of killing the process without a report.
  ::sigaction(SIGXFSZ, &action, nullptr);
}

void NativePlatform::EndProcess(int exit_code) { std::exit(exit_code); }

void NativePlatform::EndProcessAtOnce(int exit_code) { _exit(exit_code); }

}  // namespace diskmaps
