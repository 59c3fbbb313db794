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

bool Inside(const PixelRect& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// How many pixels of the clip the uprights' bits hold where `expected` has
// none, or lack where it has one; and the first of them.
struct BitsMismatch {
  int count = 0, firstX = -1, firstY = -1;
};
BitsMismatch CompareBits(const UprightBits& uprights, const std::vector<PixelRect>& expected, const PixelRect& clip) {
  BitsMismatch mismatch;
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) {
      const bool wanted =
          std::any_of(expected.begin(), expected.end(), [&](const PixelRect& r) { return Inside(r, x, y); });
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
  for (const PixelRect& stroke : strokes)
    (stroke.right - stroke.left == 1 ? split.first : split.second).push_back(stroke);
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

// The rows of the clip, counted from its top, where ChangingRows says a row
// differs from the one above.
std::vector<int> ChangingRowsOf(const UprightBits& uprights, const PixelRect& clip) {
  const std::vector<std::uint64_t> changing = uprights.ChangingRows();
  std::vector<int> rows;
  for (int row = 0; row < clip.bottom - clip.top; ++row) {
    const auto at = static_cast<std::size_t>(row);
    if ((changing[at / UprightBits::kBits] >> (at % UprightBits::kBits) & 1) != 0) rows.push_back(row);
  }
  return rows;
}

TEST(UprightBitsTest, HoldTheirPiecesAndTheRowsWhereTheyBeginAndEnd) {
  // 200 rows: four words a column, the last one partly used.
  const PixelRect clip{10, 100, 13, 300};
  struct Case {
    std::string name;
    std::vector<PixelRect> pieces;  // rows counted from the clip's top
    std::vector<int> changingRows;
  };
  const std::vector<Case> cases{
      {"one word exactly", {{10, 0, 11, 64}}, {0, 64}},
      {"across a word's end", {{11, 63, 12, 65}}, {63, 65}},
      {"ending on a word's end", {{12, 20, 13, 128}}, {20, 128}},
      {"starting on a word's start", {{10, 128, 11, 130}}, {128, 130}},
      {"down to the clip's bottom", {{10, 150, 11, 200}}, {150}},
      {"a single pixel", {{11, 199, 12, 200}}, {199}},
      {"overlapping in one column", {{10, 5, 11, 40}, {10, 30, 11, 70}}, {5, 70}},
      {"touching in one column", {{10, 5, 11, 64}, {10, 64, 11, 70}}, {5, 70}},
      {"in two columns", {{10, 0, 11, 10}, {12, 5, 13, 20}}, {0, 5, 10, 20}},
      {"several words long", {{12, 1, 13, 199}}, {1, 199}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UprightBits uprights(clip);
    std::vector<PixelRect> pieces;
    for (const PixelRect& piece : c.pieces)
      pieces.push_back({piece.left, piece.top + 100, piece.right, piece.bottom + 100});
    for (const PixelRect& piece : pieces) uprights.Add(piece);
    const BitsMismatch mismatch = CompareBits(uprights, pieces, clip);
    EXPECT_EQ(mismatch.count, 0) << "first at " << mismatch.firstX << "," << mismatch.firstY;
    EXPECT_EQ(ChangingRowsOf(uprights, clip), c.changingRows);
    for (int y = clip.top; y < clip.bottom; ++y) {
      std::vector<std::uint32_t> row(3, 7);
      uprights.PaintOver(y, 9, row);
      for (int x = clip.left; x < clip.right; ++x) {
        EXPECT_EQ(row[static_cast<std::size_t>(x - clip.left)], uprights.Covers(x, y) ? 9U : 7U) << x << "," << y;
      }
    }
  }
}

TEST(UprightBitsTest, TakeAColumnOfRowsAsItIsGiven) {
  const PixelRect clip{10, 100, 12, 230};  // three words a column
  UprightBits uprights(clip);
  ASSERT_EQ(uprights.Words(), 3U);
  const std::uint64_t rows[] = {std::uint64_t{1} << 63, 1, std::uint64_t{0b10}};  // rows 63 and 64, and the last, 129
  uprights.AddRows(11, rows);
  const BitsMismatch mismatch = CompareBits(uprights, {{11, 163, 12, 165}, {11, 229, 12, 230}}, clip);
  EXPECT_EQ(mismatch.count, 0) << "first at " << mismatch.firstX << "," << mismatch.firstY;
  EXPECT_EQ(ChangingRowsOf(uprights, clip), (std::vector<int>{63, 65, 129}));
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
