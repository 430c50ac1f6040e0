// Drawing map records: the program's software arithmetic against the same
// formulas on the processor's 80-bit unit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/random/random_source.h"
#include "runtime/records/map_formula_steps.h"
#include "runtime/records/map_generation.h"
#include "testing/decimal_oracle.h"
#include "testing/map_oracle.h"

namespace diskmaps {
namespace {

void BM_DrawMapRecord(benchmark::State& state) {
  Random.seed = 45296789u;
  for (auto _ : state) {
    MapRecord record = DrawMapRecord(0.1, 0.9);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_DrawMapRecord);

// As the parameter file draws: the range of r0 prepared once.
void BM_DrawMapRecordPreparedRange(benchmark::State& state) {
  Random.seed = 45296789u;
  const R0Range range = PrepareR0Range(0.1, 0.9);
  for (auto _ : state) {
    MapRecord record = DrawMapRecord(range);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_DrawMapRecordPreparedRange);

// The same formulas on the processor, drawing from the same sequence.
void BM_DrawMapRecordOnProcessor(benchmark::State& state) {
  std::uint32_t seed = 45296789u;
  double r0_min = 0.1;
  double r0_max = 0.9;
  benchmark::DoNotOptimize(r0_min);
  benchmark::DoNotOptimize(r0_max);
  for (auto _ : state) {
    const testing::OracleRecord record =
        testing::OracleDraw(seed, r0_min, r0_max);
    seed = NextSeed(NextSeed(NextSeed(seed)));
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_DrawMapRecordOnProcessor);

// The exact steps of the formulas (x, t and 1 - x*x) from the draws'
// integers, against the same steps through the general operations.
void BM_ExactStepsOnTheDraw(benchmark::State& state) {
  std::uint32_t draw = 45296789u;
  for (auto _ : state) {
    draw = NextSeed(draw);
    benchmark::DoNotOptimize(TwiceLessOneAsDouble(draw));
    benchmark::DoNotOptimize(TwiceLessOne(draw));
    benchmark::DoNotOptimize(OneLessSquare(draw));
  }
}
BENCHMARK(BM_ExactStepsOnTheDraw);

void BM_ExactStepsByGeneralOperations(benchmark::State& state) {
  constexpr Extended kOne = Extended::Make(false, extended_format::kBias,
                                           extended_format::kIntegerBit);
  constexpr Extended kTwo = Extended::Make(false, extended_format::kBias + 1,
                                           extended_format::kIntegerBit);
  std::uint32_t draw = 45296789u;
  for (auto _ : state) {
    draw = NextSeed(draw);
    const Extended t = Subtract(Multiply(UnitRealOfSeed(draw), kTwo), kOne);
    const double x = ExtendedToDouble(t);
    const Extended wide_x = ExtendedFromDouble(x);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(t);
    benchmark::DoNotOptimize(Subtract(kOne, Multiply(wide_x, wide_x)));
  }
}
BENCHMARK(BM_ExactStepsByGeneralOperations);

// The square root of the map formula's radicands 1 - x*x, in software and on
// the processor (fsqrt), over the same 1024 radicands of successive draws.
std::vector<Extended> MapRadicands() {
  std::vector<Extended> radicands;
  std::uint32_t draw = 45296789u;
  for (int i = 0; i < 1024; ++i) {
    draw = NextSeed(draw);
    radicands.push_back(OneLessSquare(draw));
  }
  return radicands;
}

void BM_SquareRootOfMapRadicands(benchmark::State& state) {
  const std::vector<Extended> radicands = MapRadicands();
  for (auto _ : state) {
    for (const Extended radicand : radicands) {
      Extended root = SquareRoot(radicand);
      benchmark::DoNotOptimize(root);
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(radicands.size()));
}
BENCHMARK(BM_SquareRootOfMapRadicands);

void BM_SquareRootOfMapRadicandsOnProcessor(benchmark::State& state) {
  std::vector<long double> radicands;
  for (const Extended radicand : MapRadicands()) {
    radicands.push_back(testing::ToLongDouble(radicand));
  }
  for (auto _ : state) {
    for (const long double radicand : radicands) {
      long double root = radicand;
      __asm__("fsqrt" : "+t"(root));
      benchmark::DoNotOptimize(root);
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(radicands.size()));
}
BENCHMARK(BM_SquareRootOfMapRadicandsOnProcessor);

}  // namespace
}  // namespace diskmaps
