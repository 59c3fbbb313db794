#include "record/record_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "record/record_csv.h"

namespace sorvenna {

namespace {

constexpr double kLargestNumber = 1e15;

// One record of RFC 4180 text: its fields and the line it began on.
struct CsvRecord {
  std::vector<std::string> fields;
  int line = 0;
  bool comment = false;
};

class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // The next record; empty with `error` set on an unclosed quote.
  std::optional<CsvRecord> Next(std::string& error) {
    CsvRecord record;
    record.line = line_;
    record.comment = text_[pos_] == '#';
    if (record.comment) pos_ += text_.substr(pos_, 2) == "# " ? std::size_t{2} : std::size_t{1};
    std::string field;
    for (;;) {
      if (AtEnd() || IsLineEnd()) {
        record.fields.push_back(field);
        SkipLineEnd();
        return record;
      }
      const char c = text_[pos_];
      if (c == ',') {
        record.fields.push_back(field);
        field.clear();
        ++pos_;
      } else if (c == '"' && field.empty()) {
        if (!QuotedInto(field)) {
          error = "line " + std::to_string(record.line) + ": a quote is not closed";
          return std::nullopt;
        }
      } else {
        field += c;
        ++pos_;
      }
    }
  }

 private:
  bool IsLineEnd() const { return text_[pos_] == '\n' || text_.substr(pos_, 2) == "\r\n"; }
  void SkipLineEnd() {
    if (AtEnd()) return;
    pos_ += text_[pos_] == '\r' ? std::size_t{2} : std::size_t{1};
    ++line_;
  }
  bool QuotedInto(std::string& field) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\n') ++line_;
      if (c != '"') {
        field += c;
      } else if (pos_ < text_.size() && text_[pos_] == '"') {
        field += '"';
        ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Plain decimals, whatever the process locale.
template <typename T>
std::optional<T> Number(const std::string& text) {
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  // The writer writes plain decimals only: no "nan" or "inf", and nothing
  // beyond 10^15 (31 years in seconds, 31 years late in microseconds), so
  // that the report's sums and spans stay finite and its counts add up.
  if (!(std::fabs(static_cast<double>(value)) <= kLargestNumber)) return std::nullopt;
  return value;
}

bool KnownCause(const std::string& word) {
  for (const WriteCause cause : {WriteCause::RunStart, WriteCause::Event, WriteCause::CycleEnd, WriteCause::Stop,
                                 WriteCause::Pause, WriteCause::Clean, WriteCause::RunEnd}) {
    if (word == CauseWord(cause)) return true;
  }
  return false;
}

// An optional number: empty text is none, anything else must read.
template <typename T, typename Parse>
bool Optional(const std::string& text, std::optional<T>& out, Parse parse) {
  if (text.empty()) return true;
  out = parse(text);
  return out.has_value();
}

constexpr std::size_t kRowFields = 9;
constexpr std::size_t kExchangeFields = 3;

bool TakeExchangeFields(const std::vector<std::string>& f, RecordedRow& row) {
  if (f.size() == kRowFields) return true;
  row.replyText = f[kRowFields + 2];
  return Optional(f[kRowFields], row.sent, Number<long double>) &&
         Optional(f[kRowFields + 1], row.reply, Number<long double>);
}

// A row of the columns the header named: with the exchange columns or not.
std::optional<RecordedRow> ParseRow(const std::vector<std::string>& f, bool exchangeColumns) {
  if (f.size() != kRowFields + (exchangeColumns ? kExchangeFields : 0)) return std::nullopt;
  RecordedRow row;
  const auto cycle = Number<std::int32_t>(f[1]);
  const auto mask = Number<int>(f[6]);
  if (!cycle || !mask || *mask < 0 || *mask > 15 || !KnownCause(f[7])) return std::nullopt;
  if (f[8] != kWrittenWord && f[8] != kSkippedWord) return std::nullopt;
  const bool numbersRead = Optional(f[0], row.reading, Number<long double>) && Optional(f[2], row.event, Number<int>) &&
                           Optional(f[3], row.planned, Number<long double>) &&
                           Optional(f[4], row.latenessUs, Number<long double>) &&
                           Optional(f[5], row.latenessCounts, Number<std::int64_t>);
  if (!numbersRead || !TakeExchangeFields(f, row)) return std::nullopt;
  row.cycle = *cycle;
  row.mask = static_cast<std::uint8_t>(*mask);
  row.cause = f[7];
  row.written = f[8] == kWrittenWord;
  return row;
}

std::string JoinedHeader(const std::vector<std::string>& fields) {
  std::string joined;
  for (const std::string& field : fields) joined += (joined.empty() ? "" : ",") + field;
  return joined;
}

}  // namespace

std::string RecordedRun::Head(std::string_view key) const {
  for (const auto& [name, value] : head) {
    if (name == key) return value;
  }
  return {};
}

RecordReadResult ReadRunRecord(std::string_view text) {
  CsvScanner scanner(text);
  RecordedRun run;
  bool headerSeen = false;
  bool exchangeColumns = false;
  std::optional<int> brokenLine;
  std::string error;
  while (!scanner.AtEnd()) {
    const std::optional<CsvRecord> record = scanner.Next(error);
    if (!record) return {std::nullopt, error};
    const auto& fields = record->fields;
    const std::string where = "line " + std::to_string(record->line) + ": ";
    if (record->comment) {
      const std::string& key = fields[0];
      const std::string value = fields.size() > 1 ? fields[1] : "";
      if (!headerSeen) {
        run.head.emplace_back(key, value);
      } else if (key == "end") {
        run.end = value;
      } else if (key == "cut") {
        run.cut = fields.size() > 2 ? fields[2] : "";
      } else if (key == "lost") {
        // Held at the largest number a record holds, whatever the lines add up to.
        run.lost =
            std::min(run.lost + Number<std::int64_t>(value).value_or(0), static_cast<std::int64_t>(kLargestNumber));
      }
      continue;
    }
    if (brokenLine) return {std::nullopt, "line " + std::to_string(*brokenLine) + ": not a row of a run record"};
    if (!headerSeen) {
      const std::string header = JoinedHeader(fields);
      exchangeColumns = header == std::string(kRecordColumns) + "," + std::string(kExchangeColumns);
      if (header != kRecordColumns && !exchangeColumns) return {std::nullopt, where + "not the header of a run record"};
      headerSeen = true;
      continue;
    }
    if (const auto row = ParseRow(fields, exchangeColumns)) {
      run.rows.push_back(*row);
    } else {
      brokenLine = record->line;
    }
  }
  if (!headerSeen) return {std::nullopt, "no header row: not a run record"};
  // Only the last row of a record that stops short may be broken off.
  if (brokenLine && run.end)
    return {std::nullopt, "line " + std::to_string(*brokenLine) + ": not a row of a run record"};
  run.lastRowBroken = brokenLine.has_value();
  return {run, {}};
}

}  // namespace sorvenna
