#pragma once

#include "runtime/platform/platform.h"

namespace diskmaps {

// The platform in a web page: the console on the page's terminal pane and
// answer field, files in the page's memory, offered as downloads at the end
// (files.cpp); the process as the page's WebAssembly module, its engine's
// traps and its end (process.cpp).
class WebPlatform final : public Platform {
 public:
  std::int32_t StandardHandle(StandardStream stream, Handle& handle) override;
  std::int32_t CreateOutputFile(const char* name, Handle& handle) override;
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

// The page's handles: the standard streams, then its files.
inline constexpr Handle kWebStandardInput = static_cast<Handle>(0);
inline constexpr Handle kWebStandardOutput = static_cast<Handle>(1);

}  // namespace diskmaps
