// Drawing the timing chart run by run against drawing it cycle by cycle.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "display/chart.h"
#include "display/chart_geometry.h"
#include "engine/schedule.h"
#include "store/float48.h"
#include "store/settings_record.h"
#include "support/chart_per_cycle.h"

namespace sorvenna {
namespace {

constexpr Rgb kBackdrop{192, 192, 192};
constexpr Rgb kFace{212, 208, 200};

Float48 F48(long double value) { return Float48::TryEncode(value).value(); }

struct Chart {
  int screenWidth, screenHeight;
  Schedule schedule;
  TMethod method;
};

TMethod Method(long double cycleTime, std::int16_t cycleCount) {
  TMethod method;
  method.CycleTime = F48(cycleTime);
  method.CycleCount.Set(cycleCount);
  return method;
}

// 32767 cycles of 99 instants each, with masks that change at every instant,
// on a chart 3840 pixels wide.
Chart Crowded() {
  Chart chart{3885, 2160, {}, Method(20, 32767)};
  chart.schedule.TotalTime = F48(20.0L * 32767);
  chart.schedule.PixelsPerSecond = F48(3840.0L / (20.0L * 32767));
  for (std::size_t entry = 1; entry <= 99; ++entry) {
    chart.schedule.EventTimes[entry] = F48(entry == 99 ? 20.0L : 20.0L * static_cast<long double>(entry) / 99.0L);
    chart.schedule.EventStates[entry] = static_cast<std::uint8_t>((entry * 7 + entry / 5) & 0x0F);
  }
  return chart;
}

// The method made when there is no settings file, on a 1024 x 768 screen.
Chart Standard() {
  Chart chart{1024, 768, {}, Method(20, 3)};
  chart.schedule.TotalTime = F48(60);
  chart.schedule.PixelsPerSecond = F48(979.0L / 60.0L);
  const long double times[] = {0, 1, 6, 20};
  const std::uint8_t masks[] = {0, 1, 0, 0};
  for (std::size_t entry = 0; entry < 4; ++entry) {
    chart.schedule.EventTimes[entry] = F48(times[entry]);
    chart.schedule.EventStates[entry] = masks[entry];
  }
  return chart;
}

// Argument 1: onto a blank raster each time, the first drawing after a
// change of method; argument 0: over its own picture, a repaint.
template <auto Draw>
void Run(benchmark::State& state, const Chart& chart) {
  const ChartGeometry geometry = ChartGeometry::FromScreen(chart.screenWidth, chart.screenHeight);
  Raster raster(chart.screenWidth, chart.screenHeight, kBackdrop);
  const bool blank = state.range(0) != 0;
  Draw(raster, geometry, chart.schedule, chart.method, kFace);
  for (auto _ : state) {
    if (blank) {
      state.PauseTiming();
      raster.Fill({0, 0, chart.screenWidth, chart.screenHeight}, kBackdrop);
      state.ResumeTiming();
    }
    Draw(raster, geometry, chart.schedule, chart.method, kFace);
    benchmark::DoNotOptimize(raster.Pixels());
    benchmark::ClobberMemory();
  }
}

void BM_Crowded_RunByRun(benchmark::State& state) { Run<DrawChart>(state, Crowded()); }
void BM_Crowded_PerCycle(benchmark::State& state) { Run<DrawChartPerCycle>(state, Crowded()); }
void BM_Standard_RunByRun(benchmark::State& state) { Run<DrawChart>(state, Standard()); }
void BM_Standard_PerCycle(benchmark::State& state) { Run<DrawChartPerCycle>(state, Standard()); }

BENCHMARK(BM_Crowded_RunByRun)->ArgName("blank")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowded_PerCycle)->ArgName("blank")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Standard_RunByRun)->ArgName("blank")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Standard_PerCycle)->ArgName("blank")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorvenna

BENCHMARK_MAIN();
