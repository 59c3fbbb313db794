#include "display/chart_reduction.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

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

// The distinct x0 whose picture, reaching from x0 + reachLeft to before
// x0 + reachRight, meets the clip's columns.
std::vector<int> VisibleCycleStarts(const ChartScale& scale, int reachLeft, int reachRight, const PixelRect& clip) {
  std::vector<int> starts;
  if (scale.CycleCount() == 0) return starts;
  const bool rising = scale.CycleStart(scale.CycleCount() - 1) >= scale.CycleStart(0);
  int x0 = scale.CycleStart(0);
  for (int cycle = 0; cycle < scale.CycleCount();) {
    if (x0 + reachRight > clip.left && x0 + reachLeft < clip.right) {
      starts.push_back(x0);
    } else if (rising ? x0 + reachLeft >= clip.right : x0 + reachRight <= clip.left) {
      break;  // every later cycle lies further out still
    }
    cycle = scale.LastCycleStartingAt(cycle, x0, x0) + 1;  // x0 moves on to that cycle's start
  }
  return starts;
}

// The cycle whose line covers each column of the clip, as its place in the
// painting order; -1 where no cycle starts.
std::vector<int> LineOwners(const std::vector<int>& starts, const PixelRect& clip) {
  std::vector<int> owners(static_cast<std::size_t>(clip.right - clip.left), -1);
  for (std::size_t order = 0; order < starts.size(); ++order) {
    if (starts[order] >= clip.left && starts[order] < clip.right) {
      owners[static_cast<std::size_t>(starts[order] - clip.left)] = static_cast<int>(order);
    }
  }
  return owners;
}

std::vector<PixelRect> OutlineRects(const std::vector<int>& owners, const PixelRect& clip) {
  std::vector<PixelRect> rects;
  for (int x = clip.left; x < clip.right; ++x) {
    if (owners[static_cast<std::size_t>(x - clip.left)] < 0) continue;
    if (!rects.empty() && rects.back().right == x) {
      ++rects.back().right;
    } else {
      rects.push_back({x, clip.top, x + 1, clip.bottom});
    }
  }
  return rects;
}

// Collects rectangles of one colour, joining each to the one before it from
// the same stroke when the two are side by side with the same rows.
class RectJoiner {
 public:
  explicit RectJoiner(std::size_t strokes) : open_(strokes) {}

  void Add(std::size_t stroke, const PixelRect& rect) {
    PixelRect& open = open_[stroke];
    const bool sameRows = open.top == rect.top && open.bottom == rect.bottom;
    if (!open.IsEmpty() && sameRows && open.right == rect.left) {
      open.right = rect.right;
    } else if (!open.IsEmpty() && sameRows && rect.right == open.left) {
      open.left = rect.left;
    } else {
      if (!open.IsEmpty()) done_.push_back(open);
      open = rect;
    }
  }
  std::vector<PixelRect> Take() {
    for (const PixelRect& open : open_) {
      if (!open.IsEmpty()) done_.push_back(open);
    }
    return std::move(done_);
  }

 private:
  std::vector<PixelRect> open_;
  std::vector<PixelRect> done_;
};

// The blue pieces one column wide, gathered per column and merged there into
// spans: the uprights of many cycles fall into the same columns, and what the
// chart can show of them is a few spans a column and lane. Each column keeps
// one bit per row of the clip, so that a piece costs a word or two, however
// many come, and the spans are read off the bits in order.
class ColumnSpans {
 public:
  explicit ColumnSpans(const PixelRect& clip)
      : clip_(clip),
        width_(static_cast<std::size_t>(clip.right - clip.left)),
        height_(static_cast<std::size_t>(clip.bottom - clip.top)),
        words_((height_ + kBits - 1) / kBits),
        rows_(width_ * words_, 0) {}

  // `piece` is one column wide and lies inside the clip.
  void Add(const PixelRect& piece) {
    std::uint64_t* const column = Column(static_cast<std::size_t>(piece.left - clip_.left));
    auto row = static_cast<std::size_t>(piece.top - clip_.top);
    const auto end = static_cast<std::size_t>(piece.bottom - clip_.top);
    while (row < end) {
      const std::size_t bit = row % kBits, count = std::min(end - row, kBits - bit);
      column[row / kBits] |= (count == kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1) << bit;
      row += count;
    }
  }

