#include "platform/wmf/flatten.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/limits.h"

namespace kavo::wmfrec {
namespace {

// The Bernstein weights of the inner points of every uniform subdivision the flattening uses,
// row n holding those of t = 1/n .. (n-1)/n: computed once, by the same expressions the points
// would compute them with, so the points are the same to the bit.
struct Weights {
    double a, b, c, e;
};
constexpr int kRows = int(engine::limits::kMaxFlattenSegments);

struct WeightTable {
    std::array<Weights, std::size_t(kRows*(kRows - 1) / 2)> w{};
    static constexpr int Start(int n) { return (n - 1) * (n - 2) / 2; }
    WeightTable() {
        for (int n = 2; n <= kRows; ++n) {
            for (int i = 1; i < n; ++i) {
                const double t = double(i) / n, u = 1 - t;
                w[std::size_t(Start(n) + i - 1)] = {u * u * u, 3 * u * u * t, 3 * u * t * t,
                                                    t * t * t};
            }
        }
    }
};

const WeightTable& Table() {
    static const WeightTable table;
    return table;
}

}  // namespace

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
    if (out.capacity() - out.size() < std::size_t(n)) {
        out.reserve(std::max(out.capacity() * 2, out.size() + std::size_t(n)));
    }
    const Weights* w = Table().w.data() + WeightTable::Start(n);
    for (int i = 1; i < n; ++i, ++w) {
        out.push_back({w->a * p0.x + w->b * p1.x + w->c * p2.x + w->e * p3.x,
                       w->a * p0.y + w->b * p1.y + w->c * p2.y + w->e * p3.y});
    }
    out.push_back(p3);
}

int EllipseSegments(double radius, double tolerance) {
    if (!(radius > tolerance)) return 8;
    const double step = 2 * std::acos(1 - tolerance / radius);
    const double n = std::ceil(2 * M_PI / step);
    if (!(n < 512)) return 512;
    return std::max(8, static_cast<int>(n));
}

}  // namespace kavo::wmfrec
