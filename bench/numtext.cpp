// Number texts are written for every amount shown in the record tables: keep them cheap.
#include "korvent/utils/numtext.h"

#include <benchmark/benchmark.h>

static void BM_reprFloat(benchmark::State& state)
{
    double value = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvent::reprFloat(value));
        value += 1.37;
    }
}
BENCHMARK(BM_reprFloat);

static void BM_fixed2(benchmark::State& state)
{
    double value = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvent::fixed(value, 2));
        value += 1.37;
    }
}
BENCHMARK(BM_fixed2);

BENCHMARK_MAIN();
