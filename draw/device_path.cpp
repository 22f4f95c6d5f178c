/*
 * Stores a path as two parallel lists, one of operations and one of points, and builds, replays or
 * flattens it by walking both. A move or a line owns one point, a curve three and a close none, so
 * readers find an operation's points only by counting from the start. Whatever adds an operation
 * must add its points in the same step.
 */
#include "draw/device_path.h"

#include <cmath>

namespace kavo::draw {

void DevicePath::MoveTo(Point p) {
    ops_.push_back(Op::Move);
    pts_.push_back(p);
    open_ = true;
}

void DevicePath::LineTo(Point p) {
    // With no figure open, the point starts one and no segment is drawn.
    if (!open_) return MoveTo(p);
    ops_.push_back(Op::Line);
    pts_.push_back(p);
}

void DevicePath::CurveTo(Point a, Point b, Point c) {
    if (!open_) MoveTo(a);
    ops_.push_back(Op::Curve);
    pts_.push_back(a);
    pts_.push_back(b);
    pts_.push_back(c);
}

void DevicePath::Close() {
    // Closing with no figure open adds nothing. After a close, LineTo begins a new figure at its
    // own point, where Cairo would go on from the start of the closed one.
    if (!open_) return;
    ops_.push_back(Op::Close);
    open_ = false;
}

void DevicePath::Append(const DevicePath& o) {
    ops_.insert(ops_.end(), o.ops_.begin(), o.ops_.end());
    pts_.insert(pts_.end(), o.pts_.begin(), o.pts_.end());
    open_ = o.open_ || open_;
}

void DevicePath::Arc(const engine::Affine& m, double cx, double cy, double rx, double ry,
                     double start, double sweep, bool connect) {
    // Points are computed on the untransformed ellipse and mapped last. An affine map of a cubic's
    // control points maps the whole curve, so rotation and shear need no special case.
    auto map = [&](double x, double y) {
        Point p;
        m.Apply(x, y, &p.x, &p.y);
        return p;
    };
    const double x0 = cx + rx * std::cos(start), y0 = cy + ry * std::sin(start);
    if (connect && open_) {
        LineTo(map(x0, y0));
    } else {
        MoveTo(map(x0, y0));
    }
    // Cubic pieces of at most a quarter turn each: within a thousandth of the radius.
    const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Length of the control handles as a fraction of the radius, about 0.5523 for a quarter turn.
    // It takes the sign of the step, so negative sweeps bend the right way.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = start;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        CurveTo(map(cx + rx * (ca - k * sa), cy + ry * (sa + k * ca)),
                map(cx + rx * (cb + k * sb), cy + ry * (sb - k * cb)),
                map(cx + rx * cb, cy + ry * sb));
        a = b;
    }
}

// Adds to whatever path the context already has; a caller that wants only these figures must clear
// it first.
void DevicePath::Replay(cairo_t* cr, double dx, double dy) const {
    std::size_t at = 0;
    for (Op op : ops_) {
        switch (op) {
            case Op::Move:
                cairo_move_to(cr, pts_[at].x + dx, pts_[at].y + dy);
                ++at;
                break;
            case Op::Line:
                cairo_line_to(cr, pts_[at].x + dx, pts_[at].y + dy);
                ++at;
                break;
            case Op::Curve:
                cairo_curve_to(cr, pts_[at].x + dx, pts_[at].y + dy, pts_[at + 1].x + dx,
                               pts_[at + 1].y + dy, pts_[at + 2].x + dx, pts_[at + 2].y + dy);
                at += 3;
                break;
            case Op::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

void DevicePath::Flatten() {
    // Built apart and moved in at the end, because the loop is still reading this path's own
    // lists.
    DevicePath flat;
    std::size_t at = 0;
    Point last{0, 0};
    for (Op op : ops_) {
        switch (op) {
            case Op::Move:
                flat.MoveTo(pts_[at]);
                last = pts_[at++];
                break;
            case Op::Line:
                flat.LineTo(pts_[at]);
                last = pts_[at++];
                break;
            case Op::Curve: {
                const Point a = pts_[at], b = pts_[at + 1], c = pts_[at + 2];
                at += 3;
                constexpr int kSteps = 16;
                // Starts at 1 because the curve's start point is already in the path; the step
                // with t = 1 lands exactly on c. The start point must stay in `last` until all 16
                // lines are made.
                for (int i = 1; i <= kSteps; ++i) {
                    const double t = double(i) / kSteps, u = 1 - t;
                    flat.LineTo({u * u * u * last.x + 3 * u * u * t * a.x + 3 * u * t * t * b.x +
                                     t * t * t * c.x,
                                 u * u * u * last.y + 3 * u * u * t * a.y + 3 * u * t * t * b.y +
                                     t * t * t * c.y});
                }
                last = c;
                break;
            }
            case Op::Close:
                flat.Close();
                break;
        }
    }
    *this = std::move(flat);
}

}  // namespace kavo::draw
