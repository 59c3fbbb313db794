#include "record/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <cstring>
#include <limits>
#include <system_error>

#include "record/record_csv.h"

namespace sorvenna {

namespace {

constexpr double kLargestNumber = 1e15;
// The columns of the first form; a later form may add more after them.
constexpr std::size_t kFirstFormColumns = 9;
// Fields beyond these make a line that is no line of a run record.
constexpr std::size_t kMostFields = 32;

// A whole number of a sign and up to 15 digits, read by hand: the rows
// hold four of them, and a general conversion costs more than the rest of
// the row.
template <std::integral T>
std::optional<T> Number(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  constexpr std::size_t kMostDigits = 15;  // below 10^15
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(value);
}

// A plain decimal of at most 15 digits, the writer's form, as the double
// nearest to it: the digits as a whole number and one division by a power
// of ten, both exact before the division rounds (so the same double the
// general conversion gives, at a fraction of its cost).
std::optional<double> PlainDecimal(std::string_view text) {
  static constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  std::int64_t digits = 0;
  std::size_t count = 0, decimals = 0;
  bool point = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || ++count > 15) return std::nullopt;
    digits = digits * 10 + (c - '0');
    decimals += point ? 1 : 0;
  }
  if (count == 0) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowersOfTen[decimals];
  return negative ? -value : value;
}

// Plain decimals, whatever the process locale.
template <std::floating_point T>
std::optional<T> Number(std::string_view text) {
  if (const auto plain = PlainDecimal(text)) return static_cast<T>(*plain);
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  // The writer writes plain decimals only: no "nan" or "inf", and nothing
  // beyond 10^15 (31 years in seconds, 31 years late in microseconds), so
  // that the report's sums and spans stay finite and its counts add up.
  if (!(std::fabs(static_cast<double>(value)) <= kLargestNumber)) return std::nullopt;
  return value;
}

// Empty text is none; anything else must read.
template <typename T>
bool OptionalNumber(std::string_view text, std::optional<T>& out) {
  if (text.empty()) return true;
  out = Number<T>(text);
  return out.has_value();
}

std::optional<WriteCause> CauseOf(std::string_view word) {
  for (const WriteCause cause : {WriteCause::Event, WriteCause::RunStart, WriteCause::CycleEnd, WriteCause::Stop,
                                 WriteCause::Pause, WriteCause::Clean, WriteCause::RunEnd}) {
    if (word == CauseWord(cause)) return cause;
  }
  return std::nullopt;
}

// The fields of one line of RFC 4180 text. Unquoted fields are views into
// the text; quoted ones are copied out once, into strings kept from line to
// line, so that a row costs no allocation.
class Fields {
 public:
  // False when the line holds more fields than a record's line can.
  bool Split(std::string_view line) {
    count_ = 0;
    std::size_t pos = 0;
    for (;;) {
      if (count_ == kMostFields) return false;
      if (pos < line.size() && line[pos] == '"') {
        pos = Unquoted(line, pos);
      } else {
        // Fields are short: a plain loop beats a search call per field.
        std::size_t comma = pos;
        while (comma < line.size() && line[comma] != ',') ++comma;
        fields_[count_++] = line.substr(pos, comma - pos);
        pos = comma;
      }
      if (pos >= line.size()) return true;
      ++pos;  // the comma
    }
  }
  std::size_t Count() const { return count_; }
  std::string_view operator[](std::size_t i) const { return i < count_ ? fields_[i] : std::string_view{}; }

 private:
  // A quoted field and what follows it up to the next comma; returns where
  // it ends.
  std::size_t Unquoted(std::string_view line, std::size_t pos) {
    std::string& field = copies_[count_];
    field.clear();
    ++pos;
    for (; pos < line.size(); ++pos) {
      if (line[pos] != '"') {
        field += line[pos];
      } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
        field += '"';
        ++pos;
      } else {
        break;
      }
    }
    ++pos;  // the closing quote
    while (pos < line.size() && line[pos] != ',') field += line[pos++];
    fields_[count_++] = field;
    return pos;
  }

  std::array<std::string_view, kMostFields> fields_{};
  std::array<std::string, kMostFields> copies_{};
  std::size_t count_ = 0;
};

// The "#" or "# " that begins a comment line.
std::size_t CommentMark(std::string_view line) {
  if (!line.starts_with('#')) return 0;
  return line.starts_with("# ") ? 2 : 1;
}

