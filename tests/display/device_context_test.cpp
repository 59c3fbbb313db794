/*
 * Pins down how drawing calls turn into pixels on a raster, and what the raster reports as
 * changed. Most tests draw through a DeviceContext on a small grey raster and compare the result,
 * turned into rows of characters, with a picture written out in the test; the rest compare pixels
 * or two drawings with each other. A context's life is one session: pen, brush, position and clip
 * belong to it, and the bounds of the changes reach the damage listener when it ends. That is why
 * the contexts sit in blocks of their own where a test looks at the reports.
 */
#include "display/device_context.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/raster_picture.h"

namespace sorvenna {
namespace {

using testing::Picture;

constexpr Rgb kGrey{50, 50, 50};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Each pixel value the pictures may show needs a letter here. The last entry is the grey with its
// colour bits flipped, each 50 turned into 205, with the top byte left as it was.
const std::map<std::uint32_t, char> kLegend{{kGrey.Pixel(), '.'},  {kRed.Pixel(), 'O'},
                                            {kBlue.Pixel(), '#'},  {kBlack.Pixel(), 'k'},
                                            {kWhite.Pixel(), 'w'}, {kGrey.Pixel() ^ 0x00FFFFFFu, 'i'}};

// Grey everywhere; red pen, blue brush, so that outline and fill are told apart.
struct Canvas {
  Raster raster{12, 10, kGrey};
  // The context ends before the picture is taken, so the picture shows a finished session. The
  // raster is not cleared in between: a second call on the same canvas would paint over the first,
  // which is why the tests make a new canvas for each case.
  std::vector<std::string> Draw(const std::function<void(DeviceContext&)>& drawing) {
    {
      DeviceContext dc(raster);
      dc.SelectPen(kRed);
      dc.SelectBrush(kBlue);
      drawing(dc);
    }
    return Picture(raster, kLegend);
  }
};

// The expected picture: grey everywhere but the given rows.
std::vector<std::string> Blank(std::initializer_list<std::pair<int, std::string>> rows) {
  // The size is that of the canvas, 12 x 10. Row numbers have to lie in 0 to 9, since they index
  // the picture unchecked.
  std::vector<std::string> picture(10, std::string(12, '.'));
  for (const auto& [y, row] : rows) picture[static_cast<std::size_t>(y)] = row;
  return picture;
}

TEST(RasterTest, FillIsCutToTheRaster) {
  Raster raster(4, 3, kGrey);
  raster.Fill({-2, -1, 2, 10}, kRed);
  // A box whose right lies left of its left is empty here. It is not turned round, as the
  // context's Rectangle does with its corners.
  raster.Fill({3, 1, 1, 2}, kBlue);  // no width: nothing
  EXPECT_EQ(Picture(raster, kLegend), (std::vector<std::string>{"OO..", "OO..", "OO.."}));
  // The pixel value holds an opaque top byte, then red, green and blue.
  EXPECT_EQ(raster.PixelAt(0, 0), 0xFFFF0000u);
}

TEST(RasterTest, GrowsKeepingItsPixelsAndNeverShrinks) {
  Raster raster(3, 2, kGrey);
  raster.SetPixel(2, 1, kRed.Pixel());
  // Width 2 is less than the raster's 3 and height 2 is what it has, so nothing changes and the
  // answer is false.
  EXPECT_FALSE(raster.GrowTo(2, 2, kBlue));
  // Each side grows on its own: the width goes from 3 to 5, while the smaller height asked for
  // leaves the 2 rows in place. The new columns are filled in both rows.
  EXPECT_TRUE(raster.GrowTo(5, 1, kBlue));
  ASSERT_EQ(raster.Width(), 5);
  ASSERT_EQ(raster.Height(), 2);
  EXPECT_EQ(raster.PixelAt(2, 1), kRed.Pixel());
  EXPECT_EQ(raster.PixelAt(0, 0), kGrey.Pixel());
  EXPECT_EQ(raster.PixelAt(3, 0), kBlue.Pixel());
  EXPECT_EQ(raster.PixelAt(4, 1), kBlue.Pixel());
}

TEST(DeviceContextTest, StartsWithBlackPenWhiteBrushAtTheOriginOverTheWholeRaster) {
  Raster raster(12, 10, kGrey);
  {
    // This session changes pen, brush, position and clip and draws nothing. If one of them
    // outlived it, the picture below would show red or blue, a line from (7, 7), or a single
    // pixel.
    DeviceContext earlier(raster);
    earlier.SelectPen(kRed);
    earlier.SelectBrush(kBlue);
    earlier.MoveTo(7, 7);
    earlier.IntersectClipRect({0, 0, 1, 1});
  }
  DeviceContext dc(raster);
  // The line starts at the origin without a MoveTo and stops short of row 3, so it covers rows 0
  // to 2.
  dc.LineTo(0, 3);
  // The box reaches the raster's last column and row, which shows that the clip starts out as the
  // whole raster. Its outline leaves one white pixel inside.
  dc.Rectangle(9, 7, 12, 10);
  EXPECT_EQ(Picture(raster, kLegend), (std::vector<std::string>{
                                          "k...........",
                                          "k...........",
                                          "k...........",
                                          "............",
                                          "............",
                                          "............",
                                          "............",
                                          ".........kkk",
                                          ".........kwk",
                                          ".........kkk",
                                      }));
}

TEST(DeviceContextTest, RectangleOutlinesInsideItsBoxWithExclusiveRightAndBottom) {
  struct Case {
    const char* what;
    PixelRect box;
    std::vector<std::string> expected;
  };
  // The box from (2, 3) to (8, 7) covers columns 2 to 7 and rows 3 to 6; the outline takes the
  // outermost of these and the brush the rest.
  const std::vector<std::string> box =
      Blank({{3, "..OOOOOO...."}, {4, "..O####O...."}, {5, "..O####O...."}, {6, "..OOOOOO...."}});
  const Case cases[] = {
      {"plain box", {2, 3, 8, 7}, box},
      {"corners given the other way round", {8, 7, 2, 3}, box},
      {"one pixel wide", {2, 3, 3, 6}, Blank({{3, "..O........."}, {4, "..O........."}, {5, "..O........."}})},
      {"two by two has no inside", {0, 0, 2, 2}, Blank({{0, "OO.........."}, {1, "OO.........."}})},
      {"no width draws nothing", {2, 3, 2, 7}, Blank({})},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    EXPECT_EQ(canvas.Draw([&](DeviceContext& dc) { dc.Rectangle(c.box.left, c.box.top, c.box.right, c.box.bottom); }),
              c.expected)
        << c.what;
  }
}

TEST(DeviceContextTest, LineToLeavesOutItsEndPointAndMovesThere) {
  using Pixels = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    Pixels expected;
  };
  // A slanted line takes one pixel for each step along its longer side. From (0, 0) to (4, 2) the
  // exact height at column 1 is 0.5, a tie, and stays at the start's row 0. Drawn from the other
  // end, the tie at column 3 stays at row 2 instead, so a line and its reverse need not cover the
  // same pixels.
  const Case cases[] = {
      {"to the right", 1, 1, 6, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"to the left", 6, 1, 1, 1, {{6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {"down", 3, 2, 3, 5, {{3, 2}, {3, 3}, {3, 4}}},
      {"up", 3, 5, 3, 2, {{3, 5}, {3, 4}, {3, 3}}},
      {"zero length", 4, 4, 4, 4, {}},
      {"shallow, the tie stays with the start", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"shallow backwards", 4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    const auto drawn = canvas.Draw([&](DeviceContext& dc) {
      dc.MoveTo(c.x0, c.y0);
      dc.LineTo(c.x1, c.y1);
    });
    Canvas expected;
    // The expected pixels are set one by one on a canvas of their own, so that comparing whole
    // pictures also finds pixels drawn where none belong.
    for (const auto& [x, y] : c.expected) expected.raster.SetPixel(x, y, kRed.Pixel());
    EXPECT_EQ(drawn, Picture(expected.raster, kLegend)) << c.what;
  }

  // Lines in a chain share corners: each leaves its end point to the next. The last call has no
  // length, so (4, 4) stays grey, though the position is there.
  Canvas canvas;
  EXPECT_EQ(canvas.Draw([](DeviceContext& dc) {
    dc.MoveTo(1, 1);
    dc.LineTo(4, 1);
    dc.LineTo(4, 4);  // starts where the first one ended and draws that corner
    dc.LineTo(4, 4);
  }),
            Blank({{1, ".OOOO......."}, {2, "....O......."}, {3, "....O......."}}));
}

TEST(DeviceContextTest, EllipseIsSymmetricOutlinedAndFilled) {
  Raster raster(100, 120, kGrey);
  {
    DeviceContext dc(raster);
    dc.SelectPen(kRed);
    dc.SelectBrush(kBlue);
    dc.Ellipse(77, 92, 87, 102);  // the box of the first lamp
    dc.Ellipse(10, 10, 17, 15);   // odd width and height
  }
  // The window is one pixel wider than the ellipse's box on each side, so a pixel spilling over
  // the edge would show in the margin.
  EXPECT_EQ(Picture(raster, {76, 91, 88, 103}, kLegend), (std::vector<std::string>{
                                                             "............",
                                                             "....OOOO....",
                                                             "..OO####OO..",
                                                             "..O######O..",
                                                             ".O########O.",
                                                             ".O########O.",
                                                             ".O########O.",
                                                             ".O########O.",
                                                             "..O######O..",
                                                             "..OO####OO..",
                                                             "....OOOO....",
                                                             "............",
                                                         }));
  EXPECT_EQ(Picture(raster, {9, 9, 18, 16}, kLegend), (std::vector<std::string>{
                                                          ".........",
                                                          "..OOOOO..",
                                                          ".O#####O.",
                                                          ".O#####O.",
                                                          ".O#####O.",
                                                          "..OOOOO..",
                                                          ".........",
                                                      }));
}

TEST(DeviceContextTest, LargeEllipsesStayMirrorSymmetric) {
  // Odd and even sizes are mixed, since an even side has no single middle column or row. The last
  // box is one pixel in size, and that pixel has to be the pen's.
  const PixelRect boxes[] = {{0, 0, 101, 60}, {3, 1, 90, 100}, {0, 0, 20, 31}, {0, 0, 3, 9}, {5, 5, 6, 6}};
  for (const PixelRect& box : boxes) {
    Raster raster(110, 110, kGrey);
    {
      DeviceContext dc(raster);
      dc.SelectPen(kRed);
      dc.SelectBrush(kBlue);
      dc.Ellipse(box.left, box.top, box.right, box.bottom);
    }
    int painted = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        const std::uint32_t pixel = raster.PixelAt(x, y);
        painted += pixel != kGrey.Pixel();
        // Right is exclusive, so the mirror of column x is left + right - 1 - x: in the box from 3
        // to 90, column 3 pairs with column 89.
        EXPECT_EQ(pixel, raster.PixelAt(box.left + box.right - 1 - x, y)) << x << "," << y;
        EXPECT_EQ(pixel, raster.PixelAt(x, box.top + box.bottom - 1 - y)) << x << "," << y;
      }
    }
    // The middle row and column reach the box's edges.
    const int midX = (box.left + box.right) / 2, midY = (box.top + box.bottom) / 2;
    EXPECT_EQ(raster.PixelAt(box.left, midY), kRed.Pixel());
    EXPECT_EQ(raster.PixelAt(box.right - 1, midY), kRed.Pixel());
    EXPECT_EQ(raster.PixelAt(midX, box.top), kRed.Pixel());
    EXPECT_EQ(raster.PixelAt(midX, box.bottom - 1), kRed.Pixel());
    EXPECT_GT(painted, 0);
  }
}

// Each drawing call made under a clip changes exactly the clipped part of
// what it draws without one.
TEST(DeviceContextTest, EveryCallHonoursTheClip) {
  const std::pair<const char*, std::function<void(DeviceContext&)>> drawings[] = {
      {"Rectangle", [](DeviceContext& dc) { dc.Rectangle(0, 0, 12, 10); }},
      {"Ellipse", [](DeviceContext& dc) { dc.Ellipse(-1, 1, 11, 10); }},
      {"LineTo",
       [](DeviceContext& dc) {
         dc.LineTo(11, 9);
         dc.LineTo(0, 9);
         dc.LineTo(11, 2);
       }},
      {"InvertRect",
       [](DeviceContext& dc) {
         dc.InvertRect({1, 1, 11, 9});
       }},
      {"FillRect",
       [](DeviceContext& dc) {
         dc.FillRect({2, 0, 12, 8}, kWhite);
       }},
  };
  const PixelRect first{3, 2, 9, 8}, second{5, 0, 12, 6};
  // Clips add up by intersection: the larger left and top, 5 and 2, and the smaller right and
  // bottom, 9 and 6. The second call cannot win back what the first one cut away.
  const PixelRect both{5, 2, 9, 6};
  for (const auto& entry : drawings) {
    const char* const what = entry.first;
    const std::function<void(DeviceContext&)>& drawing = entry.second;
    Canvas whole, clipped;
    whole.Draw(drawing);
    clipped.Draw([&](DeviceContext& dc) {
      dc.IntersectClipRect(first);
      dc.IntersectClipRect(second);
      EXPECT_EQ(dc.Clip(), both);
      drawing(dc);
    });
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        // Inside the clip the unclipped drawing is the measure; outside it the grey has to be
        // untouched.
        const bool inside = x >= both.left && x < both.right && y >= both.top && y < both.bottom;
        EXPECT_EQ(clipped.raster.PixelAt(x, y), inside ? whole.raster.PixelAt(x, y) : kGrey.Pixel())
            << what << " at " << x << "," << y;
      }
    }
  }
}

TEST(DeviceContextTest, InvertRectFlipsTheColourBitsAndTwiceRestores) {
  Raster raster(8, 6, kGrey);
  // The colours change with column and row, so a pixel taken from the wrong place would show. The
  // largest values, 210 and 200, still fit in a byte.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      raster.SetPixel(x, y, Rgb{static_cast<std::uint8_t>(30 * x), 7, static_cast<std::uint8_t>(40 * y)}.Pixel());
  const Raster before = raster;
  {
    DeviceContext dc(raster);
    dc.InvertRect({2, 1, 5, 4});
    dc.InvertRect({6, 4, 2, 1});  // given the wrong way round: empty
  }
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
      // The mask leaves the top byte alone and flips the 24 colour bits. Doing so twice restores
      // the value, which the second session relies on.
      EXPECT_EQ(raster.PixelAt(x, y), before.PixelAt(x, y) ^ (inside ? 0x00FFFFFFu : 0u)) << x << "," << y;
    }
  }
  {
    DeviceContext dc(raster);
    dc.InvertRect({2, 1, 5, 4});
  }
  // The 48 values are the whole raster, 8 x 6, read as one unbroken run.
  EXPECT_EQ(std::vector<std::uint32_t>(raster.Pixels(), raster.Pixels() + 48),
            std::vector<std::uint32_t>(before.Pixels(), before.Pixels() + 48));
}

