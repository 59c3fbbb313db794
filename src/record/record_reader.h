#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run_observer.h"

namespace sorvenna {

// One row of a run record as the file holds it, in 24 bytes, so that a
// record of millions of rows is kept once and small. A time the row does
// not have is NaN; an instant added by a later form of the file (a module's
// reply, say) is one more double here.
struct RecordedRow {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double reading = kNone;  // seconds since Run
  double planned = kNone;  // seconds since Run
  std::int32_t cycle = 0;
  std::int16_t event = -1;  // the table index; -1 for none
  WriteCause cause = WriteCause::Event;
  std::uint8_t mask : 4 = 0;
  bool written : 1 = true;

  std::optional<double> Reading() const { return Maybe(reading); }
  std::optional<double> Planned() const { return Maybe(planned); }
  std::optional<int> Event() const { return event < 0 ? std::nullopt : std::optional<int>(event); }
  // How late a written row with both instants came, from the instants
  // themselves (not the file's lateness columns), in microseconds.
  std::optional<double> LatenessUs() const {
    if (!written || std::isnan(reading) || std::isnan(planned)) return std::nullopt;
    return (reading - planned) * 1e6;
  }

 private:
  static std::optional<double> Maybe(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
  }
};

struct RecordedRun {
  std::vector<std::pair<std::string, std::string>> head;  // the "#" lines before the header row
  std::deque<RecordedRow> rows;                           // a deque: a million rows grow without a copy of them all
  std::optional<std::string> end;                         // how the run ended, when the record is complete
  std::optional<double> endSinceRun;                      // its instant, seconds since Run, where the end line says
  std::string endTime;                                    // its wall-clock time, where the end line says
  std::optional<std::string> cut;                         // why the record stops short, when it says so
  bool lastRowBroken = false;                             // a row broken off where the file stops
  std::int64_t lost = 0;                                  // rows that did not fit into a timer message's buffer

  // The value of a "#" line before the header row, or "".
  std::string Head(std::string_view key) const;
};

struct RecordReadResult {
  std::optional<RecordedRun> run;
  std::string error;  // "line N: ..." when there is no run
};

// A line (with the line breaks inside its quotes) longer than this is no
// line of a run record; so a file of one endless line is refused early.
inline constexpr std::size_t kLongestRecordLine = std::size_t{1} << 20;
// The most bytes ReadRunRecordFrom reads.
inline constexpr std::uint64_t kLargestRecordBytes = std::uint64_t{1} << 30;

// Reads a record piece by piece as it comes, keeping only the compact rows.
class RecordReader {
 public:
  RecordReader();
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Takes the whole lines at the start of `text` and returns the bytes they
  // fill; the rest must come again, with what follows it. `last`: nothing
  // follows. Once the text is refused it takes nothing more.
  std::size_t Take(std::string_view text, bool last);
  bool Refused() const;
  RecordReadResult Finish();

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

// Reads the text of a record written by RunRecord.
RecordReadResult ReadRunRecord(std::string_view text);
// Reads a record from a file or pipe to its end, refused beyond `limit` bytes.
RecordReadResult ReadRunRecordFrom(int fd, std::uint64_t limit = kLargestRecordBytes);

}  // namespace sorvenna
