#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace diskmaps::testing {

// A prompt awaited on a terminal and the answer typed once it is shown.
struct Exchange {
  std::string awaited;  // the screen must end with it
  std::string answer;
};

// How the program under test is started.
struct ProgramOptions {
  std::string input;                // bytes on standard input, then its end
  bool close_input = false;         // start with descriptor 0 closed
  bool close_output = false;        // start with descriptor 1 closed
  bool output_closed_pipe = false;  // standard output a pipe with no reader
  std::string working_directory;    // empty: the test's own
  // Paths opened as standard input (for reading) or standard output
  // (created or emptied) in place of the pipes: a directory, /dev/full, a
  // file. The program's output then does not reach ProgramResult::output.
  std::string input_path;
  std::string output_path;
  bool close_error = false;  // start with descriptor 2 closed
  // Sends `interrupt_signal` (with SIGINT's default action) once this many
  // bytes have come on standard output; standard input stays open until
  // then (0: never).
  std::size_t interrupt_after_output_bytes = 0;
  int interrupt_signal = SIGINT;
  // Limits set on the program (0: none): the largest descriptor number plus
  // one (RLIMIT_NOFILE) and its address space in bytes (RLIMIT_AS).
  std::size_t descriptor_limit = 0;
  std::size_t address_space_limit = 0;
  // The largest file the program may write (RLIMIT_FSIZE); 0: no limit set.
  std::size_t file_size_limit = 0;
  // The UTC time of day the program's clock shows, in milliseconds since
  // midnight (through a preloaded library that replaces clock_gettime).
  std::optional<std::uint32_t> utc_millisecond_of_day;
  // Where the preloaded library logs the size of each file write request.
  std::string write_log_path;
  std::vector<std::string> extra_environment;  // NAME=value
  // When the tests run as root, run the program without the power to
  // override file permissions, so that they apply to it. Where that power
  // cannot be dropped, the program does not run and the exit code is
  // kExitCannotDropRoot.
  bool drop_root = false;
  int timeout_seconds = 20;
  // Standard input and output on a terminal in raw mode (a pseudo-terminal)
  // in place of the pipes, `input` unused: the runner waits for each
  // exchange's prompt, without answering, then types its answer. The
  // screen is the result's output.
  bool terminal = false;
  std::vector<Exchange> exchanges;
};

inline constexpr int kExitCannotDropRoot = 125;

// Whether the program and the tests are built with AddressSanitizer, whose
// run-time needs address space and descriptors of its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The executable's file name, as the reports name the module.
#ifdef _WIN32
inline constexpr std::string_view kProgramFileName = "diskmaps.exe";
#else
inline constexpr std::string_view kProgramFileName = "diskmaps";
#endif

struct ProgramResult {
  std::string output;  // everything written on standard output
  // The size of each write request on standard output, where the runner
  // sees them (on Windows, through a message pipe); empty elsewhere.
  std::vector<std::size_t> output_writes;
  int exit_code = -1;      // -1 when ended by a signal
  int signal = 0;          // the signal that ended it, if any
  bool timed_out = false;  // killed after the timeout
  // On a terminal: the exchanges whose prompt came, before the first that
  // did not.
  std::size_t exchanges_completed = 0;
};

// Runs the built diskmaps with `options`.
ProgramResult RunDiskmaps(const ProgramOptions& options);
#ifndef _WIN32
// Runs `program` with `arguments` as `options` lay it out: the one runner
// of child processes for the tests on POSIX, RunDiskmaps among them.
ProgramResult RunProgram(const std::string& program,
                         const std::vector<std::string>& arguments,
                         const ProgramOptions& options);
#endif

// A fresh empty directory under the test's temporary directory, removed
// with its content when the test process ends (on Linux).
std::string MakeTemporaryDirectory();
// The whole content of a file, or nullopt when it does not exist.
std::optional<std::string> ReadFile(const std::string& path);

// Whether `output` ends with the two lines of a failure report of this class
// and message: the first ends with a bare LF, the second with CR LF; the
// address is any 8 uppercase hexadecimal digits.
::testing::AssertionResult EndsWithReport(const std::string& output,
                                          std::string_view failure_class,
                                          std::string_view message);

// A test that runs the program in a fresh directory of its own.
class ProgramTest : public ::testing::Test {
 protected:
  // How Run starts the program.
  virtual ProgramOptions Options() const {
    ProgramOptions options;
    options.working_directory = directory_;
    return options;
  }
  ProgramResult Run(std::string input) const {
    ProgramOptions options = Options();
    options.input = std::move(input);
    return RunDiskmaps(options);
  }
  std::optional<std::string> File(const std::string& name) const {
    return ReadFile(directory_ + "/" + name);
  }

  const std::string directory_ = MakeTemporaryDirectory();
};

}  // namespace diskmaps::testing
