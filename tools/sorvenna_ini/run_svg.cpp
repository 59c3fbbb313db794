/*
 * Draws a recorded run as one SVG picture: a lane for each valve with its planned and its written
 * states, a time axis, and a histogram of lateness. The Picture constructor finds the latest
 * instant in the rows, which sets the time scale for X. Draw then appends the elements to one
 * stream from top to bottom, so what comes later lies over what came before. Lanes and axis share
 * the scale from X, while the histogram has a scale of its own.
 */
#include "sorvenna_ini/run_svg.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace sorvenna {

namespace {

constexpr int kValves = 4;
constexpr double kWidth = 1000, kLeft = 80, kRight = 20;
constexpr double kLaneTop = 56, kLaneHeight = 44, kLaneGap = 16;
// The vertical places build on each other: four lanes of 44 + 16 below 56 put the axis at 296, the
// histogram at 366 and the lower edge of the picture at 586. A change to the lanes moves
// everything under them.
constexpr double kAxisTop = kLaneTop + kValves * (kLaneHeight + kLaneGap);
constexpr double kHistogramTop = kAxisTop + 70, kHistogramHeight = 170;
constexpr double kHeight = kHistogramTop + kHistogramHeight + 50;
constexpr int kBins = 25;
constexpr int kBinsPerLabel = 5;
constexpr double kMostTimeTicks = 12;

// A valve's state from an instant on.
struct Step {
  double at;
  bool on;
};

std::string Number(double value, int decimals = 2) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// A step of 1, 2 or 5 times a power of ten that cuts the span into at most
// `most` parts.
double RoundStep(double span, double most) {
  // The span must be above zero for the logarithm. A span of 60 in at most 12 parts gives rough =
  // 5 and a step of 5; a span of 100 gives about 8.3, which 1, 2 and 5 all miss, so the step is
  // 10.
  const double rough = span / most;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

// Enough decimals to tell the steps apart.
int DecimalsFor(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step)))); }

// Method names and other head fields come from the record, and a bare & or < among them would make
// the SVG ill-formed.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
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

class Picture {
 public:
  explicit Picture(const RecordedRun& run) : run_(run) {
    for (const RecordedRow& row : run.rows) {
      for (const auto& time : {row.planned, row.reading}) {
        if (time) end_ = std::max(end_, static_cast<double>(*time));
      }
    }
    // A run without any instant above 0 gets a scale of one second, since X divides by end_ and
    // RoundStep needs a positive span.
    if (end_ <= 0) end_ = 1;
  }

  std::string Draw() {
    // Numbers go straight into this stream too, and a locale with digit grouping would write the
    // width 1000 with a separator, which SVG cannot read.
    out_.imbue(std::locale::classic());
    out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
         << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    Text(kLeft, 24,
         "Run of \"" + run_.Head("method") + "\", " + run_.Head("work mode") + " work, started " + run_.Head("start"),
         "start", 14);
    Text(kLeft, 40, "filled: the planned on phases of the method; red: the valve as written, a mark at each switching",
         "start", 11);
    for (int valve = 0; valve < kValves; ++valve) DrawLane(valve);
    DrawTimeAxis();
    DrawHistogram();
    out_ << "</svg>\n";
    return out_.str();
  }

