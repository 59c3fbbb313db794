// How close to its instant each valve mask reaches the card. The real main
// window and run controller run a method on the offscreen platform with the
// real event loop and the window's 55 ms precise timer, over a simulated
// card that notes every latch write with the monotonic clock and its own
// counter. Each write is compared with the instant it belongs to: run start
// + completed cycles x cycle time + event instant. In the same process a
// loop of the kind a user would write instead, sleeping until each instant
// on an absolute deadline, writes the same masks to the same card.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/sequencer_window.h"
#include "bench_methods.h"
#include "card/interface_card.h"
#include "card/simulated_card.h"
#include "engine/run_controller.h"
#include "sorvenna_run/headless_run.h"
#include "sorvenna_run/realtime.h"
#include "sorvenna_run/signal_time.h"
#include "store/settings_file.h"
#include "ui/command_ids.h"
#include "window_parts.h"

namespace sorvenna::bench {
namespace {

// Ten cycles of 2 s rather than thirty keep the whole benchmark run short;
// the 820 writes of such a run are plenty for the 99th percentile.
constexpr std::int16_t kCycles = 10;
constexpr std::int16_t kSpacedCycles = 4;
const QSize kLargeScreen(3840, 2160);
const QSize kCommonScreen(1920, 1080);
constexpr long double kCountsPerSecond = 100'000.0L;
constexpr long double kNsPerSecond = 1e9L;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t ProcessCpuNs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ns = [](const timeval& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_usec) * 1000;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The simulated card as the program sees it, with three things noted on the
// way through: the card's own clock reading at the counter's restart, the
// number of counter readings, and every stretch of more than a millisecond
// between two readings (the spells without polling). None of it reads a
// clock of its own, so polling runs at its own speed.
class WitnessedCard final : public PortBus {
 public:
  WitnessedCard()
      : card_(kDefaultInterfaceAddress, [this] {
          lastClockNs_ = MonotonicNs();
          return lastClockNs_;
        }) {
    gapsCounts_.reserve(10'000);
  }

  SimulatedCard& Card() { return card_; }
  std::int64_t RestartNs() const { return restartNs_; }
  std::int64_t Readings() const { return readings_; }
  const std::vector<std::int64_t>& UnpolledGapsCounts() const { return gapsCounts_; }
  void ResetTallies() {
    readings_ = 0;
    gapsCounts_.clear();
    lastCount_.reset();
  }

  std::uint8_t ReadByte(std::uint16_t port) override { return card_.ReadByte(port); }
  void WriteByte(std::uint16_t port, std::uint8_t value) override {
    const bool restart = armed_ && port == kDefaultInterfaceAddress && value == 1;
    armed_ = port == kDefaultInterfaceAddress + 1 && value == 0;
    card_.WriteByte(port, value);
    if (restart) {
      restartNs_ = lastClockNs_;
      lastCount_.reset();
    }
  }
  std::uint16_t ReadWord(std::uint16_t port) override {
    const std::uint16_t word = card_.ReadWord(port);
    if (port == kDefaultInterfaceAddress) {
      lowWord_ = word;
    } else if (port == kDefaultInterfaceAddress + 2) {
      NoteReading((std::uint32_t{word} << 16) | lowWord_);
    }
    return word;
  }

 private:
  static constexpr std::int64_t kGapCounts = 100;  // 1 ms

  void NoteReading(std::uint32_t count) {
    ++readings_;
    if (lastCount_ && std::int64_t{count} - *lastCount_ > kGapCounts && gapsCounts_.size() < gapsCounts_.capacity()) {
      gapsCounts_.push_back(std::int64_t{count} - *lastCount_);
    }
    lastCount_ = count;
  }

  std::int64_t lastClockNs_ = 0;
  SimulatedCard card_;
  bool armed_ = false;
  std::int64_t restartNs_ = 0;
  std::int64_t readings_ = 0;
  std::vector<std::int64_t> gapsCounts_;
  std::uint16_t lowWord_ = 0;
  std::optional<std::int64_t> lastCount_;
};

// One latch write: when it was due and its lateness behind that instant, in
// nanoseconds and in whole counts of the card's counter after the count at
// which it fell due.
struct Lateness {
  std::int64_t dueNs;
  double ns;
  double counts;
};

// Latch writes during a run, kept without allocating: the observer runs
// inside the pass that writes.
class WriteLog {
 public:
  WriteLog() { entries_.reserve(100'000); }
  void Clear() { entries_.clear(); }
  void Add(std::int64_t writeNs, std::int64_t counts, long double instantSeconds, std::int64_t runStartNs) {
    if (entries_.size() == entries_.capacity()) return;
    const long double dueNs = static_cast<long double>(runStartNs) + instantSeconds * kNsPerSecond;
    // The first count at or after the instant; the millionth of a count
    // keeps a decimal instant stored a hair above its value on its count.
    const long double dueCount = std::ceil(instantSeconds * kCountsPerSecond - 1e-6L);
    entries_.push_back({static_cast<std::int64_t>(dueNs),
                        static_cast<double>(static_cast<long double>(writeNs) - dueNs),
                        static_cast<double>(static_cast<long double>(counts) - dueCount)});
  }
  const std::vector<Lateness>& Entries() const { return entries_; }

 private:
  std::vector<Lateness> entries_;
};

// The figure of no writes at all; <cmath>'s NAN is a float, promoted in
// every double it would set.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

struct Figures {
  double p50Us = kNaN, p95Us = kNaN, p99Us = kNaN, maxUs = kNaN;
  double p50Counts = kNaN, p95Counts = kNaN, p99Counts = kNaN, maxCounts = kNaN;
  // Shares of the writes at most 10 us after the decimal instant, and at
  // most one count after the count at which they fell due.
  double within10Us = kNaN, withinOneCount = kNaN;
};

double ShareAtMost(const std::vector<double>& values, double limit) {
  if (values.empty()) return kNaN;
  const auto within = std::count_if(values.begin(), values.end(), [limit](double v) { return v <= limit; });
  return static_cast<double>(within) / static_cast<double>(values.size());
}

// The writes due in [dueFromNs, dueBeforeNs).
Figures Summarise(const WriteLog& log, std::int64_t dueFromNs = 0,
                  std::int64_t dueBeforeNs = std::numeric_limits<std::int64_t>::max()) {
  std::vector<double> us, counts;
  for (const Lateness& entry : log.Entries()) {
    if (entry.dueNs < dueFromNs || entry.dueNs >= dueBeforeNs) continue;
    us.push_back(entry.ns / 1e3);
    counts.push_back(entry.counts);
  }
  return {Percentile(us, 0.50),     Percentile(us, 0.95),     Percentile(us, 0.99),     Percentile(us, 1.0),
          Percentile(counts, 0.50), Percentile(counts, 0.95), Percentile(counts, 0.99), Percentile(counts, 1.0),
          ShareAtMost(us, 10.0),    ShareAtMost(counts, 1.0)};
}

void Report(benchmark::State& state, const Figures& figures, std::size_t writes) {
  state.counters["p50_us"] = figures.p50Us;
  state.counters["p95_us"] = figures.p95Us;
  state.counters["p99_us"] = figures.p99Us;
  state.counters["max_us"] = figures.maxUs;
  state.counters["p50_counts"] = figures.p50Counts;
  state.counters["p95_counts"] = figures.p95Counts;
  state.counters["p99_counts"] = figures.p99Counts;
  state.counters["max_counts"] = figures.maxCounts;
  state.counters["within_10us_share"] = figures.within10Us;
  state.counters["within_1_count_share"] = figures.withinOneCount;
  state.counters["writes"] = static_cast<double>(writes);
}

// Counts the window timer's messages and what the client area repaints.
class RunWatcher final : public QObject {
 public:
  explicit RunWatcher(QWidget& client) : client_(client) { qApp->installEventFilter(this); }
  ~RunWatcher() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver) != nullptr) {
      if (ticks++ == 0) firstTickNs = MonotonicNs();
    } else if (event->type() == QEvent::Paint && receiver == &client_) {
      std::int64_t area = 0;
      for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
        area += static_cast<std::int64_t>(rect.width()) * rect.height();
      }
      ++paints;
      paintedPixels += area;
      largestPaint = std::max(largestPaint, area);
    }
    return false;
  }

