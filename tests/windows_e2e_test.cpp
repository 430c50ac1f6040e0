// The built program on Windows, where only the Win32 calls can show what a
// run did: its clock is the real one, and its write requests reach message
// pipes.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/child_process.h"
#include "testing/parameter_file_oracle.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

constexpr std::uint32_t kMillisecondsPerDay = 86400000;

std::uint32_t UtcMillisecondOfDay() {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(since_epoch.count() % kMillisecondsPerDay);
}

// Whether `millisecond` lies from `first` to `last`, across midnight too.
bool Within(std::uint32_t millisecond, std::uint32_t first,
            std::uint32_t last) {
  return first <= last ? first <= millisecond && millisecond <= last
                       : millisecond >= first || millisecond <= last;
}

using WindowsProgramTest = ProgramTest;

// Each file holds the records of the UTC millisecond at which its run was
// seeded: the seed comes back from the first x, lies within the run's time,
// and gives every record of the file.
TEST_F(WindowsProgramTest, RecordsAreTheDrawsOfTheRunsMillisecond) {
  struct Case {
    const char* answers;
    std::string_view header;
    int map_count;
    double r0_min;
    double r0_max;
  };
  for (const Case& c : {
           Case{"2\n8\n15\n0.1\n0.9\nessai\n", "2\r\n8\r\n15\r\n", 15, 0.1,
                0.9},
           Case{"0\n2\n0.1\n0.9\nessai\n", "0\r\n0\r\n2\r\n", 2, 0.1, 0.9},
           Case{"1\n40\n-2\n3\nessai\n", "1\r\n0\r\n40\r\n", 40, -2, 3},
           Case{"3\n65535\n500\n1e-310\n1e300\nessai\n",
                "3\r\n65535\r\n500\r\n", 500, 1e-310, 1e300},
       }) {
    SCOPED_TRACE(c.answers);
    const std::uint32_t before = UtcMillisecondOfDay();
    ASSERT_EQ(Run(c.answers).exit_code, 0);
    const std::uint32_t after = UtcMillisecondOfDay();
    const auto file = File("essai.txt");
    ASSERT_TRUE(file);
    const auto seed = RecoveredSeed(*file, c.header.size());
    ASSERT_TRUE(seed);
    EXPECT_TRUE(Within(*seed, before, after))
        << *seed << " not from " << before << " to " << after;
    EXPECT_EQ(*file,
              ExpectedFile(c.header, *seed, c.map_count, c.r0_min, c.r0_max));
  }
}

// The file and the piped console both receive blocks of 128 bytes, one
// write request each, and the rest at their close.
TEST_F(WindowsProgramTest, FileAndPipedConsoleAreWrittenIn128ByteRequests) {
  const std::string name =
      "diskmaps-file-" + std::to_string(GetCurrentProcessId());
  MessagePipe file_pipe(name + ".txt");
  const ProgramResult result =
      Run("3\n8\n15\n0.1\n0.9\n\\\\.\\pipe\\" + name + "\n");
  EXPECT_EQ(result.exit_code, 0);

  std::vector<std::size_t> file_writes;
  std::string file;
  for (const std::string& message : file_pipe.Messages()) {
    file_writes.push_back(message.size());
    file += message;
  }
  const std::vector<std::size_t> blocks = {128, 128, 128, 128, 128,
                                           128, 128, 128, 111};  // 1135 bytes
  EXPECT_EQ(file_writes, blocks);
  const auto seed = RecoveredSeed(file, 10);
  ASSERT_TRUE(seed);
  EXPECT_EQ(file, ExpectedFile("3\r\n8\r\n15\r\n", *seed, 15, 0.1, 0.9));

  ASSERT_FALSE(result.output_writes.empty());
  std::size_t total = 0;
  for (std::size_t i = 0; i < result.output_writes.size(); ++i) {
    total += result.output_writes[i];
    if (i + 1 < result.output_writes.size()) {
      EXPECT_EQ(result.output_writes[i], 128u) << "request " << i;
    }
  }
  EXPECT_EQ(total, result.output.size());
}

// A name with a character that Windows forbids in file names.
TEST_F(WindowsProgramTest, ForbiddenCharacterInTheName) {
  const ProgramResult result = Run("0\n1\n0\n1\na<b\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(result.output, "EInOutError", "Erreur E/S 123."));
  EXPECT_EQ(File("a<b.txt"), std::nullopt);
}

// Makes a file read-only for the length of a test. Under wine the read-only
// attribute is the host's write permission, which binds no process that
// runs as the host's root: there the file is made immutable on the host.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : path_(path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return;
    CloseHandle(probe);
    host_path_ = HostPath(path);
    immutable_ = !host_path_.empty() && RunHostTool("chattr +i");
    AwaitWritable(false);
  }
  ~ReadOnlyFile() {
    if (immutable_) RunHostTool("chattr -i");
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    AwaitWritable(true);
  }
  bool Writable() const {
    const HANDLE probe = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
    return true;
  }

 private:
  // A host program may still be running when wine reports its end: waits
  // up to five seconds for the file to become so.
  void AwaitWritable(bool writable) const {
    for (int attempt = 0; attempt < 50 && Writable() != writable; ++attempt) {
      Sleep(100);
    }
  }
  // The host's path of a file, from wine's own export; empty elsewhere.
  static std::string HostPath(const std::string& path) {
    using UnixFileName = char* (*)(const wchar_t*);
    const auto unix_file_name =
        reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(GetProcAddress(
            GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_file_name == nullptr) return "";
    const std::wstring wide(path.begin(), path.end());
    char* host = unix_file_name(wide.c_str());
    if (host == nullptr) return "";
    std::string result = host;
    HeapFree(GetProcessHeap(), 0, host);
    return result;
  }
  bool RunHostTool(const std::string& command) const {
    ChildOptions tool;
    tool.command_line = "/usr/bin/" + command + " \"" + host_path_ + "\"";
    return RunChild(tool).exit_code == 0;
  }

  std::string path_;
  std::string host_path_;
  bool immutable_ = false;
};

TEST_F(WindowsProgramTest, ReadOnlyFileIsLeftAsItWas) {
  const std::string path = directory_ + "\\kept.txt";
  {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("old content", file);
    fclose(file);
  }
  const ReadOnlyFile read_only(path);
  ASSERT_FALSE(read_only.Writable());
  const ProgramResult result = Run("0\n1\n0\n1\nkept\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(result.output, "EInOutError",
                             "Acc\xE8s au fichier refus\xE9."));
  EXPECT_EQ(ReadFile(path), "old content");
}

}  // namespace
}  // namespace diskmaps::testing