 private:
  // Maps 0 to end_ onto the 900 units between the margins: with end_ = 50, second 25 stands at 80
  // + 450 = 530.
  double X(double seconds) const { return kLeft + seconds / end_ * (kWidth - kLeft - kRight); }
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
    // The least width keeps a very short phase, or a histogram bar, from vanishing.
    out_ << "<rect x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" width=\"" << Number(std::max(w, 0.5))
         << "\" height=\"" << Number(h) << "\" fill=\"" << fill << "\"/>\n";
  }

  // The valve's steps by planned instant (the method's own: run start, the
  // events written or skipped, cycle ends), or by counter reading (every
  // write; the run's first mask at 0).
  std::vector<Step> Steps(int valve, bool planned) const {
    std::vector<Step> steps;
    for (const RecordedRow& row : run_.rows) {
      // Bit 0 is the lane labelled "Valve 1": a mask of 5, binary 0101, has valves 1 and 3 on.
      const bool on = ((row.mask >> valve) & 1) != 0;
      const bool methods = row.cause == "run start" || row.cause == "event" || row.cause == "cycle end";
      if (planned && methods && row.planned) steps.push_back({static_cast<double>(*row.planned), on});
      if (!planned && row.written && row.reading) steps.push_back({static_cast<double>(*row.reading), on});
      if (!planned && row.written && !row.reading && row.cause == "run start") steps.push_back({0, on});
    }
    // Stable, so steps at the same instant keep the order of the rows and the last of them decides
    // the state from there on.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    return steps;
  }

  void DrawLane(int valve) {
    const double top = LaneTop(valve), bottom = top + kLaneHeight;
    Text(kLeft - 10, top + kLaneHeight / 2 + 4, "Valve " + std::to_string(valve + 1), "end");
    Line(kLeft, bottom, kWidth - kRight, bottom, "#999999");
    const std::vector<Step> planned = Steps(valve, true);
    for (std::size_t i = 0; i < planned.size(); ++i) {
      if (!planned[i].on) continue;
      // A phase lasts until the next planned step; the last one has none and runs to the end of
      // the scale.
      const double until = i + 1 < planned.size() ? planned[i + 1].at : end_;
      Rect(X(planned[i].at), top + 6, X(until) - X(planned[i].at), kLaneHeight - 6, "#9ec5e8");
    }
    const std::vector<Step> actual = Steps(valve, false);
    // A valve without a written state still shows its planned phases, drawn above.
    if (actual.empty()) return;
    std::ostringstream path;
    path.imbue(std::locale::classic());
    // SVG's y grows downwards, so the smaller value for "on" is the upper level.
    auto level = [&](bool on) { return on ? top + 6 : bottom; };
    path << "M" << Number(X(actual.front().at)) << ' ' << Number(level(actual.front().on));
    bool on = actual.front().on;
    for (const Step& step : actual) {
      // Across first, at the old level, and only then up or down, which gives square steps. A
      // write that leaves this valve as it was merely lengthens the line and gets no mark.
      path << " H" << Number(X(step.at));
      if (step.on != on) {
        Line(X(step.at), top, X(step.at), bottom + 4, "#d62728", 0.8);
        path << " V" << Number(level(step.on));
        on = step.on;
      }
    }
    path << " H" << Number(X(actual.back().at));
    out_ << "<path d=\"" << path.str() << "\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.6\"/>\n";
  }

  void DrawTimeAxis() {
    const double y = kAxisTop + 4;
    Line(kLeft, y, kWidth - kRight, y, "black");
    const double step = RoundStep(end_, kMostTimeTicks);
    // Repeated addition gathers rounding errors; the extra thousandth of a step keeps the last
    // tick when the sum lands just past end_.
    for (double seconds = 0; seconds <= end_ + step / 1000; seconds += step) {
      Line(X(seconds), y, X(seconds), y + 5, "black");
      // A step of 0.5 is labelled with one decimal, a step of 5 with none.
      Text(X(seconds), y + 18, Number(seconds, DecimalsFor(step)), "middle", 11);
    }
    Text((kLeft + kWidth - kRight) / 2, y + 34, "seconds since the run's start", "middle");
  }

  void DrawHistogram() {
    std::vector<double> lateness;
    for (const RecordedRow& row : run_.rows) {
      if (row.written && row.latenessUs) lateness.push_back(static_cast<double>(*row.latenessUs));
    }
    const double bottom = kHistogramTop + kHistogramHeight;
    Text(kLeft, kHistogramTop - 12,
         "Lateness of the " + std::to_string(lateness.size()) + " timed writes (microseconds), " +
             std::to_string(kBins) + " bins",
         "start", 13);
    Line(kLeft, bottom, kWidth - kRight, bottom, "black");
    if (lateness.empty()) return;
    // The range takes in 0 even if all writes were late, and the next line makes it at least 1
    // wide, so binWidth cannot be zero.
    const double low = std::min(0.0, *std::min_element(lateness.begin(), lateness.end()));
    const double high = std::max(low + 1, *std::max_element(lateness.begin(), lateness.end()));
    const double binWidth = (high - low) / kBins;
    std::vector<int> bins(kBins, 0);
    for (const double value : lateness) {
      // From 0 to 100 a bin is 4 wide, and 42 falls into bin 10. The largest value, 100, would
      // come to bin 25, one past the end, and the clamp puts it into bin 24.
      ++bins[static_cast<std::size_t>(std::clamp(static_cast<int>((value - low) / binWidth), 0, kBins - 1))];
    }
    // At least 1, because an empty list has already returned, so the heights can be divided by it.
    const int tallest = *std::max_element(bins.begin(), bins.end());
    const double barWidth = (kWidth - kLeft - kRight) / kBins;
    for (int bin = 0; bin < kBins; ++bin) {
      const double height = kHistogramHeight * bins[static_cast<std::size_t>(bin)] / tallest;
      Rect(kLeft + bin * barWidth + 1, bottom - height, barWidth - 2, height, "#6b8fb3");
    }
    // The bins' edges, every few bins.
    const int decimals = DecimalsFor(binWidth * kBinsPerLabel);
    // Includes the right edge of the last bin, which is labelled because kBins is a multiple of
    // kBinsPerLabel: edges 0, 5, 10, 15, 20 and 25.
    for (int edge = 0; edge <= kBins; edge += kBinsPerLabel) {
      Line(kLeft + edge * barWidth, bottom, kLeft + edge * barWidth, bottom + 5, "black");
      Text(kLeft + edge * barWidth, bottom + 18, Number(low + edge * binWidth, decimals), "middle", 11);
    }
    Text((kLeft + kWidth - kRight) / 2, bottom + 34, "microseconds late", "middle");
    Line(kLeft, kHistogramTop, kLeft, bottom, "black");
    Text(kLeft - 6, kHistogramTop + 10, std::to_string(tallest), "end", 11);
    Text(kLeft - 6, bottom, "0", "end", 11);
  }

  const RecordedRun& run_;
  double end_ = 0;
  std::ostringstream out_;
};

}  // namespace

std::string RunSvg(const RecordedRun& run) { return Picture(run).Draw(); }

}  // namespace sorvenna