  std::int64_t ticks = 0;
  std::int64_t firstTickNs = 0;
  std::int64_t paints = 0;
  std::int64_t paintedPixels = 0;
  std::int64_t largestPaint = 0;

 private:
  QWidget& client_;
};

// A settings file in a directory of its own holding the method, in the
// work mode asked for; the window reads it at set-up as the program does.
class MethodDirectory {
 public:
  MethodDirectory(const TMethod& method, bool precision) {
    char pattern[] = "/tmp/sorvenna-switching-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    TSettings settings = DefaultSettings();
    settings.Methods[settings.CurrentMethod] = method;
    settings.PrecisionWork = precision ? 1 : 0;
    if (SaveSettings(path_, settings).code != 0) Remove();
  }
  ~MethodDirectory() { Remove(); }
  // Empty when the directory or its file could not be made.
  const std::filesystem::path& Path() const { return path_; }

 private:
  void Remove() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }

  std::filesystem::path path_;
};

std::optional<Figures> gPrecisionFigures;

// The instant a write by the controller belongs to, from the controller's
// state at the moment of the write: an event writes with NextEvent still on
// its own index; a new cycle's start mask is written with NextEvent back at
// 1 and a time within the (just ended) cycle at or past the cycle time; the
// stop mask at the end of the run belongs to the end of the last cycle.
long double InstantOfWrite(const RunController& run, const Schedule& schedule, long double cycleTime) {
  const long double cycleStart = static_cast<long double>(run.CycleIndex()) * cycleTime;
  if (run.RunState() != kRunState) return cycleStart;
  const bool newCycle = run.NextEvent() == 1 && run.TimeInCycle().Value() >= cycleTime;
  if (newCycle) return cycleStart;
  return cycleStart + schedule.EventTimes[run.NextEvent()].Value();
}

