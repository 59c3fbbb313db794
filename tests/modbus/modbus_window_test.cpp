// The real window on a module: keys pressed as an operator presses them,
// the run on the window's own timer, pymodbus as the module. What the module
// gets is compared with the run record the window wrote, row by row.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/window_fixture.h"
#include "app/window_title.h"
#include "card/modbus_bus.h"
#include "card/simulated_card.h"
#include "dialog_templates.h"
#include "engine/run_state.h"
#include "exchange_columns.h"
#include "module_servers.h"
#include "platform/template_dialog.h"
#include "record/record_reader.h"
#include "said_lines.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

constexpr int kRunMs = 60000;
constexpr int kWaitMs = 10000;

// Valve 1 switched every 10 ms, twenty times a cycle of 0.2 s, twenty
// cycles: 4 s of events 10 ms apart.
TMethod EveryTenMilliseconds() {
  TMethod method = DefaultSettings().Methods[0];
  std::string phases = "0.01";
  for (int phase = 1; phase < 19; ++phase) phases += ",0.01";
  method.ValveTimes[0].Assign(phases);
  for (std::size_t valve = 1; valve < method.ValveTimes.size(); ++valve) method.ValveTimes[valve].Assign("");
  method.CycleTime = *Float48::TryEncode(0.2L);
  method.CycleCount.Set(20);
  method.StopValves = 0x0A;
  return method;
}

// Nanoseconds the test moves; read by the module's counter and the
// simulated card alike, from the bus's thread as well.
class ManualClock {
 public:
  std::int64_t Read() const { return now_.load(); }
  void AdvanceMs(std::int64_t ms) { now_ += ms * 1'000'000; }

 private:
  std::atomic<std::int64_t> now_{1'000'000'000};
};

class ModbusWindowTest : public WindowFixture {
 protected:
  ~ModbusWindowTest() override {
    if (bus_) bus_->SetSettledHook({});
    window_.reset();
  }

  TSequencerWindow& StartOn(const ModuleServer& module, const TSettings& settings,
                            ModbusBus::Clock clock = SteadyNanoseconds) {
    WriteSettings(settings);
    bus_ = std::make_unique<ModbusBus>(ModbusBus::Setup{
        .settings = module.Settings(), .base = 0x220, .report = said_.Reporter(), .clock = std::move(clock)});
    EXPECT_TRUE(QDir(dir_.path()).mkdir("runs"));
    recordOptions_ = RecordOptions{
        .folder = Dir() / "runs", .card = "modbus-tcp", .cardSettings = module.CardText(), .exchanges = bus_.get()};
    BuildWindow(*bus_, QSize(640, 480), [](int) {});
    TSequencerWindow* window = window_.get();
    bus_->SetSettledHook([window] {
      QMetaObject::invokeMethod(
          window, [window] { window->LatchExchangesSettled(); }, Qt::QueuedConnection);
    });
    return ShowWindow();
  }

  void Press(Qt::Key key) { QTest::keyClick(window_.get(), key); }

  // A run under way whose first mask the module holds. Valve 1 on from 30 s:
  // no event's write is on its way while the test asks the module, however
  // slowly the test runs.
  void StartAQuietRunOn(const TcpModule& module) {
    ASSERT_TRUE(module.Started());
    TSettings settings = DefaultSettings();
    settings.CurrentMethodRecord().ValveTimes[0].Assign("30,1");
    settings.CurrentMethodRecord().CycleTime = *Float48::TryEncode(40.0L);
    settings.CurrentMethodRecord().StopValves = 0x09;
    TSequencerWindow& window = StartOn(module, settings);
    Press(Qt::Key_F9);
    ASSERT_TRUE(module.WaitForWrites(1));
    ASSERT_EQ(window.View().RunState(), kRunState);
  }

  // The record of the one run, once its last line is written.
  RecordedRun Record() const {
    std::optional<RecordedRun> run;
    const bool complete = QTest::qWaitFor(
        [&] {
          const QStringList files = QDir(dir_.filePath("runs")).entryList(QDir::Files);
          if (files.size() != 1) return false;
          QFile file(dir_.filePath("runs/" + files.front()));
          if (!file.open(QIODevice::ReadOnly)) return false;
          const QByteArray text = file.readAll();
          recordText_ = text.toStdString();
          run = ReadRunRecord(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))).run;
          return run && run->end.has_value();
        },
        kWaitMs);
    EXPECT_TRUE(complete);
    return run.value_or(RecordedRun{});
  }

  Said said_;
  std::unique_ptr<ModbusBus> bus_;
  mutable std::string recordText_;  // the file Record() read last
};

