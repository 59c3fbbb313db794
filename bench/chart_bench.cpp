// Drawing the timing chart run by run against drawing it cycle by cycle, and
// at every order of cycle count against a fill of the chart's rectangle.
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

// `cycles` cycles of 99 instants each, masks changing at every instant, on a
// chart `width` pixels wide: screens of 445 x 600, 1965 x 1080 and 3885 x 2160
// for 400, 1920 and 3840 pixels.
Chart NinetyNineInstants(int width, std::int16_t cycles) {
  const int height = width <= 400 ? 600 : width <= 1920 ? 1080 : 2160;
  Chart chart{width + 45, height, {}, Method(20, cycles)};
  const long double total = 20.0L * cycles;
  chart.schedule.TotalTime = F48(total);
  chart.schedule.PixelsPerSecond = F48(static_cast<long double>(width) / total);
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

// Argument 0: the chart's width; 1: the cycle count. Onto a blank raster, the
// first drawing after a change of method.
void BM_ChartByCycles(benchmark::State& state) {
  const Chart chart = NinetyNineInstants(static_cast<int>(state.range(0)), static_cast<std::int16_t>(state.range(1)));
  const ChartGeometry geometry = ChartGeometry::FromScreen(chart.screenWidth, chart.screenHeight);
  Raster raster(chart.screenWidth, chart.screenHeight, kBackdrop);
  for (auto _ : state) {
    state.PauseTiming();
    raster.Fill({0, 0, chart.screenWidth, chart.screenHeight}, kBackdrop);
    state.ResumeTiming();
    DrawChart(raster, geometry, chart.schedule, chart.method, kFace);
    benchmark::DoNotOptimize(raster.Pixels());
    benchmark::ClobberMemory();
  }
}

// The yardstick of BM_ChartByCycles: one fill of the chart's rectangle, in
// a colour other than the one there.
void BM_FillChartRect(benchmark::State& state) {
  const Chart chart = NinetyNineInstants(static_cast<int>(state.range(0)), 1);
  const ChartGeometry geometry = ChartGeometry::FromScreen(chart.screenWidth, chart.screenHeight);
  Raster raster(chart.screenWidth, chart.screenHeight, kBackdrop);
  bool face = false;
  for (auto _ : state) {
    raster.Fill(geometry.ChartRect, (face = !face) ? kFace : kBackdrop);
    benchmark::DoNotOptimize(raster.Pixels());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ChartByCycles)
    ->ArgNames({"width", "cycles"})
    ->ArgsProduct({{400, 1920, 3840}, {1, 10, 30, 100, 300, 1000, 3000, 10000, 32767}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillChartRect)->ArgName("width")->Arg(400)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crowded_RunByRun)->ArgName("blank")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowded_PerCycle)->ArgName("blank")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Standard_RunByRun)->ArgName("blank")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Standard_PerCycle)->ArgName("blank")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorvenna

BENCHMARK_MAIN();
