// Every call that the program makes through the platform, failed in turn.
// Each answer set runs once cleanly on the fake platform, which numbers every
// call that can fail (standard handles, file creation, reads, writes,
// closes); then once for each of those calls and each code that the system's
// platform can really give for it, with exactly that call failing. Each run
// must end in one of these ways:
// - exactly as the clean run;
// - with the report of that code and exit code 1 (a standard stream that
//   cannot be had is reported as the channel's not-open code), the console
//   before the report being a prefix of the clean console;
// - with that code as exit code and no report, when the console's last
//   bytes were refused at the end of a run that would have succeeded;
// - with the clean run's failure exit code and its report lost, when the
//   report's own write was the one refused.
// Whatever the way, the parameter file holds whole 128-byte blocks of the
// clean file (or all of it), or its old bytes when it was never opened, and
// the console bytes are a prefix of the clean ones up to the report.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogue.h"
#include "app/parameter_file.h"
#include "gtest/gtest.h"
#include "runtime/channel/text_channel.h"
#include "runtime/failure/exceptions.h"
#include "runtime/platform/io_codes.h"
#include "runtime/run/run.h"
#include "testing/fake_platform.h"
#include "testing/run_to_its_end.h"

namespace diskmaps {
namespace {

using Call = FakePlatform::Call;

constexpr std::size_t kBlock = TextChannel::kBufferSize;
constexpr std::string_view kFileName = "essai.txt";

// The codes that each call of the system's platform can give.
#ifdef _WIN32
constexpr std::int32_t kStandardHandleCodes[] = {6};
constexpr std::int32_t kCreateCodes[] = {2, 3, 4, 5, 32, 87, 112, 123, 206};
constexpr std::int32_t kReadCodes[] = {5, 6, 31, 87};
constexpr std::int32_t kWriteCodes[] = {5, 6, 31, 33, 87, 112, 232};
constexpr std::int32_t kCloseCodes[] = {6};
#else
constexpr std::int32_t kStandardHandleCodes[] = {6};
constexpr std::int32_t kCreateCodes[] = {3, 4, 5, 6, 31, 32, 87, 112, 206};
constexpr std::int32_t kReadCodes[] = {5, 6, 31, 87};
constexpr std::int32_t kWriteCodes[] = {5, 6, 31, 87, 112, 232};
constexpr std::int32_t kCloseCodes[] = {6, 31, 112};
#endif

std::vector<std::int32_t> CodesOf(Call call) {
  switch (call) {
    case Call::kStandardHandle:
      return {std::begin(kStandardHandleCodes), std::end(kStandardHandleCodes)};
    case Call::kCreateOutputFile:
      return {std::begin(kCreateCodes), std::end(kCreateCodes)};
    case Call::kRead:
      return {std::begin(kReadCodes), std::end(kReadCodes)};
    case Call::kWrite:
      return {std::begin(kWriteCodes), std::end(kWriteCodes)};
    case Call::kClose:
      return {std::begin(kCloseCodes), std::end(kCloseCodes)};
  }
  return {};
}

const char* NameOf(Call call) {
  constexpr const char* kNames[] = {"StandardHandle", "CreateOutputFile",
                                    "Read", "Write", "Close"};
  return kNames[static_cast<int>(call)];
}

// The fake, with every call that can fail numbered in one sequence; the call
// of number `failing` fails with `code` and has no other effect. A file of
// the run's name exists before the run with `old_bytes`.
class WalkedPlatform : public FakePlatform {
 public:
  int failing = -1;
  std::int32_t code = 0;
  std::vector<Call> calls;             // the kind of each call, in order
  std::size_t console_at_failure = 0;  // console bytes handed over
  std::size_t console_accepted = 0;    // and those waiting in the channel
  // The handle of a failed write (or the console output's, when its
  // standard handle was refused), and the byte count refused.
  int failed_handle = -1;
  std::size_t refused = 0;
  std::optional<std::string> old_bytes;