// Precision work, F9: the masks reach the module in the record's order,
// each once, and the Stop mask last; any other row says it was superseded
// (the module fell a full mailbox behind: a machine so loaded that pymodbus
// or the bus's thread is held up for more than an event's 10 ms). How late
// each reply came and how many were superseded is printed, not judged: that
// is the benchmark's.
TEST_F(ModbusWindowTest, APrecisionRunReachesTheModuleMaskByMaskInTheRecordsOrder) {
  TcpModule module;
  ASSERT_TRUE(module.Started());
  TSettings settings = DefaultSettings();
  settings.CurrentMethodRecord() = EveryTenMilliseconds();
  settings.PrecisionWork = 1;
  TSequencerWindow& window = StartOn(module, settings);
  Press(Qt::Key_F9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.View().RunState() == kStopState; }, kRunMs));
  const RecordedRun run = Record();
  EXPECT_EQ(run.Head("card settings"), module.CardText());
  const std::vector<ExchangeCells> cells = ExchangeColumnsOf(recordText_);
  ASSERT_EQ(cells.size(), run.rows.size());

  std::vector<std::uint8_t> answered;
  std::vector<long double> lateMs;
  std::size_t superseded = 0;
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    const RecordedRow& row = run.rows[i];
    if (!row.written) continue;
    const ExchangeCells& cell = cells[i];
    if (cell.replyText == "superseded") {
      ASSERT_LT(i + 1, run.rows.size()) << "the last mask superseded";
      ++superseded;
      continue;
    }
    ASSERT_EQ(cell.replyText, "answered") << "row " << i;
    ASSERT_TRUE(cell.sent && cell.reply);
    EXPECT_LE(*cell.sent, *cell.reply);
    answered.push_back(row.mask);
    if (row.Planned()) lateMs.push_back((*cell.reply - static_cast<long double>(*row.Planned())) * 1000.0L);
  }
  ASSERT_FALSE(answered.empty());
  EXPECT_EQ(module.Masks(), answered);
  EXPECT_EQ(answered.back(), 0x0A);
  for (const ModuleWrite& write : module.Writes()) EXPECT_EQ(write.count, 4);
  std::sort(lateMs.begin(), lateMs.end());
  if (!lateMs.empty()) {
    std::printf("reply after the planned instant: p50 %.3f ms, max %.3f ms over %zu events; %zu superseded\n",
                static_cast<double>(lateMs[lateMs.size() / 2]), static_cast<double>(lateMs.back()), lateMs.size(),
                superseded);
  }
  EXPECT_EQ(said_.Lines(), std::vector<std::string>{});
}

// The run on the card time of an injected clock, one timer message per
// 55 ms, each given the time a real timer period gives the module: the
// module gets exactly the masks the simulated card latches for the same
// method and ticks, in the same order.
TEST_F(ModbusWindowTest, TicksOnAnInjectedClockReachTheModuleAsTheSimulatedCardLatchesThem) {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.CurrentMethodRecord();
  method.ValveTimes[0].Assign("0.1,0.1,0.1");
  method.ValveTimes[1].Assign("0.05,0.2");
  method.ValveTimes[2].Assign("0.3");
  method.CycleTime = *Float48::TryEncode(0.5L);
  method.CycleCount.Set(2);
  method.StopValves = 0x06;
  ManualClock clock;
  const auto runToItsEnd = [&](const std::function<void()>& afterTick) {
    Press(Qt::Key_F9);
    for (int tick = 0; tick < 100 && window_->TimerRunning(); ++tick) {
      clock.AdvanceMs(55);
      window_->TimerTick();
      afterTick();
    }
    EXPECT_EQ(window_->View().RunState(), kStopState);
  };

  SimulatedCard card(0x220, [&] { return clock.Read(); });
  std::vector<std::uint8_t> latched;
  card.SetLatchObserver([&](std::uint8_t mask, std::int64_t, std::int64_t) { latched.push_back(mask); });
  WriteSettings(settings);
  BuildWindow(card, QSize(640, 480), [](int) {});
  ShowWindow();
  runToItsEnd([] {});
  window_.reset();

  TcpModule module;
  ASSERT_TRUE(module.Started());
  StartOn(module, settings, [&] { return clock.Read(); });
  runToItsEnd([&] {
    const auto settled = [&] {
      return bus_->ExchangeOf(bus_->LastLatchWrite()).outcome != LatchExchange::Outcome::Pending;
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, kWaitMs));
  });
  ASSERT_TRUE(module.WaitForWrites(latched.size()));
  EXPECT_GT(latched.size(), 8u);
  EXPECT_EQ(module.Masks(), latched);
}

