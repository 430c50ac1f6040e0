#pragma once

// The one seam between the program and the operating system: files and the
// console, the clock, and the process itself (its code modules, the delivery
// of processor faults, its end). Everything above this header is the same on
// every system; one folder per system (posix/, windows/) implements it, and
// tests and fuzzers put a fake in its place through SetCurrentPlatform.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace diskmaps {

// --- Files and the console -------------------------------------------------

// An open file or standard stream, as the system names it: a descriptor or
// a system handle, held in a value wide enough for a pointer. Only the
// platform that gave it knows what it stands for.
enum class Handle : std::uintptr_t {};

enum class StandardStream : std::uint8_t { kInput, kOutput };

// What the device probe tells of an open handle.
enum class DeviceKind : std::uint8_t {
  kUnknown,    // the kind cannot be determined
  kCharacter,  // a terminal or other character device: line-flush mode
  kStream,     // a disk file, a pipe or anything else: no line flush
};

// --- The clock ---------------------------------------------------------------

struct TimeOfDay {
  int hour = 0;         // 0 to 23, UTC
  int minute = 0;       // 0 to 59
  int second = 0;       // 0 to 59
  int millisecond = 0;  // 0 to 999
};

// --- The process -------------------------------------------------------------

// Longest module path that the failure report uses.
inline constexpr std::size_t kMaxModulePathLength = 260;

// The separator of the folders in the module paths that the system gives.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The executable file's full path as the system gives it, cut to
// kMaxModulePathLength bytes; empty when it cannot be read.
struct ModulePath {
  char bytes[kMaxModulePathLength] = {};
  std::size_t length = 0;
  std::string_view View() const { return {bytes, length}; }
};

// A loaded code module: the address range of its image and its path.
struct CodeModule {
  std::uintptr_t start = 0;  // load address: the start of the image
  std::uintptr_t end = 0;    // one past its last byte
  bool is_executable = false;
  const char* path = "";  // NUL-terminated; empty for the executable
};

// A processor fault, by the row of the failure table it belongs to.
enum class FaultKind : std::uint8_t {
  kIntDivideByZero,
  kBoundsExceeded,
  kIntOverflow,
  kFloatInvalid,
  kFloatDivideByZero,
  kFloatOverflow,
  kFloatUnderflow,
  kAccessViolation,
  kPrivilegedInstruction,
  kConsoleInterrupt,
  kStackOverflow,
  kOther,
};

enum class AccessKind : std::uint8_t { kRead, kWrite, kUnknown };

// A processor fault as the platform delivers it, already sorted.
struct ProcessorFault {
  FaultKind kind = FaultKind::kOther;
  std::uint32_t code = 0;                    // the system's code of the fault
  std::uintptr_t instruction = 0;            // the failing instruction
  AccessKind access = AccessKind::kUnknown;  // access violations
  std::uintptr_t accessed = 0;               // the address accessed
};

// Called with a processor fault, on a stack of its own (so that a stack
// overflow can be reported); must end the process.
using FaultHandler = void (*)(const ProcessorFault& fault);

// --- The platform ------------------------------------------------------------

// The operating system as the program sees it. Every operation that can fail
// returns 0 on success or the I/O code of the failure: the program's own
// numbering of system errors (io_codes.h).
class Platform {
 public:
  virtual ~Platform() = default;

  // Files and the console.

  // The handle of a standard stream; fails when the stream has none open.
  virtual std::int32_t StandardHandle(StandardStream stream,
                                      Handle& handle) = 0;
  // Creates or truncates a file for writing; `name` ends with a NUL byte.
  virtual std::int32_t CreateOutputFile(const char* name, Handle& handle) = 0;
  virtual DeviceKind ProbeDevice(Handle handle) = 0;
  // One request of at most `capacity` bytes. `delivered` 0 is end of input;
  // a closed pipe may also fail with its code (IsClosedPipe), which the
  // input channel takes for the end of the input.
  virtual std::int32_t Read(Handle handle, std::uint8_t* buffer,
                            std::size_t capacity, std::size_t& delivered) = 0;
  // Writes all `count` bytes: one request, continued after a short write
  // until every byte is written or the system reports a failure.
  virtual std::int32_t Write(Handle handle, const std::uint8_t* bytes,
                             std::size_t count) = 0;
  virtual std::int32_t Close(Handle handle) = 0;

  // The clock: the current UTC time of day, to the millisecond.
  virtual TimeOfDay UtcTimeOfDay() = 0;

  // The process.

  virtual ModulePath ExecutableFilePath() = 0;
  // Notes the code modules loaded in the process. The program loads no
  // module later, so the note stays valid for the whole run.
  virtual void NoteCodeModules() = 0;
  // The noted module whose image contains `address`, or nullptr. Safe in a
  // fault handler.
  virtual const CodeModule* FindCodeModule(std::uintptr_t address) = 0;
  // The load address of the executable image that contains this program:
  // failures are located by their offset from it.
  virtual std::uintptr_t ExecutableImageBase() = 0;
  // Delivers every processor fault of the process (memory access, arithmetic,
  // illegal instruction) to `handler`. A fault inside the handler ends the
  // process. The console interrupt keeps the system's default action.
  virtual void InstallFaultHandlers(FaultHandler handler) = 0;
  virtual void RemoveFaultHandlers() = 0;
  // Makes a write to a pipe without reader fail with the broken-pipe code
  // (and a write beyond the process's file-size limit with the disk-full
  // code) instead of ending the process. Called once when the run starts.
  virtual void IgnoreBrokenPipe() = 0;
  // Ends the process with `exit_code` after the usual process clean-up.
  [[noreturn]] virtual void EndProcess(int exit_code) = 0;
  // Ends the process at once; safe in a fault handler.
  [[noreturn]] virtual void EndProcessAtOnce(int exit_code) = 0;
};

// The platform of the system that the program is built for; each platform
// folder defines it, and the build compiles exactly one of them.
Platform& SystemPlatform();

// The platform that the run uses: SystemPlatform() unless another was set.
Platform& CurrentPlatform();
// Puts `platform` in place of the system's for everything that uses the
// platform from then on; nullptr gives the system's back. For tests and
// fuzzers; the program itself never calls it.
void SetCurrentPlatform(Platform* platform);

}  // namespace diskmaps
