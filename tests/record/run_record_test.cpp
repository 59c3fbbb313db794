// The record of runs over real files in a scratch folder: one file per run,
// rows reaching it only once the spell is over, every way a run ends, and
// a disk that takes no more.
#include "record/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "record/record_reader.h"
#include "reliability/scripted_file_calls.h"
#include "support/allocation_count.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

// 2026-12-23 10:15:02 UTC.
const auto kStart = std::chrono::system_clock::time_point(std::chrono::seconds(1'798'020'902));

ValveWrite EventWrite(std::uint8_t event, long double reading) {
  return {.cause = WriteCause::Event,
          .written = true,
          .mask = static_cast<std::uint8_t>(event & 15),
          .cycle = 0,
          .event = event,
          .reading = reading,
          .planned = event * 0.1L};
}
// Event, reading and plan stay empty, as a command comes at no planned time. The instant that
// EndInstants finds in such a row is therefore supplied by the record itself.
ValveWrite CommandWrite(WriteCause cause) {
  return {.cause = cause, .written = true, .mask = 9, .cycle = 0, .event = {}, .reading = {}, .planned = {}};
}
// The start has a plan of 0 but no reading, so its row must come back from the file without one.
ValveWrite StartWrite() {
  return {.cause = WriteCause::RunStart,
          .written = true,
          .mask = 0,
          .cycle = 0,
          .event = 0,
          .reading = {},
          .planned = 0.0L};
}

// The byte budget of a disk that fills up: writes beyond it fail, and so do
// the next g_writesRefused writes whatever the budget.
std::size_t g_diskLeft = 0;
// Each write counts this down while there is budget left, even below zero, so a test assigns the
// number it wants rather than adding to it.
int g_writesRefused = 0;
// Behaves as write does near the end of a disk: with 1000 bytes left, a write of 1200 moves 1000
// and returns 1000, and only the next call fails. The caller has to take a short count as a part
// written, not as an error.
ssize_t FillingWrite(int fd, const void* buffer, std::size_t count) {
  if (g_diskLeft == 0 || g_writesRefused-- > 0) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t moved = std::min(count, g_diskLeft);
  g_diskLeft -= moved;
  return FileCalls::Real().Write(fd, buffer, moved);
}
// Static, because the setup takes only the address of the calls, which must outlive the record.
// All calls but Write stay real, so files are still created, synced and closed on the real disk.
const FileCalls& FillingDisk() {
  static const FileCalls calls = [] {
    FileCalls filling = FileCalls::Real();
    filling.Write = FillingWrite;
    return filling;
  }();
  return calls;
}

class RunRecordTest : public testing::Test {
 protected:
  RunRecordTest() {
    // The sign in a POSIX TZ is the reverse of the usual one: CET-1 lies one hour ahead of UTC,
    // which gives the +01:00 and the hour 11 in the expected texts wherever the tests run. No
    // summer time rule is given.
    setenv("TZ", "CET-1", 1);
    tzset();
  }
  ~RunRecordTest() override {
    unsetenv("TZ");
    tzset();
  }

  // The callbacks read the fixture's members at the time of the call, so a test can move the
  // clocks or change the context after the record is built. A second call destroys the earlier
  // record, and references to it end there.
  RunRecord& Record(const FileCalls& calls = FileCalls::Real()) {
    record_ = std::make_unique<RunRecord>(RecordSetup{.folder = dir_.Path(),
                                                      .context = [this] { return context_; },
                                                      .wallClock = [this] { return now_; },
                                                      .monotonic = [this] { return monotonicNs_; },
                                                      .reportFailure =
                                                          [this](std::string_view status, std::string_view detail) {
                                                            // Status and detail are copied into one string, so a
                                                            // single search can check both and nothing hangs on
                                                            // the views after the call.
                                                            reports_.push_back(std::string(status) + " | " +
                                                                               std::string(detail));
                                                          },
                                                      .calls = &calls});
    return *record_;
  }
  std::string Text(const std::string& name) const {
    const Bytes bytes = ReadBytes(dir_.Path() / name);
    return {bytes.begin(), bytes.end()};
  }
  // A file that cannot be read fails the test here but gives an empty run, so the checks that
  // follow still execute without touching a missing value.
  RecordedRun Read(const std::string& name) const {
    const RecordReadResult read = ReadRunRecord(Text(name));
    EXPECT_TRUE(read.run) << read.error;
    return read.run.value_or(RecordedRun{});
  }

  ScratchDir dir_{"sorvenna-record"};
  RunContext context_ = [] {
    RunContext context;
    context.method = DefaultSettings().Methods[0];
    context.cardAddress = 0x220;
    context.card = "simulated";
    return context;
  }();
  std::chrono::system_clock::time_point now_ = kStart;
  // Not zero, so an instant written without subtracting the start of the run would show up as
  // seconds too many.
  std::int64_t monotonicNs_ = 7'000'000'000;
  std::vector<std::string> reports_;
  // Declared last and so destroyed first, while the clocks, the context and the reports its
  // callbacks use still exist.
  std::unique_ptr<RunRecord> record_;
};

// The command's row is only buffered by the first call; the end of the spell is what lets it reach
// the file.
void EndBy(RunRecord& record, WriteCause cause) {
  record.ValveWritten(CommandWrite(cause));
  record.SpellEnded();
}

// kStart is 10:15:02 UTC, hence 11:15:02 in the fixture's zone. The last part is the name of the
// method in the context.
const std::string kFirstName = "2026-12-23T111502-Standard.csv";

TEST_F(RunRecordTest, RowsReachTheFileOnlyOnceTheSpellIsOver) {
  RunRecord& record = Record();
  record.RunStarting();
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{kFirstName});
  EXPECT_EQ(Read(kFirstName).Head("start"), "2026-12-23T11:15:02.000+01:00");
  EXPECT_EQ(Read(kFirstName).rows.size(), 1u);
  const std::size_t before = Text(kFirstName).size();
  // Counted around the writes alone: within a spell, a row may neither allocate nor touch the
  // file, so its buffer has to be there beforehand.
  const long allocationsBefore = AllocationsSoFar();
  for (std::uint8_t event = 1; event <= 99; ++event) record.ValveWritten(EventWrite(event, event * 0.1L + 0.001L));
  EXPECT_EQ(AllocationsSoFar(), allocationsBefore);
  EXPECT_EQ(Text(kFirstName).size(), before);
  record.SpellEnded();
  const RecordedRun run = Read(kFirstName);
  ASSERT_EQ(run.rows.size(), 100u);
  EXPECT_FALSE(run.end);  // the run goes on
  // Row 0 is the start, so index 99 is event 99, read one millisecond after its plan.
  EXPECT_NEAR(*run.rows[99].LatenessUs(), 1000.0, 1e-6);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RunRecordTest, RowsBeyondTheBufferOfOneMessageAreCountedAsLost) {
  RunRecord& record = Record();
  record.RunStarting();
  // No spell ends inside this loop, so the last 7 rows find the buffer full. The remainder keeps
  // the event within 1 to 99: row 98 gives 99 and row 99 gives 1 again.
  for (std::size_t row = 0; row < RunRecord::kRowCapacity + 7; ++row) {
    record.ValveWritten(EventWrite(static_cast<std::uint8_t>(1 + row % 99), 0.1L * static_cast<long double>(row)));
  }
  record.SpellEnded();
  // The next message has room again.
  record.ValveWritten(EventWrite(1, 100.0L));
  EndBy(record, WriteCause::Stop);
  const RecordedRun run = Read(kFirstName);
  // The full buffer, then the event and the Stop that came once it had been emptied. The count of
  // lost rows stays at 7 to the end of the file.
  EXPECT_EQ(run.rows.size(), RunRecord::kRowCapacity + 2);
  EXPECT_EQ(run.lost, 7);
  EXPECT_EQ(run.end, "stop");
}

struct EndCase {
  const char* name;
  std::function<void(RunRecord&)> end;
  const char* how;
};

class RunEnds : public RunRecordTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RunEnds, LeaveACompleteFileThatSaysHow) {
  RunRecord& record = Record();
  record.RunStarting();
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  // Left in the buffer on purpose. Exit and RunAgain end no spell, so EndOfProgram and RunStarting
  // must themselves bring this row to the file, or the count below would be 1.
  record.ValveWritten(EventWrite(1, 0.1L));
  GetParam().end(record);
  const RecordedRun run = Read(kFirstName);
  EXPECT_EQ(run.end, GetParam().how);
  EXPECT_FALSE(run.cut);
  EXPECT_GE(run.rows.size(), 2u);
  // Later writes belong to no run.
  const std::string complete = Text(kFirstName);
  record.ValveWritten(CommandWrite(WriteCause::Clean));
  record.SpellEnded();
  // In the RunAgain case a second run has begun by now with a file of its own, so the check is
  // only that the first file keeps its bytes.
  EXPECT_EQ(Text(kFirstName), complete);
}

