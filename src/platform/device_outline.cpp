#include "platform/device_outline.h"

#include <QRect>
#include <QTransform>
#include <cmath>

namespace sorvenna {

namespace {

// Scale factors are given in steps of a quarter or so; a tolerance keeps 2.0
// computed as 1.9999999 whole.
constexpr qreal kScaleTolerance = 1e-6;

}  // namespace

int OutlineThickness(qreal scale) { return std::max(1, static_cast<int>(std::floor(scale + kScaleTolerance))); }

bool IsWholeScale(qreal scale) { return std::abs(scale - std::round(scale)) < kScaleTolerance; }

QRegion OutlineRegion(QSize size) {
  const QRect all(QPoint(0, 0), size);
  return QRegion(all).subtracted(all.adjusted(1, 1, -1, -1));
}

void PaintDeviceOutline(QPainter& painter, QSize size, const QColor& colour) {
  const QTransform toDevice = painter.deviceTransform();
  const qreal scale = toDevice.m11();
  const QPointF origin = toDevice.map(QPointF(0, 0));
  // The clip's rounding: each edge to the nearest device pixel boundary.
  const QRect box = QRectF(origin, QSizeF(size) * scale).toRect();
  const int thick = std::min({OutlineThickness(scale), box.width(), box.height()});
  if (box.isEmpty()) return;
  painter.save();
  painter.setWorldTransform(toDevice.inverted());  // painting in device pixels
  painter.fillRect(QRect(box.left(), box.top(), box.width(), thick), colour);
  painter.fillRect(QRect(box.left(), box.bottom() + 1 - thick, box.width(), thick), colour);
  painter.fillRect(QRect(box.left(), box.top(), thick, box.height()), colour);
  painter.fillRect(QRect(box.right() + 1 - thick, box.top(), thick, box.height()), colour);
  painter.restore();
}

}  // namespace sorvenna
