#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "display/pixel_memory.h"
#include "display/raster.h"

namespace sorvenna {

// The client area's colour wherever the program has not drawn yet.
inline constexpr Rgb kWindowBackground{255, 255, 255};

// The main window's client area: shows the raster, repaints what a drawing
// session changed, and runs the program's paint operation whenever the
// window is shown or changes its size (the old class style asked for a full
// repaint then).
//
// Where the window's backing store is a plain 32-bit image (the X11 and
// offscreen platforms), the raster draws straight into the client area's
// part of it, as the old program drew on the screen: there is one picture,
// and a paint has nothing to copy. Each time that memory is new (the show,
// a size change) the chart is drawn afresh into it. Elsewhere the raster has
// pixels of its own, which grow with the client area, and a paint copies the
// changed rectangles.
class RasterView final : public QWidget {
 public:
  RasterView(Raster& raster, QWidget* parent);
  ~RasterView() override;

  void SetPaintRequest(std::function<void()> paint) { paint_ = std::move(paint); }

  // Part of the client area under a child control, as the program drew it.
  struct Covered {
    QRect rect;
    QImage pixels;
  };

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool PaintsToBackingStore() const;
  bool DrawsIntoBackingStore(const QRegion& region);
  QImage* UsableBackingImage() const;
  bool BorrowBackingImage(QImage& image);
  bool BorrowResizedBackingStore();
  void TakeOwnPixels();
  void Redraw();
  void KeepCovered(const QRect& area);
  void RestoreCovered(const QRegion& region);
  void CollectCovered();
  std::uint32_t* RasterRow(QPoint at);
  void CopyRaster(QPaintEvent* event);
  void DrawOnDevicePixels(QPainter& painter, const QRect& area);
  void RequestPaint();
  void FitRasterToClient();
  bool ShownStraightFromStore(const QRect& changed) const;
  void HoldForShowing(const QRect& changed);
  void ShowHeld();
  void ViewStore(const QImage& image);

  Raster& raster_;
  QImage image_;  // the raster's pixels, not a copy
  std::function<void()> paint_;
  bool redrawing_ = false;
  // While the raster draws into the backing store, the controls paint over
  // its pixels there; what the program drew under them is kept here, so that
  // a control that paints again (most are transparent) paints over that.
  std::vector<Covered> covered_;
  QRegion paintedOver_;  // where controls painted over it since the last drawing
  // Drawn into the backing store and not yet put on the screen: a tick's
  // cursor columns and lamps, kept without allocating (a timer message
  // allocates nothing) until the event loop is about to wait.
  std::array<QRect, 4> held_;
  std::size_t heldCount_ = 0;
  bool showsWhenIdle_ = false;  // the loop says when it is about to wait
  bool storeShared_ = false;    // the backing store is memory the X server maps
  // The backing store last looked at: its memory and Qt's number for its
  // image, which a new store at the same address does not share.
  using StoreIdentity = std::pair<const uchar*, qint64>;
  StoreIdentity viewedStore_{nullptr, -1};
  HugePageView storeView_;
  // Gathering a view into huge pages costs some 40 ms of a processor: done
  // for the store the window keeps, not for each store of a resize.
  QTimer gatherWhenSettled_;
};

}  // namespace sorvenna
