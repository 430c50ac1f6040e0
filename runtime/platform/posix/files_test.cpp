/*
 * Tests the POSIX platform's file, console and clock calls against the real system. Each test
 * drives SystemPlatform() on temporary files, pipes, /dev/null or /dev/full, then checks the
 * outcome with raw system calls. The fixture gives every test a fresh temporary directory and asks
 * the platform to ignore broken pipes, so failing writes come back as codes. It also installs a
 * SIGUSR1 handler without SA_RESTART, so signals from helper threads interrupt blocked reads and
 * writes with EINTR. Tests that close a standard stream restore it with dup2 before their
 * expectations run.
 */
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "runtime/platform/io_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/posix/descriptor.h"

namespace diskmaps {
namespace {

using std::chrono::milliseconds;

// Written by the signal handler and read by the test thread, hence atomic.
std::atomic<int> signals_caught{0};
void CountSignal(int) { signals_caught.fetch_add(1); }

// A descriptor closed at the end of the scope.
class Descriptor {
 public:
  // Owns fd; -1 means empty. Copying is deleted so one descriptor is never closed twice.
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  // Marks the object empty after closing, so the destructor does not close the same number again;
  // tests call it early to get a closed descriptor number.
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe(ends) == 0) {
      read_end = std::make_unique<Descriptor>(ends[0]);
      write_end = std::make_unique<Descriptor>(ends[1]);
    }
  }
  std::unique_ptr<Descriptor> read_end;
  std::unique_ptr<Descriptor> write_end;
};

// Neighbouring bytes always differ by 131 or 132 modulo 256, so a lost, doubled or reordered chunk
// breaks the comparison; for example, i = 2 gives 262 & 0xFF = 6.
std::string Payload(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  }
  return bytes;
}

// Retries only EINTR; end of file or any other error returns what was gathered. It blocks until
// every write end is closed.
std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count > 0) {
      bytes.append(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return bytes;
    }
  }
}

class SystemPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With SIGPIPE ignored, a write to a pipe with no reader fails with a code instead of killing
    // the test.
    platform_.IgnoreBrokenPipe();
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created path.
    char pattern[] = "/tmp/diskmaps_platform_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    // A handler without SA_RESTART, so a blocked call returns EINTR.
    struct sigaction action = {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    // The old action is kept so that TearDown can put it back.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_action_), 0);
    signals_caught = 0;
  }
  void TearDown() override {
    ::sigaction(SIGUSR1, &previous_action_, nullptr);
    // The path that mkdtemp made contains no single quote, so quoting it this way keeps the shell
    // argument whole.
    std::string command = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string PathOf(const std::string& name) const {
    return directory_ + "/" + name;
  }

  Platform& platform_ = SystemPlatform();
  std::string directory_;
  struct sigaction previous_action_ = {};
};

