// The built diskmaps-inspect on files that the Linux program wrote, against
// the output that the Linux build gives on them (inspect_files/
// expected-output.txt): the Windows build, run under wine, must give the
// same bytes and the same exit status.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#ifdef _WIN32
#include "testing/child_process.h"
#else
#include "testing/program_runner.h"
#endif

namespace {

// The files checked, in this order, from inspect_files/.
std::vector<std::string> Files() {
  return {"typical.txt", "midnight.txt", "reversed.txt", "infinite.txt",
          "equal.txt",   "last.txt",     "cut.txt"};
}

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(InspectSameOutputTest, OutputAndStatusAreThoseOfTheLinuxBuild) {
  const std::string folder = DISKMAPS_INSPECT_FILES;
  const std::string expected = Contents(folder + "/expected-output.txt");
  ASSERT_FALSE(expected.empty());
#ifdef _WIN32
  using diskmaps::testing::WindowsPath;
  diskmaps::testing::ChildOptions options;
  options.command_line = WindowsPath(DISKMAPS_INSPECT_EXECUTABLE);
  for (const std::string& file : Files()) options.command_line += " " + file;
  options.working_directory = WindowsPath(folder);
  const diskmaps::testing::ChildResult result = RunChild(options);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.exit_code, 1);
#else
  diskmaps::testing::ProgramOptions options;
  options.working_directory = folder;
  const diskmaps::testing::ProgramResult result = diskmaps::testing::RunProgram(
      DISKMAPS_INSPECT_EXECUTABLE, Files(), options);
  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.exit_code, 1);
#endif
}

}  // namespace
