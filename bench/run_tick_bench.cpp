// The cost of one timer message in common work, without a window: the
// controller on a simulated card whose clock moves on one timer period per
// tick, and a host that does on a 3840-pixel raster what the window does
// (one drawing session per cursor inversion, the lamps after every mask,
// the changed bounds handed on as the screen would get them). Each tick is
// also timed on its own, so that the ticks that move the cursor and those
// that leave it standing are reported apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench_methods.h"
#include "card/interface_card.h"
#include "card/simulated_card.h"
#include "display/chart.h"
#include "display/chart_geometry.h"
#include "display/device_context.h"
#include "display/lamps.h"
#include "engine/run_controller.h"
#include "engine/schedule.h"

namespace sorvenna::bench {
namespace {

constexpr int kScreenWidth = 3840, kScreenHeight = 2160;
constexpr std::int64_t kTimerPeriodNs = 55'000'000;
constexpr Rgb kWhite{255, 255, 255}, kFace{240, 240, 240};
constexpr std::size_t kEvictorWords = std::size_t{64} << 20 >> 3;  // 64 MiB

class RasterHost final : public RunHost, public RunServices {
 public:
  RasterHost(InterfaceCard& card, Raster& raster) : card_(card), raster_(raster) {
    raster_.SetDamageListener([this](const PixelRect& area) {
      ++damageReports;
      damagedPixels += static_cast<std::int64_t>(area.right - area.left) * (area.bottom - area.top);
    });
  }

  void ApplyValveMask(std::uint8_t mask) override {
    card_.WriteValves(mask);
    DrawLamps(raster_, mask);
  }
  void InvertCursor(const CursorRect& rect) override {
    DeviceContext dc(raster_);
    dc.InvertRect({rect.left, rect.top, rect.right, rect.bottom});
  }
  void MoveCursor(const CursorRect& from, const CursorRect& to) override {
    DeviceContext dc(raster_);
    dc.InvertRects({from.left, from.top, from.right, from.bottom}, {to.left, to.top, to.right, to.bottom});
  }
  void SetStatusText(std::string_view) override {}
  void StartTimer() override {}
  void KillTimer() override {}
  void Beep() override {}
  void ShowError(ErrorKind, std::string_view) override {}
  void SetWorkModeMarks(bool) override {}

  std::int64_t damageReports = 0;
  std::int64_t damagedPixels = 0;

 private:
  InterfaceCard& card_;
  Raster& raster_;
};

double MedianUs(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

double NowUs() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Between two timer messages the window does other work for 55 ms, so a
// real tick finds little of its raster in the caches. The cold variant
// walks a buffer larger than the last-level cache between ticks, untimed.
// `cycles` of the dense method's 2 s: 30 move the cursor some 3.5 pixels a
// tick at 3840 px, 300 (a 600 s run) about every third tick.
void RunTicks(benchmark::State& state, bool cold, std::int16_t cycles) {
  std::int64_t nowNs = 0;
  const auto clock = [&nowNs] { return nowNs; };
  SimulatedCard bus(kDefaultInterfaceAddress, clock);
  InterfaceCard card(bus);

  const ChartGeometry geometry = ChartGeometry::FromScreen(kScreenWidth, kScreenHeight);
  Raster raster(kScreenWidth, kScreenHeight, kWhite);
  TSettings settings = DefaultSettings();
  settings.Methods[0] = DenseMethod(cycles);
  settings.CurrentMethod = 0;
  const PixelRect& chart = geometry.ChartRect;
  const Schedule schedule = CompileSchedule(settings.Methods[0], static_cast<std::int16_t>(chart.left),
                                            static_cast<std::int16_t>(chart.right));
  DrawChart(raster, geometry, schedule, settings.Methods[0], kFace);

  RasterHost host(card, raster);
  RunController controller(card, host, host, settings, schedule,
                           CursorTrack{static_cast<std::int16_t>(chart.left), static_cast<std::int16_t>(chart.right),
                                       geometry.CursorTop, geometry.CursorBottom},
                           clock);
  controller.ApplyStoredWorkMode();
  controller.EnterRun();

  std::vector<std::uint64_t> evictor(cold ? kEvictorWords : 0, 1);
  std::uint64_t sink = 0;
  std::int64_t ticks = 0;
  std::vector<double> movingUs, standingUs;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (std::size_t i = 0; i < evictor.size(); i += 8) sink += evictor[i]++;
      state.ResumeTiming();
    }
    nowNs += kTimerPeriodNs;
    const std::int16_t left = controller.Cursor().left;
    const double start = NowUs();
    controller.RunTick();
    const double took = NowUs() - start;
    (controller.Cursor().left == left ? standingUs : movingUs).push_back(took);
    ++ticks;
    if (controller.RunState() != kRunState) {
      state.PauseTiming();
      controller.EnterRun();
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(sink);
  state.counters["damage_px_per_tick"] =
      benchmark::Counter(static_cast<double>(host.damagedPixels) / static_cast<double>(ticks));
  state.counters["reports_per_tick"] =
      benchmark::Counter(static_cast<double>(host.damageReports) / static_cast<double>(ticks));
  std::vector<double> all = movingUs;
  all.insert(all.end(), standingUs.begin(), standingUs.end());
  state.counters["p50_us"] = MedianUs(all);
  state.counters["moving_p50_us"] = MedianUs(movingUs);
  state.counters["standing_p50_us"] = MedianUs(standingUs);
  state.counters["moving_share"] = static_cast<double>(movingUs.size()) / static_cast<double>(ticks);
}

void BM_RunTick_CommonWork(benchmark::State& state) { RunTicks(state, false, 30); }
BENCHMARK(BM_RunTick_CommonWork)->Unit(benchmark::kMicrosecond);

void BM_RunTick_CommonWork_Cold(benchmark::State& state) { RunTicks(state, true, 30); }
BENCHMARK(BM_RunTick_CommonWork_Cold)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_RunTick_CommonWork_Cold600s(benchmark::State& state) { RunTicks(state, true, 300); }
BENCHMARK(BM_RunTick_CommonWork_Cold600s)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace sorvenna::bench

BENCHMARK_MAIN();
