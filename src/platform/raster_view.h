#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "display/raster.h"

namespace sorvenna {

// The main window's client area: shows the retained raster, repaints what a
// drawing session changed, and runs the program's paint operation whenever
// the window is shown or changes its size (the old class style asked for a
// full repaint then). The raster grows with the client area, so a window
// never maximized costs no screen-sized image; drawing beyond it is cut off,
// as drawing beyond a window's client area always was.
class RasterView final : public QWidget {
 public:
  RasterView(Raster& raster, QWidget* parent);
  ~RasterView() override;

  void SetPaintRequest(std::function<void()> paint) { paint_ = std::move(paint); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RequestPaint();
  void FitRasterToClient();

  Raster& raster_;
  QImage image_;  // the raster's own pixels, not a copy
  std::function<void()> paint_;
};

}  // namespace sorvenna
