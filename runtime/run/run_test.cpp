// The run's frame on a fake platform: its set-up, its end through the
// platform, and the reports of what escapes the program.
#include "runtime/run/run.h"

#include <stdexcept>
#include <string>

#include "gtest/gtest.h"
#include "runtime/channel/text_channel.h"
#include "runtime/run/io_check.h"
#include "testing/fake_platform.h"
#include "testing/run_to_its_end.h"

namespace diskmaps {
namespace {

// The bodies are captureless lambdas passed as `void (*)()`, so they cannot capture the platform;
// they reach it through this pointer instead.
FakePlatform* fake = nullptr;

// Runs `body` in the program's frame on a fresh fake; returns how the
// process ended.
ProcessEnded RunOnFake(FakePlatform& platform, void (*body)()) {
  // Set before the run starts, so a body already sees the platform it runs on.
  fake = &platform;
  return RunToItsEnd(platform, body);
}

// Every body writes this line first, so each console check can begin with "avant\r\n" and the
// report must follow it.
void WriteLine() {
  WriteText(ConsoleOutput, "avant");
  EndLine(ConsoleOutput);
  IoCheck();
}

// The report's first line up to its location, and what follows it.
struct Report {
  std::string before_location;
  std::string after_location;
};

// The report's location is a code address that changes from build to build, so only its form is
// checked: the known text before it, exactly 8 uppercase hexadecimal digits, then the exact text
// after it.
void ExpectConsole(const FakePlatform& platform, const Report& report) {
  const std::string console = platform.WrittenTo(kStandardOutput);
  const std::string start = "avant\r\n" + report.before_location;
  // ASSERT rather than EXPECT, so the substr below never runs on a console shorter than the
  // prefix.
  ASSERT_TRUE(console.starts_with(start)) << console;
  // The location: 8 hexadecimal digits.
  const std::string rest = console.substr(start.size());
  ASSERT_GE(rest.size(), 8u);
  // find_first_not_of returns 8 only when the first 8 characters are digits and the 9th is not.
  EXPECT_EQ(rest.find_first_not_of("0123456789ABCDEF"), 8u) << console;
  EXPECT_EQ(rest.substr(8), report.after_location);
}

// The checks inside the body run while the failure layer is installed; the check after the run
// shows it was taken down again.
TEST(RunFrameTest, SetsUpOnThePlatformAndEndsThroughIt) {
  FakePlatform platform;
  const ProcessEnded end = RunOnFake(platform, [] {
    EXPECT_TRUE(fake->broken_pipe_ignored);
    EXPECT_NE(fake->fault_handler, nullptr);
    WriteLine();
  });
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_FALSE(end.at_once);
  EXPECT_EQ(platform.fault_handler, nullptr) << "removed by EndRun";
  EXPECT_EQ(platform.WrittenTo(kStandardOutput), "avant\r\n");
}

TEST(RunFrameTest, EndRunInTheProgramEndsWithoutReport) {
  FakePlatform platform;
  const ProcessEnded end = RunOnFake(platform, [] {
    WriteLine();
    // Ending from inside the body ends the process at that point, with no report after the written
    // line.
    EndRun(0);
  });
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(platform.WrittenTo(kStandardOutput), "avant\r\n");
}

// The three kinds of escaping failure: an I/O error number, a standard exception whose text
// becomes the message, and a thrown value that is not an exception, which gives an empty message.
TEST(RunFrameTest, EscapingFailuresAreReportedInTheProgramsModule) {
  struct Case {
    void (*body)();
    Report report;
  };
  const Case cases[] = {
      {[] {
         WriteLine();
         IoErrorCode = 106;
         IoCheck();
       },
       {"Exception EInOutError dans le module diskmaps \xE0 ",
        ".\nSaisie num\xE9rique incorrecte.\r\n"}},
      {[] {
         WriteLine();
         throw std::runtime_error("inattendu");
       },
       {"Exception Exception dans le module diskmaps \xE0 ",
        ".\ninattendu.\r\n"}},
      {[] {
         WriteLine();
         throw 7;
       },
       {"Exception Exception dans le module diskmaps \xE0 ", ".\n\r\n"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fake, so the console text of one case never carries over into the
    // next.
    FakePlatform platform;
    const ProcessEnded end = RunOnFake(platform, c.body);
    EXPECT_EQ(end.exit_code, 1);
    EXPECT_FALSE(end.at_once);
    ExpectConsole(platform, c.report);
  }
}

// The fault handler is called directly with a made-up fault. Its instruction address 0x401234
// becomes the location "00401234", padded to 8 digits.
TEST(RunFrameTest, ProcessorFaultIsReportedAndEndsAtOnce) {
  FakePlatform platform;
  const ProcessEnded end = RunOnFake(platform, [] {
    WriteLine();
    ProcessorFault fault;
    fault.kind = FaultKind::kIntDivideByZero;
    fault.instruction = 0x401234;
    fake->fault_handler(fault);
  });
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_TRUE(end.at_once);
  EXPECT_EQ(platform.WrittenTo(kStandardOutput),
            "avant\r\nException EDivByZero dans le module diskmaps \xE0 "
            "00401234.\nDivision par z\xE9ro.\r\n");
}

}  // namespace
}  // namespace diskmaps
