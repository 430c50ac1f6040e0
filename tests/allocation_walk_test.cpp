// Memory exhausted at every point of a run of the built program:
// - every allocation that the run makes (the C++ run-time's exception pool
//   before main, the start-up reserve, the C library's, a long file name),
//   failed in turn through a preloaded allocator;
// - the address-space limit stepped from where the program cannot even be
//   loaded up to where the whole run fits.
// Each run must end with its normal result, the plain report with exit code
// 203, or the EOutOfMemory report with exit code 1: never an abort
// ("terminate called"), a signal, or a damaged file.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/program_runner.h"

namespace diskmaps::testing {
namespace {

const std::string kOldBytes(5280, 'v');

struct AnswerSet {
  const char* name;
  std::string_view answers;
  std::string_view file_name;
};

// The answer sets: the typical run over an existing file, a file name long
// enough to be kept on the heap, a malformed answer (whose report raises a
// failure), and a file-name line of 200 000 bytes, read whole into memory
// that grows as it comes (the name is then cut to its longest).
const std::string kHugeNameAnswers =
    "0\n20\n0.1\n0.9\n" + std::string(200000, 'n') + "\n";

const AnswerSet kAnswerSets[] = {
    {"typical", "2\n8\n15\n0.1\n0.9\nessai\n", "essai.txt"},
    {"long name",
     "0\n20\n0.1\n0.9\nun-nom-de-fichier-bien-plus-long-que-seize-octets\n",
     "un-nom-de-fichier-bien-plus-long-que-seize-octets.txt"},
    {"malformed", "2\n8\nabc\n", "essai.txt"},
    {"huge name line", kHugeNameAnswers, "essai.txt"},
};

struct Outcome {
  ProgramResult result;
  std::optional<std::string> file;
};

class AllocationWalkTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) {
      GTEST_SKIP() << "the sanitizer has an allocator and an address space "
                      "of its own";
    }
  }

  // One run of `set` in a fresh folder holding the old file, with
  // `environment` added (where the preloaded libraries fix the clock).
  Outcome RunSet(const AnswerSet& set, std::vector<std::string> environment,
                 std::size_t address_space_limit = 0) const {
    const std::string directory = MakeTemporaryDirectory();
    const std::string file = directory + "/" + std::string(set.file_name);
    WriteFile(file, kOldBytes);
    ProgramOptions options;
    options.working_directory = directory;
    options.input = std::string(set.answers);
    options.utc_millisecond_of_day = 4321;
    options.address_space_limit = address_space_limit;
    options.extra_environment = std::move(environment);
    return {RunDiskmaps(options), ReadFile(file)};
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fclose(stream);
  }

  // The run ended in one of the allowed ways; `clean` is the run without
  // failure. With `same_maps`, both drew the same maps.
  static void ExpectSound(const Outcome& clean, const Outcome& run,
                          bool same_maps) {
    ASSERT_EQ(run.result.signal, 0) << "ended by a signal (an abort?)";
    ASSERT_FALSE(run.result.timed_out);
    const int code = run.result.exit_code;
    if (code == clean.result.exit_code &&
        run.result.output == clean.result.output) {
      ASSERT_TRUE(run.file.has_value());
      if (same_maps) {
        EXPECT_EQ(run.file, clean.file);
      }
      EXPECT_EQ(run.file->size(), clean.file->size());
      return;
    }
    ASSERT_TRUE(code == 1 || code == 203) << "exit code " << code;
    if (code == 203) {
      EXPECT_TRUE(run.result.output.empty() ||
                  run.result.output.ends_with("\r\n"));
      EXPECT_NE(run.result.output.find("Runtime error 203 at "),
                std::string::npos)
          << run.result.output;
    } else {
      EXPECT_TRUE(EndsWithReport(run.result.output, "EOutOfMemory",
                                 "M\xE9moire insuffisante."));
    }
    // The file: never emptied, or whole blocks of the clean one.
    ASSERT_TRUE(run.file.has_value());
    const std::string& bytes = *run.file;
    if (bytes != kOldBytes && bytes != clean.file) {
      EXPECT_EQ(bytes.size() % 128, 0u);
      EXPECT_LT(bytes.size(), clean.file->size());
      if (same_maps) {
        EXPECT_EQ(clean.file->compare(0, bytes.size(), bytes), 0);
      }
    }
  }
};

std::string Preload() {
  return std::string("LD_PRELOAD=") + DISKMAPS_INTERPOSER + ":" +
         DISKMAPS_CALL_FAILURES;
}

