#include "platform/raster_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace sorvenna {

namespace {

uchar* Bytes(Raster& raster) { return reinterpret_cast<uchar*>(raster.Pixels()); }

}  // namespace

RasterView::RasterView(Raster& raster, QWidget* parent)
    : QWidget(parent),
      raster_(raster),
      image_(Bytes(raster), raster.Width(), raster.Height(),
             static_cast<qsizetype>(raster.Width()) * 4, QImage::Format_RGB32) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  raster_.SetDamageListener([this](const PixelRect& area) {
    update(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));
  });
}

RasterView::~RasterView() { raster_.SetDamageListener({}); }

void RasterView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.fillRect(area, Qt::white);
  painter.drawImage(area.topLeft(), image_, area);
}

void RasterView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RequestPaint();
}

// Size changes of a hidden window arrive just before it is shown; the show
// paints then.
void RasterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) RequestPaint();
}

void RasterView::RequestPaint() {
  if (paint_) paint_();
}

}  // namespace sorvenna
