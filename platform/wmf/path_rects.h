// Scan conversion of a path into the rectangles of a WMF region. WMF clips to rectangles and
// regions only, so a clip path is turned into the area a pixel-centre fill of it covers: one run
// of output rows per group of rectangles that share the same spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kavo::wmfrec {

// The bounding box {left, top, right, bottom} of the points `xy` (x, y pairs); false when none.
bool PathBox(const std::vector<std::int16_t>& xy, std::int16_t out[4]);

// Keeps its scratch buffers between calls: a recording scans many clip paths.
class PathScanner {
  public:
    // The area the figures enclose (figure f is the points from starts[f] to the next start, each
    // closed; `winding` selects the nonzero rule, otherwise even-odd) as {left, top, right,
    // bottom} quadruples in `rects`, right and bottom exclusive. False when the path is empty;
    // a path that would need more than `maxRects` rectangles gives its bounding box instead
    // (clipping less, never more). `pitch`: output units a pixel spans; pixel rows and columns
    // start at multiples of it, so the rectangles cover the pixels a fill of the path covers on
    // the device the output is written for.
    bool Scan(const std::vector<std::int16_t>& xy, const std::vector<std::uint32_t>& starts,
              bool winding, std::size_t maxRects, std::vector<std::int16_t>* rects,
              int pitch = 1);

  private:
    std::vector<std::pair<double, int>> crossings_;  // a sample row's edges: x, direction
    std::vector<std::int16_t> spans_, runSpans_;     // this row's spans, the current run's
    std::vector<std::int16_t> vertexYs_;             // the vertices' rows, sorted
};

}  // namespace kavo::wmfrec
