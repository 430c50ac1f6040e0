// diskmaps-inspect on the largest file (type 3, degree 65535, 65535 maps,
// bounds 0.1 and 0.9, seed 45296789): the whole check with the bounds
// recovered, and the picture. bench/inspect_run.sh sets the check's
// instructions against those of the program writing the same file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "inspect/file_check.h"
#include "inspect/svg_picture.h"
#include "runtime/number/format_real.h"
#include "runtime/random/random_source.h"
#include "runtime/records/map_generation.h"

namespace diskmaps {
namespace {

// The largest file's bytes, drawn and formatted as the program does.
const std::string& LargestFile() {
  static const std::string bytes = [] {
    std::string file = "3\r\n65535\r\n65535\r\n";
    Random.seed = 45296789;
    char text[kRealTextLength];
    const auto line = [&](Extended value) {
      FormatRealDefault(value, text);
      file.append(text, sizeof text);
      file += "\r\n";
    };
    ForEachMapRecord(65535, PrepareR0Range(0.1, 0.9),
                     [&](const MapRecord& record) {
                       line(ExtendedFromDouble(record.x));
                       line(record.y);
                       line(record.r0);
                     });
    return file;
  }();
  return bytes;
}

void BM_CheckLargestFileWithBoundsRecovered(benchmark::State& state) {
  const std::string& file = LargestFile();
  for (auto _ : state) {
    const inspect::FileCheck check = inspect::CheckParameterFile(file, {});
    if (!check.Consistent() || !check.bounds_known) {
      state.SkipWithError("the largest file is not consistent");
    }
    benchmark::DoNotOptimize(check);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_CheckLargestFileWithBoundsRecovered)
    ->Unit(benchmark::kMillisecond);

void BM_PictureOfLargestFile(benchmark::State& state) {
  const std::string& file = LargestFile();
  const inspect::FileCheck check = inspect::CheckParameterFile(file, {});
  for (auto _ : state) {
    std::string svg = inspect::SvgPicture(file, check, "largest");
    benchmark::DoNotOptimize(svg);
  }
}
BENCHMARK(BM_PictureOfLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace diskmaps
