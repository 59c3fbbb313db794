/*
 * Holds the chart drawing against two yardsticks. A table of cases, from ordinary methods to
 * extreme scales and cycle counts, is drawn once by DrawChart and once by DrawChartPerCycle, and
 * the two rasters have to agree pixel for pixel. Agreement alone would not show that both are
 * right, so the default method on a 1024 x 768 screen is also checked against positions worked out
 * by hand: strip, frame, cycle lines, traces and the reported damage. A last test fixes that table
 * entries from the cycle end on leave no trace.
 */
#include "display/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/chart_fixtures.h"
#include "display/chart_geometry.h"
#include "support/case_name.h"
#include "support/chart_per_cycle.h"

namespace sorvenna {
namespace {

using testing::DefaultMethod;
using testing::DefaultSchedule;
using testing::MakeMethod;
using testing::MakeSchedule;

// The backdrop is what the rasters hold before drawing and differs from the face colour, so a
// pixel left alone can be told from one painted with the face.
constexpr Rgb kBackdrop{192, 192, 192};
constexpr Rgb kFace{212, 208, 200};

// The raster size is held apart from the geometry because one case draws a chart that is larger
// than its raster.
struct ChartCase {
  std::string name;
  int rasterWidth, rasterHeight;
  ChartGeometry geometry;
  Schedule schedule;
  TMethod method;
};

// Googletest finds this overload through the argument's namespace and prints the case's name in a
// failure message instead of the bytes of the struct.
void PrintTo(const ChartCase& c, std::ostream* out) { *out << c.name; }

ChartCase OnScreen(std::string name, int width, int height, Schedule schedule, TMethod method) {
  return {std::move(name), width, height, ChartGeometry::FromScreen(width, height), schedule, method};
}

// The chart begins at column 35 and ends 10 pixels before the screen's right edge: 1024 - 10 - 35
// = 979 columns, from 35 to 1013.
int ChartWidth(int screenWidth) { return screenWidth - 10 - 35; }

// 99 instants up to the cycle end at entry 99, with masks that change every time.
Schedule NinetyNineInstants(long double cycleTime, long double pixelsPerSecond) {
  Schedule schedule = MakeSchedule({{0, 0b0101}}, pixelsPerSecond);
  for (std::size_t entry = 1; entry <= 99; ++entry) {
    const long double time = cycleTime * static_cast<long double>(entry) / 99.0L;
    // The last entry takes the cycle time itself rather than the quotient, so that rounding cannot
    // move it off the cycle end.
    schedule.EventTimes[entry] = testing::F48(entry == 99 ? cycleTime : time);
    // From one entry to the next the sum grows by 7, or by 8 at every fifth entry, and neither is
    // a multiple of 16, so the four bits kept differ from the ones before. Entries 4 and 5, for
    // example, give 28 and 36, which are masks 12 and 4.
    schedule.EventStates[entry] = static_cast<std::uint8_t>((entry * 7 + entry / 5) & 0x0F);
  }
  return schedule;
}

// The scale at which the given seconds just fill the width: three cycles of 20 seconds on 979
// pixels make 979 / 60, about 16.3 pixels a second.
long double PerPixel(int width, long double total) { return static_cast<long double>(width) / total; }

std::vector<ChartCase> Cases() {
  std::vector<ChartCase> cases;
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
    cases.push_back(
        OnScreen("default method at " + std::to_string(w), w, h, DefaultSchedule(ChartWidth(w)), DefaultMethod()));
  }
  cases.push_back(OnScreen("one cycle", 1024, 768, MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}}, PerPixel(979, 20)),
                           MakeMethod(20, 1)));
  // About 55 cycles share each of the 595 columns here, so nearly all starts coincide with a
  // neighbour's.
  cases.push_back(OnScreen("32767 cycles on a narrow chart", 640, 480,
                           MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}}, PerPixel(595, 20.0L * 32767)),
                           MakeMethod(20, 32767)));
  cases.push_back(OnScreen("32767 cycles of 99 instants, 3840 wide", 3885, 768,
                           NinetyNineInstants(20, PerPixel(3840, 20.0L * 32767)), MakeMethod(20, 32767)));
  cases.push_back(OnScreen("32767 default cycles, 3840 wide", 3885, 768,
                           MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}}, PerPixel(3840, 20.0L * 32767)),
                           MakeMethod(20, 32767)));
  // 99 instants a cycle at every order of cycle count, from traces wider than
  // a pixel per instant to many cycles in one column, on narrow and wide charts.
  for (const int width : {400, 1920, 3840}) {
    for (const int cycles : {1, 10, 30, 100, 300, 1000, 3000, 10000, 32767}) {
      // The 45 added to the width are the margins that ChartWidth takes off, so the scale fits the
      // chart exactly. On 400 pixels the instants lie about 4 pixels apart with one cycle, while
      // 32767 cycles, the most a 16-bit count can hold, put some 82 cycles into a column.
      cases.push_back(
          OnScreen(std::to_string(cycles) + " cycles of 99 instants on a chart " + std::to_string(width) + " wide",
                   width + 45, 600, NinetyNineInstants(20, PerPixel(width, 20.0L * cycles)),
                   MakeMethod(20, static_cast<std::int16_t>(cycles))));
    }
  }
  cases.push_back(
      OnScreen("99 instants in 3 cycles", 1024, 768, NinetyNineInstants(7, PerPixel(979, 21)), MakeMethod(7, 3)));
  // A cycle is about 3.3 pixels wide here, so its 99 instants crowd into a few columns; in the
  // case before it has 326 pixels.
  cases.push_back(
      OnScreen("99 instants in 300 cycles", 1024, 768, NinetyNineInstants(7, PerPixel(979, 2100)), MakeMethod(7, 300)));
  // 2 pixels a second: cycle starts every 4.5 pixels, instants at 0.5, 1.5, 2.5 and 4.5 pixels.
  cases.push_back(OnScreen("halves on the pixel grid", 200, 400,
                           MakeSchedule({{0, 1}, {0.25L, 2}, {0.75L, 5}, {1.25L, 8}, {2.25L, 0}}, 2),
                           MakeMethod(2.25L, 9)));
  // 4.6 pixels a cycle: a cycle may start on the last pixel of the one before,
  // where valve 1 is still up.
  cases.push_back(OnScreen("a cycle starting inside the one before", 200, 400,
                           MakeSchedule({{0, 0}, {1.5L, 1}, {2.3L, 0}}, 2), MakeMethod(2.3L, 30)));
  // Bit 0 is valve 1 and bit 3 valve 4, so both are up from the first instant, and valve 4 stays
  // up to the cycle end.
  cases.push_back(OnScreen("a valve on at the cycle start", 800, 600,
                           MakeSchedule({{0, 0b1001}, {4, 0b1000}, {10, 0}}, PerPixel(755, 40)), MakeMethod(10, 4)));
  cases.push_back(OnScreen("bits only in the cycle-end entry and after it", 800, 600,
                           MakeSchedule({{0, 0}, {5, 0}, {20, 0b0110}, {25, 0b1001}}, PerPixel(755, 60)),
                           MakeMethod(20, 3)));
  cases.push_back(OnScreen("no cycles", 800, 600, DefaultSchedule(755), MakeMethod(20, 0)));
  cases.push_back(OnScreen("a negative cycle count", 800, 600, DefaultSchedule(755), MakeMethod(20, -3)));
  cases.push_back(
      OnScreen("no scale", 800, 600, MakeSchedule({{0, 1}, {1, 3}, {6, 0}, {20, 0}}, 0), MakeMethod(20, 3)));
  // Tables the compiler never makes, drawn alike all the same.
  cases.push_back(
      OnScreen("a negative scale", 800, 600, MakeSchedule({{0, 1}, {3, 2}, {10, 0}}, -20), MakeMethod(10, 5)));
  // Two negatives make the cycle starts move right, by 200 pixels each, while the instants at 12.5
  // and 5 lie 250 and 100 pixels to the left of their start.
  cases.push_back(OnScreen("a negative cycle time and scale: traces reaching back", 800, 600,
                           MakeSchedule({{0, 1}, {12.5L, 6}, {5, 0}, {-10, 0}}, -20), MakeMethod(-10, 4)));
  // At four times the fitting scale a cycle is about 1007 pixels wide, more than the 755 of the
  // chart, so even the first one is cut off.
  cases.push_back(OnScreen("cycles running past the chart", 800, 600, DefaultSchedule(755 * 4), MakeMethod(20, 3)));
  cases.push_back(OnScreen("a first instant that is not 0", 800, 600,
                           MakeSchedule({{3, 1}, {5, 3}, {20, 0}}, PerPixel(755, 60)), MakeMethod(20, 3)));
  cases.push_back(
      OnScreen("no entry at the cycle time", 800, 600, MakeSchedule({{0, 1}, {5, 2}, {9, 4}}, 12), MakeMethod(20, 3)));
  cases.push_back(OnScreen("a scale far beyond the screen", 800, 600, DefaultSchedule(755), MakeMethod(20, 3)));
  // This changes the case just pushed, so it has to follow that push directly. At such a scale an
  // instant one second in lies far beyond the range of int, and a position has to be bounded
  // before it is converted.
  cases.back().schedule.PixelsPerSecond = testing::F48(1e30L);
  ChartCase odd = OnScreen("lanes reaching outside the chart, chart wider than the raster", 700, 500,
                           NinetyNineInstants(20, PerPixel(979, 60)), MakeMethod(20, 3));
  // The chart now runs to column 1013 and row 707 on a raster of 700 x 500. The scale above was
  // already chosen for these 979 columns.
  odd.geometry = ChartGeometry::FromScreen(1024, 768);
  odd.geometry.LaneBase = 250;
  // A raised trace lies at the baseline minus this height, so a negative height puts it 70 pixels
  // below the baseline.
  odd.geometry.LaneHeight = -70;
  cases.push_back(odd);
  return cases;
}

