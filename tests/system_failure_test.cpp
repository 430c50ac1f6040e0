// Single system calls of the built program made to fail, each where the
// run used to go on as if nothing had happened: the kind of the opened file
// that cannot be told, the console's last block refused at the end, the
// executable's path that cannot be read.
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/expected_dialogue.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

constexpr std::string_view kTypicalAnswers = "2\n8\n15\n0.1\n0.9\nessai\n";

// The preloaded libraries: the clock, then the failing call.
std::string Preload() {
  return std::string("LD_PRELOAD=") + DISKMAPS_INTERPOSER + ":" +
         DISKMAPS_CALL_FAILURES;
}

class SystemFailureTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) {
      GTEST_SKIP() << "the sanitizer's allocator cannot share the process "
                      "with the preloaded one";
    }
  }

  // Runs the answers with call `number` of `function` failing with
  // `error_number`.
  ProgramResult RunFailing(std::string_view answers, const char* function,
                           int number, int error_number) const {
    ProgramOptions options = Options();
    options.input = std::string(answers);
    options.utc_millisecond_of_day = 1000;
    options.extra_environment = {
        Preload(), std::string("DISKMAPS_FAIL_FUNCTION=") + function,
        "DISKMAPS_FAIL_NUMBER=" + std::to_string(number),
        "DISKMAPS_FAIL_ERRNO=" + std::to_string(error_number)};
    return RunDiskmaps(options);
  }
};

// The kind of the file just opened cannot be told (fstat fails: a network
// file system out of memory, a descriptor gone): the open fails with that
// code, and the old file keeps every byte.
TEST_F(SystemFailureTest, FileWhoseKindCannotBeToldKeepsItsOldBytes) {
  const std::string old_bytes(5280, 'v');
  struct Case {
    int error_number;
    std::string_view message;
  };
  for (const Case& c :
       {Case{ENOMEM, "Erreur E/S 31."}, Case{EBADF, "Erreur E/S 6."},
        Case{EIO, "Erreur E/S 31."}}) {
    SCOPED_TRACE(c.error_number);
    std::ofstream(directory_ + "/essai.txt", std::ios::binary) << old_bytes;
    const ProgramResult result =
        RunFailing(kTypicalAnswers, "fstat", 1, c.error_number);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(EndsWithReport(result.output, "EInOutError", c.message))
        << result.output;
    const std::optional<std::string> file = File("essai.txt");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), old_bytes.size());
    EXPECT_TRUE(*file == old_bytes) << "the old file is changed";
  }
}

// Standard output a file that may hold 128 bytes: the quit's 236 bytes of
// console text do not all fit, and the last block is refused when the
// console is closed at the end. Nothing can be reported on that console;
// the exit code is the disk-full code.
using ConsoleEndTest = ProgramTest;

TEST_F(ConsoleEndTest, ConsoleCutAtTheEndIsAFailedRun) {
  ProgramOptions options = Options();
  options.input = "4\n";
  options.output_path = directory_ + "/log.txt";
  options.file_size_limit = 128;
  const ProgramResult result = RunDiskmaps(options);
  EXPECT_EQ(result.exit_code, 112);
  EXPECT_EQ(ReadFile(options.output_path),
            std::string(kExpectedMenu.substr(0, 128)));
}

// Without /proc the module keeps its name, from the path that the process
// was started by.
TEST_F(SystemFailureTest, ModuleNamedWithoutProc) {
  const ProgramResult result = RunFailing("x\n", "readlink", 1, ENOENT);
  EXPECT_EQ(result.exit_code, 1);
  const std::string expected = "Exception EInOutError dans le module " +
                               std::string(kProgramFileName) + " \xE0 ";
  EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
  EXPECT_TRUE(EndsWithReport(result.output, "EInOutError",
                             "Saisie num\xE9rique incorrecte."));
}

}  // namespace
}  // namespace diskmaps::testing
