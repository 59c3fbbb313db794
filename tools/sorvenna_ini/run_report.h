#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/record_reader.h"

namespace sorvenna {

// Figures of one order statistic, in microseconds and in whole counts.
struct LatenessFigures {
  long double p50 = 0, p95 = 0, p99 = 0, max = 0;
};

// What a lab wants of a recorded run at a glance.
struct RunSummary {
  std::int64_t writes = 0;       // masks written, whatever the cause
  std::int64_t skipped = 0;      // events the run passed without writing them
  std::int64_t timedWrites = 0;  // writes with a reading and a planned instant
  LatenessFigures microseconds;
  LatenessFigures counts;
  std::vector<RecordedRow> worst;  // the latest five timed writes, latest first
};

// The p-th percentile by nearest rank: the smallest value with at least p
// per cent of the values at or below it. 0 for no values.
long double NearestRank(std::vector<long double> values, int percent);

// The figures from the rows' own lateness columns.
RunSummary SummariseRun(const RecordedRun& run);

// The summary as printed by "sorvenna-ini report".
std::string ReportText(const std::string& file, const RecordedRun& run, const RunSummary& summary);

}  // namespace sorvenna