// Two boxes inverted in one pass leave the pixels and the reported bounds
// that inverting them one after the other in the session would.
TEST(DeviceContextTest, InvertRectsIsTheTwoInversionsInTurn) {
  struct Case {
    const char* what;
    PixelRect first, second;
  };
  // Where the boxes overlap, two inversions cancel: columns 4 to 6 of rows 3 to 5 keep their
  // colours in the third case. Inverting the union of both boxes once would therefore be wrong.
  const Case cases[] = {
      {"neighbouring columns", {3, 1, 4, 9}, {4, 1, 5, 9}},
      {"the same column twice", {5, 0, 6, 10}, {5, 0, 6, 10}},
      {"overlapping boxes", {1, 1, 7, 6}, {4, 3, 11, 9}},
      {"rows apart", {0, 0, 3, 2}, {6, 7, 9, 10}},
      {"one partly outside the raster", {10, -4, 20, 3}, {2, 2, 3, 8}},
      {"one given the wrong way round", {2, 1, 5, 4}, {6, 4, 2, 1}},
      {"both outside the clip", {-9, 0, -2, 5}, {0, 30, 4, 40}},
  };
  for (const Case& tested : cases) {
    struct Drawn {
      Raster raster{12, 10, kGrey};
      std::vector<PixelRect> damage;
      explicit Drawn(const std::function<void(DeviceContext&)>& drawing) {
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 12; ++x)
            raster.SetPixel(x, y, Rgb{static_cast<std::uint8_t>(20 * x), 9, static_cast<std::uint8_t>(25 * y)}.Pixel());
        // The listener keeps a pointer to this object, so a Drawn has to stay where it was built.
        // The context ends with the constructor, by which time the damage has been reported.
        raster.SetDamageListener([this](const PixelRect& area) { damage.push_back(area); });
        DeviceContext dc(raster);
        drawing(dc);
      }
    };
    const Drawn inTurn([&](DeviceContext& dc) {
      dc.InvertRect(tested.first);
      dc.InvertRect(tested.second);
    });
    const Drawn together([&](DeviceContext& dc) { dc.InvertRects(tested.first, tested.second); });
    EXPECT_EQ(std::vector<std::uint32_t>(together.raster.Pixels(), together.raster.Pixels() + 120),
              std::vector<std::uint32_t>(inTurn.raster.Pixels(), inTurn.raster.Pixels() + 120))
        << tested.what;
    // The bounds have to match even where the inversions cancel, as with the same column twice.
    EXPECT_EQ(together.damage, inTurn.damage) << tested.what;
  }
}

