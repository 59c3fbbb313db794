// Faults of the card during a run, through the real controller in a window
// without Qt: the timer messages keep ending, no index leaves the table,
// commands refused while the card is silent change nothing, and once the
// card answers again every state change happens as it should.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/headless_window.h"
#include "ui/command_ids.h"

namespace sorvenna::reliability {
namespace {

constexpr std::uint16_t kCardAddress = 0x220;
constexpr std::uint16_t kEmptyAddress = 0x280;
constexpr std::uint16_t kElsewhere = 0x300;

// A polling spell ends after the dwell plus the margin of clock readings,
// two counter readings a pass, plus the cursor's reading.
constexpr long kMostReadingsPerMessage = 2 * (53'000'000 + RunController::kPollingMarginNs) / 1'000'000 + 3;

TSettings TwoValveMethod(std::int16_t cycles) {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.ValveTimes[1].Assign("2,2");
  method.CycleCount.Set(cycles);
  method.StopValves = 0x09;
  method.PauseValves = 0x06;
  method.CleanValves = 0x0F;
  return settings;
}

struct CardFault {
  const char* name;
  std::function<void(HeadlessWindow&)> strike;
  std::function<void(HeadlessWindow&)> mend;
};

void PrintTo(const CardFault& fault, std::ostream* out) { *out << fault.name; }

// The address dialog's outcome, as its OK leaves it.
void ChooseAddress(HeadlessWindow& w, std::uint16_t address) {
  w.services.addressDialog = [address](InterfaceCard& card) { card.InterfaceAddress = address; };
  w.Command(kInterfaceSetupCommand);
}

const CardFault kCardFaults[] = {
    {"IdentificationFallsSilent", [](HeadlessWindow& w) { w.card.RemoveCard(); },
     [](HeadlessWindow& w) { w.card.PlaceCardAt(kCardAddress); }},
    {"EveryPortReadsAllOnes", [](HeadlessWindow& w) { w.card.PlaceCardAt(kElsewhere); },
     [](HeadlessWindow& w) { w.card.PlaceCardAt(kCardAddress); }},
    {"AddressChangedToAnEmptyOne", [](HeadlessWindow& w) { ChooseAddress(w, kEmptyAddress); },
     [](HeadlessWindow& w) { ChooseAddress(w, kCardAddress); }},
};

class RunFaults : public testing::Test {
 protected:
  explicit RunFaults(std::int16_t cycles = 3) : program_(TwoValveMethod(cycles)), window_(program_.window) {
    EXPECT_EQ(program_.prepared, 0);
  }

  void StartRun() {
    window_.card.SetCount(0);
    window_.Command(kRunCommand);
    ASSERT_EQ(window_.State(), kRunState);
  }

  // One timer message at `count`; it must end within its bound and leave
  // every index inside the table.
  void MessageAt(std::int64_t count) {
    window_.card.SetCount(count);
    const long before = window_.bus.CounterReadings();
    window_.TimerMessage();
    EXPECT_LE(window_.bus.CounterReadings() - before, kMostReadingsPerMessage) << "at count " << count;
    EXPECT_EQ(window_.Violations(), std::vector<std::string>{}) << "at count " << count;
  }

  void MessagesFromTo(std::int64_t from, std::int64_t to) {
    for (std::int64_t count = from; count <= to; count += kTimerPeriodCounts) MessageAt(count);
  }

  std::uint8_t LastLatchOfCard() const {
    const std::vector<std::uint8_t> writes = window_.card.ValveWrites();
    return writes.empty() ? 0xEE : writes.back();
  }

  // The command is refused: the error box, and nothing else changes.
  void ExpectRefused(const std::function<void()>& command) {
    const int errors = window_.services.interfaceErrors;
    const std::size_t writes = window_.card.Writes().size();
    const CursorRect cursor = window_.Run().Cursor();
    command();
    EXPECT_EQ(window_.services.interfaceErrors, errors + 1);
    EXPECT_EQ(window_.State(), kRunState);
    EXPECT_TRUE(window_.TimerRunning());
    EXPECT_EQ(window_.Status(), "Run");
    EXPECT_EQ(window_.card.Writes().size(), writes);
    EXPECT_EQ(window_.Run().Cursor(), cursor);
  }

