// diskmaps-inspect on files written by the built program at fixed clocks:
// whole files are consistent, with their seed, time and bounds; damaged
// files name their first wrong line.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "inspect/file_check.h"
#include "inspect/inspector.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

using inspect::CheckParameterFile;
using inspect::FileCheck;
using inspect::GivenBounds;
using inspect::RunInspector;

// Every path built here lies in the fixture's directory_, where the program writes its files.
class InspectTest : public ProgramTest {
 protected:
  // Runs the program with its clock at `millisecond` and returns the file
  // it writes, named f.txt.
  std::string Written(std::uint32_t millisecond, const std::string& answers,
                      const std::string& name = "f") const {
    ProgramOptions options = Options();
    options.utc_millisecond_of_day = millisecond;
    // The answers are followed by one more line, the file name, so the program writes name.txt.
    options.input = answers + name + "\n";
    // EXPECT rather than ASSERT lets the case go on. A missing file then returns "", which later
    // size checks catch.
    EXPECT_EQ(RunDiskmaps(options).exit_code, 0) << answers;
    return File(name + ".txt").value_or("");
  }
  std::string Path(const std::string& name) const {
    return directory_ + "/" + name;
  }
  // Binary mode keeps the CRLF line ends exactly as given.
  void Store(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  int Inspect(std::vector<std::string> arguments, std::string& out) const {
    // The views point into `arguments`, which lives until RunInspector returns.
    const std::vector<std::string_view> views(arguments.begin(),
                                              arguments.end());
    return RunInspector(views, out);
  }
};

TEST_F(InspectTest, FilesOfTheProgramAreConsistentWithTheirSeedAndBounds) {
  struct Case {
    std::uint32_t millisecond;
    std::string answers;
    std::string seed_line;
    std::string bounds_line;
  };
  // The seed is the millisecond of the day. Example: 45296789 = 43200000 + 2040000 + 56000 + 789,
  // which is 12:34:56.789. 86399999 is the day's last millisecond.
  const Case kCases[] = {
      {0, "0\n2\n0.1\n0.9\n", "seed 0, 00:00:00.000 UTC", "r0 bounds 0.1 0.9"},
      {86399999, "1\n40\n-2\n3\n", "seed 86399999, 23:59:59.999 UTC",
       "r0 bounds -2 3"},
      {45296789, "2\n8\n15\n0.1\n0.9\n", "seed 45296789, 12:34:56.789 UTC",
       "r0 bounds 0.1 0.9"},
      {45296789, "3\n65535\n65535\n0.1\n0.9\n",
       "seed 45296789, 12:34:56.789 UTC", "r0 bounds 0.1 0.9"},
      {12345678, "3\n8\n15\n0.9\n0.1\n", "seed 12345678, 03:25:45.678 UTC",
       "r0 bounds 0.9 0.1"},
      {4000, "2\n8\n30\n-7.25\n-0.5\n", "seed 4000, 00:00:04.000 UTC",
       "r0 bounds -7.25 -0.5"},
      {31415, "0\n20\n1e-5\n123456.789\n", "seed 31415, 00:00:31.415 UTC",
       "r0 bounds 1e-5 123456.789"},
      {1000, "0\n3\n0.5\n0.5\n", "seed 1000, 00:00:01.000 UTC",
       "r0 bounds 0.5 0.5 (every r0 alike: the records show only the "
       "bounds' common value)"},
      {2000, "0\n3\n-1\n1e5120\n", "seed 2000, 00:00:02.000 UTC",
       "r0 bounds not determined: every r0 is +Inf, so the upper bound is "
       "that and the lower any finite value"},
      {3000, "0\n1\n0.1\n0.9\n", "seed 3000, 00:00:03.000 UTC",
       "r0 bounds not determined: one map shows a single r0"},
  };
  for (const Case& c : kCases) {
    // Each case rewrites the same f.txt.
    Written(c.millisecond, c.answers);
    std::string out;
    EXPECT_EQ(Inspect({Path("f.txt")}, out), inspect::kExitConsistent)
        << c.answers << out;
    EXPECT_NE(out.find("\n  " + c.seed_line + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  " + c.bounds_line + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n  whole and consistent\n"), std::string::npos);
  }
}

TEST_F(InspectTest, FileWithoutMapsHasNoSeed) {
  // A degree of 0 gives a file with 0 maps.
  Written(5000, "1\n0\n0.1\n0.9\n");
  std::string out;
  EXPECT_EQ(Inspect({Path("f.txt")}, out), inspect::kExitConsistent);
  EXPECT_EQ(out, Path("f.txt") +
                     ": type 1, degree 0, 0 maps\n"
                     "  no maps: no seed and no bounds to find\n"
                     "  whole and consistent\n");
}

TEST_F(InspectTest, GivenBoundsAreCheckedOnEveryR0) {
  Written(45296789, "2\n8\n15\n0.1\n0.9\n");
  std::string out;
  EXPECT_EQ(Inspect({"--bounds", "0.1", "0.9", Path("f.txt")}, out),
            inspect::kExitConsistent)
      << out;
  EXPECT_NE(out.find("  r0 bounds 0.1 0.9 (given)\n"), std::string::npos);
  out.clear();
  EXPECT_EQ(Inspect({"--bounds", "0.1", "0.90001", Path("f.txt")}, out),
            inspect::kExitInconsistent);
  EXPECT_NE(out.find("  line 6: r0 is \""), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Inspect({"--bounds", "1e5120", "1", Path("f.txt")}, out),
            inspect::kExitInconsistent);
  EXPECT_NE(out.find("  line 6: r0: with these bounds the program stops at "
                     "this map (invalid operation)\n"),
            std::string::npos)
      << out;
}

// Each damage of a whole file, by the line it names.
TEST_F(InspectTest, DamagedFilesNameTheirFirstWrongLine) {
  const std::string whole = Written(45296789, "2\n8\n15\n0.1\n0.9\n");
  // The size is the 10 header bytes plus 15 maps × 3 lines × 25 bytes, that is 10 + 1125 = 1135.
  ASSERT_EQ(whole.size(), 1135u);
  // The next millisecond gives another seed, so this file's records differ.
  const std::string other = Written(45296790, "2\n8\n15\n0.1\n0.9\n", "g");
  constexpr std::size_t kHeader = 10;  // "2\r\n8\r\n15\r\n"
  const auto line_start = [](std::size_t line) {
    return kHeader + (line - 4) * 25;
  };
  const auto changed_digit = [&](std::size_t line) {
    std::string bytes = whole;
    // The byte changed is byte 5 of the line's 23-character text; a 9 wraps to 0 so the byte stays
    // a digit.
    char& digit = bytes[line_start(line) + 5];
    digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
    return bytes;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t line;
  };
  std::string lf_alone = whole;
  lf_alone.erase(line_start(9) + 23, 1);
  std::string count_disagrees = whole;
  count_disagrees.replace(6, 2, "14");
  std::string count_too_high = whole;
  count_too_high.replace(6, 2, "16");
  std::string extra_line = whole + " 1.00000000000000E+0000\r\n";
  std::string moved = whole;
  moved.replace(line_start(13), 75, other.substr(line_start(13), 75));
  std::string leading_zero = whole;
  // Byte 3 is the degree "8", which becomes "08".
  leading_zero.replace(3, 1, "08");
  std::string no_last_end = whole.substr(0, whole.size() - 2);
  const Case kCases[] = {
      {"x changed", changed_digit(10), 10},
      {"y changed", changed_digit(11), 11},
      {"r0 changed", changed_digit(12), 12},
      {"first x changed", changed_digit(4), 4},
      {"LF alone", lf_alone, 9},
      {"count below the records", count_disagrees, 46},
      {"count above the records", count_too_high, 49},
      {"extra line", extra_line, 49},
      {"map of another file", moved, 13},
      {"degree with a leading zero", leading_zero, 2},
      {"no line end at the end", no_last_end, 48},
      {"type 4", "4\r\n0\r\n0\r\n", 1},
      {"degree for type 0", "0\r\n8\r\n0\r\n", 2},
      {"empty", "", 1},
      {"binary", std::string("\0\xff\r\n", 4), 1},
  };
  for (const Case& c : kCases) {
    // Only the named line is compared here; the message is shown on failure.
    const FileCheck check = CheckParameterFile(c.bytes, GivenBounds{});
    EXPECT_EQ(check.problem_line, c.line) << c.name << ": " << check.problem;
  }
  Store("moved.txt", moved);
  std::string out;
  EXPECT_EQ(Inspect({Path("moved.txt")}, out), inspect::kExitInconsistent);
  EXPECT_NE(out.find("  line 13: x is \""), std::string::npos) << out;
  EXPECT_NE(out.find("\", the program writes \""), std::string::npos) << out;
}

// A failed run leaves whole 128-byte blocks: every such cut names the line
// where the file stops and the maps it holds.
TEST_F(InspectTest, FileCutAtEveryBlockSaysWhereItStops) {
  const std::string whole = Written(86399999, "3\n8\n15\n0.1\n0.9\n");
  ASSERT_EQ(whole.size(), 1135u);
  // Cuts at 128, 256, up to 1024, all short of the 1135 bytes.
  for (std::size_t size = 128; size < whole.size(); size += 128) {
    const FileCheck check =
        CheckParameterFile(std::string_view(whole).substr(0, size), {});
    const std::size_t record_bytes = size - 10;
    const std::size_t whole_lines = record_bytes / 25;
    EXPECT_EQ(check.problem_line, 4 + whole_lines) << size;
    EXPECT_EQ(check.whole_maps, whole_lines / 3) << size;
    EXPECT_TRUE(check.has_seed) << size;
    EXPECT_EQ(check.seed, 86399999u) << size;
    EXPECT_NE(check.problem.find("; the file holds " +
                                 std::to_string(whole_lines / 3) +
                                 " whole maps of 15"),
              std::string::npos)
        << check.problem;
  }
}

TEST_F(InspectTest, FilesOfTheSameSeedAreNamedTogether) {
  // a and b share seed 777 though their type and degree differ; c alone has 778.
  Written(777, "0\n4\n0.1\n0.9\n", "a");
  Written(777, "3\n5\n6\n-1\n1\n", "b");
  Written(778, "0\n4\n0.1\n0.9\n", "c");
  std::string out;
  EXPECT_EQ(Inspect({Path("a.txt"), Path("b.txt"), Path("c.txt")}, out),
            inspect::kExitConsistent);
  EXPECT_NE(out.find("same seed 777 (runs started in the same millisecond of "
                     "a day), so the same records: " +
                     Path("a.txt") + " " + Path("b.txt") + "\n"),
            std::string::npos)
      << out;
  // A seed held by a single file is not reported.
  EXPECT_EQ(out.find("same seed 778"), std::string::npos);
}

TEST_F(InspectTest, ExitStatusOfArgumentsAndUnreadableFiles) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // This f.txt serves the cases that need an existing file.
  Written(1, "0\n1\n0\n1\n");
  // Status 2 covers bad or missing arguments, bad bounds and a path that is not a readable file,
  // the directory included. Help, version and a consistent file give 0.
  const Case kCases[] = {
      {{}, 2},
      {{"--bounds", "0.1"}, 2},
      {{"--bounds", "x", "1", Path("f.txt")}, 2},
      {{"--bounds", "1e4933", "1", Path("f.txt")}, 2},
      {{"--svg"}, 2},
      {{"--frobnicate", Path("f.txt")}, 2},
      {{Path("no-such-file.txt")}, 2},
      {{directory_}, 2},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{Path("f.txt")}, 0},
  };
  for (const Case& c : kCases) {
    std::string out;
    EXPECT_EQ(Inspect(c.arguments, out), c.status)
        << (c.arguments.empty() ? "" : c.arguments[0]) << "\n"
        << out;
    // Every run writes some output, errors included.
    EXPECT_FALSE(out.empty());
  }
}