  // The spans as rectangles, a span joined to the same span of the column
  // before it.
  std::vector<PixelRect> Take() {
    std::vector<PixelRect> rects, column;
    std::vector<std::size_t> open, stillOpen;  // rectangles reaching the column before, this one
    for (std::size_t x = 0; x < width_; ++x) {
      ReadSpans(x, column);
      stillOpen.clear();
      for (const PixelRect& span : column) {
        const auto same = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
          return rects[i].top == span.top && rects[i].bottom == span.bottom;
        });
        if (same != open.end()) {
          rects[*same].right = span.right;
          stillOpen.push_back(*same);
        } else {
          rects.push_back(span);
          stillOpen.push_back(rects.size() - 1);
        }
      }
      std::swap(open, stillOpen);
    }
    return rects;
  }

 private:
  static constexpr std::size_t kBits = 64;

  std::uint64_t* Column(std::size_t x) { return rows_.data() + x * words_; }
  // Column x's spans, top first: each span begins and ends where a bit
  // differs from the one above it.
  void ReadSpans(std::size_t x, std::vector<PixelRect>& spans) {
    spans.clear();
    const int left = clip_.left + static_cast<int>(x);
    const std::uint64_t* const column = Column(x);
    std::uint64_t above = 0;  // the bit of the row above the word, as its lowest
    int top = 0;
    for (std::size_t word = 0; word < words_; ++word) {
      const std::uint64_t bits = column[word];
      for (std::uint64_t edges = bits ^ ((bits << 1) | above); edges != 0; edges &= edges - 1) {
        const int row = clip_.top + static_cast<int>(word * kBits) + std::countr_zero(edges);
        if ((bits >> std::countr_zero(edges) & 1) != 0) {
          top = row;
        } else {
          spans.push_back({left, top, left + 1, row});
        }
      }
      above = bits >> (kBits - 1);
    }
    if (above != 0) spans.push_back({left, top, left + 1, clip_.bottom});
  }

  PixelRect clip_;
  std::size_t width_, height_, words_;
  std::vector<std::uint64_t> rows_;
};

// The parts of every cycle's traces that no later cycle's line covers:
// level strokes joined along their rows, uprights merged per column.
std::vector<PixelRect> VisibleTraces(const std::vector<int>& starts, const std::vector<PixelRect>& traces,
                                     const std::vector<int>& owners, const PixelRect& clip) {
  RectJoiner joiner(traces.size());
  ColumnSpans uprights(clip);
  for (std::size_t order = 0; order < starts.size(); ++order) {
    const int x0 = starts[order];
    const auto coveredLater = [&](int x) {
      return owners[static_cast<std::size_t>(x - clip.left)] > static_cast<int>(order);
    };
    for (std::size_t stroke = 0; stroke < traces.size(); ++stroke) {
      const PixelRect& run = traces[stroke];
      const PixelRect piece = PixelRect{run.left + x0, run.top, run.right + x0, run.bottom}.Intersected(clip);
      if (piece.IsEmpty()) continue;
      if (piece.right - piece.left == 1) {
        if (!coveredLater(piece.left)) uprights.Add(piece);
        continue;
      }
      for (int x = piece.left; x < piece.right;) {
        while (x < piece.right && coveredLater(x)) ++x;
        const int visibleFrom = x;
        while (x < piece.right && !coveredLater(x)) ++x;
        if (x > visibleFrom) joiner.Add(stroke, {visibleFrom, piece.top, x, piece.bottom});
      }
    }
  }
  std::vector<PixelRect> visible = joiner.Take();
  const std::vector<PixelRect> spans = uprights.Take();
  visible.insert(visible.end(), spans.begin(), spans.end());
  return visible;
}

}  // namespace

ChartReduction ReduceChart(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                           const PixelRect& givenClip) {
  ChartReduction reduction;
  // Inside the chart the cycle-start line, from the top edge to the bottom
  // one, covers every row of the clip.
  const PixelRect clip = givenClip.Intersected(geometry.ChartRect);
  if (clip.IsEmpty()) return reduction;
  const PixelRect clipRows{INT_MIN, clip.top, INT_MAX, clip.bottom};
  const std::vector<PixelRect> traces = TraceRuns(geometry, schedule, scale, clipRows);

  int reachLeft = 0, reachRight = 1;  // the line stands in column 0
  for (const PixelRect& run : traces) {
    reachLeft = std::min(reachLeft, run.left);
    reachRight = std::max(reachRight, run.right);
  }
  reduction.CycleStarts = VisibleCycleStarts(scale, reachLeft, reachRight, clip);
  const std::vector<int> owners = LineOwners(reduction.CycleStarts, clip);
  reduction.Outline = OutlineRects(owners, clip);
  reduction.Traces = VisibleTraces(reduction.CycleStarts, traces, owners, clip);
  return reduction;
}

}  // namespace sorvenna
