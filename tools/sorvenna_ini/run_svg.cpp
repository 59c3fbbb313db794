/*
 * Turns a recorded run into one SVG text of fixed size. Two passes over the rows first boil the
 * run down to a byte of marks for each valve and pixel column, one pass for the plan and one for
 * the valves as written. The lanes are then drawn from those marks alone, so both passes must come
 * before the first lane. The time axis needs just the run's end, and the histogram reads the rows
 * again for their lateness. The elements go to one shared stream in painting order: what is
 * written later lies on top.
 */
#include "sorvenna_ini/run_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "sorvenna_ini/run_report.h"

namespace sorvenna {

namespace {

constexpr int kValves = 4;
constexpr double kWidth = 1000, kLeft = 80, kRight = 20;
// The lanes are drawn one mark per pixel column, however many rows the
// record holds: the picture's size follows its width, not the run.
constexpr int kColumns = static_cast<int>(kWidth - kLeft - kRight);
// The gap has to hold what sticks out of the lanes: a switching mark reaches 4 below its lane and
// a skipped mark 5 above the next one, 9 of the 16. With four lanes the axis comes to 56 + 4 * 60
// = 296.
constexpr double kLaneTop = 56, kLaneHeight = 44, kLaneGap = 16;
constexpr double kAxisTop = kLaneTop + kValves * (kLaneHeight + kLaneGap);
constexpr double kHistogramTop = kAxisTop + 70, kHistogramHeight = 170;
constexpr double kHeight = kHistogramTop + kHistogramHeight + 50;
constexpr int kBins = 25;
constexpr int kBinsPerLabel = 5;
constexpr double kMostTimeTicks = 12;

constexpr const char* kPlannedFill = "#9ec5e8";
constexpr const char* kWrittenRed = "#d62728";
constexpr const char* kSkippedOrange = "#ff7f0e";

// The classic locale keeps the decimal sign a point and the digits ungrouped; a comma would split
// one SVG coordinate into two.
std::string Number(double value, int decimals = 2) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// A step of 1, 2 or 5 times a power of ten that cuts the span into at most
// `most` parts.
double RoundStep(double span, double most) {
  // The span must be above 0, since the logarithm of 0 gives no usable power. A span of 600 in at
  // most 12 parts gives a rough step of 50, a power of 10 and the factor 5, so 50.
  const double rough = span / most;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // Reached when the rough step lies between 5 and 10 times the power: a span of 100 in 12 parts
  // gives 8.33, so the step is 10.
  return 10 * power;
}

// Enough decimals to tell the steps apart.
int DecimalsFor(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step)))); }

// VisibleText runs first, so control characters are already printable escapes here. Each character
// is replaced in a single pass, so the ampersand of an entity just added is not escaped again.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : VisibleText(text)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Rows that fail this test leave the planned state as it was. A row without a planned instant
// holds NaN, which could not be turned into a column.
bool IsPlanStep(const RecordedRow& row) {
  return !std::isnan(row.planned) &&
         (row.cause == WriteCause::RunStart || row.cause == WriteCause::Event || row.cause == WriteCause::CycleEnd);
}

// Valves count from 0 here, the lowest bit first; the picture's labels count from 1.
bool IsOn(const RecordedRow& row, int valve) { return ((row.mask >> valve) & 1) != 0; }

// What a lane shows in one pixel column, as bits.
enum ColumnMark : std::uint8_t {
  kPlannedOn = 1,      // some planned on phase meets it
  kWrittenOff = 2,     // the valve was off in it, as written
  kWrittenOn = 4,      // and on
  // Unlike the other bits, which only add up, this one is set or cleared again by each later state
  // that meets the column.
  kOnAtItsEnd = 8,     // on as written at the column's right edge
  kSwitched = 16,      // a write changed the valve in it
  kSkippedSwitch = 32  // a skipped event would have switched the valve in it
};
using LaneColumns = std::array<std::uint8_t, kColumns>;

class Picture {
 public:
  explicit Picture(const RecordedRun& run) : run_(run), end_(RunEndSeconds(run)) {
    // A run of no length is drawn as one second long, because both time scales divide by the end.
    // The negated test catches NaN as well.
    if (!(end_ > 0)) end_ = 1;
    columnsPerSecond_ = kColumns / end_;
  }

