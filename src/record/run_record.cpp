#include "record/run_record.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace sorvenna {

namespace {

// The status box holds a dozen characters: the reason goes to standard error.
constexpr std::string_view kNotWritten = "No record";
constexpr std::string_view kCut = "Record cut";

// Runs started within the same second of the same method get a number.
constexpr int kNameAttempts = 100;

std::tm LocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// Date and time of day, with the given separator between hours, minutes and
// seconds ("" for a file name).
std::string DateTime(const std::tm& time, const char* separator) {
  char text[64] = {};
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d%s%02d%s%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, separator, time.tm_min, separator, time.tm_sec);
  return text;
}

std::string Zone(const std::tm& time) {
  const long offset = time.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[48] = {};
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::string SafeName(std::string_view name) {
  std::string safe;
  for (const char c : name) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    safe += plain ? c : '_';
  }
  return safe;
}

bool EndsTheRun(const ValveWrite& write) {
  return write.written && write.cause != WriteCause::RunStart && write.cause != WriteCause::Event &&
         write.cause != WriteCause::CycleEnd;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

}  // namespace

std::string RecordFileName(std::chrono::system_clock::time_point start, std::string_view methodName) {
  return DateTime(LocalTime(start), "") + "-" + SafeName(methodName) + ".csv";
}

std::string IsoLocalTime(std::chrono::system_clock::time_point time) {
  const std::tm local = LocalTime(time);
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const auto milliseconds = static_cast<int>((sinceEpoch % 1000 + 1000) % 1000);
  char fraction[8] = {};
  std::snprintf(fraction, sizeof fraction, ".%03d", milliseconds);
  return DateTime(local, ":") + fraction + Zone(local);
}

RunRecord::RunRecord(RecordSetup setup) : setup_(std::move(setup)), file_(*setup_.calls) {
  rows_.reserve(kRowCapacity);
}

RunRecord::~RunRecord() { EndOfProgram(); }

void RunRecord::RunStarting() {
  if (file_.IsOpen()) {
    Flush(Rows::All);
    Finish("run again");
  }
  Open();
}

void RunRecord::ValveWritten(const ValveWrite& write) {
  if (!file_.IsOpen()) return;
  // The counter restarts right after the run's first mask: time 0.
  if (write.cause == WriteCause::RunStart) runZeroNs_ = setup_.monotonic();
  ValveWrite row = write;
  const bool command = !write.reading && write.cause != WriteCause::RunStart;
  if (command) row.reading = SecondsSinceRun();
  if (EndsTheRun(row)) {
    end_ = row.cause;
    endInstant_ = row.reading;
  }
  if (rows_.size() == rows_.capacity()) {
    ++lost_;
    return;
  }
  rows_.push_back({row, setup_.exchanges != nullptr ? setup_.exchanges->LastLatchWrite() : 0});
}

void RunRecord::EndWith(std::string_view how) {
  if (file_.IsOpen()) endReason_ = std::string(how);
}

long double RunRecord::SecondsSinceRun() const {
  constexpr long double kNsPerSecond = 1e9L;
  return static_cast<long double>(setup_.monotonic() - runZeroNs_) / kNsPerSecond;
}

void RunRecord::SpellEnded() {
  if (file_.IsOpen()) {
    Flush();
    if (end_ && rows_.empty()) Finish(CauseWord(*end_));
  }
  SayFailure();
}

void RunRecord::EndOfProgram() {
  if (file_.IsOpen()) {
    Flush(Rows::All);
    Finish("exit");
  }
  SayFailure();
}

