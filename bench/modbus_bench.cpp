// How close to its instant each valve mask reaches a Modbus module, beside
// the simulated card in the same run of the program. The real main window
// and run controller run a method of events 10 ms (or 50 ms) apart in
// precision work on the offscreen platform; the module stamps every coil
// write on the monotonic clock as it applies it (pymodbus over TCP loopback;
// libmodbus's RTU server on a socat pty pair, holding each reply back for
// the time request and reply take on a line at 9600 or 115200 baud, which a
// pty does not). Each write is compared with its planned instant from the
// run record: the counter's restart + cycle x cycle time + event instant.
//
// And what a write costs the window's thread: the mailbox of the bus, and a
// write sent from the thread itself and waited for, as the other design
// would have it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sequencer_window.h"
#include "bench_methods.h"
#include "card/interface_card.h"
#include "card/modbus_bus.h"
#include "card/modbus_link.h"
#include "card/simulated_card.h"
#include "modbus/exchange_columns.h"
#include "modbus/module_servers.h"
#include "record/record_reader.h"
#include "store/settings_file.h"
#include "ui/command_ids.h"
#include "window_parts.h"

namespace sorvenna::bench {
namespace {

constexpr long double kNsPerSecond = 1e9L;
constexpr int kRecordWaitMs = 10000;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void ReportMs(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["p50_ms"] = Percentile(ms, 0.50);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
  state.counters["max_ms"] = Percentile(ms, 1.0);
  state.counters["writes"] = static_cast<double>(ms.size());
}

// Any card, with the clock's instant of the counter's restart noted on the
// way through.
class RestartWitness final : public PortBus {
 public:
  explicit RestartWitness(PortBus& bus) : bus_(bus) {}
  std::int64_t RestartNs() const { return restartNs_; }
  std::uint8_t ReadByte(std::uint16_t port) override { return bus_.ReadByte(port); }
  std::uint16_t ReadWord(std::uint16_t port) override { return bus_.ReadWord(port); }
  bool ReachesCardAt(std::uint16_t base) const override { return bus_.ReachesCardAt(base); }
  void WriteByte(std::uint16_t port, std::uint8_t value) override {
    const bool restart = armed_ && port == kDefaultInterfaceAddress && value == 1;
    armed_ = port == kDefaultInterfaceAddress + 1 && value == 0;
    if (restart) restartNs_ = MonotonicNs();
    bus_.WriteByte(port, value);
  }

