#include "platform/raster_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace sorvenna {

namespace {

uchar* Bytes(Raster& raster) { return reinterpret_cast<uchar*>(raster.Pixels()); }

QImage ImageOf(Raster& raster) {
  return {Bytes(raster), raster.Width(), raster.Height(), static_cast<qsizetype>(raster.Width()) * 4,
          QImage::Format_RGB32};
}

constexpr Rgb kWindowBackground{255, 255, 255};

}  // namespace

RasterView::RasterView(Raster& raster, QWidget* parent)
    : QWidget(parent),
      raster_(raster),
      image_(ImageOf(raster)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  raster_.SetDamageListener([this](const PixelRect& area) {
    update(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));
  });
}

RasterView::~RasterView() { raster_.SetDamageListener({}); }

// Rectangle by rectangle: during a run the two cursor columns and the lamps
// change together, and the box around them would be most of the window. A
// clip of one rectangle lets the painter copy rows straight across; under the
// region's several rectangles it blends every row as a span of its own, on
// the thread pool, and a tall column then costs a millisecond.
void RasterView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect image = image_.rect();
  for (const QRect& area : event->region()) {
    const QRect inside = area & image;
    painter.setClipRect(area);
    if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), image_, inside);
    if (image.contains(area)) continue;
    for (const QRect& beyond : QRegion(area).subtracted(image)) painter.fillRect(beyond, Qt::white);
  }
}

void RasterView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitRasterToClient();
  RequestPaint();
}

// Size changes of a hidden window arrive just before it is shown; the show
// paints then.
void RasterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitRasterToClient();
  if (isVisible()) RequestPaint();
}

void RasterView::FitRasterToClient() {
  if (raster_.GrowTo(width(), height(), kWindowBackground)) image_ = ImageOf(raster_);
}

void RasterView::RequestPaint() {
  if (paint_) paint_();
}

}  // namespace sorvenna