INSTANTIATE_TEST_SUITE_P(Ways, RunEnds,
                         testing::Values(EndCase{"Stop", [](RunRecord& r) { EndBy(r, WriteCause::Stop); }, "stop"},
                                         EndCase{"Pause", [](RunRecord& r) { EndBy(r, WriteCause::Pause); }, "pause"},
                                         EndCase{"Clean", [](RunRecord& r) { EndBy(r, WriteCause::Clean); }, "clean"},
                                         EndCase{"OwnEnd", [](RunRecord& r) { EndBy(r, WriteCause::RunEnd); },
                                                 "end of run"},
                                         EndCase{"Exit", [](RunRecord& r) { r.EndOfProgram(); }, "exit"},
                                         EndCase{"RunAgain", [](RunRecord& r) { r.RunStarting(); }, "run again"}),
                         CaseName());

// The run's ends by command or from outside: the instants come from the
// monotonic clock as time since Run, with no counter read for them.
struct InstantCase {
  const char* name;
  std::function<void(RunRecord&)> end;
  const char* how;
  bool endsWithARow;  // the ending command's row carries the instant
};

class EndInstants : public RunRecordTest, public testing::WithParamInterface<InstantCase> {};

TEST_P(EndInstants, ComeFromTheMonotonicClockSinceRun) {
  RunRecord& record = Record();
  monotonicNs_ = 100'000'000'000;
  record.RunStarting();
  // Time 0 is the start write, not RunStarting. Counted from RunStarting, the end would be 2.34571
  // instead of 2.34567, and the tolerance of 1e-9 would catch these 40 µs.
  monotonicNs_ += 40'000;  // Run's own work before the counter starts
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  record.ValveWritten(EventWrite(1, 0.1L));
  record.SpellEnded();
  monotonicNs_ += 2'345'670'000;
  // The wall clock moves by a slightly different amount than the monotonic one, so the checks can
  // tell which clock each value came from: 2.34567 s since Run, but 11:15:04.346 as the time of
  // day.
  now_ += std::chrono::milliseconds(2346);
  GetParam().end(record);
  const RecordedRun run = Read(kFirstName);
  EXPECT_EQ(run.end, GetParam().how);
  ASSERT_TRUE(run.endSinceRun);
  EXPECT_NEAR(*run.endSinceRun, 2.34567, 1e-9);
  EXPECT_EQ(run.endTime, "2026-12-23T11:15:04.346+01:00");
  ASSERT_EQ(run.rows.size(), GetParam().endsWithARow ? 3u : 2u);
  EXPECT_FALSE(run.rows[0].Reading());  // the first mask comes before time 0
  if (GetParam().endsWithARow) {
    EXPECT_EQ(run.rows[2].Reading(), 2.34567);
    // A command has no plan, and without a plan there is no lateness to work out, although the
    // reading is there.
    EXPECT_FALSE(run.rows[2].Planned());
    EXPECT_FALSE(run.rows[2].LatenessUs());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndInstants,
    testing::Values(InstantCase{"Stop", [](RunRecord& r) { EndBy(r, WriteCause::Stop); }, "stop", true},
                    InstantCase{"Pause", [](RunRecord& r) { EndBy(r, WriteCause::Pause); }, "pause", true},
                    InstantCase{"Clean", [](RunRecord& r) { EndBy(r, WriteCause::Clean); }, "clean", true},
                    InstantCase{"Exit", [](RunRecord& r) { r.EndOfProgram(); }, "exit", false},
                    InstantCase{"SignalThenStop",
                                [](RunRecord& r) {
                                  // The reason given first stands: the Stop that follows still
                                  // adds its row but does not turn the end into "stop".
                                  r.EndWith("signal SIGTERM");
                                  EndBy(r, WriteCause::Stop);
                                },
                                "signal SIGTERM", true},
                    InstantCase{"SignalAtExit",
                                [](RunRecord& r) {
                                  // Here too the reason wins over the "exit" that EndOfProgram
                                  // would write by itself.
                                  r.EndWith("session ended");
                                  r.EndOfProgram();
                                },
                                "session ended", false}),
    CaseName());

TEST_F(RunRecordTest, AReasonSaidWithNoRunRecordedIsNotCarriedIntoTheNext) {
  RunRecord& record = Record();
  // No run is open, so the reason must be dropped; if it were kept, the Stop below would be
  // recorded as a signal.
  record.EndWith("signal SIGHUP");
  record.RunStarting();
  EndBy(record, WriteCause::Stop);
  EXPECT_EQ(Read(kFirstName).end, "stop");
}

TEST_F(RunRecordTest, EveryRunHasAFileOfItsOwnWithASafeName) {
  RunRecord& record = Record();
  // Slashes, the space and the byte 0xE9 each become an underscore, while dots stay: the result is
  // ".._a_b__", which can no longer lead out of the folder.
  context_.method.Name.Assign("../a b/\xE9");
  // The clock stands still, so all three runs want the same name, and the later ones must take -2
  // and -3 instead of overwriting the first.
  for (int run = 0; run < 3; ++run) {
    record.RunStarting();
    EndBy(record, WriteCause::Stop);
  }
  // The plain name comes last because '-' sorts before '.'.
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"2026-12-23T111502-.._a_b__-2.csv", "2026-12-23T111502-.._a_b__-3.csv",
                                      "2026-12-23T111502-.._a_b__.csv"}));
  EXPECT_EQ(RecordFileName(kStart, "Flush_2.b-c"), "2026-12-23T111502-Flush_2.b-c.csv");
  EXPECT_EQ(RecordFileName(kStart, ""), "2026-12-23T111502-.csv");
}

