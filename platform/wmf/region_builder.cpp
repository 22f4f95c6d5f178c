/*
 * Collects path figures and turns clips and regions into rectangles, then into the banded forms a
 * WMF can hold. ReadRegion and ScanPath replace the current rectangle list, which Box, FindGaps
 * and PlanRegion then work on. FindGaps and PlanRegion both cut the plane at the rectangles' top
 * and bottom edges, so that within a band each rectangle covers either the full height or nothing.
 * They share scratch vectors but keep separate results. PlanRegion must run before WriteRegion,
 * which serialises the stored plan and not the rectangles.
 */
#include "platform/wmf/region_builder.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/bytes.h"
#include "platform/engine/limits.h"
#include "platform/wmf/round16.h"

namespace kavo::wmfrec {

using engine::FitsIn;
using engine::Get32;
using engine::GetS32;
using engine::Put16;
using engine::Put32;

// Starts are point indices, not offsets into the coordinate array: with 4 points held, a new
// figure starts at 4. starts_ and closed_ grow together, one entry per figure. `continues` has an
// effect only while a figure is open; otherwise the first point is kept and begins a new figure.
void PathFigures::Add(const std::int16_t* xy, std::size_t n, bool closed, bool continues) {
    if (n == 0) return;
    if (continues && figureOpen_ && !starts_.empty()) {
        // The first point is the current position, already the figure's last point.
        xy_.insert(xy_.end(), xy + 2, xy + 2 * n);
    } else {
        starts_.push_back(static_cast<std::uint32_t>(xy_.size() / 2));
        closed_.push_back(0);
        xy_.insert(xy_.end(), xy, xy + 2 * n);
    }
    figureOpen_ = !closed;
    if (closed) closed_.back() = 1;
    if (xy_.size() > 2 * std::size_t(engine::limits::kMaxPoints)) Clear();
}

// Marks only a figure that is still open, so one already ended by a move stays unclosed.
void PathFigures::CloseFigure() {
    if (!closed_.empty() && figureOpen_) closed_.back() = 1;
    figureOpen_ = false;
}

void PathFigures::Clear() {
    xy_.clear();
    starts_.clear();
    closed_.clear();
    figureOpen_ = false;
}

bool RegionBuilder::ReadRegion(const std::uint8_t* data, std::uint32_t bytes,
                               const engine::Affine& map) {
    rects_.clear();
    if (bytes < 32) return false;
    // Held in 64 bits so that n * 16 cannot wrap before the bounds check, whatever count the data
    // declares.
    const std::uint64_t n = Get32(data + 8);
    if (!FitsIn(32, n * 16, bytes)) return false;
    auto push = [&](const std::uint8_t* q) {
        double x0, y0, x1, y1;
        map.Apply(GetS32(q), GetS32(q + 4), &x0, &y0);
        map.Apply(GetS32(q + 8), GetS32(q + 12), &x1, &y1);
        // Minimum and maximum restore the edge order when the mapping mirrors an axis. Rounding
        // can remove the area: edges at 0.1 and 0.3 both become 0, and the rectangle is dropped.
        // The list can therefore be empty although the call answers true.
        const std::int16_t l = Round16(std::min(x0, x1)), rt = Round16(std::max(x0, x1));
        const std::int16_t t = Round16(std::min(y0, y1)), b = Round16(std::max(y0, y1));
        if (l < rt && t < b) rects_.insert(rects_.end(), {l, t, rt, b});
    };
    if (n > kMaxRects) {
        push(data + 16);  // rcBound
    } else {
        for (std::uint64_t i = 0; i < n; ++i) push(data + 32 + i * 16);
    }
    return true;
}

bool RegionBuilder::ScanPath(const PathFigures& path, bool winding, int pitch) {
    return scanner_.Scan(path.Xy(), path.Starts(), winding, kMaxRects, &rects_, pitch);
}

void RegionBuilder::Box(std::int16_t b[4]) const {
    const std::size_t n = rects_.size() / 4;
    std::copy(rects_.begin(), rects_.begin() + 4, b);
    for (std::size_t i = 1; i < n; ++i) {
        const std::int16_t* q = &rects_[4 * i];
        b[0] = std::min(b[0], q[0]), b[1] = std::min(b[1], q[1]);
        b[2] = std::max(b[2], q[2]), b[3] = std::max(b[3], q[3]);
    }
}

// Only rows between the rectangles' outermost edges are visited, so `b` needs the same vertical
// extent, as Box gives it. With b spanning 0 to 100 and a band covered by 10-30 and 20-50, the
// gaps are 0-10 and 50-100.
bool RegionBuilder::FindGaps(const std::int16_t b[4], std::size_t maxGaps) {
    const std::size_t n = rects_.size() / 4;
    bandYs_.clear();
    for (std::size_t i = 0; i < n; ++i)
        bandYs_.insert(bandYs_.end(), {rects_[4 * i + 1], rects_[4 * i + 3]});
    std::sort(bandYs_.begin(), bandYs_.end());
    bandYs_.erase(std::unique(bandYs_.begin(), bandYs_.end()), bandYs_.end());
    gaps_.clear();
    for (std::size_t k = 0; k + 1 < bandYs_.size(); ++k) {
        const std::int16_t top = bandYs_[k], bottom = bandYs_[k + 1];
        spans_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int16_t* q = &rects_[4 * i];
            if (q[1] <= top && q[3] >= bottom) spans_.insert(spans_.end(), {q[0], q[2]});
        }
        crossings_.clear();
        for (std::size_t i = 0; i < spans_.size(); i += 2)
            crossings_.emplace_back(spans_[i], spans_[i + 1]);
        std::sort(crossings_.begin(), crossings_.end());
        // x is the right end of what is covered so far. Spans come sorted by left edge, and the
        // maximum keeps a nested span from moving x back: after 10-60, a span 20-30 leaves it at
        // 60.
        std::int16_t x = b[0];
        for (const auto& [l, r] : crossings_) {
            const auto left = static_cast<std::int16_t>(l);
            if (left > x) gaps_.insert(gaps_.end(), {x, top, left, bottom});
            x = std::max<std::int16_t>(x, static_cast<std::int16_t>(r));
        }
        if (x < b[2]) gaps_.insert(gaps_.end(), {x, top, b[2], bottom});
        if (gaps_.size() / 4 > maxGaps) {
            gaps_.clear();
            return false;
        }
    }
    return true;
}