// The rows of the run records in `folder`: the lines that are neither "#"
// lines nor header rows.
std::int64_t RecordRows(const std::filesystem::path& folder) {
  std::int64_t rows = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("#") && !line.starts_with("reading_s,")) ++rows;
    }
  }
  return rows;
}

// The window prepared from its settings file and enlarged to the whole
// screen, so that the cursor's way lies on the screen; false where the file
// was not read. Half a second of the event loop lets the window's first
// paint, which an X server asks for when it maps the window, and what
// follows from it come before what is measured.
bool ShownPrepared(TSequencerWindow& window, QSize screen) {
  if (window.PrepareWindow().code != 0) return false;
  window.resize(screen);
  window.show();
  QEventLoop settling;
  QTimer::singleShot(500, &settling, &QEventLoop::quit);
  settling.exec();
  return true;
}

// The window on a witnessed simulated card, with the beeper that ends the
// benchmark's loop and help that opens nothing.
struct WindowOnWitness {
  WindowOnWitness(const std::filesystem::path& startDir, QSize screen, std::optional<RecordOptions> record = {})
      : window(WindowSetup{bus, screen, beeper, help, startDir, SteadyClock(), std::move(record)}) {}
  WitnessedCard bus;
  LoopEndingBeeper beeper;
  SilentHelp help;
  TSequencerWindow window;
};

enum class Recording { Off, On };

