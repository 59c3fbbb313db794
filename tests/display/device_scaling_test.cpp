// The raster on a screen of fractional scale: one-pixel lines one device
// pixel wide wherever they stand, areas in proportion.
#include "display/device_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sorvenna {
namespace {

// ColumnsOf matches pixels by exact equality, so these colours must stay distinct; a blend of two
// of them would drop out of every expected column list.
constexpr Rgb kBackground{128, 255, 255};
constexpr Rgb kLine{0, 0, 0};
constexpr Rgb kOther{127, 0, 0};

// Rounds a raster edge to the nearest device edge, halves upwards: with origin 0 and scale 1.5,
// pixel 3 gives 4.5 + 0.5 = 5.
int DeviceEdge(double origin, int pixel, double scale) {
  return static_cast<int>(std::floor(origin + pixel * scale + 0.5));
}

// The device columns of row `deviceRow` (inside `shown`) that hold `colour`.
std::vector<int> ColumnsOf(const DevicePixels& shown, int deviceRow, Rgb colour) {
  std::vector<int> columns;
  const int width = shown.device.right - shown.device.left;
  for (int x = 0; x < width; ++x) {
    // Rows lie end to end from the top left of `device`, so the index is relative to that corner
    // while the columns returned are absolute.
    if (shown.pixels[static_cast<std::size_t>((deviceRow - shown.device.top) * width + x)] == colour.Pixel()) {
      columns.push_back(shown.device.left + x);
    }
  }
  return columns;
}

std::vector<int> Range(int first, int end) {
  std::vector<int> range;
  for (int d = first; d < end; ++d) range.push_back(d);
  return range;
}

struct Scale {
  double scale, originX, originY;
};
// The half and quarter origins shift where rounding falls: at 1.5, row 5 starts at 8 from origin
// 0, but at 45, not 46, from 37.5. A new scale must keep 20 * scale whole, as the level line's
// length is compared with it exactly.
const Scale kScales[] = {{1.25, 0, 0}, {1.5, 0, 37.5}, {1.5, 592.5, 0}, {1.75, 0.75, 0.25}, {2, 0, 0}, {3, 0, 0}};

TEST(DeviceScaling, AOnePixelLineKeepsItsWidthWhereverItStands) {
  for (const Scale& s : kScales) {
    const int lineWidth = static_cast<int>(std::floor(s.scale));
    // Twelve neighbouring positions take the line through each rounding phase; at 1.25 and 1.75
    // the fractions repeat every four pixels.
    for (int x = 3; x < 15; ++x) {
      Raster raster(20, 12, kBackground);
      raster.Fill({x, 0, x + 1, 12}, kLine);  // an upright line, the cursor's shape
      raster.Fill({0, 5, 20, 6}, kLine);      // and a level one across it
      const DevicePixels shown = ToDevicePixels(raster, {0, 0, 20, 12}, s.scale, s.originX, s.originY);
      const int start = DeviceEdge(s.originX, x, s.scale);
      // Raster row 2 lies above the level line, so only the upright line is black there.
      EXPECT_EQ(ColumnsOf(shown, DeviceEdge(s.originY, 2, s.scale), kLine), Range(start, start + lineWidth))
          << s.scale << " at " << x;
      const int levelRow = DeviceEdge(s.originY, 5, s.scale);
      for (int row = shown.device.top; row < shown.device.bottom; ++row) {
        const bool onLevel = row >= levelRow && row < levelRow + lineWidth;
        // Both lines are black, so their crossing adds nothing to the level line's count.
        EXPECT_EQ(ColumnsOf(shown, row, kLine).size(), onLevel ? 20 * s.scale : lineWidth)
            << s.scale << " at " << x << " row " << row;
      }
    }
  }
}

TEST(DeviceScaling, AreasAndNeighbouringLinesKeepTheirPlaces) {
  for (const Scale& s : kScales) {
    const int lineWidth = static_cast<int>(std::floor(s.scale));
    Raster raster(24, 4, kBackground);
    raster.Fill({2, 0, 6, 4}, kLine);     // a block four pixels wide
    raster.Fill({10, 0, 11, 4}, kLine);   // two lines side by side,
    raster.Fill({11, 0, 12, 4}, kOther);  // as the cursor beside a cycle line,
    raster.Fill({16, 0, 17, 4}, kOther);  // and two a pixel apart
    raster.Fill({18, 0, 19, 4}, kOther);
    const DevicePixels shown = ToDevicePixels(raster, {0, 0, 24, 4}, s.scale, s.originX, s.originY);
    const int row = shown.device.top + 1;
    const int line = DeviceEdge(s.originX, 10, s.scale), other = DeviceEdge(s.originX, 11, s.scale);
    // An area has both edges rounded: at 1.25 the block runs from 3 to 8, five columns for four
    // pixels. A line has only its start rounded and then takes the fixed width.
    std::vector<int> black = Range(DeviceEdge(s.originX, 2, s.scale), DeviceEdge(s.originX, 6, s.scale));
    const std::vector<int> lineColumns = Range(line, line + lineWidth);
    black.insert(black.end(), lineColumns.begin(), lineColumns.end());
    EXPECT_EQ(ColumnsOf(shown, row, kLine), black) << s.scale;
    // At 1.5 the neighbouring lines start at 15 and 17, each one column wide, so column 16 must
    // hold neither colour. Columns are appended left to right, the order ColumnsOf yields.
    std::vector<int> others = Range(other, other + lineWidth);
    for (const int x : {16, 18}) {
      const std::vector<int> columns =
          Range(DeviceEdge(s.originX, x, s.scale), DeviceEdge(s.originX, x, s.scale) + lineWidth);
      others.insert(others.end(), columns.begin(), columns.end());
    }
    EXPECT_EQ(ColumnsOf(shown, row, kOther), others) << s.scale;
  }
}

TEST(DeviceScaling, APartShowsWhatTheWholeShowsThere) {
  Raster raster(30, 20, kBackground);
  for (int x = 0; x < 30; x += 3) raster.Fill({x, 0, x + 1, 20}, kLine);
  raster.Fill({0, 7, 30, 8}, kOther);
  // Scale and origin must match the whole's, or the two would round to different device edges.
  const DevicePixels whole = ToDevicePixels(raster, {0, 0, 30, 20}, 1.5, 0.5, 37.5);
  const DevicePixels part = ToDevicePixels(raster, {7, 5, 13, 11}, 1.5, 0.5, 37.5);
  const int wholeWidth = whole.device.right - whole.device.left, partWidth = part.device.right - part.device.left;
  for (int y = part.device.top; y < part.device.bottom; ++y) {
    for (int x = part.device.left; x < part.device.right; ++x) {
      // Each picture is indexed from its own corner with its own width, so equal device
      // coordinates are compared.
      ASSERT_EQ(part.pixels[static_cast<std::size_t>((y - part.device.top) * partWidth + x - part.device.left)],
                whole.pixels[static_cast<std::size_t>((y - whole.device.top) * wholeWidth + x - whole.device.left)])
          << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace sorvenna