  std::string Draw() {
    // The sizes below go to the stream without Number, so the stream needs the classic locale
    // itself.
    out_.imbue(std::locale::classic());
    out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
         << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    Text(kLeft, 24,
         "Run of \"" + run_.Head("method") + "\", " + run_.Head("work mode") + " work, started " + run_.Head("start"),
         "start", 14);
    Text(kLeft, 40,
         "filled: the planned on phases of the method; red: the valve as written, a mark at each switching; "
         "orange: events skipped",
         "start", 11);
    MarkPlanned();
    MarkWritten();
    for (int valve = 0; valve < kValves; ++valve) DrawLane(valve);
    DrawTimeAxis();
    DrawHistogram();
    out_ << "</svg>\n";
    return out_.str();
  }

 private:
  double X(double seconds) const { return kLeft + seconds / end_ * kColumns; }
  // The pixel column of an instant, within the lanes.
  int Column(double seconds) const {
    // Clamped while still a double: an instant far outside the run could overflow the int.
    // Instants before 0 land in the first column, the run's end in the last.
    const double column = std::floor(seconds * columnsPerSecond_);
    return static_cast<int>(std::clamp(column, 0.0, static_cast<double>(kColumns - 1)));
  }
  // The columns a state held from `from` until `until` meets; an instant
  // that falls on a column's left edge leaves that column to what follows.
  std::pair<int, int> Columns(double from, double until) const {
    // With a run of 9 s there are 100 columns to the second: a state from 1 s until 2 s meets
    // columns 100 to 199, and the next one starts at 200. A state of no length, or one whose end
    // lies before its start, still gets the one column it starts in.
    const int first = Column(from);
    const double right = std::ceil(std::max(from, until) * columnsPerSecond_) - 1;
    return {first, std::max(first, static_cast<int>(std::min(right, static_cast<double>(kColumns - 1))))};
  }
  static double LaneTop(int valve) { return kLaneTop + valve * (kLaneHeight + kLaneGap); }

  void Text(double x, double y, const std::string& text, const char* anchor, int size = 12) {
    out_ << "<text x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" text-anchor=\"" << anchor << "\" font-size=\""
         << size << "\">" << Escaped(text) << "</text>\n";
  }
  void Line(double x1, double y1, double x2, double y2, const char* colour, double width = 1) {
    out_ << "<line x1=\"" << Number(x1) << "\" y1=\"" << Number(y1) << "\" x2=\"" << Number(x2) << "\" y2=\""
         << Number(y2) << "\" stroke=\"" << colour << "\" stroke-width=\"" << Number(width) << "\"/>\n";
  }
  void Rect(double x, double y, double w, double h, const char* fill) {
    // The least width keeps a very narrow rectangle visible.
    out_ << "<rect x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" width=\"" << Number(std::max(w, 0.5))
         << "\" height=\"" << Number(h) << "\" fill=\"" << fill << "\"/>\n";
  }

  // The planned state by planned instant (run start, the events written or
  // skipped, cycle ends), in the order of the file, each step until the
  // next one or the run's end.
  void MarkPlanned() {
    const RecordedRow* previous = nullptr;
    // Reads the step before the current one, so it may be called only once there is a previous
    // step, and before that is replaced.
    const auto fill = [&](double until) {
      const auto [first, last] = Columns(previous->planned, until);
      for (int valve = 0; valve < kValves; ++valve) {
        if (!IsOn(*previous, valve)) continue;
        for (int c = first; c <= last; ++c) Mark(valve, c, kPlannedOn);
      }
    };
    for (const RecordedRow& row : run_.rows) {
      if (!IsPlanStep(row)) continue;
      if (previous != nullptr) fill(row.planned);
      // The loop runs for skipped rows only. Before the first step the valves count as off, so a
      // skipped first row marks the valves it would have turned on.
      for (int valve = 0; valve < kValves && !row.written; ++valve) {
        const bool plannedOn = previous != nullptr && IsOn(*previous, valve);
        if (IsOn(row, valve) != plannedOn) Mark(valve, Column(row.planned), kSkippedSwitch);
      }
      // A skipped event becomes the previous step too: the plan moves on whether or not its mask
      // was written.
      previous = &row;
    }
    if (previous != nullptr) fill(end_);
  }

