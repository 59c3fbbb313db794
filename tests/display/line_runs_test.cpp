/*
 * Compares the pixels that LineRuns hands out, run by run, with a plain pixel-by-pixel stepping of
 * the same line. Both sides are gathered into sets of points, so the order of the runs does not
 * matter, only which pixels they cover. Random short lines go through both routes; lines with
 * extreme end points are checked against sets written by hand.
 */
#include "display/line_runs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>

namespace sorvenna {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Unpacks the runs into single pixels. A set would hide a pixel handed out twice, so the result of
// each insertion is checked as well.
PixelSet RunPixels(int x0, int y0, int x1, int y1, const PixelRect& window) {
  PixelSet pixels;
  LineRuns runs(x0, y0, x1, y1, window);
  PixelRect run;
  while (runs.Next(run)) {
    EXPECT_TRUE(run.right - run.left == 1 || run.bottom - run.top == 1) << "runs are one pixel thick";
    for (int y = run.top; y < run.bottom; ++y)
      for (int x = run.left; x < run.right; ++x) EXPECT_TRUE(pixels.emplace(x, y).second) << "runs overlap";
  }
  return pixels;
}

// The textbook integer stepping, pixel by pixel: the error term decides a
// minor step only when it is strictly positive, so ties stay with the start.
PixelSet SteppedPixels(int x0, int y0, int x1, int y1, const PixelRect& window) {
  // These differences must fit an int, so this stepping suits only moderate coordinates; INT_MAX -
  // INT_MIN would overflow.
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  const bool across = dx >= dy;
  const int major = across ? dx : dy, minor = across ? dy : dx;
  PixelSet pixels;
  int x = x0, y = y0, error = 2 * minor - major;
  // The loop stops before step major, so the start pixel belongs to the line and the end pixel
  // does not; a line of no length yields nothing. From (0,0) to (4,2) the error starts at 0 and
  // the pixels are (0,0), (1,0), (2,1) and (3,1).
  for (int step = 0; step < major; ++step) {
    // The window only filters what is kept. The stepping goes on outside it, so clipping cannot
    // shift the line.
    if (x >= window.left && x < window.right && y >= window.top && y < window.bottom) pixels.emplace(x, y);
    if (error > 0) {
      (across ? y : x) += across ? sy : sx;
      error -= 2 * major;
    }
    error += 2 * minor;
    (across ? x : y) += across ? sx : sy;
  }
  return pixels;
}

TEST(LineRunsTest, HandsOutTheSteppedPixelsInsideTheWindow) {
  std::mt19937 random(716);
  std::uniform_int_distribution<int> coordinate(-40, 40);
  // The first window holds every possible line whole, the next two cut lines off, and the last has
  // no width, so nothing may come out of it.
  const PixelRect windows[] = {{-100, -100, 100, 100}, {-7, -3, 9, 12}, {0, 0, 1, 1}, {5, 5, 5, 9}};
  for (const PixelRect& window : windows) {
    for (int line = 0; line < 3000; ++line) {
      const int x0 = coordinate(random), y0 = coordinate(random);
      const int x1 = coordinate(random), y1 = coordinate(random);
      ASSERT_EQ(RunPixels(x0, y0, x1, y1, window), SteppedPixels(x0, y0, x1, y1, window))
          << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ") in window " << window.left << "," << window.top
          << "," << window.right << "," << window.bottom;
    }
  }
}

TEST(LineRunsTest, ExtremeEndPointsAreExact) {
  const PixelRect window{0, 0, 12, 10};
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    PixelSet expected;
  };
  PixelSet row5, column4, diagonal;
  for (int x = 0; x < 12; ++x) row5.emplace(x, 5);
  for (int y = 0; y < 10; ++y) column4.emplace(4, y);
  // The window is 12 wide but only 10 high, so the diagonal leaves it after (9,9).
  for (int k = 0; k < 10; ++k) diagonal.emplace(k, k);
  const Case cases[] = {
      {"across the whole int range", INT_MIN, 5, INT_MAX, 5, row5},
      {"back across the whole int range", INT_MAX, 5, INT_MIN, 5, row5},
      // 2^32 - 1 steps down with one step across, taken half way: at y = 0.
      {"steep over the whole int range", 3, INT_MIN, 4, INT_MAX, column4},
      {"diagonal from far outside", -1000, -1000, 1000, 1000, diagonal},
      {"ends far outside, misses the window", INT_MIN, INT_MIN, INT_MIN + 5, INT_MAX, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunPixels(c.x0, c.y0, c.x1, c.y1, window), c.expected) << c.what;
}

}  // namespace
}  // namespace sorvenna
