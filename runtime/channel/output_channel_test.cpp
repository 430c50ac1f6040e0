#include <algorithm>
#include <climits>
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

constexpr std::size_t kSize = TextChannel::kBufferSize;
constexpr int kFile = FakePlatform::kFirstFileHandle;

class OutputChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoErrorCode = 0;
    BindName(ConsoleOutput, "");
  }
  void TearDown() override {
    BindName(ConsoleOutput, "");
    IoErrorCode = 0;
  }
  // Binds the test channel to `name` and opens it.
  void Open(std::string_view name) {
    BindName(channel_, name);
    OpenForWriting(channel_);
  }

  FakePlatform fake_;
  const ScopedPlatform on_fake_{fake_};
  TextChannel channel_;
};

// Lines of every length: the file receives blocks of exactly 128 bytes and
// the remainder at its close, and every byte arrives once, in order.
TEST_F(OutputChannelTest, FileReceivesExactBlocksOf128) {
  for (std::size_t length = 0; length <= 2 * kSize + 3; ++length) {
    FakePlatform fake;
    const ScopedPlatform on_fake(fake);
    TextChannel channel;
    BindName(channel, "essai.txt");
    OpenForWriting(channel);
    std::string expected;
    for (int line = 0; line < 7; ++line) {
      const std::string text(length, static_cast<char>('a' + line));
      WriteText(channel, text);
      EndLine(channel);
      expected += text + "\r\n";
    }
    const std::size_t blocks = expected.size() / kSize;
    EXPECT_EQ(fake.WriteSizes(kFile), std::vector<std::size_t>(blocks, kSize))
        << length;
    CloseChannel(channel);
    EXPECT_EQ(fake.FileContent("essai.txt"), expected);
    const std::vector<std::size_t> sizes = fake.WriteSizes(kFile);
    EXPECT_EQ(sizes.size(), blocks + (expected.size() % kSize != 0 ? 1 : 0));
    EXPECT_EQ(fake.closed_handles, std::vector<int>{kFile});
    EXPECT_EQ(channel.state, State::kClosed);
  }
  EXPECT_EQ(IoErrorCode, 0);
}

// What a file channel hands over when `start` bytes are pending (written
// one by one, so that 128 leave the buffer full) and three
// lines of `length` bytes follow, each written either in place or with
// WriteText and EndLine, the first write-out failing if `fail` is set: the
// requests made by the end of each line, the bytes and the code. As in the
// program, whose I/O check follows every line, no line follows a failure.
struct LinesOutcome {
  std::vector<std::size_t> requests_after_each_line;
  std::string content;
  std::int32_t code;
  bool operator==(const LinesOutcome&) const = default;
};

template <std::size_t kMaxLength>
LinesOutcome WriteLines(std::size_t start, std::size_t length, DeviceKind kind,
                        bool open, bool fail, bool in_place) {
  FakePlatform fake;
  fake.file_kind = kind;
  if (fail) fake.FailCall(FakePlatform::Call::kWrite, 0, kIoCodeDiskFull);
  const ScopedPlatform on_fake(fake);
  TextChannel channel;
  BindName(channel, "f");
  if (open) OpenForWriting(channel);
  IoErrorCode = 0;
  for (std::size_t i = 0; i < start; ++i) WriteCharacter(channel, '-');
  LinesOutcome outcome;
  for (char letter : {'a', 'b', 'c'}) {
    const std::string text(length, letter);
    if (in_place) {
      WriteFormattedLine<kMaxLength>(channel, [&text](char* out) {
        return std::copy(text.begin(), text.end(), out);
      });
    } else {
      WriteText(channel, text);
      EndLine(channel);
    }
    outcome.requests_after_each_line.push_back(fake.write_requests.size());
    if (IoErrorCode != 0) break;
  }
  outcome.content = fake.WrittenTo(kFile);
  outcome.code = IoErrorCode;
  return outcome;
}

// Wherever the line falls in the buffer (fitting, filling it exactly,
// crossing its end or following a full buffer), on a file, on a character
// device and on a closed channel, with or without a failing write-out, a line
// laid out in place gives the same bytes, requests and code.
TEST_F(OutputChannelTest, FormattedLineActsAsWriteTextAndEndLine) {
  constexpr std::size_t kMaxLength = TextChannel::kLineSpill - 2;
  for (std::size_t start = 0; start <= kSize; ++start) {
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{23}, kMaxLength - 1,
          kMaxLength}) {
      for (const DeviceKind kind :
           {DeviceKind::kStream, DeviceKind::kCharacter}) {
        for (const bool open : {true, false}) {
          for (const bool fail : {false, true}) {
            EXPECT_EQ(
                WriteLines<kMaxLength>(start, length, kind, open, fail, true),
                WriteLines<kMaxLength>(start, length, kind, open, fail, false))
                << start << " " << length << " " << open << " " << fail;
          }
        }
      }
    }
  }
  EXPECT_EQ(WriteLines<kMaxLength>(0, kMaxLength, DeviceKind::kStream, false,
                                   false, true)
                .code,
            kIoCodeNotOpen);
}

