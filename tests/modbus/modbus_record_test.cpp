// The run record over a backend whose latch writes are exchanges with a
// module: each written row waits for its exchange's end and carries when
// the frame went out, when the reply came, or why none did; the run's end
// line follows its last row. The exchanges are scripted here; the window
// test has them from pymodbus.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "exchange_columns.h"
#include "record/record_reader.h"
#include "record/run_record.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

using Outcome = LatchExchange::Outcome;

// Stands in for the bus: writes are numbered from 1 in the order of the Write calls, and a test
// ends each by its number when it likes. The record holds a pointer to this object, so what a test
// scripts between two calls is what the record finds at the next one.
class ScriptedExchanges final : public LatchExchanges {
 public:
  // The program writes the latch once more.
  void Write() { ++last_; }
  void End(std::uint64_t write, LatchExchange exchange) { ended_[write] = std::move(exchange); }
  std::uint64_t LastLatchWrite() const override { return last_; }
  LatchExchange ExchangeOf(std::uint64_t write) const override {
    const auto found = ended_.find(write);
    // A write not yet ended gives a default LatchExchange, which the record takes as still waiting
    // for its reply.
    return found == ended_.end() ? LatchExchange{} : found->second;
  }

 private:
  std::uint64_t last_ = 0;
  std::map<std::uint64_t, LatchExchange> ended_;
};

// The reading serves as the planned time too. With written false the row stands for a mask that
// did not go to the latch, and Written then counts no exchange for it.
ValveWrite Row(WriteCause cause, std::uint8_t mask, std::optional<long double> reading, bool written = true) {
  return {.cause = cause,
          .written = written,
          .mask = mask,
          .cycle = 0,
          .event = {},
          .reading = reading,
          .planned = reading};
}

class ModuleRecordTest : public testing::Test {
 protected:
  // Both clocks stand still, so the only times that differ between rows are those given in the
  // rows and the scripted exchanges.
  ModuleRecordTest()
      : record_(RecordSetup{.folder = dir_.Path(),
                            .context =
                                [] {
                                  RunContext context;
                                  context.method = DefaultSettings().Methods[0];
                                  context.card = "modbus-tcp";
                                  context.cardSettings =
                                      "modbus-tcp:127.0.0.1:502,unit=1,coil=0 response timeout 50 ms";
                                  return context;
                                },
                            .wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(24)); },
                            .monotonic = [] { return std::int64_t{0}; },
                            .reportFailure = {},
                            .calls = &FileCalls::Real(),
                            .exchanges = &exchanges_}) {}

  // The program's write of a mask with the record's row for it.
  void Written(const ValveWrite& row) {
    // Counted first, so that LastLatchWrite already gives this row's number when the record is
    // told of the row.
    if (row.written) exchanges_.Write();
    record_.ValveWritten(row);
  }
  std::string Text() const {
    const std::vector<std::string> names = dir_.Names();
    EXPECT_EQ(names.size(), 1u);
    const Bytes bytes = ReadBytes(dir_.Path() / names.front());
    return {bytes.begin(), bytes.end()};
  }
  RecordedRun Read() const {
    const RecordReadResult read = ReadRunRecord(Text());
    EXPECT_TRUE(read.run) << read.error;
    // A text that cannot be read fails the check above and gives an empty run, so the caller can
    // go on without an empty optional.
    return read.run.value_or(RecordedRun{});
  }

  // The record is built from the directory and the exchanges, so both are declared before it and
  // outlive it.
  ScratchDir dir_{"sorvenna-module-record"};
  ScriptedExchanges exchanges_;
  RunRecord record_;
};

