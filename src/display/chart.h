#pragma once

#include "display/chart_geometry.h"
#include "display/raster.h"
#include "engine/schedule.h"
#include "store/settings_record.h"

namespace sorvenna {

inline constexpr Rgb kChartColour{128, 255, 255};
inline constexpr Rgb kOutlineColour{0, 0, 0};
inline constexpr Rgb kTraceColour{0, 0, 255};

class DeviceContext;

// The strip beside the run buttons, framed in the outline colour.
inline constexpr PixelRect kChartStrip{320, 22, 1300, 47};
void DrawChartStrip(DeviceContext& dc, Rgb faceColour);

// Draws the strip beside the run buttons, the chart's background and frame,
// and for every cycle its start line and the four lanes' traces, in one
// drawing session. The caller applies the state's mask afterwards.
// faceColour is the system's button-face colour at the time of the call.
// Its cost follows the chart's width, not the number of cycles.
void DrawChart(Raster& raster, const ChartGeometry& geometry, const Schedule& schedule, const TMethod& current,
               Rgb faceColour);

}  // namespace sorvenna
