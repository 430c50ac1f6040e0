// The parameter file written by the built program: its bytes, its name, how
// it is written and how writing it fails.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "runtime/random/random_source.h"
#include "testing/expected_dialogue.h"
#include "testing/parameter_file_oracle.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

// Each record is three 25-byte lines, and the third line, at offset 50 in the record, holds r0.
constexpr std::size_t kRecordBytes = 75;  // three lines of 23 + CR LF

class ParameterFileTest : public ProgramTest {
 protected:
  // The clock shows 12:34:56.789 UTC, where it can be set.
  ProgramOptions Options() const override {
    ProgramOptions options = ProgramTest::Options();
#ifndef _WIN32
    // 12 h × 3600000 + 34 min × 60000 + 56 s × 1000 + 789 gives 45296789.
    options.utc_millisecond_of_day = 45296789;
#endif
    return options;
  }
  // Counts only the top-level entries of the run's directory, so a zero shows that the run created
  // neither a file nor a folder.
  std::size_t EntryCount() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(directory_),
                      std::filesystem::directory_iterator()));
  }
};

#ifndef _WIN32
// The cases cover the first millisecond (0) and the last one (86399999) of the day, reversed
// bounds, and a subnormal r0 min. ExpectedFile rebuilds every record from the same millisecond.
TEST_F(ParameterFileTest, RecordsAreTheDrawsOfTheSeedingMillisecond) {
  struct Case {
    const char* answers;
    std::string_view header;
    int map_count;
    double r0_min;
    double r0_max;
    std::uint32_t millisecond;
  };
  for (const Case& c : {
           Case{"0\n2\n0.1\n0.9\nf\n", "0\r\n0\r\n2\r\n", 2, 0.1, 0.9,
                45296789},
           Case{"1\n40\n-2\n3\nf\n", "1\r\n0\r\n40\r\n", 40, -2, 3, 0},
           Case{"2\n8\n15\n0.1\n0.9\nf\n", "2\r\n8\r\n15\r\n", 15, 0.1, 0.9,
                86399999},
           Case{"3\n8\n15\n0.9\n0.1\nf\n", "3\r\n8\r\n15\r\n", 15, 0.9, 0.1,
                12345678},
           Case{"3\n65535\n500\n1e-310\n1e300\nf\n", "3\r\n65535\r\n500\r\n",
                500, 1e-310, 1e300, 777},
       }) {
    SCOPED_TRACE(c.answers);
    ProgramOptions options = Options();
    options.input = c.answers;
    // Overrides the fixed clock from Options() for this case alone, so the seed varies between the
    // cases.
    options.utc_millisecond_of_day = c.millisecond;
    ASSERT_EQ(RunDiskmaps(options).exit_code, 0);
    EXPECT_EQ(File("f.txt"), ExpectedFile(c.header, c.millisecond, c.map_count,
                                          c.r0_min, c.r0_max));
  }
}
#endif

TEST_F(ParameterFileTest, HeaderAndSizeFollowTheAnswers) {
  struct Case {
    const char* answers;
    const char* name;
    std::string_view header;
    std::size_t size;
  };
  for (const Case& c : {
           // Sizes are header plus 75 bytes per map, for example 9 + 2 × 75 = 159, and 10 + 15 ×
           // 75 = 1135. Answers 65537 and -65535 both come back as 1 in the header.
           Case{"0\n2\n0.1\n0.9\na\n", "a.txt", "0\r\n0\r\n2\r\n", 159},
           Case{"3\n8\n15\n0.1\n0.9\nb\n", "b.txt", "3\r\n8\r\n15\r\n", 1135},
           Case{"1\n0\n0.1\n0.9\nc\n", "c.txt", "1\r\n0\r\n0\r\n", 9},
           Case{"2\n0\n1\n0.5\n0.5\nd\n", "d.txt", "2\r\n0\r\n1\r\n", 84},
           Case{"3\n65537\n-65535\n0\n1\ne\n", "e.txt", "3\r\n1\r\n1\r\n", 84},
       }) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = Run(c.answers);
    EXPECT_EQ(result.exit_code, 0);
    const auto file = File(c.name);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), c.size);
    EXPECT_EQ(file->substr(0, c.header.size()), c.header);
  }
}

