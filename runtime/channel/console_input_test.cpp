// The console input: opened at its first read, never closed, and a channel
// that is not open, which reading does not open.
#include <string>

#include "gtest/gtest.h"
#include "runtime/channel/text_channel.h"
#include "runtime/platform/io_codes.h"
#include "testing/fake_platform.h"

namespace diskmaps {
namespace {

using Call = FakePlatform::Call;

// ConsoleInput opens at its first read; the fake is the current platform
// for the test's duration.
class ConsoleInputTest : public ::testing::Test {
 protected:
  // Binding ConsoleInput to the empty name leaves it closed before each test (OpensAtFirstRead
  // checks kClosed); IoErrorCode is shared by all tests, so it is cleared before and after each
  // one.
  void SetUp() override {
    IoErrorCode = 0;
    BindName(ConsoleInput, "");
  }
  void TearDown() override {
    BindName(ConsoleInput, "");
    IoErrorCode = 0;
  }

  FakePlatform fake_;
  // Declared after fake_, so the fake exists before it becomes the current platform, and the scope
  // ends before the fake is destroyed, because members are destroyed in reverse order.
  const ScopedPlatform on_fake_{fake_};
};

TEST_F(ConsoleInputTest, OpensAtFirstRead) {
  fake_.SetInput("42\r\n");
  EXPECT_EQ(ConsoleInput.state, TextChannel::State::kClosed);
  EXPECT_EQ(ReadInteger(ConsoleInput), 42);
  EXPECT_EQ(ConsoleInput.state, TextChannel::State::kInput);
  // The first read asks the platform for the standard handle once.
  EXPECT_EQ(fake_.CallCount(Call::kStandardHandle), 1);
  EXPECT_EQ(IoErrorCode, 0);
}

// Each failed read asks for the handle again: three reads give three calls, and once the input can
// be opened the next read succeeds.
TEST_F(ConsoleInputTest, UnopenableInputGives104AndIsTriedAgain) {
  fake_.standard_input_open = false;
  EXPECT_EQ(ReadInteger(ConsoleInput), 0);
  EXPECT_EQ(IoErrorCode, kIoCodeConsoleInputNotOpen);
  IoErrorCode = 0;
  EXPECT_EQ(ReadReal(ConsoleInput), Extended());
  // A failed line read empties the string instead of leaving "old" in it.
  std::string line = "old";
  ReadLineText(ConsoleInput, line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(IoErrorCode, kIoCodeConsoleInputNotOpen);
  EXPECT_EQ(fake_.CallCount(Call::kStandardHandle), 3);

  fake_.standard_input_open = true;
  fake_.SetInput("5\r\n");
  EXPECT_EQ(ReadInteger(ConsoleInput), 5);
}

TEST_F(ConsoleInputTest, ClosingReleasesNothingAndIsSilentWhenClosed) {
  CloseChannel(ConsoleInput);
  EXPECT_EQ(IoErrorCode, 0);
  fake_.SetInput("1\r\n");
  EXPECT_EQ(ReadInteger(ConsoleInput), 1);
  CloseChannel(ConsoleInput);
  // Closing twice stays silent, and the platform's close is never called for the console input.
  CloseChannel(ConsoleInput);
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(fake_.CallCount(Call::kClose), 0);
}

// A channel other than ConsoleInput that is bound to "" is not opened by a read: it reports the
// console input as not open without asking for the standard handle, and closing it reports that it
// is not open.
TEST(OtherInputChannelTest, ClosedChannelIsNotOpenedByReading) {
  FakePlatform fake;
  const ScopedPlatform on_fake(fake);
  TextChannel channel;
  BindName(channel, "");
  IoErrorCode = 0;
  EXPECT_EQ(ReadByte(channel), kEndOfInput);
  EXPECT_EQ(IoErrorCode, kIoCodeConsoleInputNotOpen);
  EXPECT_EQ(fake.CallCount(Call::kStandardHandle), 0);
  IoErrorCode = 0;
  CloseChannel(channel);
  EXPECT_EQ(IoErrorCode, kIoCodeNotOpen);
  IoErrorCode = 0;
}

}  // namespace
}  // namespace diskmaps
