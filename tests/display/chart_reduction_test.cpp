#include "display/chart_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "display/chart_fixtures.h"
#include "display/raster_picture.h"

namespace sorvenna {
namespace {

using testing::DefaultMethod;
using testing::DefaultSchedule;
using testing::MakeMethod;
using testing::MakeSchedule;

std::vector<PixelRect> Sorted(std::vector<PixelRect> rects) {
  std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) {
    return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
  });
  return rects;
}

PixelRect Shifted(const PixelRect& rect, int dx) { return {rect.left + dx, rect.top, rect.right + dx, rect.bottom}; }

bool Inside(const PixelRect& rect, int x, int y) { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; }

// How many pixels of the clip the uprights' bits hold where `expected` has
// none, or lack where it has one; and the first of them.
struct BitsMismatch {
  int count = 0, firstX = -1, firstY = -1;
};
BitsMismatch CompareBits(const UprightBits& uprights, const std::vector<PixelRect>& expected, const PixelRect& clip) {
  BitsMismatch mismatch;
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) {
      const bool wanted = std::any_of(expected.begin(), expected.end(), [&](const PixelRect& r) { return Inside(r, x, y); });
      if (uprights.Covers(x, y) == wanted) continue;
      if (mismatch.count++ == 0) mismatch = {1, x, y};
    }
  }
  return mismatch;
}

// The strokes one column wide, which the reduction keeps as bits, and the
// wider ones, which it keeps as rectangles.
std::pair<std::vector<PixelRect>, std::vector<PixelRect>> SplitByWidth(const std::vector<PixelRect>& strokes) {
  std::pair<std::vector<PixelRect>, std::vector<PixelRect>> split;
  for (const PixelRect& stroke : strokes) (stroke.right - stroke.left == 1 ? split.first : split.second).push_back(stroke);
  return split;
}

TEST(ChartReductionTest, DefaultMethodComesDownToItsStrokes) {
  const ChartGeometry geometry = ChartGeometry::FromScreen(1024, 768);
  const Schedule schedule = DefaultSchedule(979);
  const ChartScale scale(geometry, schedule, DefaultMethod());
  const ChartReduction reduction = ReduceChart(geometry, schedule, scale, {0, 0, 1024, 768});

  const int starts[] = {35, 361, 688};
  EXPECT_EQ(reduction.CycleStarts, (std::vector<int>{35, 361, 688}));
  EXPECT_EQ(Sorted(reduction.Outline),
            (std::vector<PixelRect>{{35, 280, 36, 708}, {361, 280, 362, 708}, {688, 280, 689, 708}}));

  // Valve 1 in every cycle: along its base line to 16, up at 16, along the
  // top to 98, down at 98 and along the base line to the cycle end at 326.
  std::vector<PixelRect> expected;
  for (const int x0 : starts) {
    for (const PixelRect& stroke :
         {PixelRect{16, 320, 98, 321}, PixelRect{0, 380, 16, 381}, PixelRect{98, 380, 326, 381},
          PixelRect{16, 321, 17, 381}, PixelRect{98, 320, 99, 380}}) {
      expected.push_back(Shifted(stroke, x0));
    }
  }
  // The other valves lie along their base lines, the first two cycles in one
  // run; the third starts one pixel after the second ends (361 + 326 = 687).
  for (const int baseline : {480, 580, 680}) {
    expected.push_back({35, baseline, 687, baseline + 1});
    expected.push_back({688, baseline, 1014, baseline + 1});
  }
  const auto [uprights, levels] = SplitByWidth(expected);
  EXPECT_EQ(uprights.size(), 6U);
  EXPECT_EQ(Sorted(reduction.Traces), Sorted(levels));
  const BitsMismatch mismatch = CompareBits(reduction.Uprights, uprights, geometry.ChartRect);
  EXPECT_EQ(mismatch.count, 0) << "first at " << mismatch.firstX << "," << mismatch.firstY;
}

TEST(ChartReductionTest, ManyCyclesToAPixelComeDownToOneBand) {
  // 32767 cycles on 3840 pixels: every column starts a cycle, and each
  // lane's upright strokes line up into bands across the whole chart.
  const ChartGeometry geometry = ChartGeometry::FromScreen(3885, 768);
  const Schedule schedule = MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}}, 3840.0L / (20.0L * 32767));
  const ChartScale scale(geometry, schedule, MakeMethod(20, 32767));
  const ChartReduction reduction = ReduceChart(geometry, schedule, scale, geometry.ChartRect);
  EXPECT_EQ(reduction.Outline, (std::vector<PixelRect>{{35, 280, 3875, 708}}));
  // All instants fall on x0 itself, so every stroke but valve 1's climb to
  // the top and back has no length and draws nothing: one band of uprights
  // remains, and no level stroke.
  EXPECT_TRUE(reduction.Traces.empty());
  const BitsMismatch mismatch = CompareBits(reduction.Uprights, {{35, 320, 3875, 381}}, geometry.ChartRect);
  EXPECT_EQ(mismatch.count, 0) << "first at " << mismatch.firstX << "," << mismatch.firstY;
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
    int reachLeft, reachRight;  // the columns of one cycle's picture, seen from x0
    std::size_t expectedCount;  // starts whose picture meets the chart
  };
  const ChartGeometry geometry = ChartGeometry::FromScreen(3885, 768);
  const PixelRect& chart = geometry.ChartRect;
  const std::vector<Case> cases{
      {"32767 cycles on 3840 pixels", MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}}, 3840.0L / (20.0L * 32767)),
       MakeMethod(20, 32767), 0, 1, 3840},
      {"a start every 4.5 pixels", MakeSchedule({{0, 1}, {1, 0}, {2.25L, 0}}, 2), MakeMethod(2.25L, 400), 0, 4, 400},
      // Starts 6 pixels apart moving left, each trace reaching 3000 pixels right.
      {"backwards", MakeSchedule({{0, 1}, {1000, 0}, {-2, 0}}, 3), MakeMethod(-2, 1000), -5, 3001, 501},
      {"beyond the right edge", MakeSchedule({{0, 1}, {1, 0}, {2, 0}}, 10), MakeMethod(2, 1000), 0, 20, 192},
      {"all at the left edge", MakeSchedule({{0, 1}, {1, 0}, {2, 0}}, 0), MakeMethod(2, 1000), 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartScale scale(geometry, c.schedule, c.method);
    const ChartReduction reduction = ReduceChart(geometry, c.schedule, scale, chart);
    std::vector<int> expected;
    for (const int x0 : DistinctStartsByLastCycle(scale)) {
      if (x0 + c.reachRight > chart.left && x0 + c.reachLeft < chart.right) expected.push_back(x0);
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
  EXPECT_TRUE(reduction.Outline.empty());
  EXPECT_TRUE(reduction.Traces.empty());
}

}  // namespace
}  // namespace sorvenna