void RunRecord::Open() {
  failureReported_ = false;
  rows_.clear();
  rowsInFile_ = 0;
  lost_ = 0;
  end_.reset();
  endInstant_.reset();
  endReason_.reset();
  runZeroNs_ = setup_.monotonic();
  RunContext context = setup_.context();
  const auto start = setup_.wallClock();
  context.start = IsoLocalTime(start);
  context.latchExchanges = setup_.exchanges != nullptr;
  const std::string name = RecordFileName(start, context.method.Name.View());
  int error = EEXIST;
  for (int attempt = 1; attempt <= kNameAttempts && error == EEXIST; ++attempt) {
    const std::string numbered =
        attempt == 1 ? name : name.substr(0, name.size() - 4) + "-" + std::to_string(attempt) + ".csv";
    path_ = setup_.folder / numbered;
    error = file_.Create(path_);
  }
  if (error != 0) {
    ReportOnce(kNotWritten, "cannot create the run record " + path_.string() + ": " + ErrorText(error) +
                                "; the run goes on without it");
    return;
  }
  error = file_.Append(FormatRecordHead(context));
  if (error != 0) Cut(error);
}

void RunRecord::Flush(Rows which) {
  if (rows_.empty() && lost_ == 0) return;
  text_.clear();
  std::size_t taken = 0;
  for (; taken < rows_.size(); ++taken) {
    const Row& row = rows_[taken];
    if (setup_.exchanges == nullptr) {
      AppendRecordRow(row.write, text_);
      continue;
    }
    const LatchExchange exchange = row.write.written ? setup_.exchanges->ExchangeOf(row.latchWrite) : LatchExchange{};
    if (which == Rows::Settled && row.write.written && exchange.outcome == LatchExchange::Outcome::Pending) break;
    AppendRecordRow(row.write, text_, &exchange);
  }
  // The lost rows came after every row the buffer holds.
  const bool allTaken = taken == rows_.size();
  if (lost_ != 0 && allTaken) text_ += FormatLostLine(lost_);
  if (allTaken) lost_ = 0;
  const auto rows = static_cast<std::int64_t>(taken);
  rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(taken));
  if (text_.empty()) return;
  const int error = file_.Append(text_);
  if (error != 0) {
    Cut(error);
    return;
  }
  rowsInFile_ += rows;
}

// The end line counts only once the whole file is on the disk: a sync that
// fails takes it back and cuts the record there instead.
void RunRecord::Finish(std::string_view how) {
  const std::int64_t rowsEnd = file_.Size();
  const std::string time = IsoLocalTime(setup_.wallClock());
  const RunEnd end{.how = endReason_ ? std::string_view(*endReason_) : how,
                   .rows = rowsInFile_,
                   .sinceRun = endInstant_.value_or(SecondsSinceRun()),
                   .time = time};
  int error = file_.Append(FormatEndLine(end));
  if (error == 0) error = file_.Sync();
  if (error != 0) {
    file_.TruncateTo(rowsEnd);
    Cut(error);
    return;
  }
  error = file_.Close();
  if (error != 0) {
    ReportOnce(kCut, "the run record " + path_.string() + " could not be closed: " + ErrorText(error) +
                         "; it may not hold the whole run");
  }
}

// What reached the file stays; a line broken off is ended, and the cut is
// said in the file if the file still takes it.
void RunRecord::Cut(int error) {
  std::string cut = file_.AtLineStart() ? "" : "\r\n";
  cut += FormatCutLine(rowsInFile_, ErrorText(error));
  file_.Append(cut);
  file_.Close();
  rows_.clear();
  ReportOnce(kCut, "the run record " + path_.string() + " is cut after row " + std::to_string(rowsInFile_) + ": " +
                       ErrorText(error) + "; the run goes on without it");
}

void RunRecord::ReportOnce(std::string_view status, const std::string& detail) {
  if (failureReported_) return;
  failureReported_ = true;
  failure_ = Failure{std::string(status), detail};
}

// Said once the command or timer message that met the failure is done, so
// that the state's own word in the status box ("Run") does not cover it.
void RunRecord::SayFailure() {
  if (!failure_) return;
  const Failure failure = *failure_;
  failure_.reset();
  if (setup_.reportFailure) setup_.reportFailure(failure.status, failure.detail);
}

}  // namespace sorvenna
