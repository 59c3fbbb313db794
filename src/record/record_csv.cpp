/*
 * Formats the text of a run record: the "#" lines and the header row, a CSV row for each valve
 * write, and the closing lines. The functions return or append to strings and leave the writing to
 * the caller. A value that is absent still gets its comma, so that a row has as many fields as the
 * header names. Two helpers supply the settings hash and the host name that go into the head.
 */
#include "record_csv.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>

#include "record/sha256.h"

namespace sorvenna {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr long double kCountsPerSecond = 100'000.0L;
constexpr long double kMicrosecondsPerSecond = 1'000'000.0L;

// Fixed decimals, whatever the process locale.
void AppendFixed(long double value, int decimals, std::string& out) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  out.append(text.data(), result.ptr);
}

void AppendWhole(std::int64_t value, std::string& out) {
  // The longest 64-bit number takes 20 characters with its sign, so this always fits.
  std::array<char, 24> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  out.append(text.data(), result.ptr);
}

std::string Shortest(long double value) {
  std::array<char, 64> text{};
  // At most 12 significant digits without trailing zeros: 2.50 gives "2.5" and 60 gives "60". From
  // 10^12 on the form has an exponent.
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 12);
  return {text.data(), result.ptr};
}

// Only the value is quoted where needed; the key goes out as it is and must hold no comma. "slot"
// and "3" give "# slot,3".
std::string HeadLine(std::string_view key, std::string_view value) {
  std::string line = "# ";
  line += key;
  line += ',';
  line += CsvField(value);
  line += kLineEnd;
  return line;
}

}  // namespace

