#include "display/chart_reduction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display/chart_fixtures.h"

namespace sorvenna {
namespace {

using testing::DefaultMethod;
using testing::DefaultSchedule;
using testing::MakeMethod;
using testing::MakeSchedule;

TEST(ChartReductionTest, DefaultMethodComesDownToItsStrokes) {
  const ChartGeometry geometry = ChartGeometry::FromScreen(1024, 768);
  const Schedule schedule = DefaultSchedule(979);
  const ChartScale scale(geometry, schedule, DefaultMethod());
  const ChartReduction reduction = ReduceChart(geometry, schedule, scale, geometry.ChartRect);

  EXPECT_EQ(reduction.CycleStarts, (std::vector<int>{35, 361, 688}));
  EXPECT_EQ(reduction.CycleLine, (std::vector<PixelRect>{{0, 280, 1, 708}}));
  // Valve 1: along its base line to 16, up at 16, along the top to 98, down
  // at 98 and along the base line to the cycle end at 326; the strokes of
  // the other valves merge into one run along each base line.
  EXPECT_EQ(reduction.Traces, (std::vector<PixelRect>{
                                  {16, 320, 98, 321},
                                  {0, 380, 16, 381},
                                  {98, 380, 326, 381},
                                  {16, 321, 17, 381},
                                  {98, 320, 99, 380},
                                  {0, 480, 326, 481},
                                  {0, 580, 326, 581},
                                  {0, 680, 326, 681},
                              }));
}

// Brute force over every cycle: the last cycle at each x0 decides where that
// picture stands in the painting order.
std::vector<int> DistinctStartsByLastCycle(const ChartScale& scale) {
  std::map<int, int> lastCycleAt;
  for (int cycle = 0; cycle < scale.CycleCount(); ++cycle) lastCycleAt[scale.CycleStart(cycle)] = cycle;
  std::map<int, int> byCycle;
  for (const auto& [x0, cycle] : lastCycleAt) byCycle[cycle] = x0;
  std::vector<int> starts;
  for (const auto& [cycle, x0] : byCycle) starts.push_back(x0);
  return starts;
}

TEST(ChartReductionTest, KeepsEachCycleStartOnceInPaintingOrder) {
  struct Case {
    std::string name;
    Schedule schedule;
    TMethod method;
    std::size_t expectedCount;  // starts that reach the chart
    int chartLeft = 35;
  };
  const std::vector<Case> cases{
      {"32767 cycles on 3840 pixels", MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}}, 3840.0L / (20.0L * 32767)),
       MakeMethod(20, 32767), 3840},
      {"a start every 4.5 pixels", MakeSchedule({{0, 1}, {1, 0}, {2.25L, 0}}, 2), MakeMethod(2.25L, 400), 400},
      {"backwards from the right", MakeSchedule({{0, 1}, {1, 0}, {2, 0}}, -3), MakeMethod(2, 100), 100, 1000},
      {"backwards past the left edge", MakeSchedule({{0, 1}, {1, 0}, {2, 0}}, -3), MakeMethod(2, 1000), 167, 1000},
      {"beyond the right edge", MakeSchedule({{0, 1}, {1, 0}, {2, 0}}, 10), MakeMethod(2, 1000), 192},
      {"all at the left edge", MakeSchedule({{0, 1}, {1, 0}, {2, 0}}, 0), MakeMethod(2, 1000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartGeometry geometry = ChartGeometry::FromScreen(3885, 768);
    geometry.ChartRect.left = c.chartLeft;
    const PixelRect clip{0, 280, 3875, 708};  // from the raster's left edge, where x0 may move from 35
    const ChartScale scale(geometry, c.schedule, c.method);
    const ChartReduction reduction = ReduceChart(geometry, c.schedule, scale, clip);
    int reachLeft = 0, reachRight = 1;
    for (const PixelRect& run : reduction.Traces) {
      reachLeft = std::min(reachLeft, run.left);
      reachRight = std::max(reachRight, run.right);
    }
    std::vector<int> expected;
    for (const int x0 : DistinctStartsByLastCycle(scale)) {
      if (x0 + reachRight > clip.left && x0 + reachLeft < clip.right) expected.push_back(x0);
    }
    EXPECT_EQ(reduction.CycleStarts, expected);
    EXPECT_EQ(reduction.CycleStarts.size(), c.expectedCount);
  }
}

TEST(ChartReductionTest, NothingToPaintUnderAnEmptyClip) {
  const ChartGeometry geometry = ChartGeometry::FromScreen(1024, 768);
  const Schedule schedule = DefaultSchedule(979);
  const ChartScale scale(geometry, schedule, DefaultMethod());
  const ChartReduction reduction = ReduceChart(geometry, schedule, scale, PixelRect{});
  EXPECT_TRUE(reduction.CycleStarts.empty());
  EXPECT_TRUE(reduction.CycleLine.empty());
  EXPECT_TRUE(reduction.Traces.empty());
}

}  // namespace
}  // namespace sorvenna