// Exchanges are ended a few at a time, with SpellEnded after each step and the file read back, to
// see which rows have gone out by then.
TEST_F(ModuleRecordTest, RowsWaitForTheirExchangesAndTheEndLineForTheLastRow) {
  record_.RunStarting();
  Written(Row(WriteCause::RunStart, 1, std::nullopt));
  record_.SpellEnded();
  EXPECT_TRUE(Read().rows.empty()) << "a row went out before its reply";

  exchanges_.End(1, {Outcome::Answered, 0.000120L, 0.000480L, ""});
  Written(Row(WriteCause::Event, 2, 0.5L));
  Written(Row(WriteCause::Event, 4, 0.5L));
  Written(Row(WriteCause::Event, 8, 0.6L, false));
  record_.SpellEnded();
  // Only write 1 has ended. Write 2 holds back its own row and those behind it, even the unwritten
  // one, which has no reply to wait for: the file keeps the order of the rows.
  ASSERT_EQ(Read().rows.size(), 1u);

  exchanges_.End(2, {Outcome::Superseded, {}, {}, ""});
  exchanges_.End(3, {Outcome::Failed, 0.500130L, {}, "no reply within 50 ms"});
  Written(Row(WriteCause::Stop, 9, std::nullopt));
  record_.SpellEnded();
  RecordedRun run = Read();
  // Writes 1 to 3 have ended, which frees their rows and the unwritten one between them and the
  // Stop row; that row still waits for write 4.
  EXPECT_EQ(run.rows.size(), 4u);
  EXPECT_FALSE(run.end) << "the end line before the Stop row";

  exchanges_.End(4, {Outcome::Answered, 0.700100L, 0.700500L, ""});
  record_.SpellEnded();
  run = Read();
  EXPECT_EQ(run.Head("card settings"), "modbus-tcp:127.0.0.1:502,unit=1,coil=0 response timeout 50 ms");
  const std::vector<ExchangeCells> cells = ExchangeColumnsOf(Text());
  // The loop below uses one index for the cells, the rows and the expected values, so the lengths
  // are settled first.
  ASSERT_EQ(cells.size(), run.rows.size());
  ASSERT_EQ(run.rows.size(), 5u);
  EXPECT_EQ(run.end, "stop");
  struct Expected {
    std::optional<long double> sent, reply;
    const char* text;
  };
  // One entry a row, in the order written. A superseded mask has neither time, a failed one has
  // the time it was sent and the reason in place of a reply, and the unwritten row leaves all
  // three cells empty.
  const Expected expected[] = {{0.000120L, 0.000480L, "answered"},
                               {{}, {}, "superseded"},
                               {0.500130L, {}, "no reply within 50 ms"},
                               {{}, {}, ""},
                               {0.700100L, 0.700500L, "answered"}};
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].replyText, expected[i].text);
    EXPECT_EQ(cells[i].sent.has_value(), expected[i].sent.has_value());
    EXPECT_EQ(cells[i].reply.has_value(), expected[i].reply.has_value());
    if (cells[i].sent) {
      // The times have been through decimal text, so they are compared within a nanosecond, not
      // for equality.
      EXPECT_NEAR(static_cast<double>(*cells[i].sent), static_cast<double>(*expected[i].sent), 1e-9);
    }
    if (cells[i].reply) {
      EXPECT_NEAR(static_cast<double>(*cells[i].reply), static_cast<double>(*expected[i].reply), 1e-9);
    }
  }
}

// The program ends, or Run is pressed again, before a reply came: the rows
// go to the file as they stand.
TEST_F(ModuleRecordTest, TheProgramsEndWritesRowsStillWaitingForTheirReply) {
  record_.RunStarting();
  Written(Row(WriteCause::RunStart, 1, std::nullopt));
  record_.SpellEnded();
  // Write 1 is never ended in the script, so it is this call, not a reply, that lets the row out.
  record_.EndOfProgram();
  const RecordedRun run = Read();
  ASSERT_EQ(run.rows.size(), 1u);
  EXPECT_EQ(ExchangeColumnsOf(Text()).at(0).replyText, "no reply yet");
  EXPECT_EQ(run.end, "exit");
}

}  // namespace
}  // namespace sorvenna
