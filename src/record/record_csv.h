#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/latch_exchanges.h"
#include "engine/run_observer.h"
#include "store/settings_record.h"

namespace sorvenna {

// What a record says about its run before the first row: filled by the
// program that runs (the window, sorvenna-run) when Run is accepted; the
// record adds the start. Texts are UTF-8 but the method's, which are the
// settings file's Latin-1.
struct RunContext {
  TMethod method{};
  int slot = 0;
  bool precision = false;
  std::uint16_t cardAddress = 0;
  std::string card{};            // the backend: "simulated", "ports", "modbus-tcp", ...
  std::string cardSettings{};    // the backend's own description of what it drives
  std::string settingsFile{};    // the settings file's path
  std::string settingsSha256{};  // SettingsSha256 of the record the run is made from
  std::string note{};            // the operator's, from the command line
  std::string host{};            // HostName()
  std::string start{};           // ISO 8601 to the millisecond with the zone
  bool latchExchanges = false;   // the rows carry kExchangeColumns
};

// The SHA-256 of the 9575 bytes as the settings file holds them, in hex.
std::string SettingsSha256(const TSettings& settings);
// This machine's name, or "" when it has none.
std::string HostName();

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

// The last line of a complete record: how the run ended, the rows before
// it, the end as seconds since Run (monotonic clock) and the wall-clock time.
struct RunEnd {
  std::string_view how;
  std::int64_t rows = 0;
  long double sinceRun = 0;
  std::string_view time;  // ISO 8601 to the millisecond with the zone
};
std::string FormatEndLine(const RunEnd& end);
// The last line of a record that could not be written to its end.
std::string FormatCutLine(std::int64_t rows, std::string_view reason);
// Rows that did not fit into the buffer of one timer message.
std::string FormatLostLine(std::int64_t lost);

}  // namespace sorvenna
