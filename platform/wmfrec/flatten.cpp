#include "platform/wmfrec/flatten.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/limits.h"

namespace kavo::wmfrec {

void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, double tolerance,
                   std::vector<PointD>& out) {
    // The largest second difference of the control polygon bounds how far a chord of a uniform
    // subdivision into n parts strays from the curve: 3/4 * d / n^2.
    const double d1 = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    const double d2 = std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
    const double d = std::max(d1, d2);
    double wanted = std::ceil(std::sqrt(0.75 * d / tolerance));
    if (!(wanted >= 1)) wanted = 1;  // also for NaN
    const int n = static_cast<int>(std::min<double>(wanted, engine::limits::kMaxFlattenSegments));
    const std::size_t at = out.size();
    out.resize(at + std::size_t(n));
    PointD* q = out.data() + at;
    for (int i = 1; i < n; ++i, ++q) {
        const double t = double(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
        *q = {a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y};
    }
    *q = p3;
}

int EllipseSegments(double radius, double tolerance) {
    if (!(radius > tolerance)) return 8;
    const double step = 2 * std::acos(1 - tolerance / radius);
    const double n = std::ceil(2 * M_PI / step);
    if (!(n < 512)) return 512;
    return std::max(8, static_cast<int>(n));
}

}  // namespace kavo::wmfrec