// The module frozen in the middle of a run: Pause shows the card's error
// box and changes nothing, the run goes on, the failure is said once; once
// the module answers again it holds the run's mask, and Stop works.
TEST_F(ModbusWindowTest, AModuleSilentDuringARunGetsTheHeldMaskWhenItAnswersAgain) {
  TcpModule module;
  ASSERT_NO_FATAL_FAILURE(StartAQuietRunOn(module));
  TSequencerWindow& window = *window_;
  // Frozen with no reply on its way: the next one to come is Pause's.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return bus_->ExchangeOf(1).outcome == LatchExchange::Outcome::Answered; }, kWaitMs));

  module.Freeze();
  bool boxShown = false;
  AnswerModal<QMessageBox>(
      [&](QMessageBox& box) {
        boxShown = box.text() == "Interface LPQ-716 error.\nThe module does not answer.";
        box.accept();
      },
      [&] { Press(Qt::Key_F11); });
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(window.View().RunState(), kRunState);
  EXPECT_TRUE(window.TimerRunning());
  // The window takes keys all the while: the box came and went.
  module.Thaw();
  const auto held = [&] { return window.View().LastMask(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !module.Masks().empty() && module.Masks().back() == held(); }, kWaitMs));

  Press(Qt::Key_F10);
  EXPECT_EQ(window.View().RunState(), kStopState);
  const std::uint8_t stop = window.View().Settings().CurrentMethodRecord().StopValves;
  ASSERT_TRUE(QTest::qWaitFor([&] { return module.Masks().back() == stop; }, kWaitMs));
  EXPECT_EQ(said_.Lines(), (std::vector<std::string>{"Modbus 127.0.0.1 unit 1: no reply within 50 ms",
                                                     "Modbus 127.0.0.1 unit 1: answers again"}));
}

// An ending signal in the middle of a run: the window writes the Stop mask
// and ends at once, and the bus goes right after it; the bus's thread sends
// the mask before it ends, so the module holds the Stop mask.
TEST_F(ModbusWindowTest, TheStopMaskOfAnUnaskedEndReachesTheModuleBeforeTheBusGoes) {
  TcpModule module;
  ASSERT_NO_FATAL_FAILURE(StartAQuietRunOn(module));
  TSequencerWindow& window = *window_;
  window.ShutdownUnasked("SIGTERM");
  window_.reset();
  bus_->SetSettledHook({});
  bus_.reset();
  ASSERT_TRUE(module.WaitForWrites(2));
  EXPECT_EQ(module.Masks().back(), 0x09);
}

// F10, F11 and F12 put the module's coils into the method's three masks,
// each key once, in the order pressed.
TEST_F(ModbusWindowTest, StopPauseAndCleanKeysGiveTheirMasks) {
  TcpModule module;
  ASSERT_TRUE(module.Started());
  TSettings settings = DefaultSettings();
  TMethod& method = settings.CurrentMethodRecord();
  method.StopValves = 0x01;
  method.PauseValves = 0x06;
  method.CleanValves = 0x0F;
  TSequencerWindow& window = StartOn(module, settings);
  for (const Qt::Key key : {Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_F10}) Press(key);
  EXPECT_EQ(window.View().RunState(), kStopState);
  ASSERT_TRUE(module.WaitForWrites(4));
  EXPECT_EQ(module.Masks(), (std::vector<std::uint8_t>{0x01, 0x06, 0x0F, 0x01}));
}

// A module that answers with an exception: Run shows the card's error box,
// the run does not start, no coil is set.
TEST_F(ModbusWindowTest, RunOnAModuleThatAnswersWithAnExceptionWritesNothing) {
  TcpModule module({.coils = 2});
  ASSERT_TRUE(module.Started());
  TSequencerWindow& window = StartOn(module, DefaultSettings());
  bool boxShown = false;
  AnswerModal<QMessageBox>(
      [&](QMessageBox& box) {
        boxShown = box.text() == "Interface LPQ-716 error.\nThe module does not answer.";
        box.accept();
      },
      [&] { Press(Qt::Key_F9); });
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(window.View().RunState(), kNoState);
  EXPECT_FALSE(window.View().LastMask().has_value());
  EXPECT_TRUE(module.Writes().empty());
  EXPECT_EQ(said_.Lines(), std::vector<std::string>{"Modbus 127.0.0.1 unit 1: exception 2 (Illegal data address)"});
}