struct Difference {
  int count = 0, firstX = -1, firstY = -1;
};

// Both rasters need the same size, since the first one sets the bounds for both.
Difference Compare(const Raster& a, const Raster& b) {
  Difference difference;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.PixelAt(x, y) == b.PixelAt(x, y)) continue;
      // The first mismatch replaces the whole record, with its count set to 1; later ones raise
      // the count and leave the position alone. As rows are walked from the top, that position is
      // the leftmost mismatch in the topmost differing row.
      if (difference.count++ == 0) difference = {1, x, y};
    }
  }
  return difference;
}

class ChartIdentityTest : public ::testing::TestWithParam<ChartCase> {};

TEST_P(ChartIdentityTest, DrawsExactlyThePixelsOfTheCycleByCycleDrawing) {
  const ChartCase& c = GetParam();
  Raster fast(c.rasterWidth, c.rasterHeight, kBackdrop), plain(c.rasterWidth, c.rasterHeight, kBackdrop);
  DrawChart(fast, c.geometry, c.schedule, c.method, kFace);
  DrawChartPerCycle(plain, c.geometry, c.schedule, c.method, kFace);
  const Difference difference = Compare(fast, plain);
  EXPECT_EQ(difference.count, 0) << "first at " << difference.firstX << "," << difference.firstY;
  // Two drawings that both did nothing would compare equal. This pixel just inside the frame has
  // to change even in the cases without any cycle.
  EXPECT_NE(fast.PixelAt(c.geometry.ChartRect.left + 1, c.geometry.ChartRect.top + 1), kBackdrop.Pixel())
      << "the chart was drawn";
}

