/*
 * Times CompileSchedule on two methods from bench_methods.h, with the chart edges of a 3840 x 2160
 * screen. Both benchmarks go through CompileAndCount, which also reports how many instants the
 * last compiled schedule holds.
 */
#include <benchmark/benchmark.h>

#include "bench_methods.h"
#include "display/chart_geometry.h"
#include "engine/schedule.h"

namespace sorvenna::bench {
namespace {

// Counts from entry 1 to the first zero time, so times of 0, 1, 6, 20, 0 give 3. The bound is
// tested first, which ends the loop on a full table.
int HeldInstants(const Schedule& schedule) {
  int held = 0;
  while (held + 1 < static_cast<int>(kEventEntries) &&
         !schedule.EventTimes[static_cast<std::size_t>(held + 1)].IsZero()) {
    ++held;
  }
  return held;
}

void CompileAndCount(benchmark::State& state, const TMethod& method) {
  const ChartGeometry geometry = ChartGeometry::FromScreen(3840, 2160);
  const auto left = static_cast<std::int16_t>(geometry.ChartRect.left);
  const auto right = static_cast<std::int16_t>(geometry.ChartRect.right);
  Schedule schedule;
  for (auto _ : state) {
    schedule = CompileSchedule(method, left, right);
    benchmark::DoNotOptimize(schedule);
  }
  state.counters["instants"] = HeldInstants(schedule);
}

void BM_CompileSchedule_LargestInput(benchmark::State& state) { CompileAndCount(state, LargestCompilerInput()); }
BENCHMARK(BM_CompileSchedule_LargestInput)->Unit(benchmark::kMicrosecond);

void BM_CompileSchedule_DenseMethod(benchmark::State& state) { CompileAndCount(state, DenseMethod(30)); }
BENCHMARK(BM_CompileSchedule_DenseMethod)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorvenna::bench

BENCHMARK_MAIN();
