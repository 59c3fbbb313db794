#include "display/device_context.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "display/line_runs.h"

namespace sorvenna {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr std::uint32_t kInvertBits = 0x00FFFFFFu;

// The columns of one row of an ellipse, both ends included.
struct Span {
  std::int64_t first = 0, last = -1;
  bool Empty() const { return last < first; }
};

// Row y of the ellipse inscribed in box. With the box's width W and height H,
// X = 2(x - left) + 1 - W and Y = 2(y - top) + 1 - H measure a pixel centre's
// distance from the middle in half pixels, and the centre lies inside when
// X^2 H^2 <= W^2 (H^2 - Y^2). Both sides stay below 2^128.
Span EllipseRow(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                std::int64_t y) {
  if (y < top || y >= top + height) return {};
  const std::int64_t rowFromMiddle = 2 * (y - top) + 1 - height;
  const Wide heightSquared = Wide(height) * Wide(height);
  const Wide rowSquared = Wide(rowFromMiddle) * Wide(rowFromMiddle);
  const Wide reach = Wide(width) * Wide(width) * (heightSquared - rowSquared);
  const auto inside = [&](std::int64_t half) { return Wide(half) * Wide(half) * heightSquared <= reach; };

  const long double ratio = static_cast<long double>(rowFromMiddle) / static_cast<long double>(height);
  auto half = static_cast<std::int64_t>(static_cast<long double>(width) * std::sqrt(1.0L - ratio * ratio));
  half = std::min(half, width - 1);  // the outermost centres lie half a pixel inside the box
  while (half > 0 && !inside(half)) --half;
  while (half + 1 < width && inside(half + 1)) ++half;
  if ((half - (width + 1)) % 2 != 0) --half;  // X has the parity of W + 1
  if (half < 0) return {};
  return {left + (width - 1 - half) / 2, left + (width - 1 + half) / 2};
}

}  // namespace

DeviceContext::DeviceContext(Raster& raster)
    : raster_(raster),
      pen_(kBlack.Pixel()),
      brush_(kWhite.Pixel()),
      clip_{0, 0, raster.Width(), raster.Height()} {}

DeviceContext::~DeviceContext() {
  if (!changed_.IsEmpty()) raster_.ReportDamage(changed_);
}

DeviceContext::Box DeviceContext::Normalised(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return {left, top, right, bottom};
}

void DeviceContext::NoteChange(int x, int y) {
  if (changed_.IsEmpty()) {
    changed_ = {x, y, x + 1, y + 1};
    return;
  }
  changed_.left = std::min(changed_.left, x);
  changed_.top = std::min(changed_.top, y);
  changed_.right = std::max(changed_.right, x + 1);
  changed_.bottom = std::max(changed_.bottom, y + 1);
}

void DeviceContext::Paint(const Box& area, std::uint32_t pixel) {
  const int left = static_cast<int>(std::max<std::int64_t>(area.left, clip_.left));
  const int top = static_cast<int>(std::max<std::int64_t>(area.top, clip_.top));
  const int right = static_cast<int>(std::min<std::int64_t>(area.right, clip_.right));
  const int bottom = static_cast<int>(std::min<std::int64_t>(area.bottom, clip_.bottom));
  if (left >= right || top >= bottom) return;
  std::uint32_t* const pixels = raster_.Pixels();
  const auto width = static_cast<std::size_t>(raster_.Width());
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* const row = pixels + static_cast<std::size_t>(y) * width;
    int firstChanged = right, lastChanged = left - 1;
    for (int x = left; x < right; ++x) {
      if (row[x] == pixel) continue;
      row[x] = pixel;
      firstChanged = std::min(firstChanged, x);
      lastChanged = x;
    }
    if (lastChanged >= firstChanged) {
      NoteChange(firstChanged, y);
      NoteChange(lastChanged, y);
    }
  }
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
  const Box box = Normalised(left, top, right, bottom);
  if (box.right == box.left || box.bottom == box.top) return;
  Paint({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, brush_);
  Paint({box.left, box.top, box.right, box.top + 1}, pen_);
  Paint({box.left, box.bottom - 1, box.right, box.bottom}, pen_);
  Paint({box.left, box.top + 1, box.left + 1, box.bottom - 1}, pen_);
  Paint({box.right - 1, box.top + 1, box.right, box.bottom - 1}, pen_);
}

void DeviceContext::Ellipse(int left, int top, int right, int bottom) {
  const Box box = Normalised(left, top, right, bottom);
  const std::int64_t width = box.right - box.left, height = box.bottom - box.top;
  if (width == 0 || height == 0) return;
  const auto row = [&](std::int64_t y) { return EllipseRow(box.left, box.top, width, height, y); };
  const std::int64_t firstRow = std::max<std::int64_t>(box.top, clip_.top);
  const std::int64_t endRow = std::min<std::int64_t>(box.bottom, clip_.bottom);
  for (std::int64_t y = firstRow; y < endRow; ++y) {
    const Span span = row(y);
    if (span.Empty()) continue;
    const Span above = row(y - 1), below = row(y + 1);
    // A pixel is inner when its four neighbours are inside too; the rows
    // above and below are centred spans, so the inner pixels are one span.
    const std::int64_t innerFirst = std::max({span.first + 1, above.first, below.first});
    const std::int64_t innerLast = std::min({span.last - 1, above.last, below.last});
    const bool hasInner = innerFirst <= innerLast && !above.Empty() && !below.Empty();
    if (!hasInner) {
      Paint({span.first, y, span.last + 1, y + 1}, pen_);
      continue;
    }
    Paint({innerFirst, y, innerLast + 1, y + 1}, brush_);
    Paint({span.first, y, innerFirst, y + 1}, pen_);
    Paint({innerLast + 1, y, span.last + 1, y + 1}, pen_);
  }
}

void DeviceContext::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void DeviceContext::LineTo(int x, int y) {
  LineRuns runs(x_, y_, x, y, clip_);
  PixelRect run;
  while (runs.Next(run)) Paint({run.left, run.top, run.right, run.bottom}, pen_);
  MoveTo(x, y);
}

void DeviceContext::InvertRect(const PixelRect& area) {
  const int left = std::max(area.left, clip_.left), right = std::min(area.right, clip_.right);
  const int top = std::max(area.top, clip_.top), bottom = std::min(area.bottom, clip_.bottom);
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) raster_.SetPixel(x, y, raster_.PixelAt(x, y) ^ kInvertBits);
  }
  NoteChange(left, top);
  NoteChange(right - 1, bottom - 1);
}

void DeviceContext::IntersectClipRect(const PixelRect& area) {
  clip_.left = std::max(clip_.left, area.left);
  clip_.top = std::max(clip_.top, area.top);
  clip_.right = std::min(clip_.right, area.right);
  clip_.bottom = std::min(clip_.bottom, area.bottom);
  if (clip_.IsEmpty()) clip_ = {};
}

void DeviceContext::FillRect(const PixelRect& area, Rgb colour) {
  Paint({area.left, area.top, area.right, area.bottom}, colour.Pixel());
}

}  // namespace sorvenna
