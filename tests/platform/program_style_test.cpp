#include "platform/program_style.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStyleOption>

namespace sorvenna {
namespace {

QImage Picture(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage(); }

TEST(ProgramStyle, TheMenuBarsExtensionIconHasTheBaseStylesPixelsInEitherDirection) {
  ProgramStyle style;
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QStyleOption option;
    option.direction = direction;
    const QIcon ours = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr);
    const QIcon base = style.baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr);
    ASSERT_FALSE(ours.isNull());
    for (const int size : {8, 12, 16, 24, 32}) {
      SCOPED_TRACE(size);
      EXPECT_EQ(Picture(ours, size), Picture(base, size));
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