// `measureMs`, when given, ends the run with Stop after that long: a stretch
// of a run too long to wait for. With the recording on, the window records
// the run as `sorvenna --record` does, into a folder beside its settings.
void RunWindow(benchmark::State& state, const TMethod& method, bool precision, QSize screen = kLargeScreen,
               std::optional<int> measureMs = std::nullopt, Recording recording = Recording::Off) {
  for (auto _ : state) {
    MethodDirectory directory(method, precision);
    if (directory.Path().empty()) {
      state.SkipWithError("no settings file in a temporary directory");
      return;
    }
    const std::filesystem::path records = directory.Path() / "runs";
    std::optional<RecordOptions> record;
    if (recording == Recording::On && std::filesystem::create_directory(records)) {
      record = RecordOptions{.folder = records, .card = "simulated"};
    }
    WindowOnWitness shown(directory.Path(), screen, record);
    TSequencerWindow& window = shown.window;
    WitnessedCard& bus = shown.bus;
    if (!ShownPrepared(window, screen) || window.View().Run().PrecisionDwell().IsZero() == precision) {
      state.SkipWithError("the settings file was not read as written");
      return;
    }

    const RunController& run = window.View().Run();
    const Schedule& schedule = window.View().CompiledSchedule();
    const long double cycleTime = method.CycleTime.Value();
    bool running = false;
    WriteLog log;
    bus.Card().SetLatchObserver([&](std::uint8_t, std::int64_t ns, std::int64_t counts) {
      // The mask of event 0 goes out before time 0 and is not counted.
      if (running && bus.RestartNs() != 0) {
        log.Add(ns, counts, InstantOfWrite(run, schedule, cycleTime), bus.RestartNs());
      }
    });

    QEventLoop loop;
    shown.beeper.loop = &loop;
    RunWatcher watcher(window.Client());
    if (measureMs) QTimer::singleShot(*measureMs, &loop, [&] { loop.quit(); });
    // In precision work Run polls the first spell itself.
    bus.ResetTallies();
    const std::int64_t cpuStart = ProcessCpuNs();
    running = true;
    window.Command(kRunCommand);
    loop.exec();
    const std::int64_t runNs = MonotonicNs() - bus.RestartNs();
    const std::int64_t cpuNs = ProcessCpuNs() - cpuStart;
    running = false;
    if (measureMs) window.Command(kStopCommand);

    state.SetIterationTime(static_cast<double>(runNs) / 1e9);
    const Figures figures = Summarise(log);
    Report(state, figures, log.Entries().size());
    if (precision && recording == Recording::Off) gPrecisionFigures = figures;
    // The first timer message comes 55 ms after the start; in common work
    // events due before it wait for it, in precision work Run polls them.
    const Figures afterFirstTick = Summarise(log, watcher.firstTickNs);
    state.counters["max_after_first_tick_us"] = afterFirstTick.maxUs;
    state.counters["p95_after_first_tick_us"] = afterFirstTick.p95Us;
    const Figures beforeFirstTick = Summarise(log, 0, watcher.firstTickNs);
    state.counters["max_before_first_tick_us"] = beforeFirstTick.maxUs;
    state.counters["max_before_first_tick_counts"] = beforeFirstTick.maxCounts;
    const auto ticks = static_cast<double>(std::max<std::int64_t>(watcher.ticks, 1));
    state.counters["ticks"] = static_cast<double>(watcher.ticks);
    state.counters["passes_per_tick"] = static_cast<double>(bus.Readings() - watcher.ticks) / 2.0 / ticks;
    std::vector<double> gapsMs;
    for (const std::int64_t gap : bus.UnpolledGapsCounts()) gapsMs.push_back(static_cast<double>(gap) / 100.0);
    state.counters["unpolled_ms_p50"] = Percentile(gapsMs, 0.5);
    state.counters["unpolled_ms_max"] = Percentile(gapsMs, 1.0);
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuNs) / static_cast<double>(runNs);
    state.counters["cpu_us_per_tick"] = static_cast<double>(cpuNs) / 1e3 / ticks;
    state.counters["paints_per_tick"] = static_cast<double>(watcher.paints) / ticks;
    state.counters["painted_px_per_tick"] = static_cast<double>(watcher.paintedPixels) / ticks;
    state.counters["largest_paint_px"] = static_cast<double>(watcher.largestPaint);
    state.counters["client_px"] = static_cast<double>(window.Client().width()) * window.Client().height();
    if (record) state.counters["record_rows"] = static_cast<double>(RecordRows(records));
  }
}