TEST_F(AllocationWalkTest, EveryAllocationFailedInTurn) {
  int runs = 0;
  for (const AnswerSet& set : kAnswerSets) {
    SCOPED_TRACE(set.name);
    const std::string count_path = directory_ + "/count";
    const Outcome clean =
        RunSet(set, {Preload(), "DISKMAPS_FAIL_FUNCTION=malloc",
                     "DISKMAPS_FAIL_COUNT_PATH=" + count_path});
    const std::optional<std::string> counted = ReadFile(count_path);
    ASSERT_TRUE(counted.has_value());
    const int allocations = std::stoi(*counted);
    ASSERT_GT(allocations, 0);
    int reports = 0;
    for (int number = 1; number <= allocations; ++number) {
      SCOPED_TRACE(number);
      const Outcome run =
          RunSet(set, {Preload(), "DISKMAPS_FAIL_FUNCTION=malloc",
                       "DISKMAPS_FAIL_NUMBER=" + std::to_string(number)});
      ++runs;
      ExpectSound(clean, run, /*same_maps=*/true);
      if (run.result.output != clean.result.output) ++reports;
    }
    std::printf(
        "allocation walk %s: %d allocations, %d runs, %d ended by "
        "memory exhaustion\n",
        set.name, allocations, allocations, reports);
  }
  std::printf("allocation walk: %d runs\n", runs);
}

// From a limit where the program cannot be loaded, 4 KiB at a time, up to
// the first limit where the run ends as the clean one. Nothing is preloaded,
// so that the address space is the program's own; the clock is the real
// one, and files are compared by their sizes and blocks.
TEST_F(AllocationWalkTest, AddressSpaceSteppedUpToAFullRun) {
  constexpr std::size_t kStep = 4 << 10;
  const std::vector<std::string> clock;
  int runs = 0;
  for (const AnswerSet& set : kAnswerSets) {
    SCOPED_TRACE(set.name);
    const Outcome clean = RunSet(set, clock);
    // The lowest limit that loads the program, found coarsely first.
    std::size_t limit = 1 << 20;
    while (RunSet(set, clock, limit + (256 << 10)).result.exit_code == 127) {
      limit += 256 << 10;
    }
    int set_runs = 0;
    int not_loaded = 0;
    int out_of_memory = 0;
    for (;; limit += kStep) {
      SCOPED_TRACE(limit);
      ASSERT_LT(limit, std::size_t{256} << 20) << "never ran whole";
      const Outcome run = RunSet(set, clock, limit);
      ++set_runs;
      if (run.result.exit_code == 127) {  // not loaded: the program never ran
        ASSERT_EQ(run.result.output, "");
        ASSERT_EQ(run.file, kOldBytes);
        ++not_loaded;
        continue;
      }
      ExpectSound(clean, run, /*same_maps=*/false);
      if (run.result.exit_code == clean.result.exit_code &&
          run.result.output == clean.result.output) {
        break;
      }
      ++out_of_memory;
    }
    runs += set_runs;
    std::printf(
        "address-space walk %s: %d runs up to %zu KiB: %d not "
        "loaded, %d ended by memory exhaustion\n",
        set.name, set_runs, limit >> 10, not_loaded, out_of_memory);
  }
  std::printf("address-space walk: %d runs\n", runs);
}

// The C++ run-times' emergency exception pools refused (the program's and
// the clock library's), then the address space stepped up to each whole
// run: every failure raised, memory exhaustion in the middle of the run
// included, takes its memory from the heap, which keeps the start-up
// reserve; none ends in an abort.
TEST_F(AllocationWalkTest, AddressSpaceSteppedWithoutTheExceptionPools) {
  constexpr std::size_t kStep = 4 << 10;
  const std::vector<std::string> no_pools = {
      Preload(), "DISKMAPS_FAIL_FUNCTION=malloc", "DISKMAPS_FAIL_FIRST=2"};
  int runs = 0;
  for (const AnswerSet& set : kAnswerSets) {
    SCOPED_TRACE(set.name);
    const Outcome clean = RunSet(set, no_pools);
    std::size_t limit = 1 << 20;
    while (RunSet(set, no_pools, limit + (256 << 10)).result.exit_code == 127) {
      limit += 256 << 10;
    }
    int set_runs = 0;
    int out_of_memory = 0;
    for (;; limit += kStep) {
      SCOPED_TRACE(limit);
      ASSERT_LT(limit, std::size_t{256} << 20) << "never ran whole";
      const Outcome run = RunSet(set, no_pools, limit);
      ++set_runs;
      if (run.result.exit_code == 127) continue;  // not loaded
      ExpectSound(clean, run, /*same_maps=*/true);
      if (run.result.exit_code == clean.result.exit_code &&
          run.result.output == clean.result.output) {
        break;
      }
      ++out_of_memory;
    }
    runs += set_runs;
    std::printf(
        "address-space walk without the pools, %s: %d runs, %d "
        "ended by memory exhaustion\n",
        set.name, set_runs, out_of_memory);
  }
  std::printf("address-space walk without the pools: %d runs\n", runs);
}

}  // namespace
}  // namespace diskmaps::testing