  std::int32_t StandardHandle(StandardStream stream, Handle& handle) override {
    if (Fails(Call::kStandardHandle)) {
      // The console output's handle refused: like a refused first request.
      if (stream == StandardStream::kOutput) failed_handle = kStandardOutput;
      return code;
    }
    return FakePlatform::StandardHandle(stream, handle);
  }
  std::int32_t CreateOutputFile(const char* name, Handle& handle) override {
    if (Fails(Call::kCreateOutputFile)) return code;
    return FakePlatform::CreateOutputFile(name, handle);
  }
  std::int32_t Read(Handle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& delivered) override {
    delivered = 0;
    if (Fails(Call::kRead)) return code;
    return FakePlatform::Read(handle, buffer, capacity, delivered);
  }
  std::int32_t Write(Handle handle, const std::uint8_t* bytes,
                     std::size_t count) override {
    if (Fails(Call::kWrite)) {
      failed_handle = NumberOf(handle);
      refused = count;
      return code;
    }
    return FakePlatform::Write(handle, bytes, count);
  }
  std::int32_t Close(Handle handle) override {
    if (Fails(Call::kClose)) return code;
    return FakePlatform::Close(handle);
  }

  // The file's bytes after the run: the old ones unless it was created.
  std::optional<std::string> File() const {
    if (FileHandle(kFileName) >= 0) return FileContent(kFileName);
    return old_bytes;
  }