TEST_F(ParameterFileTest,
       EqualBoundsGiveThatRadiusAndAnInfiniteBoundIsWritten) {
  ASSERT_EQ(Run("0\n3\n0.5\n0.5\nequal\n").exit_code, 0);
  // 1e5120 overflows a double to infinity, which is printed as +Inf right-aligned in the
  // 23-character field.
  ASSERT_EQ(Run("0\n3\n-1\n1e5120\ninfinite\n").exit_code, 0);
  const auto equal = File("equal.txt");
  const auto infinite = File("infinite.txt");
  ASSERT_TRUE(equal && infinite);
  for (std::size_t map = 0; map < 3; ++map) {
    // Both headers here are "0\r\n0\r\n3\r\n", 9 bytes, so map m's r0 line starts at 9 + 75m + 50.
    const std::size_t r0_line = 9 + map * kRecordBytes + 50;
    EXPECT_EQ(equal->substr(r0_line, 25), " 5.00000000000000E-0001\r\n");
    EXPECT_EQ(infinite->substr(r0_line, 25), "                   +Inf\r\n");
  }
}

#ifndef _WIN32
TEST_F(ParameterFileTest, FileIsWrittenInBlocksOf128Bytes) {
  ProgramOptions options = Options();
  options.input = "3\n8\n15\n0.1\n0.9\nblocks\n";
  options.write_log_path = MakeTemporaryDirectory() + "/writes";
  ASSERT_EQ(RunDiskmaps(options).exit_code, 0);
  EXPECT_EQ(ReadFile(options.write_log_path),
            "128\n128\n128\n128\n128\n128\n128\n128\n111\n");  // 1135 bytes
}
#endif

TEST_F(ParameterFileTest, RunningTwiceReplacesTheFile) {
  ASSERT_EQ(Run("0\n15\n0.1\n0.9\nsame\n").exit_code, 0);
  ASSERT_EQ(Run("1\n0\n0.1\n0.9\nsame\n").exit_code, 0);
  // The first run leaves 9 + 15 × 75 = 1134 bytes. Seeing only 9 bytes afterwards shows that the
  // old file is truncated rather than overwritten in place.
  EXPECT_EQ(File("same.txt"), "1\r\n0\r\n0\r\n");
}

TEST_F(ParameterFileTest, NameIsTheAnswerAsTypedWithTxtAppended) {
  struct Case {
    std::string answer;
    std::string file;
  };
  // deep is 201 bytes, so the answer is 201 + 1 + 98 = 300 bytes. Cutting it to 259 keeps 57 r's
  // and drops ".txt" entirely.
  const std::string deep = std::string(100, 'p') + "/" + std::string(100, 'q');
  ASSERT_TRUE(std::filesystem::create_directories(directory_ + "/" + deep));
  for (const Case& c : {
           Case{"", ".txt"},
           Case{"essai.txt", "essai.txt.txt"},
           Case{"  essai  ", "  essai  .txt"},
#ifndef _WIN32  // Windows forbids control characters in file names
           Case{"\tx", "\tx.txt"},
#endif
           Case{std::string("ab\0cd", 5), "ab"},
           // Names are cut to 259 bytes: here in the last component.
           Case{deep + "/" + std::string(98, 'r'),
                deep + "/" + std::string(57, 'r')},
       }) {
    SCOPED_TRACE(c.file);
    // Option 1 with zero maps writes only the 9-byte header, whatever the name.
    EXPECT_EQ(Run("1\n0\n0\n0\n" + c.answer + "\n").exit_code, 0);
    EXPECT_EQ(File(c.file), "1\r\n0\r\n0\r\n");
  }
}

