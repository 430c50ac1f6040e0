#pragma once

#include "runtime/platform/platform.h"

namespace diskmaps {

// The platform of the system that the build is for. Declared once here;
// each platform folder (posix/, windows/, web/, ...) defines its members on
// that system's calls, split the same way in every folder: files, the
// console and the clock in files.cpp; the process (its modules, its signals,
// exceptions or traps, its end) in process.cpp; the sorting of processor
// faults in faults.cpp. The build compiles exactly one folder, and
// SystemPlatform() gives its one instance (native_platform.cpp).
class NativePlatform final : public Platform {
 public:
  std::int32_t StandardHandle(StandardStream stream, Handle& handle) override;
  std::int32_t CreateOutputFile(const char* name, Handle& handle) override;
  std::int32_t OpenInputFile(const char* name, Handle& handle) override;
  DeviceKind ProbeDevice(Handle handle) override;
  std::int32_t Read(Handle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& delivered) override;
  std::int32_t Write(Handle handle, const std::uint8_t* bytes,
                     std::size_t count) override;
  std::int32_t Close(Handle handle) override;
  TimeOfDay UtcTimeOfDay() override;

  ModulePath ExecutableFilePath() override;
  void NoteCodeModules() override;
  const CodeModule* FindCodeModule(std::uintptr_t address) override;
  std::uintptr_t ExecutableImageBase() override;
  void InstallFaultHandlers(FaultHandler handler) override;
  void RemoveFaultHandlers() override;
  void IgnoreBrokenPipe() override;
  [[noreturn]] void EndProcess(int exit_code) override;
  [[noreturn]] void EndProcessAtOnce(int exit_code) override;
};

}  // namespace diskmaps
