#include "platform/program_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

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

// An icon whose pictures are read when it is first drawn or measured; each
// call is the one Qt would make on the loaded icon's own engine.
class DeferredIconEngine final : public QIconEngine {
 public:
  explicit DeferredIconEngine(std::function<QIcon()> load) : load_(std::move(load)) {}

  // As a picture icon paints: the pixmap for the rectangle's device pixels
  // (QIcon::paint would fit the picture into the rectangle once more).
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPaintDevice* const device = painter->device();
    const qreal ratio = device != nullptr ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Loaded().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Loaded().pixmap(size / scale, scale, mode, state);
  }
  // QIcon::actualSize would scale by the screen's pixel ratio once more; a
  // picture icon's pixmap has its actual size.
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pixmap(size, mode, state).size();
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Loaded().availableSizes(mode, state);
  }
  bool isNull() override { return Loaded().isNull(); }
  QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

 private:
  const QIcon& Loaded() {
    if (!icon_) icon_ = load_();
    return *icon_;
  }

  std::function<QIcon()> load_;
  std::optional<QIcon> icon_;
};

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
  return QIcon(new DeferredIconEngine([stem] { return PngIcon(stem, {8, 16, 32}); }));
}

void InstallProgramStyle() { QApplication::setStyle(new ProgramStyle); }

}  // namespace sorvenna
