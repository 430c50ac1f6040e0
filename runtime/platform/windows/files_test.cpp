// The Windows platform on real handles: pipes, files, the NUL device.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "runtime/platform/io_codes.h"
#include "runtime/platform/native_platform.h"
#include "runtime/platform/windows/handle.h"

namespace diskmaps {
namespace {

// A folder of its own under the temporary folder, removed with its files.
class WindowsPlatformTest : public ::testing::Test {
 protected:
  // Makes a folder named after the process id under the temporary path, so that concurrent runs do
  // not clash; GetTempPathA's path ends in a backslash, so the name is appended directly, and an
  // existing folder is reused.
  void SetUp() override {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    folder_ = std::string(base, length) + "diskmaps-platform-" +
              std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  // Deletes only the files handed out by Path, clearing their attributes first so that a read-only
  // file can go, then the folder, which RemoveDirectoryA leaves if anything else is still in it.
  void TearDown() override {
    for (const std::string& name : created_) {
      const std::string path = folder_ + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
    RemoveDirectoryA(folder_.c_str());
  }
  // Records the name for TearDown before returning its full path; each file a test makes must come
  // through here to be removed.
  std::string Path(const std::string& name) {
    created_.push_back(name);
    return folder_ + "\\" + name;
  }
  // Reads the whole file in 512-byte chunks until ReadFile fails or gives 0 bytes; a file that
  // cannot be opened reads as empty.
  std::string Content(const std::string& path) {
    std::string bytes;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    char chunk[512];
    DWORD count = 0;
    while (ReadFile(file, chunk, sizeof chunk, &count, nullptr) && count > 0) {
      bytes.append(chunk, count);
    }
    CloseHandle(file);
    return bytes;
  }

  NativePlatform platform_;
  std::string folder_;
  std::vector<std::string> created_;
};

// Two rounds on one path, 300 bytes then 2: the second create must truncate, so the file ends as
// exactly "bc", not "bc" followed by 298 a's.
TEST_F(WindowsPlatformTest, FileIsCreatedTruncatedAndSharedForReading) {
  const std::string path = Path("essai.txt");
  for (const std::string& text : {std::string(300, 'a'), std::string("bc")}) {
    Handle handle{};
    ASSERT_EQ(platform_.CreateOutputFile(path.c_str(), handle), 0);
    EXPECT_EQ(platform_.ProbeDevice(handle), DeviceKind::kStream);
    // Others may read the file while it is open, but not write it.
    EXPECT_EQ(Content(path), "");
    // Opening for writing must fail with a sharing violation, because CreateOutputFile shares the
    // file only for reading.
    const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(platform_.Write(
                  handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size()),
              0);
    EXPECT_EQ(platform_.Close(handle), 0);
    EXPECT_EQ(Content(path), text);
  }
}

// Each failure returns the raw GetLastError value: a missing folder, a name with a forbidden
// character, and a folder opened as a file.
TEST_F(WindowsPlatformTest, CreationFailuresGiveTheSystemsCodes) {
  Handle handle{};
  EXPECT_EQ(platform_.CreateOutputFile(
                (folder_ + "\\no\\such\\folder.txt").c_str(), handle),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(platform_.CreateOutputFile((folder_ + "\\a<b.txt").c_str(), handle),
            ERROR_INVALID_NAME);
  EXPECT_EQ(platform_.CreateOutputFile(folder_.c_str(), handle),
            ERROR_ACCESS_DENIED);
}

// NUL is a character device and a pipe end a stream, while an invalid handle makes GetFileType
// fail, which maps to kUnknown.
TEST_F(WindowsPlatformTest, DeviceKinds) {
  const HANDLE null_device =
      CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null_device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform_.ProbeDevice(HandleOf(null_device)),
            DeviceKind::kCharacter);
  CloseHandle(null_device);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_EQ(platform_.ProbeDevice(HandleOf(write_end)), DeviceKind::kStream);
  CloseHandle(read_end);
  CloseHandle(write_end);
  EXPECT_EQ(platform_.ProbeDevice(HandleOf(INVALID_HANDLE_VALUE)),
            DeviceKind::kUnknown);
}

// Of 200 bytes in a pipe, a 128-byte request gets 128, the next the remaining 72, and the third,
// with the writer closed, fails.
TEST_F(WindowsPlatformTest, PipeIsReadInRequestsThenEndsWhenItsWriterCloses) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  const std::string input(200, 'x');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(write_end, input.data(), 200, &written, nullptr));
  CloseHandle(write_end);
  std::uint8_t buffer[128];
  std::size_t delivered = 0;
  EXPECT_EQ(platform_.Read(HandleOf(read_end), buffer, 128, delivered), 0);
  EXPECT_EQ(delivered, 128u);
  EXPECT_EQ(platform_.Read(HandleOf(read_end), buffer, 128, delivered), 0);
  EXPECT_EQ(delivered, 72u);
  // The closed pipe gives its own code, which the input channel takes for
  // the end of the input.
  const std::int32_t code =
      platform_.Read(HandleOf(read_end), buffer, 128, delivered);
  EXPECT_EQ(code, ERROR_BROKEN_PIPE);
  EXPECT_TRUE(IsClosedPipe(code));
  EXPECT_EQ(delivered, 0u);
  CloseHandle(read_end);
}

// Writing into a pipe whose reader is closed fails with ERROR_NO_DATA; once closed, the handle
// value is stale, so Read and a second Close fail with ERROR_INVALID_HANDLE.
TEST_F(WindowsPlatformTest, FailuresOfReadWriteAndCloseGiveTheSystemsCodes) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  CloseHandle(read_end);
  const std::uint8_t bytes[3] = {'a', 'b', 'c'};
  EXPECT_EQ(platform_.Write(HandleOf(write_end), bytes, 3), ERROR_NO_DATA);
  EXPECT_EQ(platform_.Close(HandleOf(write_end)), 0);
  std::uint8_t buffer[128];
  // Starts at 7 so that the test sees Read reset it to 0 on failure.
  std::size_t delivered = 7;
  EXPECT_EQ(platform_.Read(HandleOf(write_end), buffer, 128, delivered),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(platform_.Close(HandleOf(write_end)), ERROR_INVALID_HANDLE);
}

// A null standard handle must give ERROR_INVALID_HANDLE rather than success; the saved handle is
// put back before anything else is checked.
TEST_F(WindowsPlatformTest, StandardHandles) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  Handle handle{};
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  EXPECT_EQ(platform_.StandardHandle(StandardStream::kOutput, handle),
            ERROR_INVALID_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  // The test process may itself run without an output stream, so the success case is checked only
  // when one exists.
  if (saved != nullptr && saved != INVALID_HANDLE_VALUE) {
    EXPECT_EQ(platform_.StandardHandle(StandardStream::kOutput, handle), 0);
    EXPECT_EQ(handle, HandleOf(saved));
  }
}

TEST_F(WindowsPlatformTest, UtcTimeOfDayIsTheSystemTime) {
  SYSTEMTIME before = {};
  GetSystemTime(&before);
  const TimeOfDay now = platform_.UtcTimeOfDay();
  // Milliseconds since midnight.
  auto milliseconds = [](int hour, int minute, int second, int millisecond) {
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  };
  // Adding a day before the modulo keeps the difference positive when midnight passes between the
  // two readings: 23:59:59.900 then 00:00:00.100 gives 100 - 86399900 + 86400000 = 200.
  const int elapsed =
      (milliseconds(now.hour, now.minute, now.second, now.millisecond) -
       milliseconds(before.wHour, before.wMinute, before.wSecond,
                    before.wMilliseconds) +
       86400000) %
      86400000;
  // The platform's reading must come less than a second after the test's own.
  EXPECT_LT(elapsed, 1000);
}

}  // namespace
}  // namespace diskmaps
