// Win32 failures provoked for real under the built program: a parameter
// file that another process holds open without sharing.
#include <windows.h>

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

using WindowsFailureTest = ProgramTest;

// The test process holds essai.txt open with no sharing: the program's
// creation fails with the sharing violation, which is reported, and the
// file keeps every byte.
TEST_F(WindowsFailureTest, FileHeldWithoutSharingKeepsItsBytes) {
  const std::string path = directory_ + "\\essai.txt";
  const std::string old_bytes(5280, 'v');
  HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(held, old_bytes.data(),
                        static_cast<DWORD>(old_bytes.size()), &written,
                        nullptr));
  const ProgramResult result = Run("2\n8\n15\n0.1\n0.9\nessai\n");
  CloseHandle(held);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(result.output, "EInOutError", "Erreur E/S 32."))
      << result.output;
  const std::optional<std::string> file = File("essai.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), old_bytes.size());
  EXPECT_TRUE(*file == old_bytes) << "the held file is changed";
}

// Standard output on a device that is always full (the host's /dev/full,
// through wine's drive Z:): the write requests fail with the disk-full code,
// and no run ends with 0, the quit included, whose bytes all wait for the
// end.
// The same runs on the host's /dev/null end with 0: the device opens and
// takes the console's writes.
TEST_F(WindowsFailureTest, ConsoleOnAFullDeviceNeverEndsWithZero) {
  for (const char* answers : {"4\n", "2\n8\n15\n0.1\n0.9\nessai\n"}) {
    SCOPED_TRACE(answers);
    ProgramOptions options = Options();
    options.input = answers;
    options.output_path = "Z:\\dev\\null";
    ASSERT_EQ(RunDiskmaps(options).exit_code, 0);
    options.output_path = "Z:\\dev\\full";
    const ProgramResult result = RunDiskmaps(options);
    EXPECT_TRUE(result.exit_code == 1 || result.exit_code == 112)
        << result.exit_code;
  }
}

}  // namespace
}  // namespace diskmaps::testing