TEST_F(RunRecordTest, AFullDiskCutsTheRecordSaysItOnceAndTheNextRunTriesAgain) {
  RunRecord& record = Record(FillingDisk());
  g_diskLeft = 1000;  // the head and a few rows
  record.RunStarting();
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  // Each event is a spell of its own, so the rows go out one by one and the budget runs out
  // between them. The spells after that must neither write nor report again.
  for (std::uint8_t event = 1; event <= 40; ++event) {
    record.ValveWritten(EventWrite(event, event * 0.1L));
    record.SpellEnded();
  }
  EndBy(record, WriteCause::Stop);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("Record cut | the run record "), std::string::npos) << reports_[0];
  EXPECT_NE(reports_[0].find(kFirstName + " is cut after row "), std::string::npos) << reports_[0];
  const std::string text = Text(kFirstName);
  // The last write was moved in part, up to the final byte of the budget, so there was no room
  // left for a line that tells of the cut.
  EXPECT_EQ(text.size(), 1000u);
  const RecordedRun run = Read(kFirstName);
  EXPECT_FALSE(run.end);
  EXPECT_GT(run.rows.size(), 2u);
  EXPECT_LT(run.rows.size(), 40u);
  // The rows that stand are the first ones, in order.
  for (std::size_t i = 1; i < run.rows.size(); ++i) EXPECT_EQ(run.rows[i].Event(), static_cast<int>(i));

  // Creating a file is not a Write and still succeeds, so this run leaves an empty file and a
  // report of its own.
  g_diskLeft = 0;
  now_ += std::chrono::seconds(5);
  record.RunStarting();
  record.SpellEnded();
  ASSERT_EQ(reports_.size(), 2u);
  const std::string second = "2026-12-23T111507-Standard.csv";
  EXPECT_EQ(Text(second), "");
  // A write refused while the cut line still fits: the file says where it ends.
  g_diskLeft = 2000;
  now_ += std::chrono::seconds(5);
  record.RunStarting();
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  // Refuses just the write of the rows below. The budget is still there, so the next write, the
  // line that tells of the cut, goes through.
  g_writesRefused = 1;
  for (std::uint8_t event = 1; event <= 20; ++event) record.ValveWritten(EventWrite(event, event * 0.1L));
  record.SpellEnded();
  g_writesRefused = 0;
  ASSERT_EQ(reports_.size(), 3u);
  const RecordedRun third = Read("2026-12-23T111512-Standard.csv");
  EXPECT_EQ(third.cut, "No space left on device");
  EXPECT_EQ(third.rows.size(), 1u);
  // The refused write moved no bytes, so the start row before it is whole and the cut line begins
  // on a fresh line.
  EXPECT_FALSE(third.lastRowBroken);
}

