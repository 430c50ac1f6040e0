// The dialogue of the built program, byte for byte.
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "testing/expected_dialogue.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

std::string WholeDialogue(bool with_degree) {
  std::string dialogue(kExpectedMenu);
  if (with_degree) dialogue += kExpectedDegreePrompt;
  for (const std::string_view prompt :
       {kExpectedMapCountPrompt, kExpectedR0MinPrompt, kExpectedR0MaxPrompt,
        kExpectedFileNamePrompt}) {
    dialogue += prompt;
  }
  return dialogue;
}

using DialogueTest = ProgramTest;

TEST_F(DialogueTest, EachSymmetryTypeAsksItsQuestions) {
  struct Case {
    const char* type_answer;
    bool asks_degree;
  };
  // Types 2 and 3 are the ones expected to ask for a degree, and 256 and 259 are expected to
  // behave like 0 and 3; the degree answer is sent only where it is asked, so that each later
  // answer lands on its own prompt.
  for (const Case& c :
       {Case{"0", false}, Case{"1", false}, Case{"2", true}, Case{"3", true},
        Case{"256", false}, Case{"259", true}}) {
    SCOPED_TRACE(c.type_answer);
    const std::string degree = c.asks_degree ? "8\n" : "";
    const ProgramResult result =
        Run(std::string(c.type_answer) + "\n" + degree + "1\n0.1\n0.9\nrun\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, WholeDialogue(c.asks_degree));
  }
}

TEST_F(DialogueTest, TypesAboveThreeQuitAfterTheMenu) {
  // Each of these answers ends the run right after the menu with exit code 0. The remaining lines
  // are never used, so no x.txt may appear.
  for (const char* answer : {"4", "5", "255", "-1", "260", "1000"}) {
    SCOPED_TRACE(answer);
    const ProgramResult result =
        Run(std::string(answer) + "\n1\n0.1\n0.9\nx\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, kExpectedMenu);
  }
  EXPECT_EQ(File("x.txt"), std::nullopt);
}

TEST_F(DialogueTest, CarriageReturnLineEndsGiveTheSameRun) {
  // Both runs write essai.txt in the same directory, so each file is read right after its own run,
  // before the next run replaces it.
  const ProgramResult with_lf = Run("2\n8\n15\n0.1\n0.9\nessai\n");
  const auto lf_file = File("essai.txt");
  const ProgramResult with_crlf =
      Run("2\r\n8\r\n15\r\n0.1\r\n0.9\r\nessai\r\n");
  const auto crlf_file = File("essai.txt");
  EXPECT_EQ(with_lf.output, WholeDialogue(true));
  EXPECT_EQ(with_crlf.output, with_lf.output);
  ASSERT_TRUE(lf_file && crlf_file);
  EXPECT_EQ(lf_file->size(), crlf_file->size());
  // The file starts with the type, degree and map count, each ended by CR LF, whatever line end
  // the input used.
  EXPECT_EQ(lf_file->substr(0, 10), "2\r\n8\r\n15\r\n");
}

// With nothing on input, the type reads as zero, so no degree is asked. The name is empty, which
// leaves just ".txt" with three zero lines.
TEST_F(DialogueTest, InputAtItsEndTakesTypeZeroAndAnEmptyName) {
  const ProgramResult result = Run("");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, WholeDialogue(false));
  EXPECT_EQ(File(".txt"), "0\r\n0\r\n0\r\n");
}

// Only the first number on a line counts, and blank lines are passed over: "3 abc" gives 3, and
// the degree comes from "  8 9" after two empty lines. The name keeps its inner, leading and
// trailing spaces.
TEST_F(DialogueTest, RestOfAnAnswerLineIsDiscarded) {
  const ProgramResult result =
      Run("3 abc\n\n\n  8 9\n0\n0.1\n0.9\n  two  words \n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, WholeDialogue(true));
  EXPECT_EQ(File("  two  words .txt"), "3\r\n8\r\n0\r\n");
}

#ifndef _WIN32
// On a terminal each prompt is on the screen before the program waits for
// its answer.
using DialogueOnTerminalTest = ProgramTest;

TEST_F(DialogueOnTerminalTest, EachPromptIsVisibleBeforeItsAnswer) {
  ProgramOptions options = Options();
  options.terminal = true;
  options.exchanges = {{std::string(kExpectedMenu), "3\n"},
                       {std::string(kExpectedDegreePrompt), "8\n"},
                       {std::string(kExpectedMapCountPrompt), "0\n"},
                       {std::string(kExpectedR0MinPrompt), "0.1\n"},
                       {std::string(kExpectedR0MaxPrompt), "0.9\n"},
                       {std::string(kExpectedFileNamePrompt), "tty\n"}};
  const ProgramResult result = RunDiskmaps(options);
  // A shortfall means some prompt never reached the screen before the program waited; the screen
  // so far is printed to show which.
  EXPECT_EQ(result.exchanges_completed, options.exchanges.size())
      << result.output;
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(File("tty.txt"), "3\r\n8\r\n0\r\n");
}
#endif

}  // namespace
}  // namespace diskmaps::testing
