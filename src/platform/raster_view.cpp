#include "platform/raster_view.h"

#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cstddef>

#include "display/device_scaling.h"
#include "display/pixel_memory.h"
#include "platform/device_outline.h"

namespace sorvenna {

namespace {

// A store kept this long is taken to be the one the window keeps: the steps
// of a resize come faster.
constexpr int kStoreSettledMs = 250;

uchar* Bytes(Raster& raster) { return reinterpret_cast<uchar*>(raster.Pixels()); }

QImage ImageOf(Raster& raster) {
  return {Bytes(raster), raster.Width(), raster.Height(), static_cast<qsizetype>(raster.Stride()) * 4,
          QImage::Format_RGB32};
}

void CopyRows(const std::uint32_t* from, int fromStride, std::uint32_t* to, int toStride, QSize size) {
  for (int y = 0; y < size.height(); ++y) {
    std::copy(from, from + size.width(), to);
    from += fromStride;
    to += toStride;
  }
}

std::uint32_t* KeptRow(RasterView::Covered& covered, QPoint at) {
  const QPoint inside = at - covered.rect.topLeft();
  return reinterpret_cast<std::uint32_t*>(covered.pixels.scanLine(inside.y())) + inside.x();
}

int KeptStride(const RasterView::Covered& covered) { return static_cast<int>(covered.pixels.bytesPerLine() / 4); }

// Platforms whose backing store keeps one image from paint to paint, so that
// drawing into it between paints is drawing on the screen's picture.
bool KeepsOneBackingImage() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen");
}

}  // namespace

RasterView::RasterView(Raster& raster, QWidget* parent) : QWidget(parent), raster_(raster), image_(ImageOf(raster)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  gatherWhenSettled_.setSingleShot(true);
  gatherWhenSettled_.setInterval(kStoreSettledMs);
  // Only pages in use can be gathered, and the drawing has used them. A view
  // the kernel does not gather is the same pixels in small pages.
  connect(&gatherWhenSettled_, &QTimer::timeout, this, [this] { storeView_.GatherAside(); });
  // Where controls painted over the program's picture in the backing store,
  // a session that may read or write there finds the picture again; the
  // controls then paint there once more.
  raster_.SetSessionListener([this](const PixelRect& area) {
    const QRect session(area.left, area.top, area.right - area.left, area.bottom - area.top);
    // Where every control has painted, the region has many rectangles, and
    // a session that meets none of them (a run's cursor and lamps) is told
    // so without one being made.
    if (!paintedOver_.intersects(session)) return;
    const QRegion restored = paintedOver_ & session;
    RestoreCovered(restored);
    paintedOver_ -= restored;
    update(restored);
  });
  raster_.SetDamageListener([this](const PixelRect& area) {
    if (redrawing_) return;
    const QRect changed(area.left, area.top, area.right - area.left, area.bottom - area.top);
    KeepCovered(changed);
    if (ShownStraightFromStore(changed)) {
      HoldForShowing(changed);
      return;
    }
    // At a fractional scale a pixel's edges fall inside device pixels, and
    // the platform rounds the region it shows anew in its own way (X11 by
    // each rectangle's corner and size): a pixel more on every side leaves no
    // changed device pixel unshown.
    update(IsWholeScale(devicePixelRatioF()) ? changed : changed.adjusted(-1, -1, 1, 1));
  });
  // Once the event loop has nothing left to do, what was drawn into the
  // backing store since goes to the screen in one flush.
  if (QAbstractEventDispatcher* const loop = QAbstractEventDispatcher::instance(thread())) {
    showsWhenIdle_ =
        static_cast<bool>(connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { ShowHeld(); }));
  }
}

RasterView::~RasterView() {
  raster_.SetDamageListener({});
  raster_.SetSessionListener({});
}

void RasterView::paintEvent(QPaintEvent* event) {
  if (PaintsToBackingStore() && DrawsIntoBackingStore(event->region())) return;
  CopyRaster(event);
}

// A paint of the window rather than a grab.
bool RasterView::PaintsToBackingStore() const {
  QBackingStore* const store = backingStore();
  return store != nullptr && redirected(nullptr) == store->paintDevice();
}

// The image of the window's backing store, when the raster can draw into it:
// 32 bits per pixel in the raster's layout, one pixel per pixel, the client
// area inside it. The raster's pixels are all opaque, so they read the same
// as premultiplied ones (X11's stores are that for speed); a translucent
// window, whose store is cleared before each paint, draws from its own.
QImage* RasterView::UsableBackingImage() const {
  QBackingStore* const store = backingStore();
  if (store == nullptr || !KeepsOneBackingImage() || window()->testAttribute(Qt::WA_TranslucentBackground)) {
    return nullptr;
  }
  QPaintDevice* const device = store->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
  auto* const image = static_cast<QImage*>(device);
  const bool layout = image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied;
  const QRect client(mapTo(window(), QPoint(0, 0)), size());
  if (!layout || image->devicePixelRatio() != 1.0 || !image->rect().contains(client)) return nullptr;
  return image;
}

