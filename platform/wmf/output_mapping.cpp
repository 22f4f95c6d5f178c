#include "platform/wmf/output_mapping.h"

namespace kavo::wmfrec {

void OutputMapping::MapRect(const RECTL& rect, std::int16_t out[4]) const {
    const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const PointD c[4] = {MapD(l, t), MapD(r, t), MapD(r, b), MapD(l, b)};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const PointD& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    out[0] = Clamp16(x0);
    out[1] = Clamp16(y0);
    out[2] = Clamp16(x1);
    out[3] = Clamp16(y1);
}

void OutputMapping::MapDest(double x, double y, double cx, double cy, std::int16_t out[4]) const {
    const PointD a = MapD(x, y), b = MapD(x + cx, y + cy);
    if (AxisAligned()) {
        out[0] = Clamp16(a.x), out[1] = Clamp16(a.y);
        out[2] = Clamp16(b.x - a.x), out[3] = Clamp16(b.y - a.y);
        return;
    }
    const PointD c = MapD(x + cx, y), d = MapD(x, y + cy);
    const double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    const double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    out[0] = Clamp16(x0), out[1] = Clamp16(y0);
    out[2] = Clamp16(x1 - x0), out[3] = Clamp16(y1 - y0);
}

void OutputMapping::FontKey(double key[4]) const {
    key[0] = YScale();
    key[1] = XScale();
    key[2] = 0;
    // A mapping whose y axis points up mirrors the baseline: readers turn an escapement through
    // the DC's mapping, so text at 270 degrees in a y-up EMF runs upwards on the page, and the
    // WMF (y down) says so with 90 degrees.
    key[3] = AxisAligned() && xf_.m11 > 0 && xf_.m22 < 0 ? -1 : 1;
    if (!AxisAligned()) {
        // Output y grows downwards, so a counter-clockwise angle is measured against -y.
        double a = std::atan2(-xf_.m12, xf_.m11) * 1800.0 / M_PI;
        key[2] = std::isfinite(a) ? a : 0;
    }
}

}  // namespace kavo::wmfrec
