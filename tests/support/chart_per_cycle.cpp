/*
 * Draws the chart into a raster without any shortcut: background strip, framed rectangle, then for
 * each cycle an outline at its start and one trace per lane. Positions come from ChartScale,
 * heights from the geometry.
 */
#include "support/chart_per_cycle.h"

#include "display/chart_scale.h"
#include "display/device_context.h"

namespace sorvenna {

void DrawChartPerCycle(Raster& raster, const ChartGeometry& geometry, const Schedule& schedule, const TMethod& current,
                       Rgb faceColour) {
  DeviceContext dc(raster);
  DrawChartStrip(dc, faceColour);
  dc.SelectBrush(kChartColour);
  const PixelRect& chart = geometry.ChartRect;
  dc.Rectangle(chart.left, chart.top, chart.right, chart.bottom);
  // Clipping starts after the frame is drawn and cuts later strokes at the chart's edge.
  dc.IntersectClipRect(chart);
  const ChartScale scale(geometry, schedule, current);
  for (int cycle = 0; cycle < scale.CycleCount(); ++cycle) {
    dc.SelectPen(kOutlineColour);
    const int x0 = scale.CycleStart(cycle);
    dc.MoveTo(x0, chart.top);
    dc.LineTo(x0, chart.bottom);
    for (int lane = 0; lane < kLaneCount; ++lane) {
      dc.SelectPen(kTraceColour);
      const int baseline = geometry.Baseline(lane);
      dc.MoveTo(x0, baseline);
      for (int entry = 0; entry < scale.CycleEnd(); ++entry) {
        // Bit number `lane` of the entry's state raises the trace: state 5 lifts lanes 0 and 2 by
        // LaneHeight.
        const int bit = (schedule.EventStates[static_cast<std::size_t>(entry)] >> lane) & 1;
        const int level = baseline - bit * geometry.LaneHeight;
        // First the vertical step to the new level, then the level stretch to the next entry.
        dc.LineTo(x0 + scale.EventOffset(entry), level);
        dc.LineTo(x0 + scale.EventOffset(entry + 1), level);
      }
    }
  }
}

}  // namespace sorvenna
