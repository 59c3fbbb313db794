/*
 * Condenses a recorded run into write counts, lateness percentiles and the latest writes, and
 * prints them as a plain text table. SummariseRun goes over the rows once and fills a RunSummary;
 * ReportText lays that out together with the head fields of the same run. The printing relies on
 * SummariseRun having kept only rows with complete timing among the worst.
 */
#include "sorvenna_ini/run_report.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace sorvenna {

namespace {

constexpr std::size_t kWorstShown = 5;

LatenessFigures FiguresOf(const std::vector<long double>& values) {
  return {NearestRank(values, 50), NearestRank(values, 95), NearestRank(values, 99), NearestRank(values, 100)};
}

std::string Fixed(long double value, int decimals) {
  std::ostringstream text;
  // Keeps a point as the decimal sign and leaves out digit grouping, whatever the global locale
  // is.
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(decimals) << static_cast<double>(value);
  return text.str();
}

std::string RunLine(const RecordedRun& run) {
  std::string line = "Method \"" + run.Head("method") + "\" (slot " + run.Head("slot") + "), " + run.Head("work mode") +
                     " work, " + run.Head("card") + " card at " + run.Head("card address") + ", started " +
                     run.Head("start") + "\n";
  if (run.end) return line + "Ended: " + *run.end + "\n";
  line += "The record stops short";
  if (run.cut) line += ": " + *run.cut;
  line += " (" + std::to_string(run.rows.size()) + " whole rows";
  if (run.lastRowBroken) line += ", the next one broken off";
  return line + ")\n";
}

void PrintFigures(std::ostringstream& out, const char* unit, const LatenessFigures& figures, int decimals) {
  out << "  " << std::left << std::setw(8) << unit << std::right;
  for (const long double value : {figures.p50, figures.p95, figures.p99, figures.max}) {
    out << std::setw(11) << Fixed(value, decimals);
  }
  out << '\n';
}

}  // namespace

// Takes the values by copy because it sorts them; the caller's vector keeps its order.
long double NearestRank(std::vector<long double> values, int percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // With 10 values, 50 per cent gives rank 5 and 95 per cent gives 9.5, rounded up to rank 10, the
  // largest. The clamp raises rank 0, from 0 per cent, to 1 before the index is formed.
  const auto rank = static_cast<std::size_t>(std::ceil(static_cast<long double>(percent) / 100.0L * values.size()));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

RunSummary SummariseRun(const RecordedRun& run) {
  RunSummary summary;
  std::vector<long double> microseconds;
  std::vector<long double> counts;
  std::vector<RecordedRow> timed;
  for (const RecordedRow& row : run.rows) {
    if (!row.written) {
      ++summary.skipped;
      continue;
    }
    ++summary.writes;
    // Such a write still counts in writes but not in the percentiles. The test also guarantees the
    // four values that the sort and ReportText dereference without asking.
    if (!row.latenessUs || !row.latenessCounts || !row.reading || !row.planned) continue;
    microseconds.push_back(*row.latenessUs);
    counts.push_back(static_cast<long double>(*row.latenessCounts));
    timed.push_back(row);
  }
  summary.timedWrites = static_cast<std::int64_t>(timed.size());
  summary.microseconds = FiguresOf(microseconds);
  summary.counts = FiguresOf(counts);
  // The first of equal lateness comes first.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const RecordedRow& a, const RecordedRow& b) { return *a.latenessUs > *b.latenessUs; });
  // The min keeps this from growing the list with empty rows when fewer than five writes were
  // timed.
  timed.resize(std::min(timed.size(), kWorstShown));
  summary.worst = timed;
  return summary;
}

std::string ReportText(const std::string& file, const RecordedRun& run, const RunSummary& summary) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "Run record " << file << '\n' << RunLine(run);
  out << "Writes made: " << summary.writes << ", events skipped: " << summary.skipped << '\n';
  if (run.lost != 0) out << "Rows lost (more than one timer message's buffer holds): " << run.lost << '\n';
  out << "Lateness of the " << summary.timedWrites << " timed writes (nearest rank):\n";
  out << "          " << std::setw(11) << "p50" << std::setw(11) << "p95" << std::setw(11) << "p99" << std::setw(11)
      << "max" << '\n';
  PrintFigures(out, "us", summary.microseconds, 1);
  PrintFigures(out, "counts", summary.counts, 0);
  out << "Latest writes:\n";
  out << "  " << std::setw(6) << "cycle" << std::setw(7) << "event" << std::setw(14) << "planned_s" << std::setw(14)
      << "reading_s" << std::setw(13) << "lateness_us" << std::setw(8) << "counts"
      << "  cause\n";
  for (const RecordedRow& row : summary.worst) {
    // The event is the one optional that may be missing here, as the filter in SummariseRun does
    // not ask for it; its column is then left blank.
    out << "  " << std::setw(6) << row.cycle << std::setw(7) << (row.event ? std::to_string(*row.event) : "")
        << std::setw(14) << Fixed(*row.planned, 7) << std::setw(14) << Fixed(*row.reading, 5) << std::setw(13)
        << Fixed(*row.latenessUs, 1) << std::setw(8) << *row.latenessCounts << "  " << row.cause << '\n';
  }
  return out.str();
}

}  // namespace sorvenna
