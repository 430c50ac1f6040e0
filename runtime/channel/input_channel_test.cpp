/*
 * Tests the console input path end to end on a fake platform that hands the input over in chunks.
 * Drain and ConsoleView compare what ReadByte delivers with an independent model of the translated
 * stream, for every chunk size. The other tests check the dialogue's readers (ReadInteger,
 * ReadReal, SkipLine, ReadLineText) for their values, their codes and the bytes they leave in the
 * input. Most tests build their own FakePlatform and ScopedPlatform, so that a fresh channel reads
 * only that fake; the fixture's channel_ is opened on fake_ before each test.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runtime/channel/text_channel.h"
#include "runtime/number/parse.h"
#include "runtime/platform/io_codes.h"
#include "testing/fake_platform.h"
#include "testing/long_double.h"

namespace diskmaps {
namespace {

using Call = FakePlatform::Call;

constexpr std::size_t kSize = TextChannel::kBufferSize;

// The console input as the reading rules see it: every LF that does not
// follow a CR becomes CR LF; nothing after a byte 26 is ever delivered.
std::string ConsoleView(const std::string& raw) {
  std::string view;
  // Starting from 0 rather than a CR means a leading LF also gets its CR.
  char previous = 0;
  for (const char byte : raw) {
    // ReadByte returns the stored 26 without ever consuming it, so nothing after it can come out.
    if (byte == 26) break;
    if (byte == '\n' && previous != '\r') view += '\r';
    view += byte;
    previous = byte;
  }
  return view;
}

// Every byte up to the end of input.
std::string Drain(TextChannel& channel) {
  std::string bytes;
  // Stops at the first kEndOfInput, which ReadByte returns for a byte 26, for the end of input and
  // for a failed read alike.
  for (std::uint8_t byte; (byte = ReadByte(channel)) != kEndOfInput;) {
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

using testing::FromLongDouble;

// Opens `channel` for reading as a console of its own on the current
// platform (a fake).
void OpenOnFake(TextChannel& channel) {
  // An empty name leaves name_length at 0, the only case OpenForReading accepts; any other name
  // gives kIoCodeConsoleInputNotOpen.
  BindName(channel, "");
  OpenForReading(channel);
}

class InputChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IoErrorCode = 0;
    OpenOnFake(channel_);
    // A fixture channel that failed to open would make every later expectation meaningless, so the
    // test stops here.
    ASSERT_EQ(channel_.state, TextChannel::State::kInput);
  }
  void TearDown() override { IoErrorCode = 0; }

  FakePlatform fake_;
  const ScopedPlatform on_fake_{fake_};
  TextChannel channel_;
};

TEST_F(InputChannelTest, EveryChunkSizeDeliversTheSameTranslatedStream) {
  std::vector<std::string> inputs = {
      "2\n8\n15\n0.1\n0.9\nessai\n",
      "2\r\n8\r\n15\r\n0.1\r\n0.9\r\nessai\r\n",
      std::string(300, '\n'),
      std::string(127, 'a') + "\r\n" + std::string(126, 'b') + "\n\n",
      "mixed\r\rlone CR\n\r\n\n\rend",
      "before\x1a"
      "after\n",
  };
  // A fixed seed keeps the random inputs the same on every run; the alphabet of CR, LF, x and
  // blank puts CR LF pairs and lone LFs everywhere.
  std::mt19937 random(2001);
  const char alphabet[] = {'\r', '\n', 'x', ' '};
  for (int i = 0; i < 20; ++i) {
    std::string bytes(400, ' ');
    for (char& byte : bytes) byte = alphabet[random() % 4];
    inputs.push_back(bytes);
  }
  for (const std::string& input : inputs) {
    // Every chunk size from 1 to the buffer size puts a lone LF or a CR LF pair on each possible
    // refill boundary, including the case where the LF is owed to the next refill.
    for (std::size_t chunk = 1; chunk <= kSize; ++chunk) {
      FakePlatform fake;
      const ScopedPlatform on_fake(fake);
      TextChannel channel;
      OpenOnFake(channel);
      fake.SetInput(input, chunk);
      ASSERT_EQ(Drain(channel), ConsoleView(input))
          << "chunk " << chunk << " input " << input;
      for (const std::size_t capacity : fake.read_capacities) {
        // RefillInput asks for the whole buffer at each read, whatever the chunk size.
        ASSERT_EQ(capacity, kSize);
      }
    }
  }
  EXPECT_EQ(IoErrorCode, 0);
}

struct Answers {
  std::int32_t symmetry_type;
  std::int32_t degree;
  std::int32_t map_count;
  Extended r0_min;
  Extended r0_max;
  std::string name;
  std::int32_t code;
};

// The dialogue's reading statements: each answer, then SkipLine.
Answers ReadAnswers(TextChannel& channel) {
  Answers answers;
  answers.symmetry_type = ReadInteger(channel);
  SkipLine(channel);
  answers.degree = ReadInteger(channel);
  SkipLine(channel);
  answers.map_count = ReadInteger(channel);
  SkipLine(channel);
  answers.r0_min = ReadReal(channel);
  SkipLine(channel);
  answers.r0_max = ReadReal(channel);
  SkipLine(channel);
  ReadLineText(channel, answers.name);
  SkipLine(channel);
  // IoErrorCode is global and no read clears it, so one look after all the reads catches a failure
  // in any of them.
  answers.code = IoErrorCode;
  return answers;
}

TEST_F(InputChannelTest, AnswersAreTheSameWithLineFeedsOrCrLfInAnyChunks) {
  // The expected reals come from long double literals, so they match the parsed Extended only
  // where long double has the extended format.
  SKIP_WITHOUT_EXTENDED_LONG_DOUBLE();
  for (const std::string input :
       {"2\n8\n15\n0.1\n0.9\n  essai \n",
        "2\r\n8\r\n15\r\n0.1\r\n0.9\r\n  essai \r\n"}) {
    for (std::size_t chunk = 1; chunk <= kSize; ++chunk) {
      FakePlatform fake;
      const ScopedPlatform on_fake(fake);
      TextChannel channel;
      OpenOnFake(channel);
      fake.SetInput(input, chunk);
      const Answers answers = ReadAnswers(channel);
      ASSERT_EQ(answers.symmetry_type, 2) << chunk;
      ASSERT_EQ(answers.degree, 8);
      ASSERT_EQ(answers.map_count, 15);
      ASSERT_EQ(answers.r0_min, FromLongDouble(0.1L));
      ASSERT_EQ(answers.r0_max, FromLongDouble(0.9L));
      // ReadLineText stops only at a CR or the end of input, so blanks on both sides of the name
      // are kept.
      ASSERT_EQ(answers.name, "  essai ");
      ASSERT_EQ(answers.code, 0);
      // The last SkipLine took the final CR LF, so nothing is left.
      ASSERT_EQ(ReadByte(channel), kEndOfInput);
    }
  }
}

// On a terminal each line arrives by itself: an answer and its SkipLine must
// not ask for the next line, or the program would wait before its prompt.
TEST_F(InputChannelTest, AnswerLineIsTakenWithoutWaitingForTheNextOne) {
  // The third line fills a request exactly, so its LF is owed to the next
  // refill, which must not ask the system.
  for (const std::string& line : std::vector<std::string>{
           "2\n", "2\r\n", std::string(126, ' ') + "2\n",
           std::string(127, ' ') + "2\n", std::string(128, ' ') + "2\n"}) {
    FakePlatform fake;
    const ScopedPlatform on_fake(fake);
    TextChannel channel;
    OpenOnFake(channel);
    fake.AddInputChunk(line);
    fake.AddInputChunk("8\n");
    EXPECT_EQ(ReadInteger(channel), 2);
    SkipLine(channel);
    const int line_reads = fake.CallCount(Call::kRead);
    EXPECT_EQ(ReadInteger(channel), 8);
    SkipLine(channel);
    // Exactly one Read for the second line. With 126 blanks and "2\n" the request brings 128 bytes
    // that fill the buffer from its start, so out equals in throughout; the CR written for the LF
    // makes out reach 128, and that LF is owed. SkipLine then needs it, and RefillInput delivers
    // it without calling Read, since lf_owed skips the system call.
    EXPECT_EQ(fake.CallCount(Call::kRead), line_reads + 1) << line.size();
  }
}

// A token is cut at 32 bytes: 32 zeros parse as 0 and the 1 stays. A malformed token sets
// kIoCodeMalformedNumber and gives 0, yet its bytes up to the ending blank are consumed.
TEST_F(InputChannelTest, ReadIntegerCases) {
  const struct {
    std::string input;
    std::int32_t value;
    std::int32_t code;
    // What Drain finds afterwards: the blank that ended the token stays, and the bytes after a 26
    // never appear.
    std::string rest;
  } cases[] = {
      {"12 34\r\n", 12, 0, " 34\r\n"},
      {"\r\n \t\r\n\r\n  7\r\n", 7, 0, "\r\n"},  // blank lines are skipped
      {"12abc\r\n", 0, kIoCodeMalformedNumber, "\r\n"},
      {"3abc\r\n", 0, kIoCodeMalformedNumber, "\r\n"},
      {"3 abc\r\n", 3, 0, " abc\r\n"},
      {std::string(32, '0') + "1\r\n", 0, 0, "1\r\n"},  // cut after 32 bytes
      {std::string(31, '0') + "1\r\n", 1, 0, "\r\n"},
      {"", 0, 0, ""},
      {"  \r\n", 0, 0, ""},
      {"12", 12, 0, ""},
      {"1\x1a"
       "2\r\n",
       1, 0, ""},  // 26 ends the token and the input
      {"\x1a"
       "12",
       0, 0, ""},
      {"-2147483648\r", -2147483648, 0, "\r"},
      {std::string("$FF\0x", 5), 255, 0,
       std::string("\0x", 2)},  // NUL is a blank
      {"-\r\n", 0, kIoCodeMalformedNumber, "\r\n"},
  };
  for (const auto& test : cases) {
    IoErrorCode = 0;
    FakePlatform fake;
    const ScopedPlatform on_fake(fake);
    TextChannel channel;
    OpenOnFake(channel);
    fake.SetInput(test.input);
    EXPECT_EQ(ReadInteger(channel), test.value) << test.input;
    EXPECT_EQ(IoErrorCode, test.code) << test.input;
    EXPECT_EQ(Drain(channel), test.rest) << test.input;
  }
}

// The channel's part is the token handed to the conversion: the expected
// value is that of the expected token (or +0 at end of input and with 106).
TEST_F(InputChannelTest, ReadRealCases) {
  // The default Extended is the +0 that ReadReal returns at end of input and for a malformed
  // token.
  const Extended kPositiveZero;
  const std::string k62(62, '0');
  const struct {
    std::string input;
    std::string token;  // empty: +0 is expected
    std::int32_t code;
    std::string rest;
  } cases[] = {
      {"0.1\r\n", "0.1", 0, "\r\n"},
      {"\r\n\r\n  -2.5e1 x\r\n", "-2.5e1", 0, " x\r\n"},
      {"0,1\r\n", "", kIoCodeMalformedNumber, "\r\n"},
      {"0.1x\r\n", "", kIoCodeMalformedNumber, "\r\n"},
      {"-0\r\n", "-0", 0, "\r\n"},
      {"", "", 0, ""},
      {" \r\n\t", "", 0, ""},
      {"1.5\x1a"
       "7",
       "1.5", 0, ""},
      // Cut after 64 bytes: the 5 stays for the next read.
      {"0." + k62 + "5", "0." + k62, 0, "5"},
      {"0." + k62.substr(1) + "5", "0." + k62.substr(1) + "5", 0, ""},
      {"1e5120", "1e5120", 0, ""},
  };
  for (const auto& test : cases) {
    IoErrorCode = 0;
    FakePlatform fake;
    const ScopedPlatform on_fake(fake);
    TextChannel channel;
    OpenOnFake(channel);
    fake.SetInput(test.input);
    bool ok = true;
    // Parsing the expected token with the same ParseReal confines the test to the token the
    // channel hands over, not the conversion.
    const Extended expected =
        test.token.empty() ? kPositiveZero : ParseReal(test.token.c_str(), ok);
    // The expected token itself must parse, or the comparison below would test nothing.
    ASSERT_TRUE(ok);
    const Extended value = ReadReal(channel);
    // Sign, exponent and significand are compared bitwise, so -0 must not pass for +0.
    EXPECT_EQ(value.SignAndExponent(), expected.SignAndExponent())
        << test.input;
    EXPECT_EQ(value.Significand(), expected.Significand()) << test.input;
    EXPECT_EQ(IoErrorCode, test.code) << test.input;
    EXPECT_EQ(Drain(channel), test.rest) << test.input;
  }
}

// Lines longer than the 255-byte piece are gathered in several pieces; a lone CR ends a line, and
// a lone LF arrives as CR LF.
TEST_F(InputChannelTest, LineAndSkipLineCases) {
  const std::string k300(300, 'x');
  const std::string k255(255, 'y');
  const struct {
    std::string input;
    std::string line;  // ReadLineText
    std::string rest_after_line;
    std::string rest_after_skip;  // SkipLine from the start instead
  } cases[] = {
      {"  essai  \r\nnext", "  essai  ", "\r\nnext", "next"},
      {"\r\nnext", "", "\r\nnext", "next"},
      {"", "", "", ""},
      {"abc\rdef", "abc", "\rdef", "def"},  // a lone CR ends the line
      {"abc\r\r\n", "abc", "\r\r\n", "\r\n"},
      {"abc\r", "abc", "\r", ""},
      {"a\n b\r\n", "a", "\r\n b\r\n", " b\r\n"},  // LF arrives as CR LF
      {std::string("a\tb\0c\r\n", 7), std::string("a\tb\0c", 5), "\r\n", ""},
      {"ab\x1a"
       "cd\r\n",
       "ab", "", ""},
      {k300 + "\r\nz", k300, "\r\nz", "z"},
      {k255 + "\r\n", k255, "\r\n", ""},
      {k255 + k255, k255 + k255, "", ""},
  };
  for (const auto& test : cases) {
    // Each input is taken twice on a fresh channel: once by ReadLineText and once by SkipLine from
    // the start.
    for (const bool skip : {false, true}) {
      IoErrorCode = 0;
      FakePlatform fake;
      const ScopedPlatform on_fake(fake);
      TextChannel channel;
      OpenOnFake(channel);
      fake.SetInput(test.input);
      if (skip) {
        SkipLine(channel);
        EXPECT_EQ(Drain(channel), test.rest_after_skip) << test.input;
      } else {
        // Starting from "old" checks that ReadLineText clears the destination, also when it reads
        // nothing.
        std::string line = "old";
        ReadLineText(channel, line);
        EXPECT_EQ(line, test.line) << test.input;
        EXPECT_EQ(Drain(channel), test.rest_after_line) << test.input;
      }
      EXPECT_EQ(IoErrorCode, 0);
    }
  }
}

TEST_F(InputChannelTest, EndOfInputIsFinalAndAsksNoMore) {
  fake_.SetInput("5");
  EXPECT_EQ(ReadInteger(channel_), 5);
  EXPECT_EQ(ReadInteger(channel_), 0);
  const int reads = fake_.CallCount(Call::kRead);
  // Once the 26 is stored in the buffer, ReadByte never refills again, so this chunk is never
  // read.
  fake_.AddInputChunk("6\r\n");  // arrives too late: the end was seen
  EXPECT_EQ(ReadByte(channel_), kEndOfInput);
  EXPECT_EQ(ReadByte(channel_), kEndOfInput);
  SkipLine(channel_);
  EXPECT_TRUE(SkipBlanks(channel_));
  // No reader asked the system again after the end was seen.
  EXPECT_EQ(fake_.CallCount(Call::kRead), reads);
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(InputChannelTest, FailedReadGivesItsCodeAndIsTriedAgain) {
  fake_.AddInputChunk("12");
  fake_.FailCall(Call::kRead, 1, kIoCodeGeneralFailure);
  fake_.AddInputChunk("3\r\n");
  // The failure ends the token: its bytes so far are the answer.
  EXPECT_EQ(ReadInteger(channel_), 12);
  EXPECT_EQ(IoErrorCode, kIoCodeGeneralFailure);
  IoErrorCode = 0;
  EXPECT_EQ(ReadInteger(channel_), 3);
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(InputChannelTest, FailedReadBeforeAnyTokenReadsAsEndOfInput) {
  fake_.FailCall(Call::kRead, 0, kIoCodeAccessDenied);
  fake_.SetInput("7\r\n");
  std::string line = "old";
  ReadLineText(channel_, line);
  // The failure reads as end of input, so the line is empty, but the next read is tried afresh and
  // gets 7.
  EXPECT_EQ(line, "");
  EXPECT_EQ(IoErrorCode, kIoCodeAccessDenied);
  EXPECT_EQ(ReadInteger(channel_), 7);
}

TEST_F(InputChannelTest, BrokenPipeIsEndOfInput) {
  for (const std::int32_t code : {kIoCodeBrokenPipe, kIoCodePipeEnded}) {
    SCOPED_TRACE(code);
    // Reopening resets the buffer positions, so the 26 stored for the first code does not hide the
    // second.
    OpenOnFake(channel_);
    fake_.FailAlways(Call::kRead, code);
    EXPECT_EQ(ReadInteger(channel_), 0);
    // RefillInput returns 0 for a closed pipe with nothing translated, so ReadByte stores the 26
    // and sets no code.
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST_F(InputChannelTest, PendingCodeIsNeitherClearedNorLooked) {
  IoErrorCode = 77;
  fake_.SetInput("9\r\n");
  EXPECT_EQ(ReadInteger(channel_), 9);
  SkipLine(channel_);
  // The readers set IoErrorCode only on a failure and never look at it, so an earlier code
  // survives successful reads.
  EXPECT_EQ(IoErrorCode, 77);
}

}  // namespace
}  // namespace diskmaps