TEST_F(OutputChannelTest, FillingTheBufferExactlyHandsItOverAtOnce) {
  Open("f");
  WriteText(channel_, std::string(100, 'a'));
  EXPECT_TRUE(fake_.write_requests.empty());
  WriteText(channel_, std::string(28, 'b'));
  EXPECT_EQ(fake_.WriteSizes(kFile), std::vector<std::size_t>{kSize});
  EXPECT_EQ(channel_.pending, 0);
}

TEST_F(OutputChannelTest, WriteCharacterHandsTheFullBufferOverFirst) {
  Open("f");
  WriteText(channel_, std::string(kSize - 1, 'a'));
  WriteCharacter(channel_, 'b');
  EXPECT_TRUE(fake_.write_requests.empty());
  WriteCharacter(channel_, 'c');
  EXPECT_EQ(fake_.WrittenTo(kFile), std::string(kSize - 1, 'a') + "b");
  CloseChannel(channel_);
  EXPECT_EQ(fake_.WrittenTo(kFile), std::string(kSize - 1, 'a') + "bc");
}

TEST_F(OutputChannelTest, LineFlushOnACharacterDevice) {
  fake_.standard_output_kind = DeviceKind::kCharacter;
  const std::string long_line(kSize + 10, 'x');
  WriteText(ConsoleOutput, "Programme");
  EXPECT_TRUE(fake_.write_requests.empty());
  EndLine(ConsoleOutput);
  EndLine(ConsoleOutput);
  WriteText(ConsoleOutput, long_line);
  EndLine(ConsoleOutput);
  EXPECT_EQ(fake_.WriteSizes(kStandardOutput),
            (std::vector<std::size_t>{11, 2, kSize, 12}));
  EXPECT_EQ(fake_.WrittenTo(kStandardOutput),
            "Programme\r\n\r\n" + long_line + "\r\n");
  EXPECT_TRUE(ConsoleOutput.line_flush);
}

TEST_F(OutputChannelTest, NoLineFlushOnAPipeOrFile) {
  WriteText(ConsoleOutput, "Programme");
  EndLine(ConsoleOutput);
  EXPECT_TRUE(fake_.write_requests.empty());
  CloseChannel(ConsoleOutput);
  EXPECT_EQ(fake_.WrittenTo(kStandardOutput), "Programme\r\n");
}

TEST_F(OutputChannelTest, WriteIntegerIsPlainDecimal) {
  Open("f");
  for (const std::int32_t value :
       {0, 7, 10, 65535, -1, -40, INT_MAX, INT_MIN}) {
    WriteInteger(channel_, value);
    WriteCharacter(channel_, '|');
  }
  WriteText(channel_, "");
  CloseChannel(channel_);
  EXPECT_EQ(fake_.WrittenTo(kFile),
            "0|7|10|65535|-1|-40|2147483647|-2147483648|");
}