// The calls of a run that ends by Stop, and the file they leave.
void RunToStop(RunRecord& record) {
  record.RunStarting();
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  record.ValveWritten(EventWrite(1, 0.1L));
  EndBy(record, WriteCause::Stop);
}

// Gives the index from the front. With the calls Write, Sync, Close, the search from the back
// finds Sync one step in; two steps remain to rend, and 2 - 1 gives index 1.
std::size_t LastCallOf(reliability::FileCall call) {
  const auto& calls = reliability::CallsMade();
  const auto found = std::find(calls.rbegin(), calls.rend(), call);
  EXPECT_NE(found, calls.rend()) << reliability::NameOf(call);
  return static_cast<std::size_t>(calls.rend() - found) - 1;
}

struct CloseFault {
  const char* name;
  reliability::FileCall call;  // its last one in the run fails
  int error;
  bool endStands;    // the file still says the run ended
  const char* said;  // on standard error
};

class ClosingFaults : public RunRecordTest, public testing::WithParamInterface<CloseFault> {};

TEST_F(RunRecordTest, TheEndLineIsOnTheDiskBeforeTheFileIsClosed) {
  using reliability::FileCall;
  RunRecord& record = Record(reliability::ScriptedCalls());
  reliability::StartPlan({});
  RunToStop(record);
  const std::vector<FileCall>& calls = reliability::CallsMade();
  ASSERT_GE(calls.size(), 4u);
  // The order matters: a sync before the last write would leave the end line out of it, and after
  // the close the descriptor could no longer be synced.
  EXPECT_EQ(std::vector<FileCall>(calls.end() - 4, calls.end()),
            (std::vector<FileCall>{FileCall::Write, FileCall::Stat, FileCall::Sync, FileCall::Close}));
  EXPECT_EQ(Read(kFirstName).end, "stop");
  EXPECT_TRUE(reports_.empty());
}

