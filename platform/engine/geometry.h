// Small geometry helpers shared by the DC state, the recorder's bounds and the player.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/affine.h"
#include "platform/gdi.h"

namespace kavo::engine {

// Nearest 32-bit value, halves away from zero, saturated (coordinates from hostile files can be
// anything once transformed).
inline LONG RoundToLong(double v) {
    // One range test lets ordinary values (the bounds of every drawing record) through; NaN
    // fails it too and takes the slow way.
    if (v > -2147483647.5 && v < 2147483646.5) [[likely]] {
        // Truncation and a step, which compilers keep inline (std::round is a library call).
        const LONG t = static_cast<LONG>(v);
        const double f = v - t;
        return t + (f >= 0.5) - (f <= -0.5);
    }
    if (!(v == v)) return 0;
    return v > 0 ? 2147483647 : -2147483647 - 1;
}

// Where the arc of the ellipse in `box` ends: the ellipse's crossing with the ray from its centre
// through `radial` (the platform's convention for Arc, ArcTo, Chord and Pie end points).
inline POINTL ArcEndPoint(const RECTL& box, POINTL radial) {
    const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
    const double a = std::fabs(double(box.right) - box.left) / 2;
    const double b = std::fabs(double(box.bottom) - box.top) / 2;
    const double dx = radial.x - cx, dy = radial.y - cy;
    if (a == 0 || b == 0 || (dx == 0 && dy == 0)) return {RoundToLong(cx), RoundToLong(cy)};
    const double t = 1.0 / std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
    return {RoundToLong(cx + dx * t), RoundToLong(cy + dy * t)};
}

// An accumulating box of real device coordinates.
struct Box {
    double l = 0, t = 0, r = 0, b = 0;
    bool empty = true;

    void Add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (empty) {
            l = r = x;
            t = b = y;
            empty = false;
            return;
        }
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
    }
    void Add(const Box& o) {
        if (o.empty) return;
        Add(o.l, o.t);
        Add(o.r, o.b);
    }
    void AddMapped(const Affine& m, double x, double y) {
        double ox, oy;
        m.Apply(x, y, &ox, &oy);
        Add(ox, oy);
    }
};

// Inclusive-inclusive device rectangle, the form in which rclBounds is written.
struct IntBox {
    LONG l = 0, t = 0, r = -1, b = -1;
    bool empty = true;

    void Add(const IntBox& o) {
        if (o.empty) return;
        if (empty) {
            *this = o;
            return;
        }
        l = std::min(l, o.l);
        t = std::min(t, o.t);
        r = std::max(r, o.r);
        b = std::max(b, o.b);
    }
    void Inflate(LONG by) {
        if (empty || by <= 0) return;
        l = SatAdd(l, -by);
        t = SatAdd(t, -by);
        r = SatAdd(r, by);
        b = SatAdd(b, by);
    }
    static LONG SatAdd(LONG v, LONG d) {
        const std::int64_t s = std::int64_t(v) + d;
        return static_cast<LONG>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
    }
    // Points and lines cover the pixels they touch: each end rounds to its pixel.
    static IntBox FromPoints(const Box& box) {
        IntBox o;
        if (box.empty) return o;
        o = {RoundToLong(box.l), RoundToLong(box.t), RoundToLong(box.r), RoundToLong(box.b), false};
        return o;
    }
    // Areas (rectangles, ellipses, bitmaps) exclude their right and bottom edges on the device.
    static IntBox FromArea(const Box& box) {
        IntBox o = FromPoints(box);
        if (o.empty) return o;
        o.r = std::max(o.l, SatAdd(o.r, -1));
        o.b = std::max(o.t, SatAdd(o.b, -1));
        return o;
    }
};

}  // namespace kavo::engine
