// The console output: opened at its first write of any kind, written out
// but kept open by its close, and the failures of an unusable one.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runtime/channel/text_channel.h"
#include "runtime/platform/io_codes.h"
#include "testing/fake_platform.h"

namespace diskmaps {
namespace {

using Call = FakePlatform::Call;
using State = TextChannel::State;

class ConsoleOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoErrorCode = 0;
    BindName(ConsoleOutput, "");
  }
  void TearDown() override {
    BindName(ConsoleOutput, "");
    IoErrorCode = 0;
  }

  FakePlatform fake_;
  const ScopedPlatform on_fake_{fake_};
};

TEST_F(ConsoleOutputTest, OpensAtFirstWriteOfAnyKind) {
  using Write = void (*)(TextChannel&);
  const Write writes[] = {
      [](TextChannel& c) { WriteText(c, "t"); },
      [](TextChannel& c) { WriteCharacter(c, 'c'); },
      [](TextChannel& c) { WriteInteger(c, 5); },
      [](TextChannel& c) { EndLine(c); },
  };
  for (const Write write : writes) {
    FakePlatform fake;
    const ScopedPlatform on_fake(fake);
    BindName(ConsoleOutput, "");
    write(ConsoleOutput);
    EXPECT_EQ(ConsoleOutput.state, State::kOutput);
    EXPECT_EQ(fake.CallCount(Call::kStandardHandle), 1);
    EXPECT_FALSE(ConsoleOutput.owns_handle);
  }
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(ConsoleOutputTest, ClosingTheStandardOutputWritesOutAndKeepsItOpen) {
  WriteText(ConsoleOutput, "abc");
  CloseChannel(ConsoleOutput);
  CloseChannel(ConsoleOutput);
  WriteText(ConsoleOutput, "d");
  CloseChannel(ConsoleOutput);
  EXPECT_EQ(fake_.WriteSizes(kStandardOutput),
            (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(ConsoleOutput.state, State::kOutput);
  EXPECT_TRUE(fake_.closed_handles.empty());
  EXPECT_EQ(IoErrorCode, 0);
}

// The worked example: with no usable standard output the first line fails
// in WriteText (105), in the appending step of EndLine (105) and in its last
// step (103), and 103 is what remains.
TEST_F(ConsoleOutputTest, UnusableStandardOutputFailsTheFirstLineWith103) {
  fake_.standard_output_open = false;
  WriteText(ConsoleOutput, "Programme");
  EXPECT_EQ(IoErrorCode, kIoCodeNotOpenForOutput);
  IoErrorCode = 0;
  EndLine(ConsoleOutput);
  EXPECT_EQ(IoErrorCode, kIoCodeNotOpen);
  EXPECT_EQ(ConsoleOutput.state, State::kClosed);
  EXPECT_EQ(fake_.CallCount(Call::kStandardHandle), 2);
  EXPECT_TRUE(fake_.write_requests.empty());
}

}  // namespace
}  // namespace diskmaps
