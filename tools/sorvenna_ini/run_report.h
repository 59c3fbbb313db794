#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/record_reader.h"

namespace sorvenna {

// Figures of one order statistic, in microseconds and in whole counts.
struct LatenessFigures {
  double p50 = 0, p95 = 0, p99 = 0, max = 0;
};

// One valve as written over the run.
struct ValveTotals {
  double onSeconds = 0;       // the time it was on, from each write's instant to the next
  std::int64_t switches = 0;  // the writes that changed it, either way
};

// What a lab wants of a recorded run at a glance.
struct RunSummary {
  std::int64_t writes = 0;       // masks written, whatever the cause
  std::int64_t skipped = 0;      // events the run passed without writing them
  std::int64_t timedWrites = 0;  // writes with a reading and a planned instant
  LatenessFigures microseconds;
  LatenessFigures counts;
  std::vector<RecordedRow> worst;  // the latest five timed writes, latest first
  double endSeconds = 0;           // the run's end as time since Run
  std::array<ValveTotals, 4> valves{};
};

// The p-th percentiles by nearest rank (the smallest value with at least p
// per cent of the values at or below it) of p50, p95, p99 and the largest,
// found by selection; the values come back reordered. All 0 for no values.
LatenessFigures NearestRanks(std::vector<double>& values);

// The figures from the rows' instants.
RunSummary SummariseRun(const RecordedRun& run);

// The run's end as time since Run: the end line's instant, or the latest
// instant any row holds.
double RunEndSeconds(const RecordedRun& run);

// The text with its control characters and the bytes of no UTF-8 character
// shown as ls -b shows names: C escapes (\r, \n, \t, \\ ...) and three octal
// digits for the rest (\033), so that no text of a record can move the
// terminal's cursor or forge a line of the report.
std::string VisibleText(std::string_view text);

// The summary as printed by "sorvenna-ini report".
std::string ReportText(std::string_view file, const RecordedRun& run, const RunSummary& summary);

}  // namespace sorvenna
