/*
 * Boils a recorded run down to lateness figures, its latest writes and the on-time of each valve,
 * and lays the result out as a text report. SummariseRun walks the rows several times and gathers
 * everything in one RunSummary; the run's end has to be known before the valves are totalled,
 * because the last mask written is held until then. ReportText takes that summary together with
 * the run it came from and only formats. Header and end texts pass through VisibleText, so control
 * bytes in a record show as escapes instead of acting on the terminal.
 */
#include "sorvenna_ini/run_report.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "record/record_csv.h"

namespace sorvenna {

namespace {

constexpr std::size_t kWorstShown = 5;
// Valve n is bit n - 1 of a row's mask, so only the low four bits are looked at.
constexpr int kValves = 4;

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  // A global locale could otherwise put in a decimal comma or digit grouping.
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// The length of the UTF-8 character at the start of `text` that a terminal
// shows as a character: 0 for a byte of no character, a C1 control, an
// overlong form or a surrogate.
std::size_t ShownCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // Bytes 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only begin overlong
  // forms, so none of them counts as a lead.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  // Strips the length marker from the lead: E2 82 AC has length 3, the mask is 0x0F and leaves 2,
  // and the two six-bit steps below make it 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  // Indexed by length. E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
  const char32_t smallest[] = {0, 0, 0xA0, 0x800, 0x10000};  // C1 controls below 0xA0
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendEscaped(unsigned char byte, std::string& out) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  // Always three octal digits, so a digit that follows in the text cannot be read as part of the
  // escape: 0x1B becomes \033 and 0x9B becomes \233.
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

std::string Quoted(std::string_view text) { return "\"" + VisibleText(text) + "\""; }

std::string HeadLines(const RecordedRun& run) {
  const auto head = [&](const char* key) { return VisibleText(run.Head(key)); };
  std::string lines = "Method " + Quoted(run.Head("method")) + " (slot " + head("slot") + "), " + head("work mode") +
                      " work, " + head("card") + " card at " + head("card address") + ", started " + head("start") +
                      "\n";
  // Lines the first form of the record does not have.
  for (const auto& [key, label] : {std::pair{"description", "Description: "}, std::pair{"note", "Note: "},
                                   std::pair{"card settings", "Card: "}, std::pair{"host", "Host: "}}) {
    if (!run.Head(key).empty()) lines += label + head(key) + "\n";
  }
  if (!run.Head("settings file").empty()) {
    lines += "Settings: " + head("settings file") + ", SHA-256 " + head("settings sha256") + "\n";
  }
  return lines;
}

std::string EndLine(const RecordedRun& run) {
  if (run.end) {
    std::string line = "Ended: " + VisibleText(*run.end);
    if (run.endSinceRun) line += " at " + Fixed(*run.endSinceRun, 5) + " s";
    if (!run.endTime.empty()) line += ", " + VisibleText(run.endTime);
    return line + "\n";
  }
  std::string line = "The record stops short";
  if (run.cut) line += ": " + VisibleText(*run.cut);
  line += " (" + std::to_string(run.rows.size()) + " whole rows";
  if (run.lastRowBroken) line += ", the next one broken off";
  return line + ")\n";
}

void PrintFigures(std::ostringstream& out, const char* unit, const LatenessFigures& figures, int decimals) {
  // The width lasts for one item only, but the alignment stays set, hence the return to right. Two
  // blanks and eight columns match the ten blanks that open the heading in ReportText.
  out << "  " << std::left << std::setw(8) << unit << std::right;
  for (const double value : {figures.p50, figures.p95, figures.p99, figures.max}) {
    out << std::setw(11) << Fixed(value, decimals);
  }
  out << '\n';
}

void PrintValves(std::ostringstream& out, const RunSummary& summary) {
  out << "Valves as written, to the end at " << Fixed(summary.endSeconds, 5) << " s:\n";
  out << "          " << std::setw(13) << "on_s" << std::setw(9) << "on_%" << std::setw(12) << "switchings" << '\n';
  for (int valve = 0; valve < kValves; ++valve) {
    const ValveTotals& totals = summary.valves[static_cast<std::size_t>(valve)];
    // A run that ends at 0 has no share to divide by and shows 0; 2.5 s on out of 10 s shows 25.0.
    const double share = summary.endSeconds > 0 ? 100 * totals.onSeconds / summary.endSeconds : 0;
    out << "  valve " << valve + 1 << ' ' << std::setw(13) << Fixed(totals.onSeconds, 5) << std::setw(9)
        << Fixed(share, 1) << std::setw(12) << totals.switches << '\n';
  }
}

// The run's valves from write to write: each write's instant is its reading
// (the run's first mask at 0); a row of an older record that has none counts
// at the instant before it. Instants that go back count as no time.
void AddValveTotals(const RecordedRun& run, RunSummary& summary) {
  // Empty until the first write, which therefore counts as no switching.
  std::optional<std::uint8_t> mask;
  double since = 0;
  const auto holdUntil = [&](double until) {
    // With no mask yet this returns before since moves, so the first mask counts from 0 whatever
    // its reading. An instant that goes back leaves since at the later one, so no stretch is
    // counted twice.
    if (!mask || until <= since) return;
    for (int valve = 0; valve < kValves; ++valve) {
      if (((*mask >> valve) & 1) != 0) summary.valves[static_cast<std::size_t>(valve)].onSeconds += until - since;
    }
    since = until;
  };
  for (const RecordedRow& row : run.rows) {
    if (!row.written) continue;
    // The old mask must be credited up to this write before it is replaced. With mask 1 at 0, mask
    // 3 at 2 s and the end at 5 s, valve 1 is on for 5 s, valve 2 for 3 s with one switching.
    holdUntil(row.Reading().value_or(since));
    const auto written = static_cast<std::uint8_t>(row.mask);
    for (int valve = 0; mask && valve < kValves; ++valve) {
      if ((((*mask ^ written) >> valve) & 1) != 0) ++summary.valves[static_cast<std::size_t>(valve)].switches;
    }
    mask = written;
  }
  holdUntil(summary.endSeconds);
}

// The five latest timed writes, latest first and the earlier row first
// among equals: a partial sort by insertion into five places, one pass.
void AddLatestWrites(const RecordedRun& run, RunSummary& summary) {
  struct Timed {
    double lateUs = 0;
    const RecordedRow* row = nullptr;
  };
  std::array<Timed, kWorstShown> latest{};
  std::size_t held = 0;
  for (const RecordedRow& row : run.rows) {
    const auto late = row.LatenessUs();
    // Once five are held, a write must be later than the last of them to get in; an equal one
    // loses to the earlier row.
    if (!late || (held == kWorstShown && !(*late > latest[held - 1].lateUs))) continue;
    // Growing first makes entry held - 1 either a new blank or the one to drop. With 9, 7, 7, 4, 2
    // held, a new 7 goes in before the 4, which moves over the 2.
    held = std::min(held + 1, kWorstShown);
    // A later row goes after the equal ones it finds.
    auto place = std::upper_bound(latest.begin(), latest.begin() + static_cast<std::ptrdiff_t>(held - 1), *late,
                                  [](double value, const Timed& timed) { return value > timed.lateUs; });
    std::move_backward(place, latest.begin() + static_cast<std::ptrdiff_t>(held - 1),
                       latest.begin() + static_cast<std::ptrdiff_t>(held));
    *place = {*late, &row};
  }
  for (std::size_t i = 0; i < held; ++i) summary.worst.push_back(*latest[i].row);
}

}  // namespace

// Backslashes are escaped too, so that a literal \033 in the text differs from an escaped control
// byte.
std::string VisibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (byte >= 0x80) {
      length = ShownCharacter(text);
      if (length == 0) {
        // Only this one byte is used up, so what follows a broken sequence is still read afresh:
        // C3 41 shows as \303A.
        AppendEscaped(byte, shown);
        length = 1;
      } else {
        shown += text.substr(0, length);
      }
    } else if (byte < 0x20 || byte == 0x7F || byte == '\\') {
      AppendEscaped(byte, shown);
    } else {
      shown += static_cast<char>(byte);
    }
    text.remove_prefix(length);
  }
  return shown;
}

