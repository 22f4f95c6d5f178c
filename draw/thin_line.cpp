#include "draw/thin_line.h"

#include <algorithm>
#include <cstdlib>

namespace kavo::draw {
namespace {

// ceil(a / b) for b > 0.
__extension__ typedef __int128 Wide;
std::int64_t CeilDiv(Wide a, Wide b) {
    const Wide q = a / b;
    return std::int64_t(q + ((a % b != 0) && (a > 0)));
}

}  // namespace

std::int64_t ThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int w,
                      int h, std::int64_t step,
                      const std::function<void(int, int, std::int64_t)>& pixel) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return step;
    const std::int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const std::int64_t dir = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t limit = xMajor ? w : h, minorLimit = xMajor ? h : w;
    // Only the steps whose major coordinate lies on the canvas are walked, so a segment that
    // runs far past it costs no more than the canvas is wide.
    std::int64_t first = 0, last = n - 1;
    if (dir > 0) {
        first = std::max<std::int64_t>(first, -major0);
        last = std::min<std::int64_t>(last, limit - 1 - major0);
    } else {
        first = std::max<std::int64_t>(first, major0 - (limit - 1));
        last = std::min<std::int64_t>(last, major0);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        // The minor coordinate rounded to the nearest pixel, a tie going to the smaller one.
        const std::int64_t minor =
            minor0 + CeilDiv(Wide(2) * i * minorDelta - n, Wide(2) * n);
        if (minor < 0 || minor >= minorLimit) continue;
        const std::int64_t major = major0 + dir * i;
        if (xMajor) {
            pixel(int(major), int(minor), step + i);
        } else {
            pixel(int(minor), int(major), step + i);
        }
    }
    return step + n;
}

}  // namespace kavo::draw