TEST_F(SystemPlatformTest, CreateOutputFileCreatesAndTruncates) {
  const std::string path = PathOf("essai.txt");
  // The longer text goes first. If emptying failed, the second read would give "shortger first
  // content" instead of "short".
  for (const std::string text : {"a longer first content", "short"}) {
    Handle handle{};
    ASSERT_EQ(platform_.CreateOutputFile(path.c_str(), handle), 0);
    // Owning the descriptor closes the file even when a later assertion leaves the test early.
    Descriptor file(DescriptorOf(handle));
    EXPECT_EQ(::fcntl(DescriptorOf(handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_EQ(platform_.Write(
                  handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size()),
              0);
    file.Reset();
    Descriptor reader(::open(path.c_str(), O_RDONLY));
    EXPECT_EQ(ReadAll(reader.get()), text);
  }
}

// With stdin closed, 0 is the lowest free number, so open would return it. The platform must move
// the file to 3 or above and close 0 again.
TEST_F(SystemPlatformTest, CreatedFileNeverTakesAStandardDescriptor) {
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  Handle handle{};
  const std::int32_t code =
      platform_.CreateOutputFile(PathOf("low.txt").c_str(), handle);
  // Checked before dup2 refills descriptor 0.
  const bool input_still_closed = ::fcntl(STDIN_FILENO, F_GETFD) < 0;
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  Descriptor file(DescriptorOf(handle));
  EXPECT_EQ(code, 0);
  EXPECT_GE(DescriptorOf(handle), 3);
  EXPECT_TRUE(input_still_closed);
  EXPECT_EQ(::fcntl(DescriptorOf(handle), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

// PathOf("") ends in a slash and names the temporary directory itself. A 300-character name
// exceeds a single path component's limit. An empty path names nothing.
TEST_F(SystemPlatformTest, CreateOutputFileFailuresGiveTheirCodes) {
  ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0777), 0);
  const struct {
    std::string path;
    std::int32_t code;
  } cases[] = {
      {PathOf("missing/essai.txt"), kIoCodePathNotFound},
      {PathOf(""), kIoCodeAccessDenied},  // the directory itself
      {PathOf("folder"), kIoCodeAccessDenied},
      {PathOf(std::string(300, 'n')), kIoCodeNameTooLong},
      {"", kIoCodePathNotFound},
  };
  for (const auto& test : cases) {
    Handle handle{};
    EXPECT_EQ(platform_.CreateOutputFile(test.path.c_str(), handle), test.code)
        << test.path;
  }
}

TEST_F(SystemPlatformTest, CreateOutputFileRefusedOnReadOnlyFileKeepsIt) {
  // Root bypasses the file mode, so the refusal this test expects would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  const std::string path = PathOf("locked.txt");
  {
    // O_CREAT with mode 0444 still gives this descriptor write access, so "kept" is written. Later
    // opens for writing are refused.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT, 0444));
    ASSERT_EQ(::write(file.get(), "kept", 4), 4);
  }
  Handle handle{};
  EXPECT_EQ(platform_.CreateOutputFile(path.c_str(), handle),
            kIoCodeAccessDenied);
  Descriptor reader(::open(path.c_str(), O_RDONLY));
  EXPECT_EQ(ReadAll(reader.get()), "kept");
}

// Regular files, directories and pipes all report kStream; only /dev/null is a character device. A
// closed descriptor makes fstat fail, which gives kUnknown.
TEST_F(SystemPlatformTest, ProbeDeviceTellsKinds) {
  Descriptor null_device(::open("/dev/null", O_WRONLY));
  Descriptor regular(::open(PathOf("f").c_str(), O_WRONLY | O_CREAT, 0666));
  Descriptor directory(::open(directory_.c_str(), O_RDONLY));
  Pipe pipe;
  EXPECT_EQ(platform_.ProbeDevice(HandleOfDescriptor(null_device.get())),
            DeviceKind::kCharacter);
  EXPECT_EQ(platform_.ProbeDevice(HandleOfDescriptor(regular.get())),
            DeviceKind::kStream);
  EXPECT_EQ(platform_.ProbeDevice(HandleOfDescriptor(directory.get())),
            DeviceKind::kStream);
  EXPECT_EQ(platform_.ProbeDevice(HandleOfDescriptor(pipe.read_end->get())),
            DeviceKind::kStream);
  // The number is saved before Reset sets fd_ to -1.
  const int closed = regular.get();
  regular.Reset();
  EXPECT_EQ(platform_.ProbeDevice(HandleOfDescriptor(closed)),
            DeviceKind::kUnknown);
}

// Once stdin is closed, F_GETFD fails, and the platform reports that as kIoCodeInvalidHandle.
TEST_F(SystemPlatformTest, StandardHandleFailsWhenTheDescriptorIsClosed) {
  Handle handle{};
  ASSERT_EQ(platform_.StandardHandle(StandardStream::kInput, handle), 0);
  EXPECT_EQ(DescriptorOf(handle), STDIN_FILENO);
  ASSERT_EQ(platform_.StandardHandle(StandardStream::kOutput, handle), 0);
  EXPECT_EQ(DescriptorOf(handle), STDOUT_FILENO);

  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  const std::int32_t code =
      platform_.StandardHandle(StandardStream::kInput, handle);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(code, kIoCodeInvalidHandle);
}

TEST_F(SystemPlatformTest, WriteFailuresGiveTheirCodes) {
  const std::uint8_t bytes[] = {'x', 'y'};
  // Every write to /dev/full fails with no space left, giving kIoCodeDiskFull.
  Descriptor full(::open("/dev/full", O_WRONLY));
  ASSERT_GE(full.get(), 0);
  EXPECT_EQ(platform_.Write(HandleOfDescriptor(full.get()), bytes, 2),
            kIoCodeDiskFull);

  Pipe pipe;
  // With the read end gone and SIGPIPE ignored, the write fails with EPIPE.
  pipe.read_end->Reset();
  EXPECT_EQ(
      platform_.Write(HandleOfDescriptor(pipe.write_end->get()), bytes, 2),
      kIoCodeBrokenPipe);

  const int closed = pipe.write_end->get();
  pipe.write_end->Reset();
  EXPECT_EQ(platform_.Write(HandleOfDescriptor(closed), bytes, 2),
            kIoCodeInvalidHandle);
  EXPECT_EQ(platform_.Close(HandleOfDescriptor(closed)), kIoCodeInvalidHandle);
}

TEST_F(SystemPlatformTest, ReadDeliversThenEndsAtClosedPipe) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.write_end->get(), "2\n8\n", 4), 4);
  pipe.write_end->Reset();
  std::uint8_t buffer[128];
  // 99 shows that Read overwrites delivered rather than leaving it as it was.
  std::size_t delivered = 99;
  ASSERT_EQ(platform_.Read(HandleOfDescriptor(pipe.read_end->get()), buffer, 3,
                           delivered),
            0);
  EXPECT_EQ(delivered, 3u);
  ASSERT_EQ(platform_.Read(HandleOfDescriptor(pipe.read_end->get()), buffer,
                           128, delivered),
            0);
  EXPECT_EQ(delivered, 1u);
  ASSERT_EQ(platform_.Read(HandleOfDescriptor(pipe.read_end->get()), buffer,
                           128, delivered),
            0);
  // Once the writer is closed and the pipe is drained, end of file is code 0 with nothing
  // delivered, not an error.
  EXPECT_EQ(delivered, 0u);
}

// In blocking mode the signal interrupts read itself. In non-blocking mode read returns EAGAIN,
// and the signal interrupts the poll in WaitUntilReady. Both retries must still end with "abc".
TEST_F(SystemPlatformTest, InterruptedAndNonBlockingReadsAreRetried) {
  for (const bool non_blocking : {false, true}) {
    Pipe pipe;
    if (non_blocking) {
      ASSERT_EQ(::fcntl(pipe.read_end->get(), F_SETFL, O_NONBLOCK), 0);
    }
    signals_caught = 0;
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
      std::this_thread::sleep_for(milliseconds(30));
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(milliseconds(30));
      ASSERT_EQ(::write(pipe.write_end->get(), "abc", 3), 3);
    });
    std::uint8_t buffer[128];
    std::size_t delivered = 0;
    const std::int32_t code =
        platform_.Read(HandleOfDescriptor(pipe.read_end->get()), buffer,
                       sizeof buffer, delivered);
    writer.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), delivered), "abc");
    // One catch shows the signal arrived, and code 0 with "abc" shows Read carried on past it.
    EXPECT_EQ(signals_caught.load(), 1);
  }
}

