/*
 * Checks the chart's rectangle, lanes and cursor range worked out from three screen sizes.
 */
#include "display/chart_geometry.h"

#include <gtest/gtest.h>

namespace sorvenna {
namespace {

TEST(ChartGeometryTest, FollowsTheScreenSize) {
  struct Case {
    int width, height;
    PixelRect chart;
    int laneStep, laneHeight, laneBase, cursorBottom;
  };
  // The first base line lies one lane step below the chart's top, 280 + 33 = 313 on the smallest
  // screen, and the cursor stays one pixel inside the chart at top and bottom: 281 to 419 there.
  const Case cases[] = {
      {640, 480, {35, 280, 630, 420}, 33, 20, 313, 419},     // 140 / 4.3 = 32.56; 33 * 0.6 = 19.8
      {800, 600, {35, 280, 790, 540}, 60, 36, 340, 539},     // 260 / 4.3 = 60.47
      {1024, 768, {35, 280, 1014, 708}, 100, 60, 380, 707},  // 428 / 4.3 = 99.53
  };
  for (const Case& c : cases) {
    const ChartGeometry geometry = ChartGeometry::FromScreen(c.width, c.height);
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(geometry.ChartRect, c.chart);
    EXPECT_EQ(geometry.LaneStep, c.laneStep);
    EXPECT_EQ(geometry.LaneHeight, c.laneHeight);
    EXPECT_EQ(geometry.LaneBase, c.laneBase);
    EXPECT_EQ(geometry.CursorTop, 281);
    EXPECT_EQ(geometry.CursorBottom, c.cursorBottom);
    EXPECT_EQ(geometry.Baseline(3), c.laneBase + 3 * c.laneStep);
  }
}

}  // namespace
}  // namespace sorvenna
