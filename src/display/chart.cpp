#include "display/chart.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "display/chart_reduction.h"
#include "display/chart_scale.h"
#include "display/device_context.h"

namespace sorvenna {

namespace {

// The rectangles of one colour that cover the row being put together,
// brought up to date row by row: each column counts the rectangles over it,
// so a row costs nothing where no rectangle begins or ends, and a rectangle
// costs its width twice, however many rows it spans.
class RowCover {
 public:
  // The rectangles lie inside the clip.
  RowCover(const std::vector<PixelRect>& rects, const PixelRect& clip, Rgb colour)
      : byTop_(ByRow(rects, clip, &PixelRect::top)),
        byBottom_(ByRow(rects, clip, &PixelRect::bottom)),
        left_(clip.left),
        counts_(static_cast<std::size_t>(clip.right - clip.left), 0),
        pixel_(colour.Pixel()) {}

  // Moves to row y (rows in increasing order); true when what covers the
  // row changed.
  bool MoveTo(int y) {
    bool changed = false;
    for (; nextTop_ < byTop_.size() && byTop_[nextTop_].top <= y; ++nextTop_, changed = true)
      Count(byTop_[nextTop_], 1);
    for (; nextBottom_ < byBottom_.size() && byBottom_[nextBottom_].bottom <= y; ++nextBottom_, changed = true) {
      Count(byBottom_[nextBottom_], -1);
    }
    return changed;
  }
  // Written as a select, not a branch, so that it runs a vector at a time.
  void PaintOver(std::vector<std::uint32_t>& row) const {
    for (std::size_t x = 0; x < counts_.size(); ++x) row[x] = counts_[x] != 0 ? pixel_ : row[x];
  }

 private:
  // Ordered by the row `edge` names, by counting: the rows are few, the
  // rectangles may be many thousands.
  static std::vector<PixelRect> ByRow(const std::vector<PixelRect>& rects, const PixelRect& clip,
                                      int PixelRect::*edge) {
    std::vector<std::size_t> firsts(static_cast<std::size_t>(clip.bottom - clip.top) + 2, 0);
    const auto row = [&](const PixelRect& rect) { return static_cast<std::size_t>(rect.*edge - clip.top); };
    for (const PixelRect& rect : rects) ++firsts[row(rect) + 1];
    for (std::size_t y = 1; y < firsts.size(); ++y) firsts[y] += firsts[y - 1];
    std::vector<PixelRect> ordered(rects.size());
    for (const PixelRect& rect : rects) ordered[firsts[row(rect)]++] = rect;
    return ordered;
  }
  void Count(const PixelRect& rect, int step) {
    for (int x = rect.left; x < rect.right; ++x) counts_[static_cast<std::size_t>(x - left_)] += step;
  }

  std::vector<PixelRect> byTop_, byBottom_;
  int left_;
  std::vector<int> counts_;
  std::uint32_t pixel_;
  std::size_t nextTop_ = 0, nextBottom_ = 0;
};

// A row of the clip between the frame's top and bottom before the traces:
// the chart's background and frame sides as its Rectangle leaves them, and
// the black cycle lines, each of which reaches over every row of the clip.
std::vector<std::uint32_t> RowUnderTraces(const PixelRect& chart, const PixelRect& clip,
                                          const std::vector<PixelRect>& lines) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(clip.right - clip.left), kChartColour.Pixel());
  const auto blacken = [&](int from, int to) {
    std::fill(row.begin() + (from - clip.left), row.begin() + (to - clip.left), kOutlineColour.Pixel());
  };
  for (const int x : {chart.left, chart.right - 1}) {
    if (x >= clip.left && x < clip.right) blacken(x, x + 1);
  }
  for (const PixelRect& line : lines) blacken(line.left, line.right);
  return row;
}

// Paints the visible part of the chart once, row by row, each row put
// together first: the chart's background, frame and black cycle lines, the
// blue traces over those. A row is put together again only where it differs
// from the one above: the uprights come merged per column, so their blue
// begins and ends on a few rows only.
void PaintChartRows(DeviceContext& dc, const PixelRect& chart, const PixelRect& clip, const ChartReduction& reduction) {
  RowCover traces(reduction.Traces, clip, kTraceColour);
  const UprightBits& uprights = reduction.Uprights;
  const std::vector<std::uint64_t> uprightsChange = uprights.ChangingRows();
  const std::vector<std::uint32_t> underTraces = RowUnderTraces(chart, clip, reduction.Outline);
  const std::vector<std::uint32_t> frameUnderTraces(underTraces.size(), kOutlineColour.Pixel());

  std::vector<std::uint32_t> row(underTraces.size());
  bool previousFrameRow = false;
  for (int y = clip.top; y < clip.bottom; ++y) {
    const bool frameRow = y == chart.top || y == chart.bottom - 1;
    const bool tracesChanged = traces.MoveTo(y);
    const auto rowInClip = static_cast<std::size_t>(y - clip.top);
    const bool uprightsChanged =
        (uprightsChange[rowInClip / UprightBits::kBits] >> (rowInClip % UprightBits::kBits) & 1) != 0;
    if (y == clip.top || frameRow || previousFrameRow || tracesChanged || uprightsChanged) {
      row = frameRow ? frameUnderTraces : underTraces;
      traces.PaintOver(row);
      uprights.PaintOver(y, kTraceColour.Pixel(), row);
    }
    previousFrameRow = frameRow;
    dc.SetPixelRow(clip.left, y, row);
  }
}

}  // namespace

// Pens and brushes here are plain colours, so there is nothing to create
// before the drawing or to delete after it.
void DrawChartStrip(DeviceContext& dc, Rgb faceColour) {
  dc.SelectPen(kOutlineColour);
  dc.SelectBrush(faceColour);
  dc.Rectangle(kChartStrip.left, kChartStrip.top, kChartStrip.right, kChartStrip.bottom);
}

void DrawChart(Raster& raster, const ChartGeometry& geometry, const Schedule& schedule, const TMethod& current,
               Rgb faceColour) {
  DeviceContext dc(raster);
  DrawChartStrip(dc, faceColour);
  dc.SelectBrush(kChartColour);
  const PixelRect& chart = geometry.ChartRect;
  const PixelRect clip = dc.Clip().Intersected(chart);
  if (clip.IsEmpty()) {
    // Off the raster, or given inside out, where no cycle can show.
    dc.Rectangle(chart.left, chart.top, chart.right, chart.bottom);
    return;
  }
  dc.IntersectClipRect(chart);
  const ChartScale scale(geometry, schedule, current);
  PaintChartRows(dc, chart, clip, ReduceChart(geometry, schedule, scale, clip));
}

}  // namespace sorvenna