// A pipe holds far less than the payload: the write is cut short by the
// reader's pace, by signals, or by a full non-blocking pipe, and must still
// deliver every byte in order.
TEST_F(SystemPlatformTest, ShortAndInterruptedWritesAreContinued) {
  // 1 << 20 is one mebibyte, far more than a pipe buffers, so Write must loop over many short
  // writes.
  const std::string payload = Payload(1 << 20);
  for (const bool non_blocking : {false, true}) {
    Pipe pipe;
    if (non_blocking) {
      ASSERT_EQ(::fcntl(pipe.write_end->get(), F_SETFL, O_NONBLOCK), 0);
    }
    signals_caught = 0;
    const pthread_t writer = ::pthread_self();
    std::string received;
    // Signals the writer before each of eight small reads, then drains the rest until end of file.
    std::thread reader([&] {
      char chunk[8192];
      for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(milliseconds(5));
        ::pthread_kill(writer, SIGUSR1);
        const ssize_t count = ::read(pipe.read_end->get(), chunk, sizeof chunk);
        if (count > 0) received.append(chunk, static_cast<std::size_t>(count));
      }
      received += ReadAll(pipe.read_end->get());
    });
    const std::int32_t code = platform_.Write(
        HandleOfDescriptor(pipe.write_end->get()),
        reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    // Closing the write end lets ReadAll in the reader see end of file; without this, join would
    // wait forever.
    pipe.write_end->Reset();
    reader.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(received.size(), payload.size());
    // EXPECT_TRUE keeps a failure from printing both megabyte strings.
    EXPECT_TRUE(received == payload);
    EXPECT_GT(signals_caught.load(), 0);
  }
}

TEST_F(SystemPlatformTest, CloseReleasesTheHandle) {
  Handle handle{};
  ASSERT_EQ(platform_.CreateOutputFile(PathOf("c").c_str(), handle), 0);
  EXPECT_EQ(platform_.Close(handle), 0);
  // The number is invalid after Close, because nothing has reopened it in between.
  EXPECT_LT(::fcntl(DescriptorOf(handle), F_GETFD), 0);
}

TEST_F(SystemPlatformTest, UtcTimeOfDayFollowsTheSystemClock) {
  // before is read first, so the platform's reading can only be equal or later, apart from
  // midnight wrap.
  const std::time_t before = std::time(nullptr);
  const TimeOfDay now = platform_.UtcTimeOfDay();
  const std::time_t after = std::time(nullptr);
  std::tm broken_down = {};
  ::gmtime_r(&before, &broken_down);
  const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
  const int expected =
      broken_down.tm_hour * 3600 + broken_down.tm_min * 60 + broken_down.tm_sec;
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
  EXPECT_LT(now.minute, 60);
  EXPECT_LT(now.second, 60);
  // Across midnight the later reading wraps to 0.
  const int elapsed = (seconds - expected + 86400) % 86400;
  // With before at 23:59:59 (86399) and the reading at 00:00:00, elapsed is (0 - 86399 + 86400) %
  // 86400 = 1. The +1 covers a second boundary crossed between the two clocks.
  EXPECT_LE(elapsed, static_cast<int>(after - before) + 1);
}

}  // namespace
}  // namespace diskmaps