// Reorders the caller's values; an empty list gives default figures.
LatenessFigures NearestRanks(std::vector<double>& values) {
  if (values.empty()) return {};
  const auto at = [&](int percent) {
    // For ten values, 50 percent is rank 5 (index 4), while 95 percent is 9.5, rounded up to rank
    // 10 (index 9).
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0L * static_cast<long double>(values.size())));
    return std::clamp<std::size_t>(rank, 1, values.size()) - 1;
  };
  // Each selection leaves the larger values after its rank, so the next one
  // needs to look only there.
  auto from = values.begin();
  LatenessFigures figures;
  // The percentages must rise, since each search starts where the one before ended.
  for (const auto& [percent, figure] : {std::pair{50, &figures.p50}, std::pair{95, &figures.p95},
                                        std::pair{99, &figures.p99}, std::pair{100, &figures.max}}) {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(at(percent));
    std::nth_element(from, nth, values.end());
    *figure = *nth;
    // Starts at nth itself, not after it, because two percentages can fall on the same rank, as 95
    // and 99 do for ten values.
    from = nth;
  }
  return figures;
}

// The latest instant found anywhere in the run, so a row planned or read after the recorded end
// moves the end out; a run with neither rows nor an end gives 0.
double RunEndSeconds(const RecordedRun& run) {
  double end = run.endSinceRun.value_or(0);
  for (const RecordedRow& row : run.rows) {
    for (const double time : {row.reading, row.planned}) {
      if (time > end) end = time;  // false for NaN
    }
  }
  return end;
}

