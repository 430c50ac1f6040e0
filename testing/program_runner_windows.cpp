// The program runner on Windows: the built diskmaps.exe as a child process
// (under wine on the build machine), its output through a message pipe.
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "testing/child_process.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {

ProgramResult RunDiskmaps(const ProgramOptions& options) {
  // What only the POSIX runner can arrange: a fixed clock, a log of the file
  // writes, limits, signals and users. Tests that need them do not run here.
  EXPECT_FALSE(options.utc_millisecond_of_day.has_value());
  EXPECT_TRUE(options.write_log_path.empty());
  EXPECT_FALSE(options.drop_root);
  EXPECT_EQ(options.file_size_limit, 0u);
  EXPECT_EQ(options.interrupt_after_output_bytes, 0u);
  EXPECT_TRUE(options.extra_environment.empty());

  ChildOptions child;
  child.command_line = "\"" + WindowsPath(DISKMAPS_EXECUTABLE) + "\"";
  child.input = options.input;
  child.no_input = options.close_input;
  child.no_output = options.close_output;
  child.output_without_reader = options.output_closed_pipe;
  child.input_path = options.input_path;
  child.output_path = options.output_path;
  child.working_directory = options.working_directory;
  child.timeout_seconds = options.timeout_seconds;
  const ChildResult run = RunChild(child);

  ProgramResult result;
  result.output = run.output;
  result.output_writes = run.output_writes;
  result.exit_code = static_cast<int>(run.exit_code);
  result.timed_out = run.timed_out;
  return result;
}

std::string MakeTemporaryDirectory() {
  static std::atomic<unsigned> count{0};
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) {
    throw std::runtime_error("no temporary folder");
  }
  for (;;) {
    const std::string path = std::string(base, length) + "diskmaps-test-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" +
                             std::to_string(count++);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot create " + path);
    }
  }
}

}  // namespace diskmaps::testing
