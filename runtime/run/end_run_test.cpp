// The end of the run when the console's last bytes are refused: the run
// that would have ended with exit code 0 ends with the code of the failure,
// since nothing more can be written on that console; a failed run keeps its
// exit code.
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "runtime/channel/text_channel.h"
#include "runtime/platform/io_codes.h"
#include "runtime/run/io_check.h"
#include "runtime/run/run.h"
#include "testing/fake_platform.h"
#include "testing/run_to_its_end.h"

namespace diskmaps {
namespace {

FakePlatform* fake = nullptr;
std::int32_t fake_code = 0;  // the code the end's write-out fails with

ProcessEnded RunOnFake(FakePlatform& platform, void (*body)()) {
  fake = &platform;
  return RunToItsEnd(platform, body);
}

// A whole line handed over, then a line left in the buffer for the end,
// whose write-out fails.
void LineLeftForTheEnd() {
  WriteText(ConsoleOutput, std::string(126, 'a'));
  EndLine(ConsoleOutput);
  WriteText(ConsoleOutput, "fin");
  EndLine(ConsoleOutput);
  IoCheck();
  fake->FailCall(FakePlatform::Call::kWrite, 1, fake_code);
}

TEST(EndRunTest, ConsoleRefusedAtTheEndGivesItsCode) {
  for (const std::int32_t code :
       {kIoCodeDiskFull, kIoCodeBrokenPipe, kIoCodeGeneralFailure,
        kIoCodeInvalidHandle, kIoCodeAccessDenied}) {
    SCOPED_TRACE(code);
    FakePlatform platform;
    fake_code = code;
    const ProcessEnded end = RunOnFake(platform, &LineLeftForTheEnd);
    EXPECT_EQ(end.exit_code, code);
    EXPECT_FALSE(end.at_once);
    EXPECT_EQ(platform.WrittenTo(kStandardOutput),
              std::string(126, 'a') + "\r\n");
    EXPECT_EQ(platform.CallCount(FakePlatform::Call::kWrite), 2);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST(EndRunTest, FailedRunKeepsItsExitCode) {
  FakePlatform platform;
  platform.FailAlways(FakePlatform::Call::kWrite, kIoCodeDiskFull);
  const ProcessEnded end = RunOnFake(platform, [] {
    WriteText(ConsoleOutput, "x");
    EndLine(ConsoleOutput);
    IoErrorCode = kIoCodeMalformedNumber;
    IoCheck();
  });
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_EQ(platform.WrittenTo(kStandardOutput), "");
}

TEST(EndRunTest, RunThatWroteNothingEndsWithZero) {
  FakePlatform platform;
  platform.FailAlways(FakePlatform::Call::kWrite, kIoCodeDiskFull);
  EXPECT_EQ(RunOnFake(platform, [] {}).exit_code, 0);
}

}  // namespace
}  // namespace diskmaps