bool RasterView::DrawsIntoBackingStore(const QRegion& region) {
  QImage* const image = UsableBackingImage();
  if (image == nullptr) {
    if (raster_.Borrowed()) TakeOwnPixels();
    return false;
  }
  if (!BorrowBackingImage(*image)) {
    // The controls in this region paint next, over what the program drew.
    RestoreCovered(region);
    for (const Covered& covered : covered_) {
      if (region.intersects(covered.rect)) paintedOver_ += region & covered.rect;
    }
    return true;
  }
  // What lies beyond this paint's region (children included) was drawn
  // over and is painted again.
  if (!region.contains(rect())) update();
  return true;
}

// The raster drawing into the client area's part of `image`; true when that
// was new to it, and the chart has then been drawn there afresh.
bool RasterView::BorrowBackingImage(QImage& image) {
  const QPoint at = mapTo(window(), QPoint(0, 0));
  const auto stride = static_cast<int>(image.bytesPerLine() / 4);
  auto* const first = reinterpret_cast<std::uint32_t*>(image.bits()) + at.y() * stride + at.x();
  ViewStore(image);
  if (!raster_.DrawInto(storeView_.IsEmpty() ? first : storeView_.Through(first), width(), height(), stride)) {
    return false;
  }
  image_ = ImageOf(raster_);
  Redraw();
  if (!storeView_.IsEmpty()) gatherWhenSettled_.start();
  return true;
}

// A store new to the view (Qt makes a new one as the window grows) is looked
// at once: whether the X server shares it, and if so, a view of it in huge
// pages for the raster to draw through.
void RasterView::ViewStore(const QImage& image) {
  const StoreIdentity store{image.constBits(), image.cacheKey() >> 32};
  if (store == viewedStore_) return;
  viewedStore_ = store;
  // One look at the program's maps for a store the server shares; a second
  // only where no view could be made of it.
  storeView_ = HugePageView::Of(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
  storeShared_ = !storeView_.IsEmpty() || InSharedMapping(image.constBits());
}

// A store that cannot be drawn into any more: pixels of its own again.
void RasterView::TakeOwnPixels() {
  raster_.GrowTo(width(), height(), kWindowBackground);
  image_ = ImageOf(raster_);
  viewedStore_ = {nullptr, -1};
  storeView_ = HugePageView();
  gatherWhenSettled_.stop();
  Redraw();
}

// The whole client area afresh: background, then the program's paint.
void RasterView::Redraw() {
  covered_.clear();
  paintedOver_ = QRegion();
  redrawing_ = true;
  raster_.Fill({0, 0, raster_.Width(), raster_.Height()}, kWindowBackground);
  RequestPaint();
  redrawing_ = false;
  if (raster_.Borrowed()) CollectCovered();
}

// A control with a mask (an outline) covers only the mask's rectangles.
void RasterView::CollectCovered() {
  covered_.clear();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    const QRegion mask = child->mask();
    const QRegion area = (mask.isEmpty() ? QRegion(child->geometry()) : mask.translated(child->pos())) & image_.rect();
    for (const QRect& part : area) covered_.push_back({part, QImage(part.size(), QImage::Format_RGB32)});
  }
  KeepCovered(image_.rect());
}

void RasterView::KeepCovered(const QRect& area) {
  for (Covered& covered : covered_) {
    const QRect part = covered.rect & area;
    if (part.isEmpty()) continue;
    CopyRows(RasterRow(part.topLeft()), raster_.Stride(), KeptRow(covered, part.topLeft()), KeptStride(covered),
             part.size());
  }
}

void RasterView::RestoreCovered(const QRegion& region) {
  for (Covered& covered : covered_) {
    if (!region.intersects(covered.rect)) continue;  // most of them, at every tick: no region made
    for (const QRect& part : region.intersected(covered.rect)) {
      CopyRows(KeptRow(covered, part.topLeft()), KeptStride(covered), RasterRow(part.topLeft()), raster_.Stride(),
               part.size());
    }
  }
}

std::uint32_t* RasterView::RasterRow(QPoint at) {
  return raster_.Pixels() + static_cast<std::ptrdiff_t>(at.y()) * raster_.Stride() + at.x();
}

