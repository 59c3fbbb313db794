#pragma once

#include "display/chart.h"
#include "display/chart_geometry.h"
#include "display/raster.h"
#include "engine/schedule.h"
#include "store/settings_record.h"

namespace sorvenna {

// The picture of DrawChart drawn the plain way, cycle by cycle and stroke by
// stroke: the yardstick the chart's tests and benchmark hold DrawChart to.
void DrawChartPerCycle(Raster& raster, const ChartGeometry& geometry, const Schedule& schedule, const TMethod& current,
                       Rgb faceColour);

}  // namespace sorvenna
