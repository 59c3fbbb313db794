/*
 * Draws the four lamps into in-memory rasters and checks the pixels, first against coordinates
 * written out here, then against ellipses drawn through a DeviceContext. Listeners on the raster
 * record drawing sessions and damage reports, so the tests also pin down how much a draw claims to
 * touch. They have to be set before the draw they are meant to observe.
 */
#include "display/lamps.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/device_context.h"

namespace sorvenna {
namespace {

constexpr Rgb kBackdrop{192, 192, 192};
constexpr std::uint32_t kBlack = 0xFF000000u;

TEST(LampsTest, RedForEachSetBitGreenForEachClearOne) {
  struct Case {
    std::uint8_t mask;
    Rgb expected[kLampCount];
  };
  const Case cases[] = {
      {0, {kGreenLamp, kGreenLamp, kGreenLamp, kGreenLamp}},
      {15, {kRedLamp, kRedLamp, kRedLamp, kRedLamp}},
      {5, {kRedLamp, kGreenLamp, kRedLamp, kGreenLamp}},
      {0xF0, {kGreenLamp, kGreenLamp, kGreenLamp, kGreenLamp}},  // the high bits light nothing
      {0xFA, {kGreenLamp, kRedLamp, kGreenLamp, kRedLamp}},
  };
  for (const Case& c : cases) {
    // The cast makes the trace show a number; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(static_cast<int>(c.mask));
    Raster raster(200, 220, kBackdrop);
    int sessions = 0;
    raster.SetSessionListener([&](const PixelRect& area) {
      ++sessions;
      EXPECT_EQ(area, (PixelRect{77, 92, 87, 180}));  // not the whole raster: the window restores what it names
    });
    int reports = 0;
    raster.SetDamageListener([&](const PixelRect& area) {
      ++reports;
      EXPECT_EQ(area, (PixelRect{77, 92, 87, 180}));
    });
    // One session and one report cover all four lamps together, from the top of lamp 0 at y 92 to
    // the bottom of lamp 3 at y 180.
    DrawLamps(raster, c.mask);
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(reports, 1);
    for (int lamp = 0; lamp < kLampCount; ++lamp) {
      const PixelRect box = LampBox(lamp);
      EXPECT_EQ(box, (PixelRect{77, 92 + 26 * lamp, 87, 102 + 26 * lamp}));
      // For lamp 0 these are rows 93 to 100: the column must show pure fill between one-pixel
      // outlines at rows 92 and 101.
      for (int y = box.top + 1; y < box.bottom - 1; ++y) {
        EXPECT_EQ(raster.PixelAt(box.left + 4, y), c.expected[lamp].Pixel()) << "lamp " << lamp << " row " << y;
      }
      EXPECT_EQ(raster.PixelAt(box.left, box.top + 4), kBlack);
      EXPECT_EQ(raster.PixelAt(box.right - 1, box.top + 5), kBlack);
      EXPECT_EQ(raster.PixelAt(box.left + 4, box.top), kBlack);
      EXPECT_EQ(raster.PixelAt(box.left + 5, box.bottom - 1), kBlack);
      EXPECT_EQ(raster.PixelAt(box.left, box.top), kBackdrop.Pixel());  // corners stay outside the circle
    }
    // Nothing outside the four boxes.
    for (int y = 0; y < raster.Height(); ++y) {
      for (int x = 0; x < raster.Width(); ++x) {
        // The test y >= 92 is needed because a negative remainder would pass as less than 10. The
        // test y < 180 is needed because the raster is 220 high: at y 196, (196 - 92) % 26 is 0
        // and would count as a fifth box.
        const bool inBox = x >= 77 && x < 87 && y >= 92 && (y - 92) % 26 < 10 && y < 180;
        if (inBox) continue;
        ASSERT_EQ(raster.PixelAt(x, y), kBackdrop.Pixel()) << x << "," << y;
      }
    }
  }
}

// Walks the size of a, so b must be at least as large; the callers here compare rasters of 120 x
// 200.
bool SamePixels(const Raster& a, const Raster& b) {
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
    }
  }
  return true;
}

// Each lamp is exactly the ellipse of its box with the default pen and its
// brush, whatever lies beneath; drawing the same mask again changes nothing
// and reports nothing, and a switch reports only within the lamp it changes.
TEST(LampsTest, AreTheEllipsesOfTheirBoxesAndRedrawnChangeOnlyWhatSwitched) {
  for (const Rgb backdrop : {kBackdrop, Rgb{255, 255, 255}, kRedLamp, Rgb{0, 0, 0}}) {
    for (const int mask : {0, 5, 15}) {
      SCOPED_TRACE(::testing::Message() << "mask " << mask << " backdrop " << backdrop.Pixel());
      const auto ellipses = [&](int lit) {
        Raster raster(120, 200, backdrop);
        DeviceContext dc(raster);
        for (int lamp = 0; lamp < kLampCount; ++lamp) {
          dc.SelectBrush(((lit >> lamp) & 1) != 0 ? kRedLamp : kGreenLamp);
          const PixelRect box = LampBox(lamp);
          dc.Ellipse(box.left, box.top, box.right, box.bottom);
        }
        return raster;
      };
      Raster lamps(120, 200, backdrop);
      DrawLamps(lamps, static_cast<std::uint8_t>(mask));
      EXPECT_TRUE(SamePixels(lamps, ellipses(mask)));

      std::vector<PixelRect> reports;
      lamps.SetDamageListener([&](const PixelRect& area) { reports.push_back(area); });
      DrawLamps(lamps, static_cast<std::uint8_t>(mask));
      EXPECT_TRUE(reports.empty());
      // Flips lamp 2 alone: 0 becomes 4, 5 becomes 1 and 15 becomes 11.
      const int switched = mask ^ 0b0100;
      DrawLamps(lamps, static_cast<std::uint8_t>(switched));
      EXPECT_TRUE(SamePixels(lamps, ellipses(switched)));
      ASSERT_EQ(reports.size(), 1u);
      // The intersection equals the report only when the report lies wholly inside the box of lamp
      // 2.
      EXPECT_EQ(reports[0].Intersected(LampBox(2)), reports[0]);
    }
  }
}

}  // namespace
}  // namespace sorvenna