RunSummary SummariseRun(const RecordedRun& run) {
  RunSummary summary;
  std::vector<double> lateness;
  lateness.reserve(run.rows.size());
  for (const RecordedRow& row : run.rows) {
    (row.written ? summary.writes : summary.skipped) += 1;
    // Rows without a lateness are left out, so timedWrites can be smaller than writes.
    if (const auto late = row.LatenessUs()) lateness.push_back(*late);
  }
  summary.timedWrites = static_cast<std::int64_t>(lateness.size());
  summary.microseconds = NearestRanks(lateness);
  // Whole counts are a rounding that keeps the order: the same ranks.
  const auto counts = [](double us) {
    return static_cast<double>(LatenessCounts(static_cast<long double>(us) / 1e6L));
  };
  const LatenessFigures& us = summary.microseconds;
  summary.counts = {counts(us.p50), counts(us.p95), counts(us.p99), counts(us.max)};

  AddLatestWrites(run, summary);
  summary.endSeconds = RunEndSeconds(run);
  AddValveTotals(run, summary);
  return summary;
}

std::string ReportText(std::string_view file, const RecordedRun& run, const RunSummary& summary) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "Run record " << VisibleText(file) << '\n' << HeadLines(run) << EndLine(run);
  out << "Writes made: " << summary.writes << ", events skipped: " << summary.skipped << '\n';
  if (run.lost != 0) out << "Rows lost (more than one timer message's buffer holds): " << run.lost << '\n';
  out << "Lateness of the " << summary.timedWrites << " timed writes (reading - planned, nearest rank):\n";
  out << "          " << std::setw(11) << "p50" << std::setw(11) << "p95" << std::setw(11) << "p99" << std::setw(11)
      << "max" << '\n';
  PrintFigures(out, "us", summary.microseconds, 1);
  PrintFigures(out, "counts", summary.counts, 0);
  out << "Latest writes:\n";
  out << "  " << std::setw(6) << "cycle" << std::setw(7) << "event" << std::setw(14) << "planned_s" << std::setw(14)
      << "reading_s" << std::setw(13) << "lateness_us" << std::setw(8) << "counts"
      << "  cause\n";
  for (const RecordedRow& row : summary.worst) {
    // Needs no check, as AddLatestWrites takes only rows that have a lateness.
    const double lateUs = *row.LatenessUs();
    // The widths repeat those of the heading above; change both together. A row without an event
    // keeps its column blank.
    out << "  " << std::setw(6) << row.cycle << std::setw(7) << (row.Event() ? std::to_string(*row.Event()) : "")
        << std::setw(14) << Fixed(row.planned, 7) << std::setw(14) << Fixed(row.reading, 5) << std::setw(13)
        << Fixed(lateUs, 1) << std::setw(8) << LatenessCounts(static_cast<long double>(lateUs) / 1e6L) << "  "
        << CauseWord(row.cause) << '\n';
  }
  PrintValves(out, summary);
  return out.str();
}

}  // namespace sorvenna
