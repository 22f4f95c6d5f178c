// One-pixel lines as the platform draws a cosmetic pen: one pixel per step along the longer
// axis, the start pixel drawn and the end pixel left out, so that the segments of a polyline
// meet without drawing a pixel twice.
#pragma once

#include <cstdint>
#include <functional>

namespace kavo::draw {

// The pixels of the segment (x0, y0) to (x1, y1), whole device units, in drawing order. Only
// those inside [0, w) x [0, h) are given to `pixel`, with their step number counted from `step`
// (the position in a dash pattern, which runs on across a figure's segments); the return value
// is the step after the segment's last, as if every pixel had been given.
std::int64_t ThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int w,
                      int h, std::int64_t step,
                      const std::function<void(int x, int y, std::int64_t step)>& pixel);

}  // namespace kavo::draw