// The built program's exit status and output, as a shell sees them.
TEST_F(InspectTest, BuiltProgramExitsWithItsStatus) {
  const std::string whole = Written(45296789, "2\n8\n15\n0.1\n0.9\n");
  // 512 bytes, four whole blocks, is a cut file that must give status 1.
  Store("cut.txt", whole.substr(0, 512));
  const auto run = [](const std::vector<std::string>& arguments) {
    // This runs the built inspector as its own process, not RunInspector in this process.
    return RunProgram(DISKMAPS_INSPECT_EXECUTABLE, arguments, {});
  };
  const ProgramResult whole_file = run({Path("f.txt")});
  EXPECT_EQ(whole_file.exit_code, 0);
  EXPECT_EQ(whole_file.output, Path("f.txt") +
                                   ": type 2, degree 8, 15 maps\n"
                                   "  seed 45296789, 12:34:56.789 UTC\n"
                                   "  r0 bounds 0.1 0.9\n"
                                   "  whole and consistent\n");
  EXPECT_EQ(run({Path("cut.txt")}).exit_code, 1);
  EXPECT_EQ(run({Path("none.txt")}).exit_code, 2);
  EXPECT_EQ(run({}).exit_code, 2);
}

}  // namespace
}  // namespace diskmaps::testing
