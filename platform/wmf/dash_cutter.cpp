/*
 * Turns a pen style into alternating on and off lengths, then walks a polyline with them and
 * collects the stretches that are on. The pattern runs on across corners instead of restarting at
 * each segment, so a dash can be a polyline of several points.
 */
#include "platform/wmf/dash_cutter.h"

#include <cmath>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace kavo::wmfrec {

namespace {

constexpr std::uint32_t PS_DASH_STYLE = 1, PS_DOT_STYLE = 2, PS_DASHDOT_STYLE = 3,
                        PS_DASHDOTDOT_STYLE = 4, PS_USERSTYLE_STYLE = 7;
// Style entries beyond this many are not read: a pattern that long repeats too rarely to show.
constexpr std::uint32_t kMaxEntries = 64;

}  // namespace

// The built-in styles are multiples of `width`: a dash pen of width 2 gives {6, 2}. User entries
// return early and stay unscaled. Other styles give an empty pattern, which CutDashes refuses.
std::vector<double> DashPattern(std::uint32_t style, double width, const std::uint8_t* entries,
                                std::uint32_t count) {
    std::vector<double> p;
    switch (style & PS_STYLE_MASK) {
        case PS_DASH_STYLE:
            p = {3, 1};
            break;
        case PS_DOT_STYLE:
            p = {1, 1};
            break;
        case PS_DASHDOT_STYLE:
            p = {3, 1, 1, 1};
            break;
        case PS_DASHDOTDOT_STYLE:
            p = {3, 1, 1, 1, 1, 1};
            break;
        case PS_USERSTYLE_STYLE:
            for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i)
                p.push_back(double(engine::Get32(entries + 4 * i)));
            if (p.size() % 2) p.insert(p.end(), p.begin(), p.end());  // odd: on and off swap
            return p;
        default:
            return p;
    }
    for (double& v : p) v *= width;
    return p;
}

bool CutDashes(const std::vector<PointD>& line, const std::vector<double>& pattern,
               std::size_t maxDashes, Dashes& dashes) {
    double period = 0;
    for (double v : pattern) period += v;
    // An empty pattern sums to 0 and stops here, before pattern[0] is read; the negated test also
    // catches NaN.
    if (line.size() < 2 || !(period > 0) || !std::isfinite(period)) return false;
    double length = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    // Estimates the dashes before adding any, so a refusal leaves `dashes` as it was. Length 80
    // with {6, 2} is 10 periods of one dash each.
    if (!std::isfinite(length) || length / period * double(pattern.size()) / 2 > double(maxDashes))
        return false;
    const std::size_t first = dashes.size();
    std::size_t k = 0;         // the pattern entry in force
    double left = pattern[0];  // of it
    bool on = true;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const PointD a = line[i - 1], b = line[i];
        const double seg = std::hypot(b.x - a.x, b.y - a.y);
        double at = 0;
        // A segment of no length skips the loop, which keeps at / seg from dividing by zero.
        while (seg - at > 1e-9) {
            const double step = std::min(left, seg - at);
            const double t0 = at / seg, t1 = (at + step) / seg;
            if (on) {
                const PointD p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
                const PointD p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
                // A dash that started on an earlier segment goes on round the corner.
                if (at == 0 && dashes.size() > first && left < pattern[k]) {
                    dashes.points.push_back(p1);
                } else {
                    dashes.points.push_back(p0);
                    dashes.points.push_back(p1);
                    dashes.ends.push_back(0);
                }
                // Each end is the index just past its dash's last point, so it moves along when a
                // corner adds a point.
                dashes.ends.back() = dashes.points.size();
            }
            at += step;
            left -= step;
            if (left <= 1e-9) {
                k = (k + 1) % pattern.size();
                left = pattern[k];
                // Even entries draw and odd ones are gaps.
                on = k % 2 == 0;
            }
        }
    }
    return true;
}

}  // namespace kavo::wmfrec
