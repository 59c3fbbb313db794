#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/chart_geometry.h"
#include "display/chart_scale.h"
#include "display/raster.h"
#include "engine/schedule.h"

namespace sorvenna {

// The blue pieces one column wide (the uprights of every cycle, and single
// pixels), kept as one bit per row of the clip in each column: the uprights
// of many cycles fall into the same columns, and a piece costs a word or two
// however many come. The row pass reads the bits straight off.
class UprightBits {
 public:
  static constexpr std::size_t kBits = 64;

  UprightBits() = default;
  explicit UprightBits(const PixelRect& clip);

  // Words per column, for the clip's rows top first.
  std::size_t Words() const { return words_; }
  // `piece` is one column wide and lies inside the clip.
  void Add(const PixelRect& piece);
  // Column x of the clip takes Words() words of rows.
  void AddRows(int x, const std::uint64_t* rows);

  bool Covers(int x, int y) const;
  // One bit per row of the clip, top first: set where the blue of some
  // column begins or ends, so that the row differs from the one above.
  std::vector<std::uint64_t> ChangingRows() const;
  // Row y's blue over `row`, which holds the clip's columns.
  void PaintOver(int y, std::uint32_t pixel, std::vector<std::uint32_t>& row) const;

 private:
  std::size_t ColumnStart(int x) const { return static_cast<std::size_t>(x - clip_.left) * words_; }

  PixelRect clip_;
  std::size_t words_ = 0;
  std::vector<std::uint64_t> bits_;
};

// The chart's cycles brought down to the pixel grid before anything is
// painted. Every cycle draws the same picture moved to its own x0: first the
// black cycle-start line over every row of the clip, then the blue traces of
// the four lanes, made only of level and upright strokes. So
//  - of the cycles that share an x0 only the last one matters, and the
//    painting order of the pictures is the order of those last cycles;
//  - a blue pixel stays blue unless a cycle later in that order starts in
//    its column, whose line then covers it;
//  - what is left is black where some cycle starts and, over it, the blue
//    that nothing later covers, and both can be painted in any order, as
//    whole rectangles merged across neighbouring columns and cycles, and
//    bits per column.
struct ChartReduction {
  // The x0 of the cycles whose picture reaches the clip, each once, in the
  // order they paint.
  std::vector<int> CycleStarts;
  // Black, painted first: the cycle-start lines, each over every row of the
  // clip.
  std::vector<PixelRect> Outline;
  // Blue, painted over them: the traces as far as they stay in sight, the
  // strokes wider than a column as rectangles,
  std::vector<PixelRect> Traces;
  // and the pieces one column wide as bits.
  UprightBits Uprights;
};

// Pure: what DrawChart paints after the chart's frame, under the clip (which
// is taken inside the chart's rectangle, as the drawing's own clip is).
ChartReduction ReduceChart(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                           const PixelRect& clip);

}  // namespace sorvenna
