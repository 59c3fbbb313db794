#pragma once

#include <cstdint>
#include <span>

#include "display/raster.h"

namespace sorvenna {

// One drawing session on a raster, from GetDC to ReleaseDC, with the old
// drawing calls' conventions: boxes are given by left, top and exclusive
// right, bottom; outlines lie inside the box; a line does not draw its end
// point; pens are solid and one pixel wide, brushes solid; no antialiasing.
// Every call is cut to the clip, which never reaches outside the raster, so
// coordinates may lie anywhere in the int range. A box given right to left or
// bottom to top is the same box; a box without width or height draws nothing.
// When the session ends, the raster's listener hears the bounds of every
// pixel the session changed, once, and only when one did change.
class DeviceContext {
 public:
  explicit DeviceContext(Raster& raster);
  // A session that draws within `area` only (the clip is not narrowed).
  DeviceContext(Raster& raster, const PixelRect& area);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  void SelectPen(Rgb colour) { pen_ = colour.Pixel(); }
  void SelectBrush(Rgb colour) { brush_ = colour.Pixel(); }

  void Rectangle(int left, int top, int right, int bottom);
  // The pixels whose centres lie inside or on the ellipse inscribed in the
  // box; those of them with a neighbour to the left, right, top or bottom
  // outside the ellipse are the outline, drawn with the pen, the rest is
  // filled with the brush. Decided in exact integers, so the shape is
  // symmetric about both middle lines of the box.
  void Ellipse(int left, int top, int right, int bottom);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void InvertRect(const PixelRect& area);
  // Both boxes inverted, row by row together where they share rows.
  void InvertRects(const PixelRect& first, const PixelRect& second);
  void IntersectClipRect(const PixelRect& area);
  // A solid fill without the selected brush, for drawing reduced to runs.
  void FillRect(const PixelRect& area, Rgb colour);
  // Copies ready-made pixels to row y from column x on, as a device-
  // independent bitmap one row high would be.
  void SetPixelRow(int x, int y, std::span<const std::uint32_t> pixels);

  const PixelRect& Clip() const { return clip_; }

 private:
  struct Box {
    std::int64_t left, top, right, bottom;
  };
  static Box Normalised(int left, int top, int right, int bottom);
  void Paint(const Box& area, std::uint32_t pixel);
  void ChangeRow(int y, int first, int last);
  void NoteChange(int x, int y);

  Raster& raster_;
  std::uint32_t pen_;
  std::uint32_t brush_;
  int x_ = 0, y_ = 0;
  PixelRect clip_;
  PixelRect changed_{};
};

}  // namespace sorvenna