void BM_Switching_PrecisionWork(benchmark::State& state) { RunWindow(state, DenseMethod(kCycles), true); }
void BM_Switching_CommonWork(benchmark::State& state) { RunWindow(state, DenseMethod(kCycles), false); }
// The same two runs with the run record on.
void BM_Switching_PrecisionWorkRecorded(benchmark::State& state) {
  RunWindow(state, DenseMethod(kCycles), true, kLargeScreen, std::nullopt, Recording::On);
}
void BM_Switching_CommonWorkRecorded(benchmark::State& state) {
  RunWindow(state, DenseMethod(kCycles), false, kLargeScreen, std::nullopt, Recording::On);
}
void BM_Switching_CommonWorkSpaced(benchmark::State& state) { RunWindow(state, SpacedMethod(kSpacedCycles), false); }
void BM_Switching_CommonWorkSpaced1080(benchmark::State& state) {
  RunWindow(state, SpacedMethod(kSpacedCycles), false, kCommonScreen);
}
// Ten seconds of a 600 s run: at 3840 px the cursor moves about every third
// tick, as it does in runs of some minutes.
void BM_Switching_CommonWorkLong(benchmark::State& state) {
  RunWindow(state, SpacedMethod(300), false, kLargeScreen, 10'000);
}

// Common work on events 113 ms apart, four cycles (9 s).
void BM_Switching_CommonWorkSpaced113(benchmark::State& state) {
  RunWindow(state, OddlySpacedMethod(kSpacedCycles), false);
}

// The yardstick of a common run's CPU: the same window shown with the method
// it runs, and an empty 55 ms precise timer for as long (10 s). Like the run's,
// the CPU is the whole process's, every thread.
void BM_Switching_EmptyTimer(benchmark::State& state) {
  for (auto _ : state) {
    MethodDirectory directory(SpacedMethod(300), false);
    WindowOnWitness shown(directory.Path(), kLargeScreen);
    TSequencerWindow& window = shown.window;
    if (!ShownPrepared(window, kLargeScreen)) {
      state.SkipWithError("the settings file was not read");
      return;
    }
    QEventLoop loop;
    QTimer empty;
    empty.setTimerType(Qt::PreciseTimer);
    empty.setInterval(55);
    std::int64_t ticks = 0;
    QObject::connect(&empty, &QTimer::timeout, [&ticks] { ++ticks; });
    QTimer::singleShot(10'000, &loop, [&] { loop.quit(); });
    const std::int64_t cpuStart = ProcessCpuNs(), start = MonotonicNs();
    empty.start();
    loop.exec();
    const std::int64_t runNs = MonotonicNs() - start, cpuNs = ProcessCpuNs() - cpuStart;
    state.SetIterationTime(static_cast<double>(runNs) / 1e9);
    state.SetLabel(QGuiApplication::platformName().toStdString());
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuNs) / static_cast<double>(runNs);
    state.counters["cpu_us_per_tick"] =
        static_cast<double>(cpuNs) / 1e3 / static_cast<double>(std::max<std::int64_t>(ticks, 1));
  }
}

// RunTick in the real window, whose raster draws into the platform's backing
// store where it can: 200 ticks 55 ms apart, given as the timer gives them, of
// a 60 s run at 3840 px (the cursor moves at every tick), each timed alone and
// with the repaint and flush it asks for.
void BM_Switching_WindowRunTick(benchmark::State& state) {
  for (auto _ : state) {
    MethodDirectory directory(SpacedMethod(30), false);
    WindowOnWitness shown(directory.Path(), kLargeScreen);
    TSequencerWindow& window = shown.window;
    if (!ShownPrepared(window, kLargeScreen)) {
      state.SkipWithError("the settings file was not read");
      return;
    }
    window.Command(kRunCommand);
    std::vector<double> tickUs, withRepaintUs;
    const std::int64_t start = MonotonicNs();
    for (int tick = 1; tick <= 200; ++tick) {
      const std::int64_t due = start + tick * std::int64_t{55'000'000};
      const timespec until{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
      }
      const std::int64_t before = MonotonicNs();
      window.TimerTick();
      const std::int64_t ticked = MonotonicNs();
      // The paint and the flush, without the loop's own timer events: what
      // the loop does before it waits for the next one.
      QCoreApplication::sendPostedEvents();
      Q_EMIT QAbstractEventDispatcher::instance()->aboutToBlock();
      const std::int64_t repainted = MonotonicNs();
      tickUs.push_back(static_cast<double>(ticked - before) / 1e3);
      withRepaintUs.push_back(static_cast<double>(repainted - before) / 1e3);
    }
    window.Command(kStopCommand);
    state.SetIterationTime(static_cast<double>(MonotonicNs() - start) / 1e9);
    state.SetLabel(QGuiApplication::platformName().toStdString());
    state.counters["tick_p50_us"] = Percentile(tickUs, 0.5);
    state.counters["tick_p90_us"] = Percentile(tickUs, 0.9);
    state.counters["with_repaint_p50_us"] = Percentile(withRepaintUs, 0.5);
    state.counters["with_repaint_p90_us"] = Percentile(withRepaintUs, 0.9);
  }
}

// The user's own loop: every instant of every cycle as an absolute deadline
// on the monotonic clock, slept for with clock_nanosleep, then the mask.
void BM_Switching_SleepingBaseline(benchmark::State& state) {
  const TMethod method = DenseMethod(kCycles);
  const Schedule schedule = CompileSchedule(method, 35, static_cast<std::int16_t>(kLargeScreen.width() - 10));
  const long double cycleTime = method.CycleTime.Value();
  std::size_t cycleEnd = 1;
  while (cycleEnd < kEventEntries - 2 && !(schedule.EventTimes[cycleEnd] == method.CycleTime)) ++cycleEnd;

  for (auto _ : state) {
    WitnessedCard bus;
    InterfaceCard card(bus);
    WriteLog log;
    long double instant = 0.0L;
    bus.Card().SetLatchObserver(
        [&](std::uint8_t, std::int64_t ns, std::int64_t counts) { log.Add(ns, counts, instant, bus.RestartNs()); });
    const auto writeAt = [&](long double at, std::uint8_t mask) {
      instant = at;
      const auto deadline = bus.RestartNs() + static_cast<std::int64_t>(std::ceil(at * kNsPerSecond));
      const timespec until{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
      }
      card.WriteValves(mask);
    };
    card.WriteBase1Zero();
    card.WriteBase0One();
    for (int cycle = 0; cycle < method.CycleCount.Get(); ++cycle) {
      const long double start = cycle * cycleTime;
      for (std::size_t event = 1; event < cycleEnd; ++event) {
        writeAt(start + schedule.EventTimes[event].Value(), schedule.EventStates[event]);
      }
      writeAt(start + cycleTime, cycle + 1 < method.CycleCount.Get() ? schedule.EventStates[0] : method.StopValves);
    }
    state.SetIterationTime(static_cast<double>(MonotonicNs() - bus.RestartNs()) / 1e9);
    const Figures figures = Summarise(log);
    Report(state, figures, log.Entries().size());
    if (gPrecisionFigures) {
      state.counters["p50_vs_precision"] = figures.p50Us / gPrecisionFigures->p50Us;
      state.counters["p95_vs_precision"] = figures.p95Us / gPrecisionFigures->p95Us;
    }
  }
}

// --- sorvenna-run ----------------------------------------------------------

// A busy loop on every processor, in processes of their own so that the
// CPU figures of this one stay its own; each ends itself after a minute
// should the benchmark not end it first.
class MachineLoad {
 public:
  MachineLoad() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < processors; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        alarm(60);
        std::uint64_t spin = 0;
        for (;;) benchmark::DoNotOptimize(++spin);
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~MachineLoad() {
    for (const pid_t child : children_) kill(child, SIGKILL);
    for (const pid_t child : children_) waitpid(child, nullptr, 0);
  }
  MachineLoad(const MachineLoad&) = delete;
  MachineLoad& operator=(const MachineLoad&) = delete;

 private:
  std::vector<pid_t> children_;
};

// Pairs each write the run reports with the latch write just before it,
// which carries the card's own count at that moment.
class RunnerWitness final : public RunObserver {
 public:
  explicit RunnerWitness(WitnessedCard& bus) : bus_(bus) {
    bus_.Card().SetLatchObserver([this](std::uint8_t, std::int64_t ns, std::int64_t counts) {
      lastNs_ = ns;
      lastCounts_ = counts;
    });
  }
  void RunStarting() override {}
  void ValveWritten(const ValveWrite& write) override {
    // The first mask goes out before time 0 and is not counted.
    if (!write.written || !write.planned || write.cause == WriteCause::RunStart) return;
    log.Add(lastNs_, lastCounts_, *write.planned, bus_.RestartNs());
  }
  void SpellEnded() override {}

  WriteLog log;

 private:
  WitnessedCard& bus_;
  std::int64_t lastNs_ = 0;
  std::int64_t lastCounts_ = 0;
};

enum class Load { Quiet, Busy };
enum class Priority { Normal, RealTime };

void RunRunner(benchmark::State& state, const TMethod& method, bool precision, Load load = Load::Quiet,
               Priority priority = Priority::Normal) {
  for (auto _ : state) {
    TSettings settings = DefaultSettings();
    settings.Methods[0] = method;
    WitnessedCard bus;
    RunnerWitness witness(bus);
    runner::SignalTime time;
    std::FILE* sink = std::fopen("/dev/null", "w");
    runner::RunOutput output(runner::RunOutput::Form::Json, sink, settings.Methods[0], 0, precision,
                             [&time] { return time.Now(); });
    runner::HeadlessRun run(runner::RunSetup{.bus = bus,
                                             .settings = settings,
                                             .precision = precision,
                                             .time = time,
                                             .output = output,
                                             .record = std::nullopt,
                                             .pollLeadNs = runner::kDefaultPollLeadNs,
                                             .watcher = &witness});
    std::optional<MachineLoad> busy;
    if (load == Load::Busy) busy.emplace();
    if (priority == Priority::RealTime) {
      const std::string refused = runner::EnterRealTime();
      if (!refused.empty()) state.SkipWithError(refused.c_str());
    }
    const std::int64_t cpuStart = ProcessCpuNs();
    const std::int64_t wallStart = MonotonicNs();
    const runner::RunOutcome outcome = run.Run();
    const std::int64_t cpuNs = ProcessCpuNs() - cpuStart;
    const std::int64_t runNs = MonotonicNs() - wallStart;
    if (priority == Priority::RealTime) runner::LeaveRealTime();
    busy.reset();
    std::fclose(sink);
    if (outcome.exitStatus != 0) state.SkipWithError("the run did not end");
    state.SetIterationTime(static_cast<double>(runNs) / 1e9);
    const Figures figures = Summarise(witness.log);
    Report(state, figures, witness.log.Entries().size());
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuNs) / static_cast<double>(runNs);
    state.counters["readings"] = static_cast<double>(bus.Readings());
    if (gPrecisionFigures && precision && load == Load::Quiet) {
      state.counters["p99_vs_window_precision"] = figures.p99Us / gPrecisionFigures->p99Us;
    }
  }
}

