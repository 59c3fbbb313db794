// Any bytes as a run record, through what sorvenna-ini report does with it:
// read, summed up and drawn. A record that reads must give figures in order
// and rows within their fields, and a picture that is one whole SVG element.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/record_reader.h"
#include "sorvenna_ini/run_report.h"
#include "sorvenna_ini/run_svg.h"
#include "target_support.h"

namespace {

using sorvenna::fuzz::Require;

// No control character but `allowed`, and none of the C1 controls in UTF-8.
bool NoControlBut(std::string_view text, char allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && text[i] != allowed) || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
  }
  return true;
}

void CheckFigures(const sorvenna::LatenessFigures& figures, const char* what) {
  Require(figures.p50 <= figures.p95 && figures.p95 <= figures.p99 && figures.p99 <= figures.max, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sorvenna::RecordReadResult read = sorvenna::ReadRunRecord(text);
  Require(read.run.has_value() != !read.error.empty(), "a run or a reason, never both");
  if (!read.run) return 0;
  const sorvenna::RecordedRun& run = *read.run;
  const sorvenna::RunSummary summary = sorvenna::SummariseRun(run);
  Require(summary.writes + summary.skipped == static_cast<std::int64_t>(run.rows.size()), "every row counted once");
  Require(summary.timedWrites <= summary.writes && summary.worst.size() <= 5, "the timed writes are writes");
  CheckFigures(summary.microseconds, "microsecond figures in order");
  CheckFigures(summary.counts, "count figures in order");
  for (const sorvenna::ValveTotals& valve : summary.valves) {
    Require(valve.onSeconds >= 0 && valve.onSeconds <= summary.endSeconds * (1 + 1e-12), "on no longer than the run");
  }
  const std::string report = sorvenna::ReportText("run.csv", run, summary);
  Require(report.starts_with("Run record run.csv\n"), "the report names its file");
  Require(NoControlBut(report, '\n'), "no text of the record reaches the terminal raw");
  const std::string svg = sorvenna::RunSvg(run);
  Require(svg.starts_with("<svg ") && svg.ends_with("</svg>\n"), "one whole SVG element");
  Require(NoControlBut(svg, '\n'), "no character XML refuses");
  return 0;
}