// The record reader finds a cause by comparing with these words, so a changed word makes the rows
// of existing records unreadable.
std::string_view CauseWord(WriteCause cause) {
  switch (cause) {
    case WriteCause::RunStart: return "run start";
    case WriteCause::Event: return "event";
    case WriteCause::CycleEnd: return "cycle end";
    case WriteCause::Stop: return "stop";
    case WriteCause::Pause: return "pause";
    case WriteCause::Clean: return "clean";
    case WriteCause::RunEnd: return "end of run";
  }
  return "event";
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    // Doubles a quote inside the field: 5" tube becomes "5"" tube".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      // Latin-1 codes from 0x80 up take exactly two bytes in UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3,
      // then 0x80 | 0x29 = 0xA9.
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string FormatRecordHead(const RunContext& context) {
  const TMethod& method = context.method;
  std::string head = HeadLine("sorvenna run record", "1");
  head += HeadLine("program", SORVENNA_PROGRAM);
  head += HeadLine("start", context.start);
  // Only the method's texts are Latin-1. The context's own are UTF-8 already, and converting them
  // would encode them twice.
  head += HeadLine("method", Latin1ToUtf8(method.Name.View()));
  head += HeadLine("description", Latin1ToUtf8(method.Description.View()));
  head += HeadLine("slot", std::to_string(context.slot));
  for (std::size_t valve = 0; valve < method.ValveTimes.size(); ++valve) {
    head += HeadLine("valve " + std::to_string(valve + 1), Latin1ToUtf8(method.ValveTimes[valve].View()));
  }
  head += HeadLine("cycle time", Shortest(method.CycleTime.Value()));
  head += HeadLine("cycle count", std::to_string(method.CycleCount.Get()));
  head += HeadLine("stop mask", std::to_string(method.StopValves));
  head += HeadLine("pause mask", std::to_string(method.PauseValves));
  head += HeadLine("clean mask", std::to_string(method.CleanValves));
  head += HeadLine("work mode", context.precision ? "precision" : "common");
  std::array<char, 8> address{};
  const auto end = std::to_chars(address.data(), address.data() + address.size(), context.cardAddress, 16);
  // to_chars writes no prefix and no leading zeros: 768 becomes "0x300". A 16-bit address has at
  // most four digits.
  head += HeadLine("card address", "0x" + std::string(address.data(), end.ptr));
  head += HeadLine("card", context.card);
  head += HeadLine("card settings", context.cardSettings);
  head += HeadLine("settings file", context.settingsFile);
  head += HeadLine("settings sha256", context.settingsSha256);
  head += HeadLine("note", context.note);
  head += HeadLine("host", context.host);
  head += kRecordColumns;
  // Must agree with whether AppendRecordRow is given an exchange: the reader rejects a row whose
  // field count differs from the header's.
  if (context.latchExchanges) {
    head += ',';
    head += kExchangeColumns;
  }
  head += kLineEnd;
  return head;
}

// One count is 10 us, rounded to the nearest: 0.000127 s late is 12.7 counts and gives 13; as much
// too early gives -13.
std::int64_t LatenessCounts(long double lateSeconds) { return std::llround(lateSeconds * kCountsPerSecond); }

namespace {

std::string_view ReplyWord(const LatchExchange& exchange) {
  switch (exchange.outcome) {
    case LatchExchange::Outcome::Pending: return "no reply yet";
    case LatchExchange::Outcome::Answered: return "answered";
    // This reason is free text, which is why the caller passes the word through CsvField.
    case LatchExchange::Outcome::Failed: return exchange.reason;
    case LatchExchange::Outcome::Superseded: return "superseded";
    case LatchExchange::Outcome::Forgotten: return "unknown";
  }
  return {};
}

void AppendExchangeColumns(const ValveWrite& row, const LatchExchange& exchange, std::string& out) {
  out += ',';
  // A skipped row has no exchange to show: the comma above and these two leave three empty fields.
  if (!row.written) {
    out += ",,";
    return;
  }
  if (exchange.sentSeconds) AppendFixed(*exchange.sentSeconds, 6, out);
  out += ',';
  if (exchange.replySeconds) AppendFixed(*exchange.replySeconds, 6, out);
  out += ',';
  out += CsvField(ReplyWord(exchange));
}

}  // namespace

void AppendRecordRow(const ValveWrite& row, std::string& out, const LatchExchange* exchange) {
  if (row.reading) AppendFixed(*row.reading, 5, out);
  out += ',';
  AppendWhole(row.cycle, out);
  out += ',';
  if (row.event) AppendWhole(*row.event, out);
  out += ',';
  if (row.planned) AppendFixed(*row.planned, 7, out);
  out += ',';
  // Both columns need both instants and a write that took place. A reading of 1.50012 against a
  // planned 1.5 gives 120.0 us and 12 counts. The difference is taken before the instants are
  // rounded for printing.
  if (row.written && row.reading && row.planned) {
    const long double late = *row.reading - *row.planned;
    AppendFixed(late * kMicrosecondsPerSecond, 1, out);
    out += ',';
    AppendWhole(LatenessCounts(late), out);
  } else {
    // With the comma that follows, this leaves both lateness fields empty.
    out += ',';
  }
  out += ',';
  AppendWhole(row.mask, out);
  out += ',';
  out += CauseWord(row.cause);
  out += ',';
  out += row.written ? kWrittenWord : kSkippedWord;
  if (exchange != nullptr) AppendExchangeColumns(row, *exchange, out);
  out += kLineEnd;
}

// The reader takes these fields by position. The time is appended unquoted, so it must hold no
// comma.
std::string FormatEndLine(const RunEnd& end) {
  std::string line = "# end," + CsvField(end.how) + "," + std::to_string(end.rows) + ",";
  AppendFixed(end.sinceRun, 5, line);
  line += ",";
  line += end.time;
  line += kLineEnd;
  return line;
}

std::string SettingsSha256(const TSettings& settings) {
  // Hashes the object's memory as it lies, so a change to the layout of TSettings changes the
  // hash.
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(&settings), sizeof settings});
}

std::string HostName() {
  std::array<char, 256> name{};
  // One byte is held back so that the zero-filled array stays terminated even if the name is cut.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::string FormatCutLine(std::int64_t rows, std::string_view reason) {
  return "# cut," + std::to_string(rows) + "," + CsvField(reason) + std::string(kLineEnd);
}

// A record may hold several of these lines; the reader adds up their counts.
std::string FormatLostLine(std::int64_t lost) { return "# lost," + std::to_string(lost) + std::string(kLineEnd); }

}  // namespace sorvenna
