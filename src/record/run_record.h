#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_controller.h"
#include "engine/run_observer.h"
#include "record/record_csv.h"
#include "record/record_file.h"
#include "store/file_calls.h"

namespace sorvenna {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct RecordSetup {
  std::filesystem::path folder;
  std::function<RunContext()> context;  // when Run is pressed; the record fills in the start
  WallClock wallClock;
  // The run controller's clock: the instants of the rows and of the end
  // that no counter reading gives, as time since Run.
  MonotonicClock monotonic;
  // The first failure of a run: a short text for the status line and the
  // whole story for standard error.
  std::function<void(std::string_view status, std::string_view detail)> reportFailure;
  const FileCalls* calls = &FileCalls::Real();
  // A backend whose latch writes are exchanges with a device: each written
  // row waits for its exchange's end and carries its instants.
  const LatchExchanges* exchanges = nullptr;
};

// The file name of a run: its local start time and the method's name, made
// safe for any file system ("2026-12-23T101502-Standard.csv").
std::string RecordFileName(std::chrono::system_clock::time_point start, std::string_view methodName);
// ISO 8601 local time to the millisecond with the zone
// ("2026-12-23T10:15:02.250+01:00").
std::string IsoLocalTime(std::chrono::system_clock::time_point time);

// Writes every run into a file of its own in the folder. The rows of a timer
// message wait in a buffer made once, so that the polling spell only copies
// them; they go to the file when the spell is over. A file that cannot be
// written is given up for the rest of its run, and the run goes on. Over a
// backend with latch exchanges a row waits until its exchange has ended (a
// reply, a failure, or a newer mask), at most a response timeout or two:
// SpellEnded is called again when exchanges end, and the run's end line
// follows its last row.
class RunRecord final : public RunObserver {
 public:
  // Rows one timer message can leave before the spell ends; beyond them the
  // record counts what it lost.
  static constexpr std::size_t kRowCapacity = 16384;

  explicit RunRecord(RecordSetup setup);
  ~RunRecord() override;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  void RunStarting() override;
  void ValveWritten(const ValveWrite& write) override;
  void SpellEnded() override;
  // The program ends: a run in progress is written out as it stands.
  void EndOfProgram();
  // What ends the run in progress from outside its four commands (a signal,
  // the session going): its end line says `how` in place of the word of the
  // state it ends in or of "exit". Nothing when no run is recorded.
  void EndWith(std::string_view how);

  // Rows that wait for their exchanges before they go to the file; none
  // once the file is given up (cut by a full disk), as none will go there.
  bool HoldsRows() const { return file_.IsOpen() && !rows_.empty(); }
  // The file of the run in progress, or of the last one.
  const std::filesystem::path& LastFile() const { return path_; }

 private:
  struct Row {
    ValveWrite write;
    std::uint64_t latchWrite = 0;  // the backend's number of the write, with exchanges
  };
  enum class Rows : std::uint8_t { Settled, All };

  void Open();
  void Flush(Rows rows = Rows::Settled);
  void Finish(std::string_view how);
  long double SecondsSinceRun() const;
  void Cut(int error);
  void ReportOnce(std::string_view status, const std::string& detail);
  void SayFailure();

  struct Failure {
    std::string status, detail;
  };

  RecordSetup setup_;
  RecordFile file_;
  std::filesystem::path path_;
  std::vector<Row> rows_;
  std::string text_;
  std::int64_t rowsInFile_ = 0;
  std::int64_t lost_ = 0;
  std::optional<WriteCause> end_;
  std::optional<long double> endInstant_;  // of the row that ended the run
  std::optional<std::string> endReason_;   // said by EndWith
  std::int64_t runZeroNs_ = 0;
  bool failureReported_ = false;
  std::optional<Failure> failure_;  // met, not yet said
};

}  // namespace sorvenna
