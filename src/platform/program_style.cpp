#include "platform/program_style.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

namespace sorvenna {

namespace {

QIcon PngIcon(const QString& stem, std::initializer_list<int> sizes) {
  QIcon icon;
  for (const int size : sizes) {
    QImageReader reader(stem + QString::number(size) + QStringLiteral(".png"), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

bool RightToLeft(const QStyleOption* option, const QWidget* widget) {
  if (option != nullptr) return option->direction == Qt::RightToLeft;
  if (widget != nullptr) return widget->layoutDirection() == Qt::RightToLeft;
  return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

}  // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton) return QProxyStyle::standardIcon(icon, option, widget);
  const QString stem = RightToLeft(option, widget)
                           ? QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-rtl-")
                           : QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-");
  return PngIcon(stem, {8, 16, 32});
}

void InstallProgramStyle() { QApplication::setStyle(new ProgramStyle); }

}  // namespace sorvenna