  // Stop, Pause, Clean and Run, each taking full effect on the card.
  void ExpectEveryStateChange() {
    const TMethod& method = window_.Method();
    const struct {
      int command;
      std::uint8_t mask;
      const char* text;
    } changes[] = {
        {kStopCommand, method.StopValves, "Stop"},
        {kPauseCommand, method.PauseValves, "Pause"},
        {kCleanCommand, method.CleanValves, "Clean"},
    };
    for (const auto& change : changes) {
      SCOPED_TRACE(change.text);
      window_.Command(change.command);
      EXPECT_EQ(window_.State(), change.command);
      EXPECT_FALSE(window_.TimerRunning());
      EXPECT_EQ(LastLatchOfCard(), change.mask);
      EXPECT_EQ(window_.Status(), change.text);
      EXPECT_EQ(window_.Run().Cursor().left, -2);
    }
    window_.card.ClearWrites();
    StartRun();
    EXPECT_TRUE(window_.TimerRunning());
    const std::vector<TestCard::Write> restart{
        {kCardAddress + 2, window_.Table().EventStates[0]}, {kCardAddress + 1, 0}, {kCardAddress, 1}};
    EXPECT_EQ(window_.card.Writes(), restart);
  }

  StartedProgram program_;
  HeadlessWindow& window_;
};

class CardFaultDuringARun : public RunFaults, public testing::WithParamInterface<std::tuple<CardFault, bool>> {};

TEST_P(CardFaultDuringARun, TicksEndCommandsWaitAndEveryChangeHappensOnceTheCardAnswers) {
  const auto& [fault, precision] = GetParam();
  window_.Command(precision ? kPrecisionWorkCommand : kCommonWorkCommand);
  StartRun();
  MessagesFromTo(kTimerPeriodCounts, 300'000);

  fault.strike(window_);
  MessagesFromTo(305'500, 1'500'000);
  for (const int command : {kStopCommand, kPauseCommand, kCleanCommand, kRunCommand}) {
    ExpectRefused([&] { window_.Command(command); });
  }
  MessagesFromTo(1'505'500, 2'000'000);

  fault.mend(window_);
  ExpectEveryStateChange();
}

INSTANTIATE_TEST_SUITE_P(Faults, CardFaultDuringARun, testing::Combine(testing::ValuesIn(kCardFaults), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<CardFault, bool>>& row) {
                           return std::string(std::get<0>(row.param).name) +
                                  (std::get<1>(row.param) ? "_Precision" : "_Common");
                         });

class FailedLastStop : public RunFaults {
 protected:
  FailedLastStop() : RunFaults(2) {}
};

TEST_F(FailedLastStop, TheRunGoesOnCyclingAndEveryCycleEndTriesToStopAgain) {
  StartRun();
  MessagesFromTo(kTimerPeriodCounts, 3'950'000);  // 39.5 s of two 20 s cycles
  window_.card.RemoveCard();
  window_.card.ClearWrites();
  MessageAt(4'000'000);
  EXPECT_EQ(window_.services.beeps, 1);
  EXPECT_EQ(window_.services.interfaceErrors, 1);
  EXPECT_EQ(window_.State(), kRunState);
  EXPECT_TRUE(window_.TimerRunning());

  // Behind the error box the method keeps switching, cycle after cycle,
  // with the same masks in the same order as in the first cycles.
  const std::vector<std::uint8_t> cycleMasks = [&] {
    std::vector<std::uint8_t> masks;
    for (std::size_t k = 0; k == 0 || !window_.Table().EventTimes[k].IsZero(); ++k) {
      masks.push_back(window_.Table().EventStates[k]);
    }
    return masks;
  }();
  window_.card.ClearWrites();
  MessagesFromTo(4'005'500, 10'000'000);
  const std::vector<std::uint8_t> written = window_.card.ValveWrites();
  ASSERT_GE(written.size(), 2 * cycleMasks.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], cycleMasks[(i + 1) % cycleMasks.size()]) << "write " << i;
  }
  // The cycle ends at 60 s and 80 s tried the stop again, each with its box and beep.
  EXPECT_EQ(window_.Run().CycleIndex(), 4);
  EXPECT_EQ(window_.services.beeps, 3);
  EXPECT_EQ(window_.services.interfaceErrors, 3);
  EXPECT_EQ(window_.State(), kRunState);

  // With the card back, the next cycle end stops the run.
  window_.card.PlaceCardAt(kCardAddress);
  MessageAt(10'000'000);
  EXPECT_EQ(window_.State(), kStopState);
  EXPECT_EQ(window_.Status(), "Stop");
  EXPECT_FALSE(window_.TimerRunning());
  EXPECT_EQ(LastLatchOfCard(), window_.Method().StopValves);
  EXPECT_EQ(window_.services.beeps, 4);
  EXPECT_EQ(window_.services.interfaceErrors, 3);

  ExpectEveryStateChange();
  // The new run ends by itself again after its two cycles.
  window_.card.SetCount(0);
  window_.Command(kRunCommand);
  MessagesFromTo(kTimerPeriodCounts, 4'100'000);
  EXPECT_EQ(window_.services.beeps, 5);
  EXPECT_EQ(window_.State(), kStopState);
  EXPECT_EQ(LastLatchOfCard(), window_.Method().StopValves);
}

// 60 s x 1000 cycles: 60000 s, past the counter's signed top at 21474.83647 s
// and its 32 bits at 42949.67296 s.
class RunPastBothWraps : public RunFaults, public testing::WithParamInterface<bool> {
 protected:
  RunPastBothWraps() : RunFaults(1000) {}
};

TEST_P(RunPastBothWraps, EveryCycleRunsAndTheRunEndsWithTheStopMaskAndTheBeep) {
  window_.controls.Type(kCycleTimeEdit, "60");
  ASSERT_EQ(window_.Method().CycleTime.Value(), 60.0L);
  window_.Command(GetParam() ? kPrecisionWorkCommand : kCommonWorkCommand);
  // The counter runs 5 ms at every reading, a timer message comes every 55 ms.
  window_.bus.countsPerReading = 500;
  StartRun();
  long valve2On = 0;
  for (std::int64_t message = 1; window_.TimerRunning() && message < 1'200'000; ++message) {
    if (window_.card.Count() < message * kTimerPeriodCounts) window_.card.SetCount(message * kTimerPeriodCounts);
    window_.card.ClearWrites();
    window_.TimerMessage();
    // Valve 1 is on from 1 s to 6 s: mask 3 at 2 s.
    for (const std::uint8_t mask : window_.card.ValveWrites()) valve2On += mask == 0x03 ? 1 : 0;
  }
  const long double seconds = static_cast<long double>(window_.card.Count()) / kCountsPerSecond;
  EXPECT_EQ(valve2On, 1000);
  EXPECT_EQ(window_.Run().CycleIndex(), 1000);
  EXPECT_GE(seconds, 60'000.0L);
  EXPECT_LT(seconds, 60'000.1L);
  EXPECT_EQ(window_.Violations(), std::vector<std::string>{});
  EXPECT_EQ(window_.State(), kStopState);
  EXPECT_EQ(window_.Status(), "Stop");
  EXPECT_EQ(LastLatchOfCard(), window_.Method().StopValves);
  EXPECT_EQ(window_.services.beeps, 1);
}

INSTANTIATE_TEST_SUITE_P(WorkModes, RunPastBothWraps, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "Precision" : "Common"; });

}  // namespace
}  // namespace sorvenna::reliability