TEST_F(ParameterFileTest, NameThatBeginsWithNulWritesToStandardOutput) {
  // The length is given explicitly because the literal holds a NUL. It is 10 bytes of answers
  // followed by "\0x\n".
  const ProgramResult result = Run(std::string("2\n8\n1\n0\n0\n\0x\n", 13));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(EntryCount(), 0u);
  EXPECT_NE(result.output.find("2\r\n8\r\n1\r\n"), std::string::npos);
  // Standard output carries the dialogue, then the 9-byte header and one 75-byte record.
  EXPECT_EQ(result.output.size(),
            ExpectedDialogueSize(/*with_degree=*/true) + 9 + kRecordBytes);
}

TEST_F(ParameterFileTest, CreationFailuresAreReportedAndCreateNothing) {
  // The missing folder fails the creation, and the empty directory shows that no folder was made
  // along the way.
  const ProgramResult missing = Run("0\n1\n0\n1\nno/such/folder\n");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(missing.output, "EInOutError",
                             "Nom de fichier incorrect."));
  EXPECT_EQ(EntryCount(), 0u);

#ifndef _WIN32
  // A 300-byte name, plus ".txt", is too long for Linux.
  const ProgramResult too_long =
      Run("0\n1\n0\n1\n" + std::string(300, 'n') + "\n");
  EXPECT_EQ(too_long.exit_code, 1);
  EXPECT_TRUE(
      EndsWithReport(too_long.output, "EInOutError", "Erreur E/S 206."));
  EXPECT_EQ(EntryCount(), 0u);
#endif
}

#ifndef _WIN32
TEST_F(ParameterFileTest, ReadOnlyFileIsLeftAsItWas) {
  const std::string path = directory_ + "/kept.txt";
  // Opens the directory to the unprivileged user, so that after root is dropped the file's own
  // 0444 mode is the only thing refusing the write.
  ASSERT_EQ(chmod(directory_.c_str(), 0777), 0);
  {
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("old content", file);
    fclose(file);
  }
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ProgramOptions options = Options();
  options.input = "0\n1\n0\n1\nkept\n";
  options.drop_root = true;
  const ProgramResult result = RunDiskmaps(options);
  if (result.exit_code == kExitCannotDropRoot) {
    GTEST_SKIP() << "root cannot give up overriding file permissions here";
  }
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(result.output, "EInOutError",
                             "Acc\xE8s au fichier refus\xE9."));
  EXPECT_EQ(ReadFile(path), "old content");
}

TEST_F(ParameterFileTest, FullDiskEndsTheRun) {
  // Every write through the link to /dev/full is refused as if the disk were full, which is
  // reported as code 112.
  ASSERT_EQ(symlink("/dev/full", (directory_ + "/full.txt").c_str()), 0);
  const ProgramResult result = Run("0\n100\n0\n1\nfull\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(result.output, "EInOutError", "Erreur E/S 112."));
}
#endif

TEST_F(ParameterFileTest, InvalidOperationAtTheFirstMapLeavesWholeBlocks) {
  // An infinite r0 min fails at the first map, before a block is full.
  const ProgramResult result = Run("3\n8\n100\n1e5120\n1\ninf\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWithReport(result.output, "EInvalidOp",
                             "Op\xE9ration en virgule flottante incorrecte."));
  const auto file = File("inf.txt");
  ASSERT_TRUE(file);
  // The 10-byte header never fills a 128-byte block, so the file is created but stays empty.
  EXPECT_EQ(*file, "");
}

TEST_F(ParameterFileTest, LargestJob) {
  const ProgramResult result = Run("3\n65535\n65535\n0.1\n0.9\nlargest\n");
  EXPECT_EQ(result.exit_code, 0);
  const auto file = File("largest.txt");
  ASSERT_TRUE(file);
  // The header "3\r\n65535\r\n65535\r\n" is 17 bytes.
  EXPECT_EQ(file->size(), kRecordBytes * 65535 + 17);
  EXPECT_EQ(file->substr(0, 17), "3\r\n65535\r\n65535\r\n");
}

}  // namespace
}  // namespace diskmaps::testing