TEST(DeviceContextTest, CoordinatesFarOutsideTheRasterAreSafe) {
  // The outline of a shape spanning the whole int range lies far outside the raster, so the brush
  // alone is seen. Such a shape's width does not fit in an int and needs wider arithmetic.
  const std::vector<std::string> allBrush(10, std::string(12, '#'));
  const std::vector<std::string> allInverted(10, std::string(12, 'i'));
  struct Case {
    const char* what;
    std::function<void(DeviceContext&)> drawing;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"rectangle over the whole int range",
       [](DeviceContext& dc) { dc.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }, allBrush},
      {"ellipse over the whole int range", [](DeviceContext& dc) { dc.Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX); },
       allBrush},
      {"rectangle partly off to the left and below",
       [](DeviceContext& dc) { dc.Rectangle(-5, 2, 4, 20); },
       {
           "............",
           "............",
           "OOOO........",
           "###O........",
           "###O........",
           "###O........",
           "###O........",
           "###O........",
           "###O........",
           "###O........",
       }},
      {"lines between the corners of the int range",
       [](DeviceContext& dc) {
         dc.MoveTo(INT_MIN, INT_MIN);
         dc.LineTo(INT_MAX, INT_MIN);
         dc.LineTo(INT_MAX, INT_MAX);
         dc.LineTo(INT_MIN, INT_MAX);
         // The lines up to here run outside the raster. The next one crosses it along row 4; with
         // 32-bit int it is 4294967295 pixels long, so it has to be cut to the clip rather than
         // walked pixel by pixel.
         dc.LineTo(INT_MIN, 4);
         dc.LineTo(INT_MAX, 4);
       },
       Blank({{4, "OOOOOOOOOOOO"}})},
      {"invert over the whole int range",
       [](DeviceContext& dc) {
         dc.InvertRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
       },
       allInverted},
      {"ellipse far away", [](DeviceContext& dc) { dc.Ellipse(INT_MAX - 10, 0, INT_MAX, 10); }, Blank({})},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    EXPECT_EQ(canvas.Draw(c.drawing), c.expected) << c.what;
  }
}