  // The valves as written, by the instant of each write (the run's first
  // mask at 0), to the run's end.
  void MarkWritten() {
    const RecordedRow* previous = nullptr;
    double since = 0;
    const auto hold = [&](double until) {
      const auto [first, last] = Columns(since, until);
      for (int valve = 0; valve < kValves; ++valve) {
        const bool on = IsOn(*previous, valve);
        for (int c = first; c <= last; ++c) {
          std::uint8_t& marks = lanes_[static_cast<std::size_t>(valve)][static_cast<std::size_t>(c)];
          // The end bit is cleared before it is set anew, so the last state to meet a column
          // decides it. A valve that goes from on to off within a column leaves both state bits
          // there and the end bit clear.
          marks = static_cast<std::uint8_t>((marks & ~kOnAtItsEnd) | (on ? kWrittenOn | kOnAtItsEnd : kWrittenOff));
        }
      }
      since = std::max(since, until);
    };
    for (const RecordedRow& row : run_.rows) {
      if (!row.written) continue;
      // A write without a reading is placed at the latest instant known so far.
      const double at = row.Reading().value_or(since);
      if (previous != nullptr) {
        hold(at);
        for (int valve = 0; valve < kValves; ++valve) {
          if (IsOn(row, valve) != IsOn(*previous, valve)) Mark(valve, Column(at), kSwitched);
        }
      }
      previous = &row;
      // Needed for the first write, before which nothing is held. The maximum keeps time from
      // running backwards when a reading is smaller than an earlier one.
      since = std::max(since, at);
    }
    if (previous != nullptr) hold(end_);
  }

  void Mark(int valve, int column, ColumnMark mark) {
    lanes_[static_cast<std::size_t>(valve)][static_cast<std::size_t>(column)] |= mark;
  }

  void DrawLane(int valve) {
    const double top = LaneTop(valve), bottom = top + kLaneHeight;
    Text(kLeft - 10, top + kLaneHeight / 2 + 4, "Valve " + std::to_string(valve + 1), "end");
    Line(kLeft, bottom, kWidth - kRight, bottom, "#999999");
    const LaneColumns& lane = lanes_[static_cast<std::size_t>(valve)];
    // The fill comes first so that the red trace and the marks stay visible over it.
    DrawSpans(lane, top + 6, kLaneHeight - 6, kPlannedFill);
    DrawTrace(lane, top + 6, bottom);
    for (int c = 0; c < kColumns; ++c) {
      // The middle of the column, where a thin line stays within its own pixel.
      const double x = kLeft + c + 0.5;
      const std::uint8_t marks = lane[static_cast<std::size_t>(c)];
      if ((marks & kSwitched) != 0) Line(x, top, x, bottom + 4, kWrittenRed, 0.8);
      if ((marks & kSkippedSwitch) != 0) {
        // A small triangle standing on its tip at the lane's top edge.
        out_ << "<path d=\"M" << Number(x) << ' ' << Number(top) << " l-3 -5 h6 z\" fill=\"" << kSkippedOrange
             << "\"/>\n";
      }
    }
  }

  // One rectangle for each run of columns with a planned on phase.
  void DrawSpans(const LaneColumns& lane, double y, double height, const char* fill) {
    const auto planned = [&](int c) { return (lane[static_cast<std::size_t>(c)] & kPlannedOn) != 0; };
    for (int c = 0; c < kColumns;) {
      if (!planned(c)) {
        ++c;
        continue;
      }
      const int first = c;
      while (c < kColumns && planned(c)) ++c;
      Rect(kLeft + first, y, c - first, height, fill);
    }
  }

  // The written state as one path: at its level where a column holds one
  // state, across the lane's height where it holds both.
  void DrawTrace(const LaneColumns& lane, double onY, double offY) {
    std::ostringstream path;
    path.imbue(std::locale::classic());
    std::optional<double> penY;
    for (int c = 0; c < kColumns; ++c) {
      const std::uint8_t marks = lane[static_cast<std::size_t>(c)];
      const bool off = (marks & kWrittenOff) != 0, on = (marks & kWrittenOn) != 0;
      // Columns before the first write hold no state, so the path starts where the first known one
      // does.
      if (!off && !on) continue;
      const double x = kLeft + c;
      const double endY = (marks & kOnAtItsEnd) != 0 ? onY : offY;
      if (!penY) {
        penY = on && !off ? onY : offY;
        path << "M" << Number(x) << ' ' << Number(*penY);
      }
      if (on && off) {
        // Goes to the other level and then to the one the column ends at. From off, a pulse
        // shorter than a column goes up and back down, so it shows as a spike instead of
        // vanishing. Comparing the doubles exactly works because the pen only takes copies of the
        // two levels.
        path << " H" << Number(x) << " V" << Number(*penY == onY ? offY : onY) << " V" << Number(endY);
      } else if (endY != *penY) {
        // The state changed right at the column's left edge. A column that keeps the level adds
        // nothing to the path, which keeps it short.
        path << " H" << Number(x) << " V" << Number(endY);
      }
      penY = endY;
    }
    if (!penY) return;
    path << " H" << Number(kWidth - kRight);
    out_ << "<path d=\"" << path.str() << "\" fill=\"none\" stroke=\"" << kWrittenRed << "\" stroke-width=\"1.6\"/>\n";
  }