TEST_F(OutputChannelTest, BindNameCutsAtNulAnd259Bytes) {
  const std::string long_name(300, 'n');
  const struct {
    std::string name;
    std::string created;
  } cases[] = {
      {long_name, long_name.substr(0, 259)},
      {std::string("essai.txt\0junk", 14), "essai.txt"},
      {std::string(259, 'm'), std::string(259, 'm')},
  };
  for (const auto& test : cases) {
    Open(test.name);
    EXPECT_EQ(fake_.created_names.back(), test.created);
    CloseChannel(channel_);
  }
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(OutputChannelTest, BindNameLeavesTheChannelClosedAndEmpty) {
  Open("f");
  WriteText(channel_, "abc");
  BindName(channel_, "g");
  EXPECT_EQ(channel_.state, State::kClosed);
  EXPECT_EQ(channel_.pending, 0);
  EXPECT_FALSE(channel_.line_flush);
  EXPECT_EQ(fake_.CallCount(Call::kWrite), 0);
}

TEST_F(OutputChannelTest, OpeningFailuresLeaveTheChannelClosed) {
  const std::int32_t kRefused = kIoCodeAccessDenied;
  const struct {
    const char* situation;
    std::string name;
    Call failing;
    DeviceKind kind;
    std::int32_t code;
    std::vector<int> closed;
  } cases[] = {
      {"creation refused",
       "f",
       Call::kCreateOutputFile,
       DeviceKind::kStream,
       kRefused,
       {}},
      {"no standard output",
       "",
       Call::kStandardHandle,
       DeviceKind::kStream,
       kRefused,
       {}},
      {"file of unknown kind",
       "f",
       Call::kWrite,
       DeviceKind::kUnknown,
       kIoCodeNotOpenForOutput,
       {kFile}},
      // The standard output is not ours to close.
      {"standard output of unknown kind",
       "",
       Call::kWrite,
       DeviceKind::kUnknown,
       kIoCodeNotOpenForOutput,
       {}},
  };
  for (const auto& test : cases) {
    FakePlatform fake;
    const ScopedPlatform on_fake(fake);
    fake.FailAlways(test.failing, kRefused);
    fake.file_kind = test.kind;
    fake.standard_output_kind = test.kind;
    TextChannel channel;
    BindName(channel, test.name);
    IoErrorCode = 0;
    OpenForWriting(channel);
    EXPECT_EQ(IoErrorCode, test.code) << test.situation;
    EXPECT_EQ(channel.state, State::kClosed) << test.situation;
    EXPECT_EQ(fake.closed_handles, test.closed) << test.situation;
    // Writes to a channel other than ConsoleOutput do not open it.
    IoErrorCode = 0;
    WriteText(channel, "x");
    EXPECT_EQ(IoErrorCode, kIoCodeNotOpenForOutput) << test.situation;
    EXPECT_EQ(fake.CallCount(Call::kWrite), 0);
  }
}

TEST_F(OutputChannelTest, ClosedChannelCodes) {
  BindName(channel_, "f");
  EndLine(channel_);
  EXPECT_EQ(IoErrorCode, kIoCodeNotOpen);
  IoErrorCode = 0;
  WriteInteger(channel_, 3);
  EXPECT_EQ(IoErrorCode, kIoCodeNotOpenForOutput);
  IoErrorCode = 0;
  CloseChannel(channel_);
  EXPECT_EQ(IoErrorCode, kIoCodeNotOpen);
  EXPECT_EQ(fake_.CallCount(Call::kCreateOutputFile), 0);
}

TEST_F(OutputChannelTest, RefusedWriteOutLosesItsBlockAndTheRestOfTheText) {
  Open("f");
  fake_.FailCall(Call::kWrite, 1, kIoCodeDiskFull);
  WriteText(channel_, std::string(kSize, 'a'));
  WriteText(channel_, std::string(2 * kSize + 5, 'b'));
  EXPECT_EQ(IoErrorCode, kIoCodeDiskFull);
  EXPECT_EQ(channel_.state, State::kOutput);
  EXPECT_EQ(channel_.pending, 0);
  // The failed block is not retried; writing goes on afterwards.
  IoErrorCode = 0;
  WriteText(channel_, "c");
  EndLine(channel_);
  CloseChannel(channel_);
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(fake_.FileContent("f"), std::string(kSize, 'a') + "c\r\n");
  EXPECT_EQ(fake_.WriteSizes(kFile),
            (std::vector<std::size_t>{kSize, kSize, 3}));
}

// A disk that fills up takes part of a block: the file keeps the blocks
// handed over before and whatever the system stored of the failing one.
TEST_F(OutputChannelTest, FullDiskKeepsWhatWasStored) {
  Open("f");
  fake_.LimitWriteSpace(kSize + 72);
  const std::string text = std::string(3 * kSize, 'a') + "tail";
  WriteText(channel_, text);
  EXPECT_EQ(IoErrorCode, kIoCodeDiskFull);
  EXPECT_EQ(fake_.WriteSizes(kFile), (std::vector<std::size_t>{kSize, kSize}));
  EXPECT_EQ(fake_.FileContent("f"), text.substr(0, kSize + 72));
}

TEST_F(OutputChannelTest, RefusedWriteOutAtCloseKeepsTheChannelOpen) {
  Open("f");
  WriteText(channel_, "abc");
  fake_.FailCall(Call::kWrite, 0, kIoCodeDiskFull);
  CloseChannel(channel_);
  EXPECT_EQ(IoErrorCode, kIoCodeDiskFull);
  EXPECT_EQ(channel_.state, State::kOutput);
  EXPECT_TRUE(fake_.IsOpen(kFile));
  // Nothing is pending any more: the next close succeeds.
  IoErrorCode = 0;
  CloseChannel(channel_);
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(channel_.state, State::kClosed);
}

TEST_F(OutputChannelTest, RefusedCloseGivesItsCodeAndClosesTheChannel) {
  Open("f");
  WriteText(channel_, "abc");
  fake_.FailAlways(Call::kClose, kIoCodeGeneralFailure);
  CloseChannel(channel_);
  EXPECT_EQ(IoErrorCode, kIoCodeGeneralFailure);
  EXPECT_EQ(channel_.state, State::kClosed);
  EXPECT_EQ(fake_.FileContent("f"), "abc");
}

TEST_F(OutputChannelTest, LaterFailureOverwritesTheCode) {
  Open("f");
  fake_.FailAlways(Call::kWrite, kIoCodeDiskFull);
  IoErrorCode = kIoCodeMalformedNumber;
  WriteText(channel_, std::string(kSize, 'a'));
  EXPECT_EQ(IoErrorCode, kIoCodeDiskFull);
  IoErrorCode = 9;
  WriteText(channel_, "fine");
  EXPECT_EQ(IoErrorCode, 9);  // a successful write leaves the code alone
}

}  // namespace
}  // namespace diskmaps