 private:
  bool Fails(Call call) {
    const int number = static_cast<int>(calls.size());
    calls.push_back(call);
    if (number != failing) return false;
    console_at_failure = WrittenTo(kStandardOutput).size();
    console_accepted = console_at_failure;
    if (ConsoleOutput.state == TextChannel::State::kOutput) {
      console_accepted += ConsoleOutput.pending;
    }
    return true;
  }
};

struct Outcome {
  int exit_code = 0;
  bool at_once = false;
  std::string console;
  std::optional<std::string> file;
};

void RunMain() { WriteParameterFile(RunDialogue()); }

struct AnswerSet {
  const char* name;
  std::string_view answers;
  bool old_file;  // essai.txt exists before the run
  DeviceKind console;
};

void PrintTo(const AnswerSet& set, std::ostream* stream) {
  *stream << set.name;
}

constexpr TimeOfDay kClock = {10, 20, 30, 456};

Outcome RunAnswers(WalkedPlatform& platform, const AnswerSet& set) {
  platform.SetInput(set.answers);
  platform.standard_output_kind = set.console;
  platform.time_of_day = kClock;
  if (set.old_file) platform.old_bytes = std::string(5280, 'v');
  Outcome outcome;
  const ProcessEnded end = RunToItsEnd(platform, &RunMain);
  outcome.exit_code = end.exit_code;
  outcome.at_once = end.at_once;
  outcome.console = platform.WrittenTo(kStandardOutput);
  outcome.file = platform.File();
  return outcome;
}

// The message of a code as the report words it.
std::string MessageOf(std::int32_t code) {
  for (const IoErrorMessage& row : IoErrorMessages) {
    if (row.code == code) return std::string(row.text);
  }
  return std::string(messages::kIoErrorPrefix) + std::to_string(code);
}

// Splits `console` at its report, if it ends with one of EInOutError.
struct SplitConsole {
  std::string before;
  std::optional<std::string> message;
};
SplitConsole Split(const std::string& console) {
  static const std::regex report(
      "Exception EInOutError dans le module diskmaps \xE0 [0-9A-F]{8}\\.\n"
      "([^\r\n]*)\\.\r\n$");
  std::smatch match;
  if (!std::regex_search(console, match, report)) return {console, {}};
  return {console.substr(0, static_cast<std::size_t>(match.position(0))),
          match[1].str()};
}

// Whether `before`, the console of a failed run up to its report, is what
// the channel had been given: the clean console's start, exactly as far as
// the channel had taken it when the call failed; when the console's own
// request was refused, the clean console up to that request, then at most
// the rest of the statement it belonged to (the line end that the statement
// appends after the failed write-out).
bool HandedOver(std::string_view clean, std::string_view before,
                bool console_write, const WalkedPlatform& platform) {
  if (!console_write) {
    return before.size() == platform.console_accepted &&
           clean.starts_with(before);
  }
  const std::size_t kept = platform.console_at_failure;
  if (before.size() < kept || before.substr(0, kept) != clean.substr(0, kept)) {
    return false;
  }
  const std::string_view rest = before.substr(kept);
  if (rest.empty()) return true;
  const std::size_t line_end = rest.find('\n');
  if (line_end != rest.size() - 1) return false;
  const std::size_t from = kept + platform.refused;
  const std::size_t found = clean.find(rest, from);
  return found != std::string_view::npos &&
         found <= from + TextChannel::kLineSpill;
}

// Checks the failed run against the clean one; returns what is wrong, or
// an empty text.
std::string Judge(const Outcome& clean, const Outcome& run, Call call,
                  std::int32_t code, const WalkedPlatform& platform) {
  if (run.at_once) return "ended at once";
  if (IoErrorCode != 0) return "an I/O code survived the run";
  // The file: whole blocks of the clean file, or all of it; never opened,
  // its old bytes (which the fake keeps).
  if (platform.FileHandle(kFileName) >= 0) {
    if (!clean.file) return "a file that the clean run does not make";
    const std::string& content = *run.file;
    if (content != *clean.file &&
        (content.size() % kBlock != 0 ||
         clean.file->compare(0, content.size(), content) != 0)) {
      return "the file is not whole blocks of the clean file";
    }
  }
  if (run.exit_code == clean.exit_code && run.console == clean.console) {
    return run.file == clean.file ? "" : "the file differs in a clean end";
  }
  const SplitConsole split = Split(run.console);
  const bool console_write = platform.failed_handle == kStandardOutput;
  if (!HandedOver(clean.console, split.before, console_write, platform)) {
    return "the console before the report is not what was handed over";
  }
  if (run.exit_code == 1 && split.message) {
    std::vector<std::int32_t> allowed = {code};
    if (call == Call::kStandardHandle) {
      allowed = {kIoCodeConsoleInputNotOpen, kIoCodeNotOpenForOutput};
    }
    for (const std::int32_t reported : allowed) {
      if (*split.message == MessageOf(reported)) return "";
    }
    return "the report is not of the code: " + *split.message;
  }
  if (!split.message && console_write) {
    // The console's own write refused with nothing left to report on it: at
    // the end of a run that would have succeeded, the code is the exit code;
    // a refused report leaves the clean run's exit code.
    if (clean.exit_code == 0 && run.exit_code == code) return "";
    if (clean.exit_code != 0 && run.exit_code == clean.exit_code) return "";
  }
  return "an end of none of the allowed ways";
}

class SeamWalkTest : public ::testing::TestWithParam<AnswerSet> {};

TEST_P(SeamWalkTest, EveryCallFailedInTurn) {
  const AnswerSet& set = GetParam();
  WalkedPlatform clean_platform;
  const Outcome clean = RunAnswers(clean_platform, set);
  const std::vector<Call> calls = clean_platform.calls;
  int runs = 0;
  int failures = 0;
  for (std::size_t number = 0; number < calls.size(); ++number) {
    for (const std::int32_t code : CodesOf(calls[number])) {
      WalkedPlatform platform;
      platform.failing = static_cast<int>(number);
      platform.code = code;
      const Outcome run = RunAnswers(platform, set);
      ++runs;
      const std::string wrong =
          Judge(clean, run, calls[number], code, platform);
      if (!wrong.empty() && ++failures <= 10) {
        ADD_FAILURE() << "call " << number << " (" << NameOf(calls[number])
                      << ") failing with " << code << ": " << wrong
                      << "\nexit code " << run.exit_code << ", console "
                      << run.console.size() << " bytes (clean "
                      << clean.console.size() << "), console at failure "
                      << platform.console_at_failure << "\n"
                      << run.console.substr(run.console.size() > 300
                                                ? run.console.size() - 300
                                                : 0);
      }
    }
  }
  EXPECT_EQ(failures, 0);
  std::printf("seam walk %s: %zu calls, %d runs\n", set.name, calls.size(),
              runs);
}

INSTANTIATE_TEST_SUITE_P(
    AnswerSets, SeamWalkTest,
    ::testing::Values(
        AnswerSet{"TypicalOverOldFile", "2\n8\n15\n0.1\n0.9\nessai\n", true,
                  DeviceKind::kStream},
        AnswerSet{"TypicalOnTerminal", "2\n8\n15\n0.1\n0.9\nessai\n", true,
                  DeviceKind::kCharacter},
        AnswerSet{"ThreeHundredMaps", "0\n300\n0.1\n0.9\nessai\n", false,
                  DeviceKind::kStream},
        AnswerSet{"Quit", "4\n", false, DeviceKind::kStream},
        AnswerSet{"QuitOnTerminal", "4\n", false, DeviceKind::kCharacter},
        AnswerSet{"MalformedAnswer", "2\n8\nabc\n", false, DeviceKind::kStream},
        AnswerSet{"MalformedOnTerminal", "2\n8\nabc\n", false,
                  DeviceKind::kCharacter}),
    [](const ::testing::TestParamInfo<AnswerSet>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace diskmaps
