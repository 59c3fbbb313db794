#include "display/chart_reduction.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "display/line_runs.h"

namespace sorvenna {

namespace {

// A pen that only records where it would draw, so that the traces are
// rasterised by the very rules DeviceContext::LineTo follows.
class RunRecorder {
 public:
  explicit RunRecorder(const PixelRect& window) : window_(window) {}

  void MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
  }
  void LineTo(int x, int y) {
    LineRuns runs(x_, y_, x, y, window_);
    PixelRect run;
    while (runs.Next(run)) (run.bottom - run.top == 1 ? rows_ : columns_).push_back(run);
    MoveTo(x, y);
  }
  // Rows merged along the row, columns along the column.
  std::vector<PixelRect> TakeMerged() {
    std::vector<PixelRect> merged = Merge(rows_, true);
    const std::vector<PixelRect> columns = Merge(columns_, false);
    merged.insert(merged.end(), columns.begin(), columns.end());
    rows_.clear();
    columns_.clear();
    return merged;
  }

 private:
  static std::vector<PixelRect> Merge(std::vector<PixelRect> runs, bool alongRow) {
    const auto line = [alongRow](const PixelRect& r) { return alongRow ? r.top : r.left; };
    const auto begin = [alongRow](const PixelRect& r) { return alongRow ? r.left : r.top; };
    const auto end = [alongRow](PixelRect& r) -> int& { return alongRow ? r.right : r.bottom; };
    std::sort(runs.begin(), runs.end(), [&](const PixelRect& a, const PixelRect& b) {
      return std::make_tuple(line(a), begin(a)) < std::make_tuple(line(b), begin(b));
    });
    std::vector<PixelRect> merged;
    for (PixelRect run : runs) {
      if (!merged.empty() && line(merged.back()) == line(run) && begin(run) <= end(merged.back())) {
        end(merged.back()) = std::max(end(merged.back()), end(run));
      } else {
        merged.push_back(run);
      }
    }
    return merged;
  }

  PixelRect window_;
  int x_ = 0, y_ = 0;
  std::vector<PixelRect> rows_, columns_;
};

std::vector<PixelRect> TraceRuns(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                                 const PixelRect& rows) {
  RunRecorder pen(rows);
  std::vector<PixelRect> traces;
  for (int lane = 0; lane < kLaneCount; ++lane) {
    const int baseline = geometry.Baseline(lane);
    pen.MoveTo(0, baseline);
    for (int entry = 0; entry < scale.CycleEnd(); ++entry) {
      const int bit = (schedule.EventStates[static_cast<std::size_t>(entry)] >> lane) & 1;
      const int level = baseline - bit * geometry.LaneHeight;
      pen.LineTo(scale.EventOffset(entry), level);
      pen.LineTo(scale.EventOffset(entry + 1), level);
    }
    const std::vector<PixelRect> laneRuns = pen.TakeMerged();
    traces.insert(traces.end(), laneRuns.begin(), laneRuns.end());
  }
  return traces;
}

std::vector<PixelRect> CycleLineRuns(const ChartGeometry& geometry, const PixelRect& rows) {
  RunRecorder pen(rows);
  pen.MoveTo(0, geometry.ChartRect.top);
  pen.LineTo(0, geometry.ChartRect.bottom);
  return pen.TakeMerged();
}

// Cycle starts never fall as the cycle index grows when the scale is
// positive, never rise when it is negative: each step of the sum is a rounded
// product or a rounding, and rounding keeps order. So the cycles with one x0
// form one unbroken range, whose end a galloping search finds.
int LastCycleStartingAt(const ChartScale& scale, int first, int x0) {
  int low = first, step = 1;
  while (low + step < scale.CycleCount() && scale.CycleStart(low + step) == x0) {
    low += step;
    step *= 2;
  }
  int high = std::min(low + step, scale.CycleCount());
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (scale.CycleStart(middle) == x0 ? low : high) = middle;
  }
  return low;
}

// The distinct x0 whose picture, reaching from x0 + reachLeft to before
// x0 + reachRight, meets the clip's columns.
std::vector<int> VisibleCycleStarts(const ChartScale& scale, int reachLeft, int reachRight, const PixelRect& clip) {
  std::vector<int> starts;
  if (scale.CycleCount() == 0 || reachLeft >= reachRight) return starts;
  const bool rising = scale.CycleStart(scale.CycleCount() - 1) >= scale.CycleStart(0);
  for (int cycle = 0; cycle < scale.CycleCount();) {
    const int x0 = scale.CycleStart(cycle);
    if (x0 + reachRight > clip.left && x0 + reachLeft < clip.right) {
      starts.push_back(x0);
    } else if (rising ? x0 + reachLeft >= clip.right : x0 + reachRight <= clip.left) {
      break;  // every later cycle lies further out still
    }
    cycle = LastCycleStartingAt(scale, cycle, x0) + 1;
  }
  return starts;
}

}  // namespace

ChartReduction ReduceChart(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                           const PixelRect& clip) {
  ChartReduction reduction;
  if (clip.IsEmpty()) return reduction;
  const PixelRect clipRows{INT_MIN, clip.top, INT_MAX, clip.bottom};
  reduction.CycleLine = CycleLineRuns(geometry, clipRows);
  reduction.Traces = TraceRuns(geometry, schedule, scale, clipRows);

  int reachLeft = INT_MAX, reachRight = INT_MIN;
  for (const auto* runs : {&reduction.CycleLine, &reduction.Traces}) {
    for (const PixelRect& run : *runs) {
      reachLeft = std::min(reachLeft, run.left);
      reachRight = std::max(reachRight, run.right);
    }
  }
  reduction.CycleStarts = VisibleCycleStarts(scale, reachLeft, reachRight, clip);
  return reduction;
}

}  // namespace sorvenna