 private:
  PortBus& bus_;
  bool armed_ = false;
  std::int64_t restartNs_ = 0;
};

// Valve 1 switched every `stepMs`, one cycle of up to 19 such steps and its
// end, cycles enough for about 4 s.
TMethod SteppedMethod(int stepMs) {
  const int steps = std::min(19, 400 / stepMs);
  const std::string step = "0." + std::string(stepMs < 100 ? "0" : "") + std::to_string(stepMs / 10);
  const long double cycle = static_cast<long double>((steps + 1) * stepMs) / 1000.0L;
  TMethod method = MakeMethod({Phases(step, step, steps - 1), "", "", ""}, cycle,
                              static_cast<std::int16_t>(std::lround(4.0L / cycle)));
  method.StopValves = 0x0A;
  return method;
}

struct RunOutcome {
  std::vector<RecordedRow> rows;  // written, and for a module answered
  std::int64_t restartNs = 0;
  std::size_t superseded = 0;
  bool complete = false;
};

// One run of the method in the window over `card` (a module's bus, or
// another card with `module` null), recorded; the run's rows once the
// record is complete.
RunOutcome RunWindow(PortBus& card, ModbusBus* module, const TMethod& method) {
  QTemporaryDir dir;
  TSettings settings = DefaultSettings();
  settings.Methods[settings.CurrentMethod] = method;
  settings.PrecisionWork = 1;
  RunOutcome outcome;
  if (!dir.isValid() || SaveSettings(dir.path().toStdString(), settings).code != 0 || !QDir(dir.path()).mkdir("runs")) {
    return outcome;
  }
  RestartWitness bus(card);
  LoopEndingBeeper beeper;
  SilentHelp help;
  const RecordOptions record{.folder = dir.filePath("runs").toStdString(), .card = "bench", .exchanges = module};
  TSequencerWindow window(
      WindowSetup{bus, QSize(1024, 768), beeper, help, dir.path().toStdString(), SteadyClock(), record});
  if (window.PrepareWindow().code != 0) return outcome;
  if (module != nullptr) {
    module->SetSettledHook([&window] {
      QMetaObject::invokeMethod(
          &window, [&window] { window.LatchExchangesSettled(); }, Qt::QueuedConnection);
    });
  }
  window.show();
  QCoreApplication::processEvents();
  QEventLoop loop;
  beeper.loop = &loop;
  window.Command(kRunCommand);
  loop.exec();
  std::optional<RecordedRun> run;
  std::vector<ExchangeCells> cells;
  const bool complete = QTest::qWaitFor(
      [&] {
        const QStringList files = QDir(dir.filePath("runs")).entryList(QDir::Files);
        if (files.size() != 1) return false;
        QFile file(dir.filePath("runs/" + files.front()));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = file.readAll();
        const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
        run = ReadRunRecord(view).run;
        // Only a module's record has the exchange columns.
        if (module != nullptr) cells = ExchangeColumnsOf(view);
        return run && run->end.has_value() && (module == nullptr || cells.size() == run->rows.size());
      },
      kRecordWaitMs);
  if (module != nullptr) module->SetSettledHook({});
  if (!complete) return outcome;
  for (std::size_t i = 0; i < run->rows.size(); ++i) {
    const RecordedRow& row = run->rows[i];
    if (!row.written) continue;
    if (module != nullptr && cells[i].replyText == "superseded") {
      ++outcome.superseded;
    } else {
      outcome.rows.push_back(row);
    }
  }
  outcome.restartNs = bus.RestartNs();
  outcome.complete = true;
  return outcome;
}

// Lateness in ms of each write with a planned instant: `writeNs` are the
// instants the card or module took the masks, in the order of the rows.
std::vector<double> LatenessMs(const RunOutcome& run, const std::vector<std::int64_t>& writeNs) {
  std::vector<double> ms;
  for (std::size_t i = 0; i < run.rows.size() && i < writeNs.size(); ++i) {
    const std::optional<double> planned = run.rows[i].Planned();
    if (!planned) continue;
    const long double due = static_cast<long double>(run.restartNs) + static_cast<long double>(*planned) * kNsPerSecond;
    ms.push_back(static_cast<double>((static_cast<long double>(writeNs[i]) - due) / 1e6L));
  }
  return ms;
}

void BM_Lateness_SimulatedCard(benchmark::State& state) {
  for (auto _ : state) {
    SimulatedCard card;
    std::vector<std::int64_t> latched;
    latched.reserve(100'000);
    card.SetLatchObserver([&](std::uint8_t, std::int64_t ns, std::int64_t) { latched.push_back(ns); });
    const RunOutcome run = RunWindow(card, nullptr, SteppedMethod(static_cast<int>(state.range(0))));
    if (!run.complete) return state.SkipWithError("the run's record was not complete");
    ReportMs(state, LatenessMs(run, latched));
  }
}

void RunOnModule(benchmark::State& state, const ModuleServer& module, bool started) {
  if (!started) return state.SkipWithError("the module did not start");
  for (auto _ : state) {
    ModbusBus bus({.settings = module.Settings(), .base = kDefaultInterfaceAddress, .report = {}});
    const RunOutcome run = RunWindow(bus, &bus, SteppedMethod(static_cast<int>(state.range(0))));
    if (!run.complete) return state.SkipWithError("the run's record was not complete");
    std::vector<std::int64_t> stamps;
    for (const ModuleWrite& write : module.Writes()) stamps.push_back(write.nanoseconds);
    if (stamps.size() != run.rows.size()) return state.SkipWithError("the module's writes are not the record's");
    ReportMs(state, LatenessMs(run, stamps));
    state.counters["superseded"] = static_cast<double>(run.superseded);
  }
}

void BM_Lateness_ModbusTcp(benchmark::State& state) {
  TcpModule module;
  RunOnModule(state, module, module.Started());
}

void BM_Lateness_ModbusRtu(benchmark::State& state) {
  RtuModule module({.baud = static_cast<int>(state.range(1)), .garble = false, .pace = true});
  RunOnModule(state, module, module.Started());
}

// What one write holds the window's thread: the bus's mailbox, and the same
// Write Multiple Coils frame sent from the thread and waited for.
void BM_GuiThreadWrite_Mailbox(benchmark::State& state) {
  TcpModule module;
  if (!module.Started()) return state.SkipWithError("the module did not start");
  ModbusBus bus({.settings = module.Settings(), .base = kDefaultInterfaceAddress, .report = {}});
  std::vector<double> ms;
  std::uint8_t mask = 0;
  for (auto _ : state) {
    const std::int64_t start = MonotonicNs();
    bus.WriteByte(kDefaultInterfaceAddress + 2, mask);
    ms.push_back(static_cast<double>(MonotonicNs() - start) / 1e6);
    mask = static_cast<std::uint8_t>((mask + 1) & 15);
    // A write every few milliseconds, as a run makes them, not a flood.
    QTest::qWait(2);
  }
  ReportMs(state, ms);
}

void BM_GuiThreadWrite_Waited(benchmark::State& state) {
  TcpModule module;
  if (!module.Started()) return state.SkipWithError("the module did not start");
  ModbusLink link(module.Settings());
  std::vector<double> ms;
  std::uint8_t mask = 0;
  for (auto _ : state) {
    const std::int64_t start = MonotonicNs();
    if (link.WriteCoils(mask) != 0) return state.SkipWithError("a write failed");
    ms.push_back(static_cast<double>(MonotonicNs() - start) / 1e6);
    mask = static_cast<std::uint8_t>((mask + 1) & 15);
    QTest::qWait(2);
  }
  ReportMs(state, ms);
}

}  // namespace

BENCHMARK(BM_Lateness_SimulatedCard)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lateness_ModbusTcp)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lateness_ModbusRtu)
    ->Args({10, 115200})
    ->Args({10, 9600})
    ->Args({50, 115200})
    ->Args({50, 9600})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiThreadWrite_Mailbox)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuiThreadWrite_Waited)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace sorvenna::bench

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