// Rectangle by rectangle: during a run the two cursor columns and the lamps
// change together, and the box around them would be most of the window. A
// clip of one rectangle lets the painter copy rows straight across; under the
// region's several rectangles it blends every row as a span of its own, on
// the thread pool, and a tall column then costs a millisecond.
void RasterView::CopyRaster(QPaintEvent* event) {
  QPainter painter(this);
  const QRect image = image_.rect();
  const bool fractional = !IsWholeScale(devicePixelRatioF());
  for (const QRect& area : event->region()) {
    const QRect inside = area & image;
    painter.setClipRect(area);
    if (!inside.isEmpty()) {
      if (fractional) {
        // A pixel more on every side: however Qt rounds the clip's edges to
        // device pixels, the picture then covers all of it.
        DrawOnDevicePixels(painter, inside.adjusted(-1, -1, 1, 1) & image);
      } else {
        painter.drawImage(inside.topLeft(), image_, inside);
      }
    }
    if (!image.contains(area)) {
      for (const QRect& beyond : QRegion(area).subtracted(image)) painter.fillRect(beyond, Qt::white);
    }
    for (const Covered& covered : covered_) {
      if (covered.rect.intersects(area)) painter.drawImage(covered.rect.topLeft(), covered.pixels);
    }
  }
}

// At a fractional scale the raster is shown one pixel per device pixel, with
// its one-pixel lines kept one device pixel wide (DevicePixels).
void RasterView::DrawOnDevicePixels(QPainter& painter, const QRect& area) {
  const QTransform toDevice = painter.deviceTransform();
  const QPointF origin = toDevice.map(QPointF(0, 0));
  const DevicePixels shown = ToDevicePixels(raster_, {area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                                            toDevice.m11(), origin.x(), origin.y());
  const int width = shown.device.right - shown.device.left;
  if (width <= 0) return;
  const QImage pixels(reinterpret_cast<const uchar*>(shown.pixels.data()), width,
                      shown.device.bottom - shown.device.top, static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
  painter.save();
  painter.setWorldTransform(toDevice.inverted());  // painting in device pixels
  painter.drawImage(QPoint(shown.device.left, shown.device.top), pixels);
  painter.restore();
}

// Where the raster can draw into the backing store it does so from the
// show on: pixels of its own would be filled and drawn only to be dropped at
// the first paint, which is a good part of the start-up's page faults.
void RasterView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!raster_.Borrowed() && BorrowResizedBackingStore()) return;
  FitRasterToClient();
  RequestPaint();
}

// Size changes of a hidden window arrive just before it is shown; the show
// fits the raster and paints then. Drawing into the backing store, the paint
// at the new size finds new memory and draws the chart there.
void RasterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (raster_.Borrowed()) {
    if (!BorrowResizedBackingStore()) TakeOwnPixels();
    return;
  }
  if (!isVisible()) return;
  FitRasterToClient();
  RequestPaint();
}

// The store takes the window's size now rather than at the next paint, so
// that the chart is drawn at once, as ever, and into the memory it is shown
// from; false where the raster cannot draw there.
bool RasterView::BorrowResizedBackingStore() {
  QBackingStore* const store = backingStore();
  if (store == nullptr) return false;
  store->resize(window()->size());
  QImage* const image = UsableBackingImage();
  if (image == nullptr) return false;
  BorrowBackingImage(*image);
  return true;
}

// Drawn into the backing store, a change is already the window's picture,
// and a paint would have nothing to do but flush it: the picture is put on
// the screen straight away. That spares the repaint and, on X11, the round
// trip Qt makes before it paints where the server may still be reading. A
// change under a control is painted as ever, so that the control paints
// over it again.
bool RasterView::ShownStraightFromStore(const QRect& changed) const {
  if (!showsWhenIdle_ || !raster_.Borrowed() || !isVisible()) return false;
  return std::none_of(covered_.begin(), covered_.end(),
                      [&changed](const Covered& covered) { return covered.rect.intersects(changed); });
}

void RasterView::HoldForShowing(const QRect& changed) {
  if (heldCount_ == held_.size()) {
    held_.back() |= changed;
    return;
  }
  held_[heldCount_++] = changed;
}

void RasterView::ShowHeld() {
  if (heldCount_ == 0) return;
  QRegion region;
  for (std::size_t rect = 0; rect < heldCount_; ++rect) region += held_[rect];
  heldCount_ = 0;
  QWindow* const shown = window()->windowHandle();
  QBackingStore* const store = backingStore();
  // A window not on the screen gets its whole picture flushed when it
  // comes back.
  if (shown == nullptr || store == nullptr || !shown->isExposed() || !raster_.Borrowed()) return;
  const QRegion inWindow = region.translated(mapTo(window(), QPoint(0, 0)));
  // A store the X server shares (MIT-SHM) is read by the server as it is
  // when told to flush. Any other store learns of a change by a paint begun
  // and ended over it (Qt uploads only what was painted), which on shared
  // memory would first wait for the server to have read the last flush.
  if (!storeShared_) {
    store->beginPaint(inWindow);
    store->endPaint();
  }
  store->flush(inWindow, shown);
}

void RasterView::FitRasterToClient() {
  if (raster_.Borrowed()) return;
  if (raster_.GrowTo(width(), height(), kWindowBackground)) image_ = ImageOf(raster_);
}

void RasterView::RequestPaint() {
  if (paint_) paint_();
}

}  // namespace sorvenna