INSTANTIATE_TEST_SUITE_P(Methods, ChartIdentityTest, ::testing::ValuesIn(Cases()), CaseName{});

// The default method on a 1024 x 768 screen: chart (35, 280, 1014, 708),
// lanes at 380, 480, 580, 680, 60 pixels high, 979 / 60 pixels a second.
class DefaultChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The listener has to be in place before the drawing, or the report of that drawing would be
    // missed.
    raster.SetDamageListener([this](const PixelRect& area) { damage.push_back(area); });
    DrawChart(raster, geometry, DefaultSchedule(979), DefaultMethod(), kFace);
  }
  std::uint32_t At(int x, int y) const { return raster.PixelAt(x, y); }

  const ChartGeometry geometry = ChartGeometry::FromScreen(1024, 768);
  Raster raster{1024, 768, kBackdrop};
  std::vector<PixelRect> damage;
  // 35 + N(979 / 3) and 35 + N(2 * 979 / 3).
  const int cycleStarts[3] = {35, 361, 688};
};

TEST_F(DefaultChartTest, StripAndFrame) {
  EXPECT_EQ(At(320, 30), kOutlineColour.Pixel());
  EXPECT_EQ(At(600, 22), kOutlineColour.Pixel());
  EXPECT_EQ(At(600, 46), kOutlineColour.Pixel());
  EXPECT_EQ(At(321, 23), kFace.Pixel());
  EXPECT_EQ(At(1023, 45), kFace.Pixel());  // the strip runs on past the raster's edge
  EXPECT_EQ(At(600, 47), kBackdrop.Pixel());
  EXPECT_EQ(At(319, 30), kBackdrop.Pixel());

  EXPECT_EQ(At(200, 280), kOutlineColour.Pixel());
  EXPECT_EQ(At(200, 707), kOutlineColour.Pixel());
  // Right and bottom are exclusive: the frame ends on column 1013 and row 707, while column 1014
  // and row 708 keep the backdrop.
  EXPECT_EQ(At(1013, 300), kOutlineColour.Pixel());
  EXPECT_EQ(At(200, 300), kChartColour.Pixel());
  EXPECT_EQ(At(1000, 700), kChartColour.Pixel());
  EXPECT_EQ(At(1014, 300), kBackdrop.Pixel());
  EXPECT_EQ(At(200, 708), kBackdrop.Pixel());
  // One report covers strip and chart together. The strip gives the top, 22, and the right edge,
  // cut to the raster at 1024; the chart gives the left, 35, and the bottom, 708.
  EXPECT_EQ(damage, (std::vector<PixelRect>{{35, 22, 1024, 708}}));
}

