// A path in device space: the figures a drawing record or a path bracket makes, built from
// logical coordinates through the DC's transform, and the shapes of the platform (rectangles,
// rounded rectangles, ellipses, arcs, chords, pies) as lines and cubic béziers.
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/engine/affine.h"

namespace kavo::draw {

class DevicePath {
  public:
    enum class Op : unsigned char { Move, Line, Curve, Close };
    struct Point {
        double x, y;
    };

    void Clear() {
        ops_.clear();
        pts_.clear();
    }
    bool Empty() const { return ops_.empty(); }

    // Device coordinates.
    void MoveTo(Point p);
    void LineTo(Point p);
    void CurveTo(Point a, Point b, Point c);
    void Close();
    // Appends another path's figures.
    void Append(const DevicePath& other);

    // The ellipse inscribed in the box, from angle `start` sweeping `sweep` radians (positive:
    // towards increasing angle in the coordinates of `box`), in logical coordinates mapped by
    // `m`. `connect` joins it to the current figure with a line; otherwise it starts one.
    void Arc(const engine::Affine& m, double cx, double cy, double rx, double ry, double start,
             double sweep, bool connect);

    // Replays the figures into a Cairo context whose matrix is the identity, moved by
    // (`dx`, `dy`) device units.
    void Replay(cairo_t* cr, double dx = 0, double dy = 0) const;

    // Turns curves into lines (EMR_FLATTENPATH).
    void Flatten();

    const std::vector<Op>& ops() const { return ops_; }
    const std::vector<Point>& points() const { return pts_; }

  private:
    std::vector<Op> ops_;
    std::vector<Point> pts_;
    bool open_ = false;  // a figure has been started
};

}  // namespace kavo::draw