  void DrawTimeAxis() {
    const double y = kAxisTop + 4;
    Line(kLeft, y, kWidth - kRight, y, "black");
    const double step = RoundStep(end_, kMostTimeTicks);
    // The small allowance keeps the last tick when the repeated additions land just above the end.
    for (double seconds = 0; seconds <= end_ + step / 1000; seconds += step) {
      Line(X(seconds), y, X(seconds), y + 5, "black");
      Text(X(seconds), y + 18, Number(seconds, DecimalsFor(step)), "middle", 11);
    }
    Text((kLeft + kWidth - kRight) / 2, y + 34, "seconds since the run's start", "middle");
  }

  void DrawHistogram() {
    // Both start at 0, so the scale includes 0 even if every write was late; writes made early
    // stretch it below.
    double low = 0, high = 0;
    std::int64_t timed = 0;
    for (const RecordedRow& row : run_.rows) {
      const auto late = row.LatenessUs();
      if (!late) continue;
      low = std::min(low, *late);
      high = std::max(high, *late);
      ++timed;
    }
    const double bottom = kHistogramTop + kHistogramHeight;
    Text(
        kLeft, kHistogramTop - 12,
        "Lateness of the " + std::to_string(timed) + " timed writes (microseconds), " + std::to_string(kBins) + " bins",
        "start", 13);
    Line(kLeft, bottom, kWidth - kRight, bottom, "black");
    if (timed == 0) return;
    // Keeps the scale at least one microsecond wide, so the bin width is not 0 when all writes
    // were exactly on time.
    high = std::max(low + 1, high);
    const double binWidth = (high - low) / kBins;
    std::vector<std::int64_t> bins(kBins, 0);
    for (const RecordedRow& row : run_.rows) {
      const auto late = row.LatenessUs();
      // With a scale from 0 to 250 a bin is 10 wide: 37 falls into bin 3. The largest value, 250,
      // would give bin 25 and is clamped into the last, 24.
      if (late) ++bins[static_cast<std::size_t>(std::clamp(static_cast<int>((*late - low) / binWidth), 0, kBins - 1))];
    }
    // At least 1, because a timed write exists by now, so the heights can be divided by it. With a
    // tallest bin of 40, a bin of 10 is drawn 42.5 high.
    const std::int64_t tallest = *std::max_element(bins.begin(), bins.end());
    const double barWidth = (kWidth - kLeft - kRight) / kBins;
    for (int bin = 0; bin < kBins; ++bin) {
      const double height =
          kHistogramHeight * static_cast<double>(bins[static_cast<std::size_t>(bin)]) / static_cast<double>(tallest);
      // Each bar gives up one pixel on either side, which leaves 34 of its 36 and parts it from
      // its neighbours.
      Rect(kLeft + bin * barWidth + 1, bottom - height, barWidth - 2, height, "#6b8fb3");
    }
    // The bins' edges, every few bins.
    const int decimals = DecimalsFor(binWidth * kBinsPerLabel);
    for (int edge = 0; edge <= kBins; edge += kBinsPerLabel) {
      Line(kLeft + edge * barWidth, bottom, kLeft + edge * barWidth, bottom + 5, "black");
      Text(kLeft + edge * barWidth, bottom + 18, Number(low + edge * binWidth, decimals), "middle", 11);
    }
    Text((kLeft + kWidth - kRight) / 2, bottom + 34, "microseconds late", "middle");
    Line(kLeft, kHistogramTop, kLeft, bottom, "black");
    Text(kLeft - 6, kHistogramTop + 10, std::to_string(tallest), "end", 11);
    Text(kLeft - 6, bottom, "0", "end", 11);
  }

  // Held by reference, so the run has to outlive the picture.
  const RecordedRun& run_;
  double end_ = 0;
  double columnsPerSecond_ = 0;
  // Must start out all zero, since the marks are added bit by bit.
  std::array<LaneColumns, kValves> lanes_{};
  std::ostringstream out_;
};

}  // namespace

// A Picture serves for one drawing: its marks and its stream would carry over into a second.
std::string RunSvg(const RecordedRun& run) { return Picture(run).Draw(); }

}  // namespace sorvenna
