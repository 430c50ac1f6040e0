// The process in a web page: the page's WebAssembly module, the traps of
// its engine, and the run's end.

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "runtime/platform/native_platform.h"
#include "runtime/platform/web/faults.h"

// The page's side of the platform, in the page's script (page/page.js). Its
// JavaScript is left as written.
// clang-format off

// The module's address, as the page loaded it; returns its length, cut to
// `capacity` bytes.
EM_JS(int, WebModulePath, (char* buffer, int capacity), {
  const bytes = new TextEncoder().encode(Module.diskmapsHost.modulePath());
  const length = Math.min(bytes.length, capacity);
  HEAPU8.set(bytes.subarray(0, length), buffer);
  return length;
});

// The size of the module's binary: the code offsets that the engine's stack
// traces give lie below it.
EM_JS(double, WebModuleSize, (), {
  return Module.diskmapsHost.moduleSize();
});

// From here on the page hands a trap of the engine to DiskmapsWebTrap, with
// the number of its row in the trap table (the first whose words its message
// holds; the words come one a line) and the code offset of the failing
// instruction. Null words: the page no longer does.
EM_JS(void, WebListenForTraps, (const char* words), {
  Module.diskmapsHost.listenForTraps(
      words ? _DiskmapsWebTrap : null,
      words ? UTF8ToString(words).split("\n") : []);
});

// Tells the page the exit code, then waits for ever: the module's run is
// over, and nothing of it runs again. The page lets the user start a new
// run, in a new module.
EM_ASYNC_JS(void, WebEnd, (int exit_code), {
  Module.diskmapsHost.end(exit_code);
  await new Promise(() => {});
});
// clang-format on

namespace diskmaps {
namespace {

// The words of the trap table, one a line.
struct TrapWords {
  char text[256] = {};
};

constexpr TrapWords MakeTrapWords() {
  TrapWords words;
  std::size_t length = 0;
  for (const TrapFault& trap : kTrapFaults) {
    if (length != 0) words.text[length++] = '\n';
    for (const char c : trap.message) words.text[length++] = c;
  }
  return words;
}
constexpr TrapWords kTrapWords = MakeTrapWords();

// The process-wide state of this file: the one code module and the fault
// handler.
struct ProcessState {
  CodeModule module;
  FaultHandler fault_handler = nullptr;
};
ProcessState process_state;

[[noreturn]] void End(int exit_code) {
  WebEnd(exit_code);
  __builtin_unreachable();
}

}  // namespace

// Called by the page with a trap of the engine (page/page.js).
extern "C" EMSCRIPTEN_KEEPALIVE void DiskmapsWebTrap(int row,
                                                     std::uint32_t offset) {
  const FaultHandler handler = process_state.fault_handler;
  if (handler == nullptr) End(1);
  process_state.fault_handler = nullptr;  // a trap in the handler ends it
  handler(ClassifyTrap(row, offset));
  End(1);
}

ModulePath NativePlatform::ExecutableFilePath() {
  ModulePath path;
  path.length = static_cast<std::size_t>(
      WebModulePath(path.bytes, static_cast<int>(sizeof path.bytes)));
  return path;
}

void NativePlatform::NoteCodeModules() {
  CodeModule& module = process_state.module;
  module.start = 0;
  module.end = static_cast<std::uintptr_t>(WebModuleSize());
  module.is_executable = true;
  module.path = "";
}

const CodeModule* NativePlatform::FindCodeModule(std::uintptr_t address) {
  const CodeModule& module = process_state.module;
  return address >= module.start && address < module.end ? &module : nullptr;
}

// The code offsets are those of the module's binary file.
std::uintptr_t NativePlatform::ExecutableImageBase() { return 0; }

void NativePlatform::InstallFaultHandlers(FaultHandler handler) {
  process_state.fault_handler = handler;
  WebListenForTraps(kTrapWords.text);
}

void NativePlatform::RemoveFaultHandlers() {
  process_state.fault_handler = nullptr;
  WebListenForTraps(nullptr);
}

// A page has no pipes and no file-size limit.
void NativePlatform::IgnoreBrokenPipe() {}

void NativePlatform::EndProcess(int exit_code) { End(exit_code); }

void NativePlatform::EndProcessAtOnce(int exit_code) { End(exit_code); }

}  // namespace diskmaps