TEST(DeviceContextTest, SetPixelRowCopiesWhatLiesInsideTheClip) {
  Raster raster(12, 10, kGrey);
  std::vector<PixelRect> reports;
  raster.SetDamageListener([&](const PixelRect& area) { reports.push_back(area); });
  // The row begins one column left of the raster, so the value at index i belongs to column i - 1.
  std::vector<std::uint32_t> row(13, kGrey.Pixel());  // from column -1 to 11
  row[1] = row[4] = row[6] = kRed.Pixel();            // columns 0, 3 and 5
  row[12] = kBlue.Pixel();                            // column 11
  {
    DeviceContext dc(raster);
    dc.IntersectClipRect({2, 0, 10, 10});
    dc.SetPixelRow(-1, 3, row);
    dc.SetPixelRow(-1, 4, std::vector<std::uint32_t>(13, kGrey.Pixel()));  // the row as it is
    // The row now begins at column 9, the last inside the clip. Its first value is grey on grey,
    // so this call changes nothing.
    dc.SetPixelRow(9, 5, row);                                             // only its first pixel inside
    dc.SetPixelRow(-1, 10, row);                                           // below the raster
  }
  EXPECT_EQ(Picture(raster, kLegend), Blank({{3, "...O.O......"}}));
  // The report spans the pixels that changed, columns 3 to 5 of row 3, not the whole stretch
  // written. Neither the other rows nor the values cut off by the clip widen it.
  EXPECT_EQ(reports, (std::vector<PixelRect>{{3, 3, 6, 4}}));
}

