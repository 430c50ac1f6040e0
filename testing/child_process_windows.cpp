/*
 * Starts a built program as a child process with its standard streams on files, pipes or nothing,
 * and collects its output as a list of write requests. RunChild sets up the child's ends of the
 * streams, starts the process with handle inheritance, and closes its own copies of those ends. It
 * then feeds the input from a writer thread and reads the output message pipe on the calling
 * thread, while a watchdog thread ends the child after the timeout. Both threads are joined before
 * the exit code is read. MessagePipe reuses the same message-mode server and read loop for a pipe
 * that a program opens by name.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "testing/child_process.h"

namespace diskmaps::testing {
namespace {

// Must run right after the call it checks, because a later system call would overwrite
// GetLastError.
void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + " failed with error " +
                             std::to_string(GetLastError()));
  }
}

// A name for a new pipe of this process.
std::string UniquePipeName(std::string_view purpose) {
  // The process id keeps names apart across processes, and the atomic counter keeps them apart
  // across calls within this one.
  static std::atomic<unsigned> count{0};
  return "\\\\.\\pipe\\diskmaps-" + std::string(purpose) + "-" +
         std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++);
}

// The server's end of a message pipe (inbound) and its client's end for
// writing, which the child inherits.
HANDLE CreateMessagePipe(const std::string& name) {
  // One instance in message type and read mode, with a 64 KiB inbound buffer; PIPE_WAIT makes
  // reads block until data or the client's end.
  const HANDLE server =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND,
                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                       0, 1 << 16, 0, nullptr);
  Check(server != INVALID_HANDLE_VALUE, "CreateNamedPipe");
  return server;
}

// Reads messages from a pipe server until its client has gone.
void ReadMessages(HANDLE server, std::vector<std::string>& messages) {
  std::string message;
  char buffer[1 << 16];
  for (;;) {
    DWORD count = 0;
    const BOOL ok = ReadFile(server, buffer, sizeof buffer, &count, nullptr);
    message.append(buffer, count);
    // ERROR_MORE_DATA means the message was longer than the buffer: the part already read stays in
    // `message` and the loop reads the rest. Any other failure, such as the client having closed,
    // ends the loop.
    if (!ok && GetLastError() == ERROR_MORE_DATA) continue;
    if (!ok) break;
    messages.push_back(std::move(message));
    message.clear();
  }
}

HANDLE OpenInheritable(const std::string& path, DWORD access,
                       DWORD disposition) {
  // Inheritable, so the child receives the handle through CreateProcess with inheritance on.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(file != INVALID_HANDLE_VALUE, "CreateFile");
  return file;
}

void CloseIfOpen(HANDLE& handle) {
  // Null and INVALID_HANDLE_VALUE both mean no handle; the handle is reset to null, so a second
  // call does nothing.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

std::string WindowsPath(std::string_view host_path) {
  // For example, "/tmp/in.txt" becomes "Z:\tmp\in.txt".
  std::string path = "Z:" + std::string(host_path);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

ChildResult RunChild(const ChildOptions& options) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE child_input = nullptr;
  HANDLE input_writer = nullptr;
  // An input path takes precedence over no_input, and an output path over no_output.
  if (!options.input_path.empty()) {
    child_input =
        OpenInheritable(options.input_path, GENERIC_READ, OPEN_EXISTING);
  } else if (!options.no_input) {
    Check(CreatePipe(&child_input, &input_writer, &inherit, 0), "CreatePipe");
    // The parent's writing end must not be inherited; otherwise the child would hold a writer
    // itself and never see the end of its input.
    SetHandleInformation(input_writer, HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE child_output = nullptr;
  HANDLE output_server = nullptr;
  if (!options.output_path.empty()) {
    child_output =
        OpenInheritable(options.output_path, GENERIC_WRITE, CREATE_ALWAYS);
  } else if (!options.no_output) {
    const std::string name = UniquePipeName("output");
    output_server = CreateMessagePipe(name);
    // The client end is opened before the child starts, which connects the pipe. Without a reader,
    // the server is closed and the child writes into a pipe that nobody reads.
    child_output = OpenInheritable(name, GENERIC_WRITE, OPEN_EXISTING);
    if (options.output_without_reader) CloseIfOpen(output_server);
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION process = {};
  // A copy, because CreateProcessA may modify the command-line buffer it is given.
  std::string command_line = options.command_line;
  Check(CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                       nullptr,
                       options.working_directory.empty()
                           ? nullptr
                           : options.working_directory.c_str(),
                       &startup, &process),
        "CreateProcess");
  CloseHandle(process.hThread);
  // Only the child then holds its ends, so the output pipe breaks when the child exits, and that
  // ends ReadMessages.
  CloseIfOpen(child_input);
  CloseIfOpen(child_output);

  ChildResult result;
  // The input goes in from a thread of its own, while the output is read.
  std::thread writer([&] {
    DWORD written = 0;
    // A pipe write blocks until the child reads it, so the writing stays off the thread that reads
    // the output.
    if (!options.input.empty()) {
      WriteFile(input_writer, options.input.data(),
                static_cast<DWORD>(options.input.size()), &written, nullptr);
    }
    CloseIfOpen(input_writer);
  });
  // A program that outlives the timeout is ended, which ends the reading.
  std::thread watchdog([&] {
    // The wait also returns as soon as the child exits, so this thread never outlives the process
    // by more than the timeout.
    if (WaitForSingleObject(process.hProcess,
                            static_cast<DWORD>(options.timeout_seconds) *
                                1000) == WAIT_TIMEOUT) {
      result.timed_out = true;
      TerminateProcess(process.hProcess, 1);
    }
  });
  // With a file, no output, or no reader, nothing is read here and `output` stays empty.
  if (output_server != nullptr) {
    std::vector<std::string> messages;
    ReadMessages(output_server, messages);
    for (const std::string& message : messages) {
      result.output += message;
      result.output_writes.push_back(message.size());
    }
    CloseIfOpen(output_server);
  }
  // Once the watchdog has returned, the child has ended, either on its own or by TerminateProcess
  // with code 1, so the exit code read below is final.
  watchdog.join();
  writer.join();
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  result.exit_code = static_cast<long>(exit_code);
  CloseHandle(process.hProcess);
  return result;
}

// `name_` is declared before `handle_`, so it is built first. The reader blocks in
// ConnectNamedPipe until a client opens the name; ERROR_PIPE_CONNECTED covers a client that
// connected before that call.
MessagePipe::MessagePipe(const std::string& name)
    : name_("\\\\.\\pipe\\" + name), handle_(CreateMessagePipe(name_)) {
  reader_ = std::thread([this] {
    if (ConnectNamedPipe(handle_, nullptr) ||
        GetLastError() == ERROR_PIPE_CONNECTED) {
      ReadMessages(handle_, messages_);
    }
  });
}

MessagePipe::~MessagePipe() {
  // A reader that Messages has already joined is not joined again.
  if (reader_.joinable()) {
    // No client came: one that closes at once ends the reader's wait.
    const HANDLE client = CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    reader_.join();
  }
  CloseHandle(handle_);
}

std::vector<std::string> MessagePipe::Messages() {
  // Blocks until the client closes the pipe; later calls return the same messages.
  if (reader_.joinable()) reader_.join();
  return messages_;
}

}  // namespace diskmaps::testing
