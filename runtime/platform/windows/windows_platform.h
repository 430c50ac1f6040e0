#pragma once

#include "runtime/platform/platform.h"

namespace diskmaps {

// The platform on Win32 calls: files and the console on handles (files.cpp),
// the process through its image, the vectored exception handler and
// ExitProcess (process.cpp).
class WindowsPlatform final : public Platform {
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
