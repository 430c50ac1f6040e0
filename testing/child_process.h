#pragma once

// Built programs started as child processes on Windows, for the tests that
// run them: standard streams on pipes, files or none, the output read as the
// program's write requests.

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace diskmaps::testing {

struct ChildOptions {
  std::string command_line;  // the program's Windows path and its arguments
  std::string input;         // bytes on standard input, then its end
  bool no_input = false;     // start without a standard input handle
  bool no_output = false;    // start without a standard output handle
  bool output_without_reader = false;  // standard output a pipe, read by none
  // Windows paths opened as standard input (for reading) or standard output
  // (created or emptied) in place of the pipes.
  std::string input_path;
  std::string output_path;
  std::string working_directory;  // Windows path; empty: the test's own
  int timeout_seconds = 20;
};

struct ChildResult {
  std::string output;  // everything written on standard output
  // The size of each write request on standard output: the pipe passes
  // them on as messages.
  std::vector<std::size_t> output_writes;
  long exit_code = -1;
  bool timed_out = false;  // ended after the timeout
};

ChildResult RunChild(const ChildOptions& options);

// The Windows path of a path of the build machine: under wine the drive Z:
// is the root of the host's file system.
std::string WindowsPath(std::string_view host_path);

// A named pipe (\\.\pipe\<name>) that keeps each write request of its
// client as one message: a program that opens the name as its file writes
// into it. A thread reads from the start, so the client never waits.
class MessagePipe {
 public:
  explicit MessagePipe(const std::string& name);
  ~MessagePipe();
  MessagePipe(const MessagePipe&) = delete;
  MessagePipe& operator=(const MessagePipe&) = delete;
  // The messages, once the client has closed the pipe.
  std::vector<std::string> Messages();

 private:
  std::string name_;
  void* handle_;
  std::thread reader_;
  std::vector<std::string> messages_;
};

}  // namespace diskmaps::testing
