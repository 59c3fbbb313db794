// Start-up time, peak memory and idle CPU of the real program, side by side
// with the least a Qt Widgets window costs and with the least a window of the
// program's controls costs, all started as processes on the offscreen
// platform with the first-frame probe loaded into them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_probe.h"

namespace sorvenna::bench {
namespace {

constexpr int kRounds = 9;
constexpr int kIdleMs = 1000;

long long Median(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Sample {
  std::vector<long long> startUpNs, applicationNs, peakKb, windowPx;
};

bool Take(const std::vector<std::string>& command, ScreenSize screen, bool maximize, Sample& sample) {
  const auto report = RunWithProbe(command, FIRST_FRAME_PROBE_PATH, 0, screen, maximize);
  if (!report) return false;
  sample.windowPx.push_back(static_cast<long long>(report->windowWidth) * report->windowHeight);
  sample.startUpNs.push_back(report->startUpNs);
  sample.applicationNs.push_back(report->applicationNs);
  sample.peakKb.push_back(report->peakResidentKb);
  return true;
}

struct Contender {
  const char* name;
  std::vector<std::string> command;
  ScreenSize screen;
  bool maximize;
  Sample sample;
};

// The programs take turns, so that a slow spell of the machine falls on all
// of them alike; each figure is the median of its rounds. The program lays
// its window out for the whole screen, so it also starts once on a
// 3840 x 2160 screen; the yardsticks start on the default screen only. Its
// memory with the window maximised on that screen is taken once the window
// has been painted at that size (its start-up time then says nothing).
void BM_StartUp(benchmark::State& state) {
  constexpr ScreenSize k4k{3840, 2160};
  std::vector<Contender> contenders{{"sorvenna", {SORVENNA_PROGRAM_PATH}, {}, false, {}},
                                    {"minimal", {MINIMAL_WINDOW_PATH}, {}, false, {}},
                                    {"label", {MINIMAL_WINDOW_PATH, "--label"}, {}, false, {}},
                                    {"controls", {CONTROLS_WINDOW_PATH}, {}, false, {}},
                                    {"sorvenna_4k", {SORVENNA_PROGRAM_PATH}, k4k, false, {}},
                                    {"sorvenna_4k_max", {SORVENNA_PROGRAM_PATH}, k4k, true, {}}};
  for (auto _ : state) {
    for (int round = 0; round <= kRounds; ++round) {
      for (Contender& contender : contenders) {
        Sample warmUp;  // the first round only fills the file cache
        if (!Take(contender.command, contender.screen, contender.maximize, round == 0 ? warmUp : contender.sample)) {
          state.SkipWithError("a program did not reach its first frame");
          return;
        }
      }
    }
    const auto ms = [](long long ns) { return static_cast<double>(ns) / 1e6; };
    const auto mb = [](long long kb) { return static_cast<double>(kb) / 1024.0; };
    for (const Contender& contender : contenders) {
      const std::string name = contender.name;
      state.counters[name + "_ms"] = ms(Median(contender.sample.startUpNs));
      state.counters[name + "_to_app_ms"] = ms(Median(contender.sample.applicationNs));
      state.counters[name + "_hwm_mb"] = mb(Median(contender.sample.peakKb));
      state.counters[name + "_window_px"] = static_cast<double>(Median(contender.sample.windowPx));
    }
    // What the maximised window may cost: the program at its opening size
    // plus one 32-bit picture of the screen.
    const double picture = mb(static_cast<long long>(k4k.width) * k4k.height * 4 / 1024);
    state.counters["picture_mb"] = picture;
    state.counters["memory_max_vs_one_picture"] =
        state.counters["sorvenna_4k_max_hwm_mb"].value / (state.counters["sorvenna_hwm_mb"].value + picture);
    const auto ratio = [&](const char* of, const char* to) {
      return state.counters[std::string(of)].value / state.counters[std::string(to)].value;
    };
    state.counters["startup_ratio"] = ratio("sorvenna_ms", "minimal_ms");
    state.counters["memory_ratio"] = ratio("sorvenna_hwm_mb", "minimal_hwm_mb");
    state.counters["startup_ratio_label"] = ratio("sorvenna_ms", "label_ms");
    // The same menu bar and controls as plain widgets: the floor of any Qt
    // Widgets window that shows them, and what the program costs above it.
    state.counters["startup_ratio_controls_label"] = ratio("controls_ms", "label_ms");
    state.counters["startup_ratio_to_controls"] = ratio("sorvenna_ms", "controls_ms");
    state.counters["memory_ratio_label"] = ratio("sorvenna_hwm_mb", "label_hwm_mb");
    state.counters["startup_ratio_4k"] = ratio("sorvenna_4k_ms", "minimal_ms");
    state.counters["memory_ratio_4k"] = ratio("sorvenna_4k_hwm_mb", "minimal_hwm_mb");
    state.SetIterationTime(state.counters["sorvenna_ms"].value / 1e3);
  }
}
BENCHMARK(BM_StartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// After its first frame the program is left alone for a second: it should
// neither wake up nor use the processor.
void BM_IdleSecond(benchmark::State& state) {
  for (auto _ : state) {
    const auto report = RunWithProbe({SORVENNA_PROGRAM_PATH}, FIRST_FRAME_PROBE_PATH, kIdleMs);
    if (!report) {
      state.SkipWithError("the program did not reach its first frame");
      return;
    }
    state.SetIterationTime(kIdleMs / 1e3);
    state.counters["idle_cpu_us"] = static_cast<double>(report->idleCpuUs);
    state.counters["idle_cpu_percent"] = static_cast<double>(report->idleCpuUs) / (kIdleMs * 10.0);
    state.counters["timer_events"] = static_cast<double>(report->idleTimerEvents);
    for (const auto& [name, count] : report->timerEventsByClass) {
      state.counters["timer_events_" + name] = static_cast<double>(count);
    }
  }
}
BENCHMARK(BM_IdleSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorvenna::bench

BENCHMARK_MAIN();