// Interface setup under a module tests the module: it answers at every
// address of the list while it answers at all, and at none once it is
// frozen; OK keeps the address for the card.
TEST_F(ModbusWindowTest, TheAddressDialogTestsTheModuleAtEveryAddress) {
  TcpModule module;
  ASSERT_TRUE(module.Started());
  TSequencerWindow& window = StartOn(module, DefaultSettings());
  QStringList seen;
  const auto walkTheList = [&](TemplateDialog& dialog) {
    auto& list = *dynamic_cast<QComboBox*>(dialog.Item(kAddressList));
    seen << list.currentText() + " " + dialog.ItemText(kAddressStatus);
    QTest::keyClick(dialog.Item(kDialogOk), Qt::Key_Tab);
    for (int step = 0; step < 7; ++step) {
      QTest::keyClick(&list, Qt::Key_Down);
      seen << list.currentText() + " " + dialog.ItemText(kAddressStatus);
    }
    QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
  };
  const auto openDialog = [&] { window.Menu().Find(kInterfaceSetupCommand)->trigger(); };
  ASSERT_TRUE(AnswerModal<TemplateDialog>(walkTheList, openDialog));
  EXPECT_EQ(seen, (QStringList{"$220 interface OK", "$228 interface OK", "$230 interface OK", "$238 interface OK",
                               "$240 interface OK", "$248 interface OK", "$280 interface OK", "$288 interface OK"}));
  EXPECT_EQ(window.View().CardAddress(), 0x288);
  seen.clear();
  module.Freeze();
  ASSERT_TRUE(AnswerModal<TemplateDialog>(walkTheList, openDialog));
  EXPECT_EQ(seen.front(), "$288 not ready");
  EXPECT_EQ(seen.back(), "$288 not ready");
  EXPECT_TRUE(module.Writes().empty());
}

TEST(WindowTitle, NamesTheBackendUnlessItIsTheRealCardAndThenAFileOpenedReadOnly) {
  EXPECT_EQ(WindowTitle({}), "Sorvenna");
  EXPECT_EQ(WindowTitle({.backend = "simulated card"}), "Sorvenna - simulated card");
  EXPECT_EQ(WindowTitle({.backend = "Modbus 192.0.2.7 unit 1"}), "Sorvenna - Modbus 192.0.2.7 unit 1");
  EXPECT_EQ(WindowTitle({.backend = "Modbus 192.0.2.7 unit 1", .readOnly = true}),
            "Sorvenna - Modbus 192.0.2.7 unit 1 - read-only");
  EXPECT_EQ(ModuleTitle(std::get<ModbusSettings>(ParseModbusCard("modbus-tcp:192.0.2.7"))), "Modbus 192.0.2.7 unit 1");
  EXPECT_EQ(ModuleTitle(std::get<ModbusSettings>(ParseModbusCard("modbus-rtu:/dev/ttyUSB0,unit=3"))),
            "Modbus /dev/ttyUSB0 unit 3");
}

// The window as the operator sees it: the title, and the About box with the
// backend's line below the LPQ-716's box, which stays as it always was.
class TitledWindowTest : public WindowTest {};

TEST_F(TitledWindowTest, TheTitleAndTheAboutBoxNameTheBackend) {
  for (const std::string& backend : {std::string(), std::string("Modbus 192.0.2.7 unit 1")}) {
    SCOPED_TRACE(backend);
    window_ = std::make_unique<TSequencerWindow>(
        WindowSetup{card_, QSize(640, 480), beeper_, help_, Dir(), SteadyClock(), std::nullopt, false, backend});
    ASSERT_EQ(window_->PrepareWindow().code, 0);
    ShowWindow();
    EXPECT_EQ(window_->windowTitle(),
              backend.empty() ? QString("Sorvenna") : "Sorvenna - " + QString::fromStdString(backend));
    QStringList texts;
    AnswerModal<TemplateDialog>(
        [&](TemplateDialog& about) {
          for (const QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
          about.reject();
        },
        [&] { window_->Command(kAboutCommand); });
    EXPECT_EQ(texts.contains("Valves: Modbus 192.0.2.7 unit 1"), !backend.empty()) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Sorvenna valve sequencer"));
  }
}

}  // namespace
}  // namespace sorvenna
