// sorvenna-run on a module, as a script starts it: the masks reach the
// module with the Stop mask last, also when a signal ends the run, the
// record carries each write's reply, and a second runner on the same module
// is refused by its lock, whatever it calls the module.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exchange_columns.h"
#include "module_servers.h"
#include "record/record_csv.h"
#include "record/record_reader.h"
#include "runner/runner_process.h"
#include "store/exit_status.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

constexpr std::uint8_t kStopMask = 0x3;

TSettings Method(long double cycleTime, std::int16_t cycles) {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.ValveTimes[0].Assign("0.05,0.1");
  method.ValveTimes[1].Assign("0.1,0.05");
  method.Name.Assign("Module");
  method.CycleTime = *Float48::TryEncode(cycleTime);
  method.CycleCount.Set(cycles);
  method.StopValves = kStopMask;
  settings.CurrentMethod = 0;
  return settings;
}

// Runners in one folder, which holds their settings file and their locks.
class RunnersTest : public testing::Test {
 protected:
  runner::ProcessStart StartOn(const std::string& card, const TSettings& settings,
                               std::vector<std::string> more = {}) const {
    WriteBytes(dir_.SettingsFile(), ImageOf(settings));
    runner::ProcessStart start;
    start.arguments = {"--json", "--card=" + card};
    start.arguments.insert(start.arguments.end(), more.begin(), more.end());
    start.workDir = dir_.Path().string();
    start.environment = {"XDG_RUNTIME_DIR=" + dir_.Path().string()};
    return start;
  }

  // A runner on `first` drives the module: one on `second` is refused by
  // the module's lock, naming the first, and writes nothing. (Let through,
  // the second's run is short, so that the fault fails the test soon.)
  void ExpectASecondRunnerRefused(const std::string& first, const std::string& second) const {
    runner::RunnerProcess holder(StartOn(first, Method(1.0L, 30)));
    ASSERT_TRUE(holder.NextLine().has_value()) << holder.ErrorOutput();
    runner::RunnerProcess refused(StartOn(second, Method(0.3L, 2), {"--response-timeout=100"}));
    EXPECT_EQ(refused.Wait(), kExitCardHeld) << refused.ErrorOutput();
    EXPECT_NE(refused.ErrorOutput().find("process " + std::to_string(holder.Pid())), std::string::npos)
        << refused.ErrorOutput();
    EXPECT_EQ(refused.RestOfOutput(), "");
    holder.Signal(SIGTERM);
    EXPECT_EQ(holder.Wait(), 128 + SIGTERM);
  }

  ScratchDir dir_{"sorvenna-module-run"};
};

class ModuleRunnerTest : public RunnersTest {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.Started()); }

  runner::ProcessStart Start(const TSettings& settings, std::vector<std::string> more = {}) const {
    return StartOn(module_.CardText(), settings, std::move(more));
  }

  // The masks of the runner's "write" lines up to the end of its output.
  static std::vector<std::uint8_t> WrittenMasks(runner::RunnerProcess& runner) {
    std::vector<std::uint8_t> masks;
    while (const std::optional<std::string> line = runner.NextLine()) {
      const QJsonObject parsed = QJsonDocument::fromJson(QByteArray::fromStdString(*line)).object();
      if (parsed.value("type").toString() == "write") {
        masks.push_back(static_cast<std::uint8_t>(parsed.value("mask").toInt()));
      }
    }
    return masks;
  }

  // The module's masks are the runner's, in order and none twice; on a
  // machine so loaded that the module fell a mailbox behind, a mask may be
  // superseded, never the last.
  void ExpectTheModuleGot(const std::vector<std::uint8_t>& written) const {
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(written.back(), kStopMask);
    ASSERT_TRUE(module_.WaitForWrites(1));
    const std::vector<std::uint8_t> got = module_.Masks();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), kStopMask);
    auto from = written.begin();
    for (const std::uint8_t mask : got) {
      from = std::find(from, written.end(), mask);
      ASSERT_NE(from, written.end()) << "a mask the runner did not write, or out of order";
      ++from;
    }
  }

  TcpModule module_;
};

TEST_F(ModuleRunnerTest, AShortMethodReachesTheModuleWithTheStopMaskLast) {
  runner::RunnerProcess runner(Start(Method(0.3L, 2)));
  const std::vector<std::uint8_t> written = WrittenMasks(runner);
  EXPECT_EQ(runner.Wait(), kExitDone) << runner.ErrorOutput();
  ExpectTheModuleGot(written);
  for (const ModuleWrite& write : module_.Writes()) EXPECT_EQ(write.count, 4);
}

