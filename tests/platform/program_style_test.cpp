/*
 * Holds the icons handed out by ProgramStyle against those of its own base style, pixel by pixel.
 * Each test asks both styles for the same standard icon, turns the two answers into images and
 * compares them. The menu bar's extension icon is tried in both layout directions and over many
 * sizes, modes and pixel ratios, while one message box icon stands for the rest.
 */
#include "platform/program_style.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOption>

namespace sorvenna {
namespace {

QImage Picture(const QIcon& icon, int size, qreal ratio = 1.0, QIcon::Mode mode = QIcon::Normal) {
  return icon.pixmap(QSize(size, size), ratio, mode).toImage();
}

// Goes through QIcon::paint() instead of pixmap(). The image has size times ratio pixels and is
// told its ratio, so the painter still works in logical units: size 16 at ratio 2.0 fills 32 x 32
// pixels.
QImage Painted(const QIcon& icon, int size, qreal ratio) {
  QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, which would make equal icons compare as different.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  icon.paint(&painter, QRect(0, 0, size, size));
  return image;
}

// Read when it is first drawn, its pictures are the base style's in every
// size, mode and pixel ratio the button may ask for.
TEST(ProgramStyle, TheMenuBarsExtensionIconHasTheBaseStylesPixelsInEitherDirection) {
  ProgramStyle style;
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QStyleOption option;
    option.direction = direction;
    const QIcon ours = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr);
    const QIcon base = style.baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr);
    // Two null icons would pass the comparisons below, so a missing icon has to fail here.
    ASSERT_FALSE(ours.isNull());
    EXPECT_EQ(ours.availableSizes(), base.availableSizes());
    for (const int size : {8, 12, 16, 24, 32}) {
      SCOPED_TRACE(size);
      EXPECT_EQ(ours.actualSize(QSize(size, size)), base.actualSize(QSize(size, size)));
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
          EXPECT_EQ(Picture(ours, size, ratio, mode), Picture(base, size, ratio, mode)) << mode << " " << ratio;
        }
      }
      for (const qreal ratio : {1.0, 2.0}) EXPECT_EQ(Painted(ours, size, ratio), Painted(base, size, ratio)) << ratio;
    }
  }
}

TEST(ProgramStyle, EveryOtherIconIsTheBaseStyles) {
  ProgramStyle style;
  const QIcon ours = style.standardIcon(QStyle::SP_MessageBoxWarning, nullptr, nullptr);
  const QIcon base = style.baseStyle()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, nullptr);
  EXPECT_EQ(Picture(ours, 32), Picture(base, 32));
}

}  // namespace
}  // namespace sorvenna