TEST(DeviceContextTest, ReportsTheBoundsOfWhatChangedOnceAtTheEnd) {
  struct Case {
    const char* what;
    std::function<void(DeviceContext&)> drawing;
    std::vector<PixelRect> expected;
  };
  // A write counts if it changes the pixel at that moment. Grey on grey therefore reports nothing,
  // while a double inversion is reported although the raster ends as it began. Separate drawings
  // are joined into one box: the rectangle gives 1 and 2, and the line, which leaves out column
  // 11, gives 11 and 9 as the exclusive ends.
  const Case cases[] = {
      {"nothing drawn",
       [](DeviceContext& dc) {
         dc.SelectPen(kRed);
         dc.MoveTo(3, 3);
         dc.IntersectClipRect({1, 1, 4, 4});
       },
       {}},
      {"two drawings far apart",
       [](DeviceContext& dc) {
         dc.Rectangle(1, 2, 3, 4);
         dc.MoveTo(9, 8);
         dc.LineTo(11, 8);
       },
       {{1, 2, 11, 9}}},
      {"drawing only outside the clip",
       [](DeviceContext& dc) {
         dc.IntersectClipRect({0, 0, 2, 2});
         dc.Rectangle(4, 4, 9, 9);
       },
       {}},
      {"grey painted over grey",
       [](DeviceContext& dc) {
         dc.FillRect({0, 0, 12, 10}, kGrey);
       },
       {}},
      {"inverted twice still counts",
       [](DeviceContext& dc) {
         dc.InvertRect({2, 3, 4, 5});
         dc.InvertRect({2, 3, 4, 5});
       },
       {{2, 3, 4, 5}}},
  };
  for (const Case& c : cases) {
    Raster raster(12, 10, kGrey);
    std::vector<PixelRect> reports;
    raster.SetDamageListener([&](const PixelRect& area) { reports.push_back(area); });
    {
      DeviceContext dc(raster);
      c.drawing(dc);
      EXPECT_TRUE(reports.empty()) << c.what << ": reported before the session ended";
    }
    // Where nothing changed, the expected list is empty: the listener is not called at all, not
    // even with an empty box.
    EXPECT_EQ(reports, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace sorvenna