// Where a line ends: the offset of its line break ("\n" or "\r\n") outside
// quotes, or npos when the text ends first; and whether it holds a quote,
// so that line breaks may be inside it.
struct LineEnd {
  std::size_t at = std::string_view::npos;
  bool quotes = false;
};

// A quote opens only at a field's start, as the fields are read.
LineEnd FindLineEnd(std::string_view text, std::size_t pos) {
  const std::size_t newline = text.find('\n', pos);
  const std::size_t lineEnd = newline == std::string_view::npos ? text.size() : newline;
  if (text.substr(pos, lineEnd - pos).find('"') == std::string_view::npos) return {newline, false};
  bool quoted = false;
  bool fieldStart = true;
  for (std::size_t i = pos + CommentMark(text.substr(pos)); i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') quoted = false;  // a doubled quote closes and opens again
      continue;
    }
    if (c == '\n') return {i, true};
    if (c == '"' && fieldStart) quoted = true;
    fieldStart = c == ',';
  }
  return {std::string_view::npos, true};
}

std::string LineText(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

class RecordReader::Parser {
 public:
  std::size_t Take(std::string_view text, bool last) {
    std::size_t pos = 0;
    while (!error_ && pos < text.size()) {
      const LineEnd end = FindLineEnd(text, pos);
      const bool brokenAtEnd = end.at == std::string_view::npos;
      if (brokenAtEnd && !last) {
        if (text.size() - pos > kLongestRecordLine) Refuse(LongLine());
        break;
      }
      std::string_view line = text.substr(pos, (brokenAtEnd ? text.size() : end.at) - pos);
      if (!brokenAtEnd && line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() > kLongestRecordLine) {
        Refuse(LongLine());
        break;
      }
      const int number = line_;
      line_ += 1 + (end.quotes ? static_cast<int>(std::count(line.begin(), line.end(), '\n')) : 0);
      TakeLine(line, number, brokenAtEnd);
      pos = brokenAtEnd ? text.size() : end.at + 1;
    }
    return pos;
  }

  bool Refused() const { return error_.has_value(); }

  RecordReadResult Finish() {
    if (!error_ && quoteOpen_) Refuse(LineText(quoteLine_) + "a quote is not closed");
    if (!error_ && !headerSeen_) Refuse("no header row: not a run record");
    // Only the last row of a record that stops short may be broken off.
    if (!error_ && brokenLine_ && run_.end) Refuse(NotARow(*brokenLine_));
    if (error_) return {std::nullopt, *error_};
    run_.lastRowBroken = brokenLine_.has_value();
    return {std::move(run_), {}};
  }

 private:
  void TakeLine(std::string_view line, int number, bool brokenAtEnd) {
    const bool comment = line.starts_with('#');
    line.remove_prefix(CommentMark(line));
    if (brokenAtEnd && HasOpenQuote(line)) {
      quoteOpen_ = true;
      quoteLine_ = number;
      return;
    }
    const bool split = fields_.Split(line);
    if (comment) {
      if (split) TakeCommentLine();
      return;
    }
    if (brokenLine_) {
      Refuse(NotARow(*brokenLine_));
      return;
    }
    if (!headerSeen_) {
      if (!split || !IsHeader()) Refuse(LineText(number) + "not the header of a run record");
      headerSeen_ = true;
      columns_ = fields_.Count();
      return;
    }
    if (!split || !TakeRow()) brokenLine_ = number;
  }

  // A quote still open where the text ends (the fields would run past it).
  static bool HasOpenQuote(std::string_view line) {
    bool quoted = false;
    bool fieldStart = true;
    for (const char c : line) {
      if (quoted) {
        if (c == '"') quoted = false;
        continue;
      }
      if (c == '"' && fieldStart) quoted = true;
      fieldStart = c == ',';
    }
    return quoted;
  }

  void TakeCommentLine() {
    const std::string_view key = fields_[0];
    if (!headerSeen_) {
      run_.head.emplace_back(key, fields_[1]);
    } else if (key == "end") {
      run_.end = fields_[1];
      std::optional<double> since;
      if (OptionalNumber(fields_[3], since)) run_.endSinceRun = since;
      run_.endTime = fields_[4];
    } else if (key == "cut") {
      run_.cut = fields_[2];
    } else if (key == "lost") {
      // Held at the largest number a record holds, whatever the lines add up to.
      const std::int64_t lost = Number<std::int64_t>(fields_[1]).value_or(0);
      run_.lost = std::min(run_.lost + lost, static_cast<std::int64_t>(kLargestNumber));
    }
  }

  // The columns of the first form in their order, and any later form's after them.
  bool IsHeader() const {
    std::size_t column = 0;
    std::string_view names = kRecordColumns;
    for (; column < kFirstFormColumns; ++column) {
      const std::size_t comma = std::min(names.find(','), names.size());
      if (column >= fields_.Count() || fields_[column] != names.substr(0, comma)) return false;
      names.remove_prefix(std::min(comma + 1, names.size()));
    }
    for (; column < fields_.Count(); ++column) {
      if (fields_[column].empty()) return false;
    }
    return true;
  }

  bool TakeRow() {
    if (fields_.Count() != columns_) return false;
    const auto cycle = Number<std::int32_t>(fields_[1]);
    const auto mask = Number<int>(fields_[6]);
    const auto cause = CauseOf(fields_[7]);
    const std::string_view outcome = fields_[8];
    if (!cycle || !mask || *mask < 0 || *mask > 15 || !cause) return false;
    if (outcome != kWrittenWord && outcome != kSkippedWord) return false;
    std::optional<double> reading, planned, latenessUs;
    std::optional<int> event;
    std::optional<std::int64_t> latenessCounts;
    // The lateness columns must read, but the report works from the instants.
    const bool numbersRead = OptionalNumber(fields_[0], reading) && OptionalNumber(fields_[2], event) &&
                             OptionalNumber(fields_[3], planned) && OptionalNumber(fields_[4], latenessUs) &&
                             OptionalNumber(fields_[5], latenessCounts);
    if (!numbersRead || (event && (*event < 0 || *event > INT16_MAX))) return false;
    RecordedRow& row = run_.rows.emplace_back();
    row.reading = reading.value_or(RecordedRow::kNone);
    row.planned = planned.value_or(RecordedRow::kNone);
    row.cycle = *cycle;
    row.event = static_cast<std::int16_t>(event.value_or(-1));
    row.cause = *cause;
    row.mask = static_cast<std::uint8_t>(*mask) & 15U;
    row.written = outcome == kWrittenWord;
    return true;
  }

  void Refuse(std::string why) {
    if (!error_) error_ = std::move(why);
  }
  static std::string NotARow(int line) { return LineText(line) + "not a row of a run record"; }
  std::string LongLine() const {
    return LineText(line_) + "longer than " + std::to_string(kLongestRecordLine) + " bytes: not a line of a run record";
  }

  RecordedRun run_;
  Fields fields_;
  int line_ = 1;
  bool headerSeen_ = false;
  std::size_t columns_ = kFirstFormColumns;
  std::optional<int> brokenLine_;
  bool quoteOpen_ = false;
  int quoteLine_ = 0;
  std::optional<std::string> error_;
};

RecordReader::RecordReader() : parser_(std::make_unique<Parser>()) {}
RecordReader::~RecordReader() = default;
std::size_t RecordReader::Take(std::string_view text, bool last) { return parser_->Take(text, last); }
bool RecordReader::Refused() const { return parser_->Refused(); }
RecordReadResult RecordReader::Finish() { return parser_->Finish(); }

// The first entry wins if a key occurs twice; an absent key and an empty value both give an empty
// string.
std::string RecordedRun::Head(std::string_view key) const {
  for (const auto& [name, value] : head) {
    if (name == key) return value;
  }
  return {};
}

RecordReadResult ReadRunRecord(std::string_view text) {
  RecordReader reader;
  reader.Take(text, true);
  return reader.Finish();
}

RecordReadResult ReadRunRecordFrom(int fd, std::uint64_t limit) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  // Room for a line as long as one may be and a whole chunk after it.
  std::vector<char> buffer(kLongestRecordLine + 1 + kChunk);
  RecordReader reader;
  std::size_t held = 0;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.data() + held, buffer.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {std::nullopt, std::generic_category().message(errno)};
    total += static_cast<std::uint64_t>(got);
    if (total > limit) {
      return {std::nullopt, "more than " + std::to_string(limit) + " bytes, more than a run record is read to"};
    }
    held += static_cast<std::size_t>(got);
    const bool last = got == 0;
    const std::size_t used = reader.Take({buffer.data(), held}, last);
    if (last || reader.Refused()) break;
    std::memmove(buffer.data(), buffer.data() + used, held - used);
    held -= used;
  }
  return reader.Finish();
}

}  // namespace sorvenna
