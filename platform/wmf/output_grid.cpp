#include "platform/wmf/output_grid.h"

#include <algorithm>
#include <cmath>

namespace kavo::wmfrec {

namespace {

constexpr double kMaxUnits = 32767;
// The fine grid leaves this much room around what the header says is drawn: records that reach
// past the bounds by up to as much again keep their exact coordinates instead of being clamped
// to the 16-bit edge (which moves the slanted edges of a shape cut by it).
constexpr double kHeadroom = 2;

}  // namespace

OutputGrid OutputGrid::For(double extent, double reach, bool scalable) {
    if (!std::isfinite(reach) || reach < 0) reach = 0;
    if (!std::isfinite(extent) || extent < 0) extent = 0;
    const double need = std::max(extent, reach);
    if (need > kMaxUnits) return OutputGrid(kMaxUnits / need);
    if (!scalable) return OutputGrid();
    // An odd number of units a pixel: a pixel's edge (where a reader drawing one unit a pixel
    // rounds) then falls midway between two units, never on one, so rounding a coordinate to
    // the grid never carries it across a pixel's edge. A reader drawing at the reference size
    // gets every coordinate the EMF gives it; on an even grid the coordinates a 1/(2k) pixel
    // short of an edge landed on it, and half of them went the other way.
    const double room = std::min(kMaxUnits / (need * kHeadroom), kFinest);
    double units = std::floor(room);
    if (std::fmod(units, 2) == 0) units -= 1;
    return OutputGrid(units >= 1 ? units : 1);
}

double OutputGrid::Tolerance() const {
    return std::max(0.5, 0.5 * units_);
}

int OutputGrid::Pitch() const {
    // A fine grid has a whole number of units a pixel.
    return units_ > 1 ? static_cast<int>(units_) : 1;
}

}  // namespace kavo::wmfrec