// Each scan is stored as count, top, bottom, the x pairs, and the count again, where the count is
// of x values, not pairs. Rectangles {0,0,10,20} and {10,5,20,10} give three scans: rows 0-5 with
// 0-10, rows 5-10 with 0-20, and rows 10-20 with 0-10. Without rectangles the plan is the bare
// 22-byte header with a zero box.
std::size_t RegionBuilder::PlanRegion() {
    const std::size_t n = rects_.size() / 4;
    bandYs_.clear();
    std::int16_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t* q = &rects_[4 * i];
        bandYs_.push_back(q[1]);
        bandYs_.push_back(q[3]);
        if (i == 0) {
            bx0 = q[0], by0 = q[1], bx1 = q[2], by1 = q[3];
        } else {
            bx0 = std::min(bx0, q[0]), by0 = std::min(by0, q[1]);
            bx1 = std::max(bx1, q[2]), by1 = std::max(by1, q[3]);
        }
    }
    std::sort(bandYs_.begin(), bandYs_.end());
    bandYs_.erase(std::unique(bandYs_.begin(), bandYs_.end()), bandYs_.end());
    scans_.clear();
    std::size_t prevScan = SIZE_MAX, scanCount = 0, maxScan = 0;
    for (std::size_t k = 0; k + 1 < bandYs_.size(); ++k) {
        const std::int16_t top = bandYs_[k], bottom = bandYs_[k + 1];
        bandXs_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int16_t* q = &rects_[4 * i];
            if (q[1] <= top && q[3] >= bottom) bandXs_.insert(bandXs_.end(), {q[0], q[2]});
        }
        // Uncovered rows produce no scan. The next scan's top then differs from the previous
        // bottom, so the two are not joined across the hole.
        if (bandXs_.empty()) continue;
        // Sort the intervals by their left edge and merge the ones that touch.
        std::vector<std::pair<std::int16_t, std::int16_t>> iv;
        for (std::size_t i = 0; i < bandXs_.size(); i += 2)
            iv.emplace_back(bandXs_[i], bandXs_[i + 1]);
        std::sort(iv.begin(), iv.end());
        bandXs_.clear();
        for (const auto& [a, b] : iv) {
            // Equality counts as touching because right edges are exclusive: 0-10 and 10-20 become
            // 0-20.
            if (!bandXs_.empty() && a <= bandXs_.back()) {
                bandXs_.back() = std::max(bandXs_.back(), b);
            } else {
                bandXs_.push_back(a);
                bandXs_.push_back(b);
            }
        }
        // A band that continues the previous one with the same intervals extends it.
        if (prevScan != SIZE_MAX && scans_[prevScan + 2] == top &&
            std::size_t(scans_[prevScan]) == bandXs_.size() &&
            std::equal(bandXs_.begin(), bandXs_.end(), scans_.begin() + prevScan + 3)) {
            scans_[prevScan + 2] = bottom;
            continue;
        }
        prevScan = scans_.size();
        scans_.push_back(static_cast<std::int16_t>(bandXs_.size()));
        scans_.push_back(top);
        scans_.push_back(bottom);
        scans_.insert(scans_.end(), bandXs_.begin(), bandXs_.end());
        scans_.push_back(static_cast<std::int16_t>(bandXs_.size()));
        ++scanCount;
        maxScan = std::max(maxScan, bandXs_.size() / 2);
    }
    const std::size_t regionBytes = 22 + scans_.size() * 2;
    // The fallback replaces rects_ itself, so Rects() answers the single box afterwards. The
    // recursion ends at once: one rectangle makes one scan of 6 words, 34 bytes in all.
    if (regionBytes > 32767 || scanCount > 32767) {
        // Too detailed for a region's 16-bit size: its bounding box instead.
        rects_.assign({bx0, by0, bx1, by1});
        return PlanRegion();
    }
    scanCount_ = scanCount;
    maxScan_ = maxScan;
    box_[0] = bx0, box_[1] = by0, box_[2] = bx1, box_[3] = by1;
    return regionBytes;
}

// `p` must have room for the size the last PlanRegion answered; the same formula over the
// unchanged scans_ gives that size again here.
void RegionBuilder::WriteRegion(std::uint8_t* p) const {
    const std::size_t regionBytes = 22 + scans_.size() * 2;
    Put16(p + 0, 0);       // nextInChain
    Put16(p + 2, 0x0006);  // ObjectType: region
    Put32(p + 4, 0);       // ObjectCount
    Put16(p + 8, static_cast<std::uint16_t>(regionBytes));
    Put16(p + 10, static_cast<std::uint16_t>(scanCount_));
    Put16(p + 12, static_cast<std::uint16_t>(maxScan_));
    for (int i = 0; i < 4; ++i) Put16(p + 14 + 2 * i, static_cast<std::uint16_t>(box_[i]));
    if (!scans_.empty()) std::memcpy(p + 22, scans_.data(), scans_.size() * 2);
}

}  // namespace kavo::wmfrec
