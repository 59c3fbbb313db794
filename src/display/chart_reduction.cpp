#include "display/chart_reduction.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "display/line_runs.h"

namespace sorvenna {

namespace {

constexpr std::size_t kBits = UprightBits::kBits;

// Words of one column's row bits, for a clip `height` rows high.
std::size_t WordsForRows(int height) { return (static_cast<std::size_t>(height) + kBits - 1) / kBits; }

// Sets rows [from, to), counted from the clip's top, in one column's words.
void SetRowBits(std::uint64_t* column, std::size_t from, std::size_t to) {
  while (from < to) {
    const std::size_t bit = from % kBits, count = std::min(to - from, kBits - bit);
    column[from / kBits] |= (count == kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1) << bit;
    from += count;
  }
}

// One cycle's traces seen from its x0 and cut to the clip's rows. The strokes
// one column wide, from every lane, are gathered per column as one bit per
// row of the clip: placing the picture at an x0 then costs a few words per
// column, however many strokes fell into it.
struct CyclePicture {
  std::vector<PixelRect> Levels;          // wider than a column, joined where they meet along a row
  std::vector<int> Columns;               // those holding one-column strokes, left to right
  std::vector<std::uint64_t> ColumnBits;  // WordsForRows of the clip per entry of Columns
  int ReachLeft = 0, ReachRight = 1;      // the columns it covers: the line stands in column 0
};

// A pen that only records where it would draw, so that the traces are
// rasterised by the very rules DeviceContext::LineTo follows.
class RunRecorder {
 public:
  explicit RunRecorder(const PixelRect& clip) : clip_(clip), window_{INT_MIN, clip.top, INT_MAX, clip.bottom} {}

  void MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
  }
  void LineTo(int x, int y) {
    if (x != x_ || y != y_) Record(x, y);  // a line of no length has no pixels
    MoveTo(x, y);
  }

  CyclePicture TakePicture() {
    CyclePicture picture;
    for (const PixelRect& run : rows_) (run.right - run.left == 1 ? columns_ : picture.Levels).push_back(run);
    GatherColumns(picture);
    for (const std::vector<PixelRect>* runs : {&picture.Levels, &columns_}) {
      for (const PixelRect& run : *runs) {
        picture.ReachLeft = std::min(picture.ReachLeft, run.left);
        picture.ReachRight = std::max(picture.ReachRight, run.right);
      }
    }
    return picture;
  }

 private:
  // Level and upright lines, which is all the traces draw but perhaps a
  // lane's first stroke, are the run from the start towards the end, the end
  // left out, cut to the window's rows (the window takes every column): what
  // LineRuns hands out for them, without the stepping that serves any slope,
  // which here would cost more than the rest of the picture.
  void Record(int x, int y) {
    if (x == x_) {
      Keep(PixelRect{x, y > y_ ? y_ : y + 1, x + 1, y > y_ ? y : y_ + 1}.Intersected(window_));
    } else if (y == y_) {
      Keep(PixelRect{x > x_ ? x_ : x + 1, y, x > x_ ? x : x_ + 1, y + 1}.Intersected(window_));
    } else {
      LineRuns runs(x_, y_, x, y, window_);
      PixelRect run;
      while (runs.Next(run)) Keep(run);
    }
  }
  // A run one row high is joined to the one before when the two meet on the
  // same row: the pen runs along a lane, so that is where they meet. Runs
  // left apart that overlap cost only time, being all of one colour.
  void Keep(const PixelRect& run) {
    if (run.IsEmpty()) return;
    if (run.bottom - run.top != 1) {
      columns_.push_back(run);
    } else if (!rows_.empty() && rows_.back().top == run.top && run.left <= rows_.back().right &&
               rows_.back().left <= run.right) {
      rows_.back() = {std::min(rows_.back().left, run.left), run.top, std::max(rows_.back().right, run.right),
                      run.bottom};
    } else {
      rows_.push_back(run);
    }
  }
  void GatherColumns(CyclePicture& picture) {
    std::sort(columns_.begin(), columns_.end(), [](const PixelRect& a, const PixelRect& b) { return a.left < b.left; });
    const std::size_t words = WordsForRows(clip_.bottom - clip_.top);
    for (const PixelRect& run : columns_) {
      if (picture.Columns.empty() || picture.Columns.back() != run.left) {
        picture.Columns.push_back(run.left);
        picture.ColumnBits.resize(picture.ColumnBits.size() + words, 0);
      }
      SetRowBits(&*(picture.ColumnBits.end() - static_cast<std::ptrdiff_t>(words)),
                 static_cast<std::size_t>(run.top - clip_.top), static_cast<std::size_t>(run.bottom - clip_.top));
    }
  }

