// The failure layer in a real process: the probe program writes a line,
// then fails; the report must follow that line on its standard output, and
// the exit code must be 1.
#ifdef _WIN32
#include "testing/child_process.h"
#else
#include <signal.h>

#include "testing/program_runner.h"
#endif

#include <regex>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace diskmaps {
namespace {

enum class Output { kPipe, kClosed, kPipeWithoutReader };

struct ProbeResult {
  std::string output;
  int exit_code = -1;  // -1 when a signal ended the probe
  int signal = 0;
  bool timed_out = false;
};

#ifdef _WIN32
ProbeResult RunProbe(const char* mode, Output output = Output::kPipe) {
  testing::ChildOptions options;
  options.command_line =
      "\"" + testing::WindowsPath(DISKMAPS_FAULT_PROBE) + "\" " + mode;
  options.no_output = output == Output::kClosed;
  options.output_without_reader = output == Output::kPipeWithoutReader;
  const testing::ChildResult run = testing::RunChild(options);
  ProbeResult result;
  result.output = run.output;
  result.exit_code = static_cast<int>(run.exit_code);
  result.timed_out = run.timed_out;
  return result;
}
#else
ProbeResult RunProbe(const char* mode, Output output = Output::kPipe) {
  testing::ProgramOptions options;
  options.close_output = output == Output::kClosed;
  options.output_closed_pipe = output == Output::kPipeWithoutReader;
  const testing::ProgramResult run =
      testing::RunProgram(DISKMAPS_FAULT_PROBE, {mode}, options);
  ProbeResult result;
  result.output = run.output;
  result.exit_code = run.exit_code;
  result.signal = run.signal;
  result.timed_out = run.timed_out;
  return result;
}
#endif

// The probe's own module name, as the report shows it.
std::string ProbeName() {
  const std::string path = DISKMAPS_FAULT_PROBE;
  return path.substr(path.rfind('/') + 1);
}

// The two report lines after the probe's first line, as a pattern: the first
// names the class and the module, the second is the message.
std::string ReportPattern(std::string_view class_name,
                          std::string_view message_pattern) {
  return "avant\r\nException " + std::string(class_name) + " dans le module " +
         ProbeName() + " \xE0 ([0-9A-F]{8})\\.\n" +
         std::string(message_pattern) + "\r\n";
}

void ExpectReport(const ProbeResult& result, std::string_view class_name,
                  std::string_view message_pattern) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(std::regex_match(
      result.output, std::regex(ReportPattern(class_name, message_pattern))))
      << result.output;
}

TEST(FaultReportTest, AccessViolations) {
  struct Case {
    const char* mode;
    const char* access;
  };
  for (const Case c :
       {Case{"read-fault", "Lecture"}, Case{"write-fault", "Ecriture"}}) {
    SCOPED_TRACE(c.mode);
    const ProbeResult result = RunProbe(c.mode);
    const std::string message =
        "Violation d'acc\xE8s \xE0 l'adresse ([0-9A-F]{8,16}) "
        "dans le module '" +
        ProbeName() + "'\\. " + c.access + " de l'adresse 00000010\\.";
    ExpectReport(result, "EAccessViolation", message);
    // The location is the failing instruction's offset in the image, which
    // starts on a page boundary: both agree in their last three digits.
    std::smatch parts;
    if (std::regex_match(
            result.output, parts,
            std::regex(ReportPattern("EAccessViolation", message)))) {
      const std::string location = parts[1];
      const std::string absolute = parts[2];
      EXPECT_EQ(location.substr(5), absolute.substr(absolute.size() - 3));
    }
  }
}

TEST(FaultReportTest, StackOverflow) {
  ExpectReport(RunProbe("stack-overflow"), "EStackOverflow",
               "D\xE9"
               "bordement de pile\\.");
}

TEST(FaultReportTest, IntegerDivisionByZero) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the probe divides with an x86-64 instruction";
#endif
  ExpectReport(RunProbe("divide"), "EDivByZero", "Division par z\xE9ro\\.");
}

#ifdef _WIN32
// An exception that no handler takes reaches the unhandled-exception filter.
// It is raised inside the system's own module, which the report names.
TEST(FaultReportTest, OtherSystemExceptionIsExternal) {
  const ProbeResult result = RunProbe("system-exception");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex("avant\r\nException EExternalException dans le module "
                 "[^ ]+\\.dll \xE0 [0-9A-F]{8}\\.\n"
                 "Exception externe E0001234\\.\r\n",
                 std::regex::icase)))
      << result.output;
}
#endif

TEST(FaultReportTest, RaisedFailures) {
  struct Case {
    const char* mode;
    const char* class_name;
    const char* message;
  };
  const Case cases[] = {
      {"raise", "EOverflow",
       "D\xE9"
       "bordement en virgule flottante\\."},
      {"io-check", "EInOutError", "Erreur E/S 123\\."},
      {"out-of-memory", "EOutOfMemory", "M\xE9moire insuffisante\\."},
      {"other-exception", "Exception", "inattendu\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ExpectReport(RunProbe(c.mode), c.class_name, c.message);
  }
}

TEST(FaultReportTest, NormalEndWritesNothingOfItsOwn) {
  const ProbeResult result = RunProbe("none");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "avant\r\napres\r\n");
}

TEST(FaultReportTest, PlainReportOutsideTheFailureLayer) {
  const ProbeResult result = RunProbe("plain");
  EXPECT_EQ(result.exit_code, 203);
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex("avant\r\nRuntime error 203 at [0-9A-F]{8}\r\n")))
      << result.output;
}

#ifndef _WIN32
// The console interrupt keeps the system's default action: the process
// ends at once, with no report.
TEST(FaultReportTest, InterruptIsNotReported) {
  const ProbeResult result = RunProbe("interrupt");
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(result.output.find("Exception"), std::string::npos);
}
#endif

// A report that cannot be written is dropped: exit code 1, no loop, no
// signal.
TEST(FaultReportTest, UnwritableReports) {
  for (const char* mode : {"io-check", "write-fault", "stack-overflow"}) {
    SCOPED_TRACE(mode);
    for (const Output output : {Output::kClosed, Output::kPipeWithoutReader}) {
      const ProbeResult result = RunProbe(mode, output);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_code, 1);
    }
  }
}

}  // namespace
}  // namespace diskmaps
