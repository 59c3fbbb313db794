#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/latch_exchanges.h"
#include "engine/run_observer.h"
#include "store/settings_record.h"

namespace sorvenna {

// What a record says about its run before the first row.
struct RunContext {
  TMethod method;
  int slot = 0;
  bool precision = false;
  std::uint16_t cardAddress = 0;
  std::string card;             // "simulated", "ports", or a Modbus module's settings
  std::string start;            // ISO 8601 with the zone
  bool latchExchanges = false;  // the rows carry kExchangeColumns
};

// The column names, in order, as the header row holds them.
inline constexpr std::string_view kRecordColumns =
    "reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome";

// The columns a backend that sends each mask on to a device adds: seconds
// since time 0 when the frame went out and when the reply came, and what
// the reply was ("answered", "superseded", or why it failed).
inline constexpr std::string_view kExchangeColumns = "sent_s,reply_s,reply";

// The words of the cause column, and of the end line.
std::string_view CauseWord(WriteCause cause);
// The words of the outcome column.
inline constexpr std::string_view kWrittenWord = "written";
inline constexpr std::string_view kSkippedWord = "skipped";

// A field as RFC 4180 wants it: quoted when it holds a comma, a quote or a
// line break, with its quotes doubled.
std::string CsvField(std::string_view text);
// Latin-1 bytes, as the settings file holds its texts, in UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// The "#" lines and the header row, each line ended by CR LF.
std::string FormatRecordHead(const RunContext& context);
// Appends one row with its CR LF. Numbers never depend on the locale. With
// an exchange, the row carries kExchangeColumns (empty for a skipped row).
void AppendRecordRow(const ValveWrite& row, std::string& out, const LatchExchange* exchange = nullptr);
// Lateness of a written row in whole counts of the 10 us counter.
std::int64_t LatenessCounts(long double lateSeconds);

// The last line of a complete record: how the run ended.
std::string FormatEndLine(std::string_view how, std::int64_t rows);
// The last line of a record that could not be written to its end.
std::string FormatCutLine(std::int64_t rows, std::string_view reason);
// Rows that did not fit into the buffer of one timer message.
std::string FormatLostLine(std::int64_t lost);

}  // namespace sorvenna
