#include "display/device_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "display/line_runs.h"

namespace sorvenna {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr std::uint32_t kInvertBits = 0x00FFFFFFu;
constexpr int kRowsAhead = 16;  // rows asked for ahead of an inversion

// The columns of one row of an ellipse, both ends included.
struct Span {
  std::int64_t first = 0, last = -1;
  bool Empty() const { return last < first; }
};

// Row y of the ellipse inscribed in box. With the box's width W and height H,
// X = 2(x - left) + 1 - W and Y = 2(y - top) + 1 - H measure a pixel centre's
// distance from the middle in half pixels, and the centre lies inside when
// X^2 H^2 <= W^2 (H^2 - Y^2). Both sides stay below 2^128.
Span EllipseRow(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height, std::int64_t y) {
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

// Where a row and what is to be put there first and last differ.
template <typename Source>
int FirstDifference(const std::uint32_t* row, Source source, int count) {
  int at = 0;
  while (at < count && row[at] == source(at)) ++at;
  return at;
}
template <typename Source>
int LastDifference(const std::uint32_t* row, Source source, int count) {
  int at = count - 1;
  while (at >= 0 && row[at] == source(at)) --at;
  return at;
}

}  // namespace

DeviceContext::DeviceContext(Raster& raster) : DeviceContext(raster, {0, 0, raster.Width(), raster.Height()}) {}

DeviceContext::DeviceContext(Raster& raster, const PixelRect& area)
    : raster_(raster), pen_(kBlack.Pixel()), brush_(kWhite.Pixel()), clip_{0, 0, raster.Width(), raster.Height()} {
  raster_.BeginSession(area);
}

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

void DeviceContext::ChangeRow(int y, int first, int last) {
  NoteChange(first, y);
  NoteChange(last, y);
}

void DeviceContext::Paint(const Box& area, std::uint32_t pixel) {
  const int left = static_cast<int>(std::max<std::int64_t>(area.left, clip_.left));
  const int top = static_cast<int>(std::max<std::int64_t>(area.top, clip_.top));
  const int right = static_cast<int>(std::min<std::int64_t>(area.right, clip_.right));
  const int bottom = static_cast<int>(std::min<std::int64_t>(area.bottom, clip_.bottom));
  if (left >= right || top >= bottom) return;
  std::uint32_t* const pixels = raster_.Pixels();
  const auto stride = static_cast<std::size_t>(raster_.Stride());
  const auto same = [pixel](int) { return pixel; };
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* const row = pixels + static_cast<std::size_t>(y) * stride + left;
    // Only the stretch from the first to the last differing pixel is
    // written, which keeps the change bounds exact.
    const int first = FirstDifference(row, same, right - left);
    if (first == right - left) continue;
    const int last = LastDifference(row, same, right - left);
    std::fill(row + first, row + last + 1, pixel);
    ChangeRow(y, left + first, left + last);
  }
}

void DeviceContext::SetPixelRow(int x, int y, std::span<const std::uint32_t> pixels) {
  if (y < clip_.top || y >= clip_.bottom) return;
  const std::int64_t end = std::int64_t{x} + static_cast<std::int64_t>(pixels.size());
  const int left = std::max(x, clip_.left);
  const int right = static_cast<int>(std::min<std::int64_t>(end, clip_.right));
  if (left >= right) return;
  std::uint32_t* const target =
      raster_.Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(raster_.Stride()) + left;
  const std::uint32_t* const source = pixels.data() + (left - x);
  const auto from = [source](int at) { return source[at]; };
  const int count = right - left;
  // A repaint mostly finds the row as it was; the library's comparison
  // tells that fastest.
  if (std::memcmp(target, source, static_cast<std::size_t>(count) * sizeof(std::uint32_t)) == 0) return;
  const int first = FirstDifference(target, from, count);
  const int last = LastDifference(target, from, count);
  std::copy(source + first, source + last + 1, target + first);
  ChangeRow(y, left + first, left + last);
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
  // A pixel is inner when its four neighbours are inside too; the rows above
  // and below are centred spans, so the inner pixels are one span.
  const auto paintRow = [this](std::int64_t y, const Span& above, const Span& span, const Span& below) {
    const std::int64_t innerFirst = std::max({span.first + 1, above.first, below.first});
    const std::int64_t innerLast = std::min({span.last - 1, above.last, below.last});
    const bool hasInner = innerFirst <= innerLast && !above.Empty() && !below.Empty();
    if (!hasInner) {
      Paint({span.first, y, span.last + 1, y + 1}, pen_);
      return;
    }
    Paint({innerFirst, y, innerLast + 1, y + 1}, brush_);
    Paint({span.first, y, innerFirst, y + 1}, pen_);
    Paint({innerLast + 1, y, span.last + 1, y + 1}, pen_);
  };
  // Each row's span is worked out once: it is also the row above's "below"
  // and the row below's "above".
  Span above = row(firstRow - 1), span = row(firstRow);
  for (std::int64_t y = firstRow; y < endRow; ++y) {
    const Span below = row(y + 1);
    if (!span.Empty()) paintRow(y, above, span, below);
    above = span;
    span = below;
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

void DeviceContext::InvertRect(const PixelRect& area) { InvertRects(area, {}); }

// A moved cursor line and the line it left share their rows: inverting both
// in one pass down the rows finds each row's page once. Where the rows are
// those of the window's backing store (X11's shared memory gets no huge
// pages), each of some two thousand rows is a page of its own, and finding
// it is most of the cost.
void DeviceContext::InvertRects(const PixelRect& first, const PixelRect& second) {
  const std::array<PixelRect, 2> boxes{first.Intersected(clip_), second.Intersected(clip_)};
  int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
  for (const PixelRect& box : boxes) {
    if (box.IsEmpty()) continue;
    top = std::min(top, box.top);
    bottom = std::max(bottom, box.bottom);
  }
  if (top >= bottom) return;
  const auto stride = static_cast<std::size_t>(raster_.Stride());
  std::uint32_t* row = raster_.Pixels() + static_cast<std::size_t>(top) * stride;
  for (int y = top; y < bottom; ++y, row += stride) {
    for (const PixelRect& box : boxes) {
      if (box.IsEmpty() || y < box.top || y >= box.bottom) continue;
      // A cursor column takes one cache line from each of some two thousand
      // rows 15 KiB apart, which no hardware prefetcher follows: asking for
      // the rows ahead keeps many of them on their way at once.
      if (y + kRowsAhead < box.bottom) __builtin_prefetch(row + kRowsAhead * stride + box.left, 1);
      for (int x = box.left; x < box.right; ++x) row[x] ^= kInvertBits;
    }
  }
  for (const PixelRect& box : boxes) {
    if (box.IsEmpty()) continue;
    NoteChange(box.left, box.top);
    NoteChange(box.right - 1, box.bottom - 1);
  }
}

void DeviceContext::IntersectClipRect(const PixelRect& area) {
  clip_ = clip_.Intersected(area);
  if (clip_.IsEmpty()) clip_ = {};
}

void DeviceContext::FillRect(const PixelRect& area, Rgb colour) {
  Paint({area.left, area.top, area.right, area.bottom}, colour.Pixel());
}

}  // namespace sorvenna
