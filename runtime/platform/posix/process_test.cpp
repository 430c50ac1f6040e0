// The POSIX platform's process: its executable and the modules loaded in it.
#include <cstdint>

#include "gtest/gtest.h"
#include "runtime/platform/platform.h"

namespace diskmaps {
namespace {

TEST(ProcessTest, ExecutableModulesAndImageBase) {
  Platform& platform = SystemPlatform();
  const ModulePath path = platform.ExecutableFilePath();
  EXPECT_TRUE(path.View().ends_with("/platform_test")) << path.View();
  platform.NoteCodeModules();
  const CodeModule* module = platform.FindCodeModule(
      reinterpret_cast<std::uintptr_t>(&SystemPlatform));
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->is_executable);
  EXPECT_EQ(platform.ExecutableImageBase(), module->start);
  int local = 0;
  EXPECT_EQ(platform.FindCodeModule(reinterpret_cast<std::uintptr_t>(&local)),
            nullptr);
}

}  // namespace
}  // namespace diskmaps
