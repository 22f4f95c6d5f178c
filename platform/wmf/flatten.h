// Curves as line segments, for a format that has no curves (WMF has no béziers and no paths) and
// for ellipses under a transform that WMF's axis-aligned records cannot express.
#pragma once

#include <cstdint>
#include <vector>

namespace kavo::wmfrec {

struct PointD {
    double x;
    double y;
};

// Appends the points of the cubic bézier (p0, p1, p2, p3) after p0, ending exactly at p3. The
// number of segments follows the curve's bend, so that no point strays more than `tolerance`
// units from the curve, up to the engine's segment limit per curve.
void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, double tolerance,
                   std::vector<PointD>& out);

// Segments for a full turn of an ellipse whose larger radius is `radius` units, so that the chords
// stay within `tolerance` of the curve (at least 8, at most 512).
int EllipseSegments(double radius, double tolerance);

}  // namespace kavo::wmfrec
