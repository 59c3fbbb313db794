#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "display/raster.h"

namespace sorvenna {

// Lets GoogleTest show a rectangle as its four edges.
inline void PrintTo(const PixelRect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
}

}  // namespace sorvenna

namespace sorvenna::testing {

// A part of a raster as rows of characters, one per pixel, so that a test can
// state the picture it expects; pixels missing from the legend show as '?'.
inline std::vector<std::string> Picture(const Raster& raster, const PixelRect& area,
                                        const std::map<std::uint32_t, char>& legend) {
  std::vector<std::string> rows;
  for (int y = area.top; y < area.bottom; ++y) {
    std::string row;
    for (int x = area.left; x < area.right; ++x) {
      const auto found = legend.find(raster.PixelAt(x, y));
      row += found == legend.end() ? '?' : found->second;
    }
    rows.push_back(row);
  }
  return rows;
}

// The raster as a whole picture.
inline std::vector<std::string> Picture(const Raster& raster, const std::map<std::uint32_t, char>& legend) {
  return Picture(raster, {0, 0, raster.Width(), raster.Height()}, legend);
}

}  // namespace sorvenna::testing