  PixelRect clip_, window_;
  int x_ = 0, y_ = 0;
  std::vector<PixelRect> rows_, columns_;  // runs one row high; one column wide and taller
};

CyclePicture DrawnPicture(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                          const PixelRect& clip) {
  RunRecorder pen(clip);
  for (int lane = 0; lane < kLaneCount; ++lane) {
    const int baseline = geometry.Baseline(lane);
    pen.MoveTo(0, baseline);
    for (int entry = 0; entry < scale.CycleEnd(); ++entry) {
      const int bit = (schedule.EventStates[static_cast<std::size_t>(entry)] >> lane) & 1;
      const int level = baseline - bit * geometry.LaneHeight;
      pen.LineTo(scale.EventOffset(entry), level);
      pen.LineTo(scale.EventOffset(entry + 1), level);
    }
  }
  return pen.TakePicture();
}

// The distinct x0 whose picture, reaching from x0 + reachLeft to before
// x0 + reachRight, meets the clip's columns.
std::vector<int> VisibleCycleStarts(const ChartScale& scale, int reachLeft, int reachRight, const PixelRect& clip) {
  std::vector<int> starts;
  if (scale.CycleCount() == 0) return starts;
  const bool rising = scale.CycleStart(scale.CycleCount() - 1) >= scale.CycleStart(0);
  int x0 = scale.CycleStart(0);
  for (int cycle = 0; cycle < scale.CycleCount();) {
    if (x0 + reachRight > clip.left && x0 + reachLeft < clip.right) {
      starts.push_back(x0);
    } else if (rising ? x0 + reachLeft >= clip.right : x0 + reachRight <= clip.left) {
      break;  // every later cycle lies further out still
    }
    cycle = scale.LastCycleStartingAt(cycle, x0, x0) + 1;  // x0 moves on to that cycle's start
  }
  return starts;
}

// The cycle whose line covers each column of the clip, as its place in the
// painting order; -1 where no cycle starts.
std::vector<int> LineOwners(const std::vector<int>& starts, const PixelRect& clip) {
  std::vector<int> owners(static_cast<std::size_t>(clip.right - clip.left), -1);
  for (std::size_t order = 0; order < starts.size(); ++order) {
    if (starts[order] >= clip.left && starts[order] < clip.right) {
      owners[static_cast<std::size_t>(starts[order] - clip.left)] = static_cast<int>(order);
    }
  }
  return owners;
}

std::vector<PixelRect> OutlineRects(const std::vector<int>& owners, const PixelRect& clip) {
  std::vector<PixelRect> rects;
  for (int x = clip.left; x < clip.right; ++x) {
    if (owners[static_cast<std::size_t>(x - clip.left)] < 0) continue;
    if (!rects.empty() && rects.back().right == x) {
      ++rects.back().right;
    } else {
      rects.push_back({x, clip.top, x + 1, clip.bottom});
    }
  }
  return rects;
}

// Collects rectangles of one colour, joining each to the one before it from
// the same stroke when the two are side by side with the same rows.
class RectJoiner {
 public:
  explicit RectJoiner(std::size_t strokes) : open_(strokes) {}

  void Add(std::size_t stroke, const PixelRect& rect) {
    PixelRect& open = open_[stroke];
    const bool sameRows = open.top == rect.top && open.bottom == rect.bottom;
    if (!open.IsEmpty() && sameRows && open.right == rect.left) {
      open.right = rect.right;
    } else if (!open.IsEmpty() && sameRows && rect.right == open.left) {
      open.left = rect.left;
    } else {
      if (!open.IsEmpty()) done_.push_back(open);
      open = rect;
    }
  }
  std::vector<PixelRect> Take() {
    for (const PixelRect& open : open_) {
      if (!open.IsEmpty()) done_.push_back(open);
    }
    return std::move(done_);
  }

