#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvenna {

// One row of a run record as the file holds it.
struct RecordedRow {
  std::optional<long double> reading;
  std::int32_t cycle = 0;
  std::optional<int> event;
  std::optional<long double> planned;
  std::optional<long double> latenessUs;
  std::optional<std::int64_t> latenessCounts;
  std::uint8_t mask = 0;
  std::string cause;
  bool written = true;
  // A record of a backend with latch exchanges only.
  std::optional<long double> sent;
  std::optional<long double> reply;
  std::string replyText;
};

struct RecordedRun {
  std::vector<std::pair<std::string, std::string>> head;  // the "#" lines before the header row
  std::vector<RecordedRow> rows;
  std::optional<std::string> end;  // how the run ended, when the record is complete
  std::optional<std::string> cut;  // why the record stops short, when it says so
  bool lastRowBroken = false;      // a row broken off where the file stops
  std::int64_t lost = 0;           // rows that did not fit into a timer message's buffer

  // The value of a "#" line before the header row, or "".
  std::string Head(std::string_view key) const;
};

struct RecordReadResult {
  std::optional<RecordedRun> run;
  std::string error;  // "line N: ..." when there is no run
};

// Reads the text of a record written by RunRecord.
RecordReadResult ReadRunRecord(std::string_view text);

}  // namespace sorvenna
