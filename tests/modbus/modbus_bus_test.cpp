// The module as the card, against modules the program did not write:
// pymodbus over TCP and libmodbus's own server over a pty pair. What the
// driver sees (identification, counter, latch), what reaches the coils, and
// a module that answers wrong or not at all.
#include "card/modbus_bus.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <vector>

#include "card/interface_card.h"
#include "module_servers.h"
#include "said_lines.h"
#include "support/case_name.h"

namespace sorvenna {
namespace {

constexpr int kWaitMs = 10000;

class ManualNanoseconds {
 public:
  std::int64_t Read() const { return now_.load(); }
  void AdvanceCounts(std::int64_t counts) { now_ += counts * 10'000; }

 private:
  std::atomic<std::int64_t> now_{5'000'000'000};
};

TEST(ModbusBusOverTcp, AnswersAsTheCardAndSetsItsFourCoilsInOneFrame) {
  TcpModule module({.coils = 8});
  ASSERT_TRUE(module.Started());
  ModbusSettings settings = module.Settings();
  settings.firstCoil = 3;
  ManualNanoseconds clock;
  Said said;
  ModbusBus bus(
      {.settings = settings, .base = 0x220, .report = said.Reporter(), .clock = [&] { return clock.Read(); }});
  InterfaceCard card(bus);

  EXPECT_TRUE(card.CardPresent());
  // Three address bits decoded: every address of the dialog, nothing between.
  EXPECT_TRUE(card.CardPresentAt(0x288));
  EXPECT_FALSE(card.CardPresentAt(0x224));

  card.WriteBase1Zero();
  card.WriteBase0One();
  clock.AdvanceCounts(0x12345);
  EXPECT_EQ(card.ReadCount(), 0x12345u);

  const std::vector<std::uint8_t> masks{0x05, 0x0A, 0x0F, 0x00, 0x08};
  for (std::size_t i = 0; i < masks.size(); ++i) {
    card.WriteValves(masks[i]);
    ASSERT_TRUE(module.WaitForWrites(i + 1));
  }
  EXPECT_EQ(module.Masks(), masks);
  for (const ModuleWrite& write : module.Writes()) {
    EXPECT_EQ(write.count, 4);
    EXPECT_EQ(write.firstCoil, 3);
  }
  EXPECT_EQ(said.Lines(), std::vector<std::string>{});
}

struct FailureCase {
  const char* name;
  int coils;
  const char* cardSuffix;  // after the module's place
  bool refused;            // no module listens at all
  const char* reason;
};

class ModuleThatFails : public testing::TestWithParam<FailureCase> {};

// Each tried twice: the reason is said once, the card never answers, and
// the module's coils are never set.
TEST_P(ModuleThatFails, IsACardThatDoesNotAnswerWithTheReasonSaidOnce) {
  const FailureCase& c = GetParam();
  TcpModule module({.coils = c.coils});
  ASSERT_TRUE(module.Started());
  const int port = c.refused ? UnusedPort() : module.Port();
  const std::string text = "modbus-tcp:127.0.0.1:" + std::to_string(port) + c.cardSuffix;
  Said said;
  ModbusBus bus(
      {.settings = std::get<ModbusSettings>(ParseModbusCard(text)), .base = 0x220, .report = said.Reporter()});
  InterfaceCard card(bus);
  EXPECT_FALSE(card.CardPresent());
  EXPECT_FALSE(card.CardPresent());
  ASSERT_TRUE(said.WaitFor(1));
  EXPECT_EQ(said.Lines(),
            std::vector<std::string>{"Modbus 127.0.0.1 unit " + std::to_string(bus.Settings().unit) + ": " + c.reason});
  EXPECT_TRUE(module.Writes().empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, ModuleThatFails,
                         testing::Values(FailureCase{"Refused", 4, "", true, "connection refused"},
                                         FailureCase{"WrongUnit", 4, ",unit=2", false, "no reply within 50 ms"},
                                         FailureCase{"ExceptionReply", 4, ",coil=2", false,
                                                     "exception 2 (Illegal data address)"}),
                         CaseName());

// Frozen mid-conversation: the write on its way goes unanswered, the masks
// written behind it wait in the mailbox, where each newer one supersedes the
// one before, and the newest reaches the module once it answers again. Both
// changes are said once. (The frozen module may still take the request it
// held, late; a mask superseded in the mailbox never goes out.)
TEST(ModbusBusOverTcp, AModuleThatFallsSilentGetsTheHeldMaskWhenItAnswersAgain) {
  TcpModule module;
  ASSERT_TRUE(module.Started());
  Said said;
  ModbusBus bus({.settings = module.Settings(), .base = 0x220, .report = said.Reporter()});
  InterfaceCard card(bus);
  card.WriteValves(0x01);
  ASSERT_TRUE(module.WaitForWrites(1));

  module.Freeze();
  const std::vector<std::uint8_t> behind{0x02, 0x04, 0x08};
  for (const std::uint8_t mask : behind) card.WriteValves(mask);
  EXPECT_FALSE(card.CardPresent());
  ASSERT_TRUE(said.WaitFor(1));
  module.Thaw();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !module.Masks().empty() && module.Masks().back() == 0x08; }, kWaitMs));
  EXPECT_TRUE(card.CardPresent());
  ASSERT_TRUE(said.WaitFor(2));
  EXPECT_EQ(said.Lines(), (std::vector<std::string>{"Modbus 127.0.0.1 unit 1: no reply within 50 ms",
                                                    "Modbus 127.0.0.1 unit 1: answers again"}));
  const std::vector<std::uint8_t> masks = module.Masks();
  EXPECT_EQ(masks.front(), 0x01);
  int failed = 0;
  for (std::size_t i = 0; i < behind.size(); ++i) {
    const LatchExchange exchange = bus.ExchangeOf(i + 2);
    if (exchange.outcome == LatchExchange::Outcome::Superseded) {
      EXPECT_EQ(std::count(masks.begin(), masks.end(), behind[i]), 0)
          << "superseded mask " << int{behind[i]} << " sent";
    }
    if (exchange.outcome == LatchExchange::Outcome::Failed) {
      ++failed;
      EXPECT_EQ(exchange.reason, "no reply within 50 ms");
    }
  }
  EXPECT_GE(failed, 1) << "the write on its way when the module froze";
  for (const std::uint8_t mask : masks) EXPECT_TRUE(mask == 0x01 || mask == 0x02 || mask == 0x04 || mask == 0x08);
}

// Killed and started again on its port: the connection is made anew.
TEST(ModbusBusOverTcp, AModuleStartedAgainGetsTheHeldMask) {
  TcpModule module;
  ASSERT_TRUE(module.Started());
  Said said;
  ModbusBus bus({.settings = module.Settings(), .base = 0x220, .report = said.Reporter()});
  InterfaceCard card(bus);
  card.WriteValves(0x03);
  ASSERT_TRUE(module.WaitForWrites(1));
  module.Kill();
  card.WriteValves(0x0C);
  ASSERT_TRUE(said.WaitFor(1));
  EXPECT_FALSE(card.CardPresent());
  ASSERT_TRUE(module.Restart());
  ASSERT_TRUE(module.WaitForWrites(2));
  EXPECT_EQ(module.Masks(), (std::vector<std::uint8_t>{0x03, 0x0C}));
  EXPECT_TRUE(card.CardPresent());
}

TEST(ModbusBusOverRtu, AnswersAndSetsTheCoilsOverASerialLine) {
  RtuModule module;
  ASSERT_TRUE(module.Started());
  Said said;
  ModbusBus bus({.settings = module.Settings(), .base = 0x240, .report = said.Reporter()});
  InterfaceCard card(bus);
  card.InterfaceAddress = 0x240;
  EXPECT_TRUE(card.CardPresent());
  const std::vector<std::uint8_t> masks{0x09, 0x06, 0x00};
  for (std::size_t i = 0; i < masks.size(); ++i) {
    card.WriteValves(masks[i]);
    ASSERT_TRUE(module.WaitForWrites(i + 1));
  }
  EXPECT_EQ(module.Masks(), masks);
  EXPECT_EQ(said.Lines(), std::vector<std::string>{});
}

TEST(ModbusBusOverRtu, AGarbledReplyIsACardThatDoesNotAnswer) {
  RtuModule module({.garble = true});
  ASSERT_TRUE(module.Started());
  Said said;
  ModbusBus bus({.settings = module.Settings(), .base = 0x220, .report = said.Reporter()});
  InterfaceCard card(bus);
  EXPECT_FALSE(card.CardPresent());
  ASSERT_TRUE(said.WaitFor(1));
  EXPECT_EQ(said.Lines().front(), "Modbus " + module.Settings().device + " unit 1: malformed reply (Invalid CRC)");
  EXPECT_TRUE(module.Writes().empty());
}

// The program ends right after its last writes (an ending signal's Stop
// mask): the bus goes while a slow line still carries the first, and the
// masks waiting behind it go out before the bus is gone, the last one last.
TEST(ModbusBusOverRtu, TheMasksWaitingWhenTheBusGoesReachTheModule) {
  RtuModule module({.baud = 9600, .pace = true});
  ASSERT_TRUE(module.Started());
  Said said;
  {
    ModbusBus bus({.settings = module.Settings(), .base = 0x220, .report = said.Reporter()});
    InterfaceCard card(bus);
    ASSERT_TRUE(card.CardPresent());
    for (const std::uint8_t mask : std::vector<std::uint8_t>{0x01, 0x02, 0x09}) card.WriteValves(mask);
  }
  ASSERT_TRUE(module.WaitForWrites(2));
  EXPECT_EQ(module.Masks().back(), 0x09);
  EXPECT_EQ(said.Lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sorvenna