 private:
  std::vector<PixelRect> open_;
  std::vector<PixelRect> done_;
};

// The parts of every cycle's traces that no later cycle's line covers:
// level strokes joined along their rows, the pieces one column wide into
// `uprights`.
std::vector<PixelRect> VisibleTraces(const std::vector<int>& starts, const CyclePicture& picture,
                                     const std::vector<int>& owners, const PixelRect& clip, UprightBits& uprights) {
  RectJoiner joiner(picture.Levels.size());
  for (std::size_t order = 0; order < starts.size(); ++order) {
    const int x0 = starts[order];
    const auto coveredLater = [&](int x) {
      return owners[static_cast<std::size_t>(x - clip.left)] > static_cast<int>(order);
    };
    for (std::size_t stroke = 0; stroke < picture.Levels.size(); ++stroke) {
      const PixelRect& run = picture.Levels[stroke];
      const PixelRect piece = PixelRect{run.left + x0, run.top, run.right + x0, run.bottom}.Intersected(clip);
      if (piece.IsEmpty()) continue;
      if (piece.right - piece.left == 1) {
        if (!coveredLater(piece.left)) uprights.Add(piece);
        continue;
      }
      for (int x = piece.left; x < piece.right;) {
        while (x < piece.right && coveredLater(x)) ++x;
        const int visibleFrom = x;
        while (x < piece.right && !coveredLater(x)) ++x;
        if (x > visibleFrom) joiner.Add(stroke, {visibleFrom, piece.top, x, piece.bottom});
      }
    }
    const auto& columns = picture.Columns;
    for (auto column = std::lower_bound(columns.begin(), columns.end(), clip.left - x0);
         column != columns.end() && *column + x0 < clip.right; ++column) {
      const auto index = static_cast<std::size_t>(column - columns.begin());
      if (!coveredLater(*column + x0)) uprights.AddRows(*column + x0, &picture.ColumnBits[index * uprights.Words()]);
    }
  }
  return joiner.Take();
}

}  // namespace

UprightBits::UprightBits(const PixelRect& clip)
    : clip_(clip),
      words_(WordsForRows(clip.bottom - clip.top)),
      bits_(static_cast<std::size_t>(clip.right - clip.left) * words_, 0) {}

void UprightBits::Add(const PixelRect& piece) {
  SetRowBits(&bits_[ColumnStart(piece.left)], static_cast<std::size_t>(piece.top - clip_.top),
             static_cast<std::size_t>(piece.bottom - clip_.top));
}

void UprightBits::AddRows(int x, const std::uint64_t* rows) {
  std::uint64_t* const column = &bits_[ColumnStart(x)];
  for (std::size_t word = 0; word < words_; ++word) column[word] |= rows[word];
}

bool UprightBits::Covers(int x, int y) const {
  const auto row = static_cast<std::size_t>(y - clip_.top);
  return (bits_[ColumnStart(x) + row / kBits] >> (row % kBits) & 1) != 0;
}

// A bit differs from the one above it where `bits ^ (bits << 1 | above)` is
// set, the row above the clip counting as clear.
std::vector<std::uint64_t> UprightBits::ChangingRows() const {
  std::vector<std::uint64_t> changing(words_, 0);
  for (std::size_t start = 0; start < bits_.size(); start += words_) {
    std::uint64_t above = 0;  // the bit of the row above the word, as its lowest
    for (std::size_t word = 0; word < words_; ++word) {
      const std::uint64_t bits = bits_[start + word];
      changing[word] |= bits ^ ((bits << 1) | above);
      above = bits >> (kBits - 1);
    }
  }
  return changing;
}

void UprightBits::PaintOver(int y, std::uint32_t pixel, std::vector<std::uint32_t>& row) const {
  const auto rowInClip = static_cast<std::size_t>(y - clip_.top);
  const std::size_t word = rowInClip / kBits, bit = rowInClip % kBits;
  for (std::size_t x = 0, at = word; x < row.size(); ++x, at += words_) {
    row[x] = (bits_[at] >> bit & 1) != 0 ? pixel : row[x];
  }
}

ChartReduction ReduceChart(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                           const PixelRect& givenClip) {
  ChartReduction reduction;
  // Inside the chart the cycle-start line, from the top edge to the bottom
  // one, covers every row of the clip.
  const PixelRect clip = givenClip.Intersected(geometry.ChartRect);
  if (clip.IsEmpty()) return reduction;
  const CyclePicture picture = DrawnPicture(geometry, schedule, scale, clip);
  reduction.CycleStarts = VisibleCycleStarts(scale, picture.ReachLeft, picture.ReachRight, clip);
  const std::vector<int> owners = LineOwners(reduction.CycleStarts, clip);
  reduction.Outline = OutlineRects(owners, clip);
  reduction.Uprights = UprightBits(clip);
  reduction.Traces = VisibleTraces(reduction.CycleStarts, picture, owners, clip, reduction.Uprights);
  return reduction;
}

}  // namespace sorvenna
