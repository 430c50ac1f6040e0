// Reading reals: ParseReal against glibc's strtold on the same tokens.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/number/parse.h"

namespace diskmaps {
namespace {

// Typical answers (short), long mantissas, and exponents that take all three
// table factors.
constexpr const char* kShortTokens[] = {"0.1", "0.9",  "15", "0.25",
                                        ".5",  "1e-3", "2",  "0.75"};
// These are long mantissas, a 23-digit integer, and exponents from e-4000 up to e4932, far outside
// the double range.
constexpr const char* kMixedTokens[] = {
    "0.1",
    "123.456",
    "3.14159265358979",
    "-2.5E-10",
    "6.02214076e23",
    "1e-300",
    "1.18973149535723e4932",
    "9.87654321012345678e-4000",
    "12345678901234567890123",
    "0.000000000000000000000000000001",
};

// Each iteration parses every token once. The result and ok go to DoNotOptimize so the calls
// cannot be dropped. Items processed counts tokens: 8 per iteration for the short set, 10 for the
// mixed one.
template <std::size_t kCount>
void RunParseReal(benchmark::State& state,
                  const char* const (&tokens)[kCount]) {
  for (auto _ : state) {
    for (const char* token : tokens) {
      bool ok = false;
      benchmark::DoNotOptimize(ParseReal(token, ok));
      benchmark::DoNotOptimize(ok);
    }
  }
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * kCount));
}

// The end pointer is kept observable just like the value. Range errors and errno are ignored, so
// only the time is measured.
template <std::size_t kCount>
void RunStrtold(benchmark::State& state, const char* const (&tokens)[kCount]) {
  for (auto _ : state) {
    for (const char* token : tokens) {
      char* end = nullptr;
      benchmark::DoNotOptimize(std::strtold(token, &end));
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * kCount));
}

void BM_ParseRealShort(benchmark::State& state) {
  RunParseReal(state, kShortTokens);
}
void BM_StrtoldShort(benchmark::State& state) {
  RunStrtold(state, kShortTokens);
}
void BM_ParseRealMixed(benchmark::State& state) {
  RunParseReal(state, kMixedTokens);
}
void BM_StrtoldMixed(benchmark::State& state) {
  RunStrtold(state, kMixedTokens);
}

// The benchmarks are registered in pairs, each ParseReal run next to its strtold counterpart on
// the same token set, so their ratio reads directly.
BENCHMARK(BM_ParseRealShort);
BENCHMARK(BM_StrtoldShort);
BENCHMARK(BM_ParseRealMixed);
BENCHMARK(BM_StrtoldMixed);

}  // namespace
}  // namespace diskmaps