// The ending signal's Stop mask is written just before the program ends:
// the bus's thread sends it before the program is gone.
TEST_F(ModuleRunnerTest, AnEndingSignalsStopMaskReachesTheModuleBeforeTheProgramEnds) {
  runner::RunnerProcess runner(Start(Method(1.0L, 30)));
  ASSERT_TRUE(module_.WaitForWrites(2)) << runner.ErrorOutput();
  runner.Signal(SIGTERM);
  const std::vector<std::uint8_t> written = WrittenMasks(runner);
  EXPECT_EQ(runner.Wait(), 128 + SIGTERM) << runner.ErrorOutput();
  ExpectTheModuleGot(written);
}

// Recorded, a module's run carries the exchange of every write: when the
// frame went out and when the module answered, in the module's order, up to
// the Stop mask's reply just before the end line; so also when a signal ends
// the run, whose Stop mask is written last of all.
class ModuleRunnerRecorded : public ModuleRunnerTest, public testing::WithParamInterface<bool> {};

TEST_P(ModuleRunnerRecorded, TheRecordCarriesEveryWritesReplyUpToTheStopMasks) {
  const bool signalled = GetParam();
  const std::filesystem::path runs = dir_.Path() / "runs";
  ASSERT_TRUE(std::filesystem::create_directory(runs));
  runner::RunnerProcess runner(Start(signalled ? Method(1.0L, 30) : Method(0.3L, 2), {"--record=runs"}));
  if (signalled) {
    ASSERT_TRUE(module_.WaitForWrites(3)) << runner.ErrorOutput();
    runner.Signal(SIGTERM);
  }
  WrittenMasks(runner);
  EXPECT_EQ(runner.Wait(), signalled ? 128 + SIGTERM : kExitDone) << runner.ErrorOutput();

  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(runs)) {
    std::ifstream file(entry.path(), std::ios::binary);
    text = (std::ostringstream() << file.rdbuf()).str();
  }
  ASSERT_NE(text.find(kExchangeColumns), std::string::npos) << text;
  const std::optional<RecordedRun> run = ReadRunRecord(text).run;
  ASSERT_TRUE(run.has_value()) << text;
  EXPECT_EQ(run->end, signalled ? "signal SIGTERM" : "end of run");
  const std::vector<ExchangeCells> cells = ExchangeColumnsOf(text);
  ASSERT_EQ(cells.size(), run->rows.size());
  std::vector<std::uint8_t> answered;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!run->rows[i].written) continue;
    if (cells[i].replyText == "superseded" && i + 1 < cells.size()) continue;
    ASSERT_EQ(cells[i].replyText, "answered") << "row " << i << "\n" << text;
    ASSERT_TRUE(cells[i].sent && cells[i].reply) << "row " << i;
    EXPECT_LE(*cells[i].sent, *cells[i].reply) << "row " << i;
    answered.push_back(run->rows[i].mask);
  }
  ASSERT_FALSE(answered.empty());
  EXPECT_EQ(answered.back(), kStopMask);
  EXPECT_EQ(answered, module_.Masks());
}

INSTANTIATE_TEST_SUITE_P(Ends, ModuleRunnerRecorded, testing::Bool(), [](const testing::TestParamInfo<bool>& tested) {
  return tested.param ? "BySignal" : "AtTheLastCycle";
});

// The second runner names the module's host as written, or another way
// (127.1 is 127.0.0.1 written short, with no hosts file or DNS in between).
TEST_F(ModuleRunnerTest, ASecondRunnerOnTheModuleIsRefusedByItsLock) {
  for (const char* host : {"127.0.0.1", "127.1"}) {
    SCOPED_TRACE(host);
    ExpectASecondRunnerRefused(module_.CardText(),
                               "modbus-tcp:" + std::string(host) + ":" + std::to_string(module_.Port()));
  }
}

// A serial line has one master: a second runner is refused on a link to the
// line and on another unit of it, as on the line's own name.
class ModuleRunnerOnRtu : public RunnersTest {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.Started()); }
  RtuModule module_;
};

TEST_F(ModuleRunnerOnRtu, ASecondRunnerOnTheLineIsRefusedByItsLock) {
  const std::filesystem::path link = dir_.Path() / "line-link";
  std::filesystem::create_symlink(module_.Settings().device, link);
  for (const std::string& second :
       {module_.CardText(), "modbus-rtu:" + link.string(), module_.CardText() + ",unit=2"}) {
    SCOPED_TRACE(second);
    ExpectASecondRunnerRefused(module_.CardText(), second);
  }
}

TEST(ModuleRunnerOptions, ABadModuleValueEndsWithTheUsageStatus) {
  runner::ProcessStart start;
  start.arguments = {"--card=modbus-tcp:127.0.0.1,unit=300"};
  runner::RunnerProcess runner(start);
  EXPECT_EQ(runner.Wait(), kExitUsage);
  EXPECT_NE(runner.ErrorOutput().find("--card: unit must be a whole number from 0 to 255, not '300'"),
            std::string::npos)
      << runner.ErrorOutput();
}

}  // namespace
}  // namespace sorvenna
