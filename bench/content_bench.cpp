// Content stream writing: integral numbers take the short road, fractional
// ones go through fixed-point formatting and trimming.
#include <benchmark/benchmark.h>

#include "graphics/content.hpp"

using folivant::graphics::Content;

static void BM_RectsIntegral(benchmark::State& state) {
    for (auto _ : state) {
        Content c;
        for (int i = 0; i < 1000; ++i) c.rect(i, i + 1, 100, 50).fill();
        benchmark::DoNotOptimize(c.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RectsIntegral);

static void BM_RectsFractional(benchmark::State& state) {
    for (auto _ : state) {
        Content c;
        for (int i = 0; i < 1000; ++i) c.rect(i * 0.37, i * 1.13, 100.25, 50.125).fill();
        benchmark::DoNotOptimize(c.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RectsFractional);
