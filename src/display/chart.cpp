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
// brought up to date row by row.
class RowCover {
 public:
  RowCover(std::vector<PixelRect> rects, Rgb colour) : rects_(std::move(rects)), pixel_(colour.Pixel()) {
    std::sort(rects_.begin(), rects_.end(), [](const PixelRect& a, const PixelRect& b) { return a.top < b.top; });
  }

  // Moves to row y; true when what covers the row changed.
  bool MoveTo(int y) {
    const std::size_t before = active_.size();
    const auto ended = std::erase_if(active_, [y](const PixelRect& rect) { return rect.bottom <= y; });
    while (next_ < rects_.size() && rects_[next_].top <= y) active_.push_back(rects_[next_++]);
    return ended != 0 || active_.size() != before;
  }
  void PaintOver(std::vector<std::uint32_t>& row, int rowLeft) const {
    for (const PixelRect& rect : active_) {
      std::fill(row.begin() + (rect.left - rowLeft), row.begin() + (rect.right - rowLeft), pixel_);
    }
  }

 private:
  std::vector<PixelRect> rects_;
  std::uint32_t pixel_;
  std::vector<PixelRect> active_;
  std::size_t next_ = 0;
};

// Paints the visible part of the chart once, row by row, each row put
// together first: the chart's background and frame as its Rectangle leaves
// them, the black cycle lines over it, the blue traces over those. A row is
// put together again only where it differs from the one above. Strokes one
// column wide would make nearly every row differ; they go straight onto the
// raster afterwards, which is the same since blue is the top layer.
void PaintChartRows(DeviceContext& dc, const PixelRect& chart, const PixelRect& clip, const ChartReduction& reduction) {
  std::vector<PixelRect> wide, upright;
  for (const PixelRect& rect : reduction.Traces) (rect.right - rect.left > 1 ? wide : upright).push_back(rect);
  RowCover lines(reduction.Outline, kOutlineColour), traces(std::move(wide), kTraceColour);

  std::vector<std::uint32_t> row(static_cast<std::size_t>(clip.right - clip.left));
  bool previousFrameRow = false;
  for (int y = clip.top; y < clip.bottom; ++y) {
    const bool frameRow = y == chart.top || y == chart.bottom - 1;
    const bool linesChanged = lines.MoveTo(y), tracesChanged = traces.MoveTo(y);
    if (y == clip.top || frameRow || previousFrameRow || linesChanged || tracesChanged) {
      std::fill(row.begin(), row.end(), (frameRow ? kOutlineColour : kChartColour).Pixel());
      for (const int x : {chart.left, chart.right - 1}) {
        if (x >= clip.left && x < clip.right) row[static_cast<std::size_t>(x - clip.left)] = kOutlineColour.Pixel();
      }
      lines.PaintOver(row, clip.left);
      traces.PaintOver(row, clip.left);
    }
    previousFrameRow = frameRow;
    dc.SetPixelRow(clip.left, y, row);
  }
  for (const PixelRect& rect : upright) dc.FillRect(rect, kTraceColour);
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
