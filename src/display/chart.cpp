#include "display/chart.h"

#include "display/chart_reduction.h"
#include "display/chart_scale.h"
#include "display/device_context.h"

namespace sorvenna {

namespace {

constexpr PixelRect kStrip{320, 22, 1300, 47};

// The strip, the chart's background with its frame, and the clip that keeps
// everything after it inside the chart. Pens and brushes here are plain
// colours, so there is nothing to create before or delete after.
void DrawFrame(DeviceContext& dc, const ChartGeometry& geometry, Rgb faceColour) {
  dc.SelectPen(kOutlineColour);
  dc.SelectBrush(faceColour);
  dc.Rectangle(kStrip.left, kStrip.top, kStrip.right, kStrip.bottom);
  dc.SelectBrush(kChartColour);
  const PixelRect& chart = geometry.ChartRect;
  dc.Rectangle(chart.left, chart.top, chart.right, chart.bottom);
  dc.IntersectClipRect(chart);
}

PixelRect Shifted(const PixelRect& run, int dx) { return {run.left + dx, run.top, run.right + dx, run.bottom}; }

}  // namespace

void DrawChart(Raster& raster, const ChartGeometry& geometry, const Schedule& schedule, const TMethod& current,
               Rgb faceColour) {
  DeviceContext dc(raster);
  DrawFrame(dc, geometry, faceColour);
  const ChartScale scale(geometry, schedule, current);
  const ChartReduction reduction = ReduceChart(geometry, schedule, scale, dc.Clip());
  for (const int x0 : reduction.CycleStarts) {
    for (const PixelRect& run : reduction.CycleLine) dc.FillRect(Shifted(run, x0), kOutlineColour);
    for (const PixelRect& run : reduction.Traces) dc.FillRect(Shifted(run, x0), kTraceColour);
  }
}

void DrawChartPerCycle(Raster& raster, const ChartGeometry& geometry, const Schedule& schedule,
                       const TMethod& current, Rgb faceColour) {
  DeviceContext dc(raster);
  DrawFrame(dc, geometry, faceColour);
  const ChartScale scale(geometry, schedule, current);
  for (int cycle = 0; cycle < scale.CycleCount(); ++cycle) {
    dc.SelectPen(kOutlineColour);
    const int x0 = scale.CycleStart(cycle);
    dc.MoveTo(x0, geometry.ChartRect.top);
    dc.LineTo(x0, geometry.ChartRect.bottom);
    for (int lane = 0; lane < kLaneCount; ++lane) {
      dc.SelectPen(kTraceColour);
      const int baseline = geometry.Baseline(lane);
      dc.MoveTo(x0, baseline);
      for (int entry = 0; entry < scale.CycleEnd(); ++entry) {
        const int bit = (schedule.EventStates[static_cast<std::size_t>(entry)] >> lane) & 1;
        const int level = baseline - bit * geometry.LaneHeight;
        dc.LineTo(x0 + scale.EventOffset(entry), level);
        dc.LineTo(x0 + scale.EventOffset(entry + 1), level);
      }
    }
  }
}

}  // namespace sorvenna
