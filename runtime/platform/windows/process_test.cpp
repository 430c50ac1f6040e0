// The Windows platform's process: its image and the modules loaded in it.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "runtime/platform/native_platform.h"
#include "runtime/platform/windows/handle.h"

namespace diskmaps {
namespace {

TEST(ProcessTest, ExecutableModuleAndImageBase) {
  NativePlatform platform;
  const ModulePath path = platform.ExecutableFilePath();
  EXPECT_TRUE(path.View().ends_with("\\platform_test.exe")) << path.View();
  platform.NoteCodeModules();
  const CodeModule* module =
      platform.FindCodeModule(reinterpret_cast<std::uintptr_t>(&HandleOf));
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->is_executable);
  EXPECT_EQ(platform.ExecutableImageBase(), module->start);
  EXPECT_EQ(module->start,
            reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)));
  // A system DLL is a module of its own, named by its path.
  const CodeModule* system =
      platform.FindCodeModule(reinterpret_cast<std::uintptr_t>(
          GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTime")));
  ASSERT_NE(system, nullptr);
  EXPECT_FALSE(system->is_executable);
  EXPECT_TRUE(std::string(system->path).ends_with("kernel32.dll"))
      << system->path;
  int local = 0;
  EXPECT_EQ(platform.FindCodeModule(reinterpret_cast<std::uintptr_t>(&local)),
            nullptr);
}

}  // namespace
}  // namespace diskmaps
