#pragma once

#include "runtime/platform/platform.h"

namespace diskmaps {

// The platform on POSIX calls: files on descriptors (files.cpp), the process
// through the dynamic loader's module list and signals (process.cpp).
class PosixPlatform final : public Platform {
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

// A descriptor as a handle, and back.
constexpr Handle HandleOfDescriptor(int descriptor) {
  return static_cast<Handle>(descriptor);
}
constexpr int DescriptorOf(Handle handle) { return static_cast<int>(handle); }

}  // namespace diskmaps