TEST_F(DefaultChartTest, ThreeCycleLines) {
  std::vector<int> black;
  // Row 300 lies above the raised level of valve 1, at 320, so no trace crosses it. The first
  // cycle starts on the frame's own left column, 35, which the loop leaves out, so two lines
  // remain.
  for (int x = 36; x < 1013; ++x) {
    if (At(x, 300) == kOutlineColour.Pixel()) black.push_back(x);
  }
  EXPECT_EQ(black, (std::vector<int>{361, 688}));
  for (const int x0 : cycleStarts) {
    for (int y = 280; y < 708; ++y) {
      // Traces are painted over the cycle lines: where a baseline crosses one, the trace colour
      // wins.
      const bool baseline = y == 380 || y == 480 || y == 580 || y == 680;
      EXPECT_EQ(At(x0, y), baseline ? kTraceColour.Pixel() : kOutlineColour.Pixel()) << x0 << "," << y;
    }
  }
}

TEST_F(DefaultChartTest, ValveOneRaisedFromOneTwentiethToSixTwentieths) {
  // N(979/60) = 16 and N(6 * 979/60) = 98 pixels into each cycle.
  for (const int x0 : cycleStarts) {
    SCOPED_TRACE(x0);
    for (int x = x0 + 1; x < std::min(x0 + 326, 1013); ++x) {  // 1013 is the frame's right edge
      // Columns 16 and 98 count as raised and as on the base line at once, because the upright
      // strokes there reach both levels.
      const bool raised = x >= x0 + 16 && x <= x0 + 98;
      EXPECT_EQ(At(x, 320), raised ? kTraceColour.Pixel() : kChartColour.Pixel()) << x;
      const bool onBase = x <= x0 + 16 || x >= x0 + 98;
      EXPECT_EQ(At(x, 380), onBase ? kTraceColour.Pixel() : kChartColour.Pixel()) << x;
    }
    for (int y = 321; y < 380; ++y) {
      EXPECT_EQ(At(x0 + 16, y), kTraceColour.Pixel()) << y;
      EXPECT_EQ(At(x0 + 98, y), kTraceColour.Pixel()) << y;
      EXPECT_EQ(At(x0 + 50, y), kChartColour.Pixel()) << y;
    }
  }
}

TEST_F(DefaultChartTest, OtherValvesStayOnTheirBaselines) {
  for (const int baseline : {480, 580, 680}) {
    for (int x = 35; x < 1014; ++x) {
      // The second cycle ends at 361 + 326 = 687, the third starts at 688:
      // each cycle is measured from its own start, which leaves a gap.
      EXPECT_EQ(At(x, baseline), x == 687 ? kChartColour.Pixel() : kTraceColour.Pixel()) << x << "," << baseline;
      if (x <= 36 || x == 1013) continue;
      // The level these valves would rise to, 60 pixels above their baselines, has to stay free of
      // traces; the cycle lines are all that crosses it.
      const bool cycleLine = x == 361 || x == 688;
      EXPECT_EQ(At(x, baseline - 60), cycleLine ? kOutlineColour.Pixel() : kChartColour.Pixel())
          << x << "," << baseline - 60;
    }
  }
}

TEST(ChartTest, EntriesFromTheCycleEndOnAreNotDrawn) {
  // Valves 2 and 3 come on at the cycle end, valves 1 and 4 after it.
  const ChartGeometry geometry = ChartGeometry::FromScreen(1024, 768);
  Raster raster(1024, 768, kBackdrop);
  DrawChart(raster, geometry, MakeSchedule({{0, 0}, {20, 0b0110}, {25, 0b1001}}, PerPixel(979, 60)), DefaultMethod(),
            kFace);
  for (int lane = 0; lane < 4; ++lane) {
    const int high = geometry.Baseline(lane) - geometry.LaneHeight;
    for (int x = 36; x < 1013; ++x) {
      // An entry at 20 or 25 seconds taken into the cycle by mistake would raise its lane and show
      // at this level.
      ASSERT_NE(raster.PixelAt(x, high), kTraceColour.Pixel()) << "lane " << lane + 1 << " raised at " << x;
      if (x == 687) continue;  // the gap before the third cycle
      ASSERT_EQ(raster.PixelAt(x, geometry.Baseline(lane)), kTraceColour.Pixel()) << "lane " << lane + 1 << " at " << x;
    }
  }
}

}  // namespace
}  // namespace sorvenna