// Under load the runs are shorter: every processor is kept busy meanwhile.
constexpr std::int16_t kLoadedCycles = 4;

void BM_Switching_RunnerPrecision(benchmark::State& state) { RunRunner(state, DenseMethod(kCycles), true); }
void BM_Switching_RunnerCommon(benchmark::State& state) { RunRunner(state, DenseMethod(kCycles), false); }
void BM_Switching_PrecisionWorkLoaded(benchmark::State& state) {
  std::optional<MachineLoad> busy(std::in_place);
  RunWindow(state, DenseMethod(kLoadedCycles), true);
}
void BM_Switching_RunnerPrecisionLoaded(benchmark::State& state) {
  RunRunner(state, DenseMethod(kLoadedCycles), true, Load::Busy);
}
void BM_Switching_RunnerPrecisionLoadedRealTime(benchmark::State& state) {
  RunRunner(state, DenseMethod(kLoadedCycles), true, Load::Busy, Priority::RealTime);
}
void BM_Switching_RunnerPrecisionRealTime(benchmark::State& state) {
  RunRunner(state, DenseMethod(kCycles), true, Load::Quiet, Priority::RealTime);
}

BENCHMARK(BM_Switching_PrecisionWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_CommonWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_PrecisionWorkRecorded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_CommonWorkRecorded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_CommonWorkSpaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_CommonWorkSpaced1080)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_CommonWorkLong)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_CommonWorkSpaced113)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_EmptyTimer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_WindowRunTick)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_SleepingBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_RunnerPrecision)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_RunnerPrecisionRealTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_RunnerCommon)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_PrecisionWorkLoaded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_RunnerPrecisionLoaded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Switching_RunnerPrecisionLoadedRealTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sorvenna::bench

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
