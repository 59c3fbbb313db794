#include "display/chart_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/chart_fixtures.h"

namespace sorvenna {
namespace {

using testing::MakeMethod;
using testing::MakeSchedule;

// Walks the cycles run by run as the chart does, and holds every run against
// the cycle starts worked out one by one.
void ExpectRunsOfCycleStarts(const ChartScale& scale) {
  for (int first = 0; first < scale.CycleCount();) {
    const int x0 = scale.CycleStart(first);
    int nextStart = x0;
    const int last = scale.LastCycleStartingAt(first, x0, nextStart);
    int expectedLast = first;
    while (expectedLast + 1 < scale.CycleCount() && scale.CycleStart(expectedLast + 1) == x0) ++expectedLast;
    ASSERT_EQ(last, expectedLast) << "the run from cycle " << first << " at " << x0;
    if (last + 1 < scale.CycleCount()) {
      ASSERT_EQ(nextStart, scale.CycleStart(last + 1)) << "after cycle " << last;
    }
    first = last + 1;
  }
}

TEST(ChartScaleTest, FindsTheLastCycleOfEveryStartAsTheCyclesGoOneByOne) {
  struct Case {
    std::string name;
    long double pixelsPerSecond, cycleTime;
    std::int16_t cycleCount;
  };
  const std::vector<Case> cases{
      {"one pixel in many cycles", 400.0L / (20.0L * 32767), 20, 32767},
      {"about a third of a pixel a cycle", 0.02L, 17, 32767},
      {"a start every 4.5 pixels, halves to even", 2, 2.25L, 1000},
      {"a pixel and a half a cycle", 0.75L, 2, 32767},
      // Scales whose long double start lies within 2^-52 of a half, on the
      // other side of it from the start worked out in double (cycle 25628
      // at 218.4999..., 10437 at 652.5000..., 3582 at 506.5000...).
      {"just short of a half", 0x0.c14e062c6dp-10L, 0x0.b8fe1205aep+4L, 32767},
      {"just past a half", 0x0.b691d7eb74p-7L, 0x0.b388a250f9p+4L, 32767},
      {"just past a half, wider", 0x0.cc399a6d9cp-4L, 0x0.b580e16376p+2L, 4000},
      {"backwards", -3, 2, 1000},
      {"all at one column", 0, 20, 1000},
      {"far beyond the screen", 1e30L, 20, 100},
      {"most cycles far out", 3e5L, 20, 1000},
  };
  const ChartGeometry geometry = ChartGeometry::FromScreen(1024, 768);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Schedule schedule = MakeSchedule({{0, 1}, {1, 0}}, c.pixelsPerSecond);
    ExpectRunsOfCycleStarts(ChartScale(geometry, schedule, MakeMethod(c.cycleTime, c.cycleCount)));
  }
}

}  // namespace
}  // namespace sorvenna
