#include "platform/wmf/path_rects.h"

#include <algorithm>
#include <cmath>

namespace kavo::wmfrec {

bool PathBox(const std::vector<std::int16_t>& xy, std::int16_t out[4]) {
    if (xy.size() < 2) return false;
    std::int16_t x0 = xy[0], x1 = x0, y0 = xy[1], y1 = y0;
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        x0 = std::min(x0, xy[i]);
        x1 = std::max(x1, xy[i]);
        y0 = std::min(y0, xy[i + 1]);
        y1 = std::max(y1, xy[i + 1]);
    }
    out[0] = x0, out[1] = y0, out[2] = x1, out[3] = y1;
    return true;
}

bool PathScanner::Scan(const std::vector<std::int16_t>& xy,
                       const std::vector<std::uint32_t>& starts, bool winding,
                       std::size_t maxRects, std::vector<std::int16_t>* rects, int pitch) {
    std::vector<std::int16_t>& out = *rects;
    out.clear();
    std::int16_t box[4];
    if (!PathBox(xy, box)) return false;
    const std::size_t points = xy.size() / 2;
    const std::size_t figures = starts.size();
    const int p = std::clamp(pitch, 1, 1 << 12);
    // The box out to whole pixels: the rows scanned, and the edge every span is rounded to.
    auto floorTo = [p](int v) { return (v >= 0 ? v / p : -((-v + p - 1) / p)) * p; };
    const int top = floorTo(box[1]);
    const int bottom = std::min(-floorTo(-box[3]), 32767);
    const int height = bottom - top;
    // Rows are sampled one pixel apart, or further apart for a tall, detailed path, so that the
    // work (rows times edges) stays bounded.
    constexpr std::uint64_t kMaxWork = std::uint64_t(1) << 23;
    int step = p;
    while (std::uint64_t(height / step) * points > kMaxWork) step *= 2;
    auto flush = [&](int top, int bottom) {
        for (std::size_t i = 0; i + 1 < runSpans_.size(); i += 2) {
            out.insert(out.end(), {runSpans_[i], static_cast<std::int16_t>(top),
                                         runSpans_[i + 1], static_cast<std::int16_t>(bottom)});
        }
    };
    // Between two vertex rows the same edges cross every sample row; when all of them are
    // vertical they cross at the same places too, so the rows up to the next vertex row give
    // the same spans and are not sampled (the rectangles most clip paths are made of cost a few
    // rows instead of their height).
    vertexYs_.resize(points);
    for (std::size_t i = 0; i < points; ++i) vertexYs_[i] = xy[2 * i + 1];
    std::sort(vertexYs_.begin(), vertexYs_.end());
    int runTop = top;
    runSpans_.clear();
    bool tooDetailed = false;
    for (int y = top, next = y; y < bottom && !tooDetailed; y = next) {
        const double sy = y + std::min(step, bottom - y) * 0.5;
        next = y + step;
        crossings_.clear();
        bool allVertical = true;
        for (std::size_t f = 0; f < figures; ++f) {
            const std::size_t first = starts[f];
            const std::size_t end = f + 1 < figures ? starts[f + 1] : points;
            for (std::size_t i = first; i < end; ++i) {
                const std::size_t j = i + 1 < end ? i + 1 : first;
                const double x0 = xy[2 * i], y0 = xy[2 * i + 1];
                const double x1 = xy[2 * j], y1 = xy[2 * j + 1];
                if ((y0 <= sy) == (y1 <= sy)) continue;
                allVertical = allVertical && x0 == x1;
                crossings_.emplace_back(x0 + (sy - y0) * (x1 - x0) / (y1 - y0), y1 > y0 ? 1 : -1);
            }
        }
        if (allVertical) {
            // The first sample row at or past the next vertex row: sy = row + step / 2 there.
            const auto v = std::upper_bound(vertexYs_.begin(), vertexYs_.end(), sy);
            const double until = v == vertexYs_.end() ? double(bottom) : double(*v);
            const double rows = std::ceil((until - step * 0.5 - top) / step);
            const double at = top + rows * step;
            if (at > next) next = at >= bottom ? bottom : static_cast<int>(at);
        }
        std::sort(crossings_.begin(), crossings_.end());
        spans_.clear();
        int inside = 0;
        for (std::size_t i = 0; i < crossings_.size(); ++i) {
            const bool wasIn = winding ? inside != 0 : (inside & 1) != 0;
            inside += winding ? crossings_[i].second : 1;
            const bool isIn = winding ? inside != 0 : (inside & 1) != 0;
            // A pixel is inside when its centre is: the span runs from the first centre at or
            // after the entry to the first centre at or after the exit.
            const double column = std::ceil(crossings_[i].first / p - 0.5) * p;
            const auto at = static_cast<std::int16_t>(std::clamp(column, -32768.0, 32767.0));
            if (!wasIn && isIn) {
                spans_.push_back(at);
            } else if (wasIn && !isIn) {
                // A span narrower than a pixel covers no centre.
                if (at > spans_.back()) {
                    spans_.push_back(at);
                } else {
                    spans_.pop_back();
                }
            }
        }
        // Merge spans that touch.
        std::size_t w = 0;
        for (std::size_t i = 0; i + 1 < spans_.size(); i += 2) {
            if (w >= 2 && spans_[i] <= spans_[w - 1]) {
                spans_[w - 1] = std::max(spans_[w - 1], spans_[i + 1]);
            } else {
                spans_[w++] = spans_[i];
                spans_[w++] = spans_[i + 1];
            }
        }
        spans_.resize(w);
        if (spans_ != runSpans_) {
            flush(runTop, y);
            runSpans_.swap(spans_);
            runTop = y;
        }
        tooDetailed = out.size() / 4 > maxRects;
    }
    if (!tooDetailed) flush(runTop, bottom);
    if (tooDetailed || out.size() / 4 > maxRects) out.assign(box, box + 4);
    return true;
}

}  // namespace kavo::wmfrec