TEST_P(ClosingFaults, AreSaidAsAnyRecordFailureAndLeaveNoFalseEnd) {
  const CloseFault& fault = GetParam();
  RunRecord& record = Record(reliability::ScriptedCalls());
  reliability::StartPlan({});
  RunToStop(record);
  // The first run is a rehearsal without faults. The second makes the same calls in the same
  // order, so the index found here strikes the same call there.
  const std::size_t strike = LastCallOf(fault.call);
  // A later minute gives the second run a name without a suffix, apart from the rehearsal's file.
  now_ += std::chrono::minutes(1);
  const std::string name = "2026-12-23T111602-Standard.csv";
  reliability::StartPlan({.failures = {{strike, fault.error}}, .exitAfterCall = std::nullopt});
  RunToStop(record);
  const RecordedRun run = Read(name);
  // A refused close comes after the end line was written and synced, so that end stays true. When
  // the sync or the end line itself fails, the file must not claim an end.
  EXPECT_EQ(run.end.has_value(), fault.endStands);
  if (!fault.endStands) {
    EXPECT_EQ(run.cut, std::generic_category().message(fault.error));
  }
  // The start, the event and the Stop: these rows went out before the call that fails, so they
  // survive each of the faults.
  EXPECT_EQ(run.rows.size(), 3u);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].starts_with("Record cut | the run record ")) << reports_[0];
  EXPECT_NE(reports_[0].find(name), std::string::npos) << reports_[0];
  EXPECT_NE(reports_[0].find(fault.said), std::string::npos) << reports_[0];
  // The next run starts clean.
  now_ += std::chrono::minutes(1);
  reliability::StartPlan({});
  RunToStop(record);
  EXPECT_EQ(reports_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Calls, ClosingFaults,
                         testing::Values(CloseFault{"SyncRefused", reliability::FileCall::Sync, EIO, false,
                                                    "is cut after row 3: Input/output error"},
                                         CloseFault{"EndLineRefused", reliability::FileCall::Write, ENOSPC, false,
                                                    "is cut after row 3: No space left on device"},
                                         CloseFault{
                                             "CloseRefused", reliability::FileCall::Close, EIO, true,
                                             "could not be closed: Input/output error; it may not hold the whole run"}),
                         CaseName());

TEST_F(RunRecordTest, AFolderThatIsGoneIsSaidOnceAndNothingElseHappens) {
  RunRecord& record = Record();
  record.RunStarting();
  record.ValveWritten(StartWrite());
  record.SpellEnded();
  // The run is still open. On POSIX, writing to a deleted file that is held open succeeds, so the
  // "No such file or directory" expected below has to come from a call that goes by the name.
  std::filesystem::remove_all(dir_.Path());
  record.ValveWritten(EventWrite(1, 0.1L));
  record.SpellEnded();
  record.ValveWritten(EventWrite(2, 0.2L));
  record.SpellEnded();
  EndBy(record, WriteCause::Stop);
  // Two events and the Stop came after the folder went, yet the failure is reported once for the
  // run.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("Record cut | the run record "), std::string::npos) << reports_[0];
  EXPECT_NE(reports_[0].find(": No such file or directory; the run goes on without it"), std::string::npos)
      << reports_[0];
  // Said once Run is done, after the state's word has gone to the status box.
  record.RunStarting();
  // The failure to create the file is held back here and reported only when the spell ends.
  EXPECT_EQ(reports_.size(), 1u);
  record.SpellEnded();
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_NE(reports_[1].find("No record | cannot create the run record"), std::string::npos) << reports_[1];
  // Puts back the folder removed above, so the fixture is torn down with it in place.
  std::filesystem::create_directory(dir_.Path());
}

}  // namespace
}  // namespace sorvenna
