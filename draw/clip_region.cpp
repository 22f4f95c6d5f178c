/*
 * Holds a clip as a shared Cairo region and builds a new region for each change, so that copies
 * sharing a handle are unaffected. Combine and Offset derive one clip from another, and Apply
 * installs the result in a Cairo context. RegionOfPath makes a region from a path by filling it
 * into a small mask without smoothing and collecting the covered runs of each row.
 */
#include "draw/clip_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavo::draw {

ClipRegion ClipRegion::Rects(const std::vector<cairo_rectangle_int_t>& rects) {
    return ClipRegion(cairo_region_create_rectangles(rects.data(), int(rects.size())));
}

ClipRegion ClipRegion::Empty() {
    return ClipRegion(cairo_region_create());
}

bool ClipRegion::IsEmpty() const {
    // A null handle answers false: having no clip is not the same as having nothing left to draw
    // on.
    return region_ && cairo_region_is_empty(region_.get());
}

ClipRegion ClipRegion::Combine(const ClipRegion& other, int mode,
                               const cairo_rectangle_int_t& canvas) const {
    // The one mode that can return "no clip", as it hands back the other operand untouched. The
    // modes below start from the canvas rectangle instead and yield a real region.
    if (mode == 5) return other;  // RGN_COPY
    auto real = [&](const ClipRegion& c) {
        // Cairo writes the result into its first operand, so working on the stored region would
        // change other clips that share it.
        return c.region_ ? cairo_region_copy(c.region_.get()) : cairo_region_create_rectangle(&canvas);
    };
    cairo_region_t* a = real(*this);
    cairo_region_t* b = real(other);
    switch (mode) {
        case 1:
            cairo_region_intersect(a, b);
            break;
        case 2:
            cairo_region_union(a, b);
            break;
        case 3:
            cairo_region_xor(a, b);
            break;
        case 4:
            // For example, with no clip on a 100 by 100 canvas, taking away the leftmost 10
            // columns leaves columns 10 to 99.
            cairo_region_subtract(a, b);
            break;
        default:
            break;
    }
    cairo_region_destroy(b);
    return ClipRegion(a);
}

ClipRegion ClipRegion::Offset(int dx, int dy) const {
    if (!region_) return *this;
    cairo_region_t* r = cairo_region_copy(region_.get());
    cairo_region_translate(r, dx, dy);
    return ClipRegion(r);
}

void ClipRegion::Apply(cairo_t* cr) const {
    // Cairo's clip call can only narrow the clip in force, so the old one has to go first. For "no
    // clip" this is all there is to do.
    cairo_reset_clip(cr);
    if (!region_) return;
    cairo_new_path(cr);
    const int n = cairo_region_num_rectangles(region_.get());
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region_.get(), i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // An empty region leaves an empty path: clipping to it clips everything.
    cairo_clip(cr);
}

ClipRegion RegionOfPath(const DevicePath& path, bool evenOdd, const cairo_rectangle_int_t& canvas) {
    if (path.points().empty()) return ClipRegion::Empty();
    double x1 = path.points()[0].x, y1 = path.points()[0].y, x2 = x1, y2 = y1;
    // The bounds include the control points of curves. A cubic stays inside the hull of its
    // points, so the box may be too large but does not cut the curve.
    for (const auto& p : path.points()) {
        x1 = std::min(x1, p.x), y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
    }
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return ClipRegion::Empty();
    // Both ends clamped to the canvas: a path wholly off one side must not reach the int casts.
    const double left = canvas.x, top = canvas.y;
    const double right = double(canvas.x) + canvas.width, bottom = double(canvas.y) + canvas.height;
    x1 = std::clamp(x1, left, right), y1 = std::clamp(y1, top, bottom);
    x2 = std::clamp(x2, left, right), y2 = std::clamp(y2, top, bottom);
    int l = std::max(canvas.x, int(std::floor(x1)));
    int t = std::max(canvas.y, int(std::floor(y1)));
    // Right and bottom are exclusive and carry a spare pixel: x2 = 10.2 gives 12, unless the
    // canvas ends sooner.
    int r = std::min(canvas.x + canvas.width, int(std::ceil(x2)) + 1);
    int b = std::min(canvas.y + canvas.height, int(std::ceil(y2)) + 1);
    if (r <= l || b <= t) return ClipRegion::Empty();
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, r - l, b - t);
    cairo_t* m = cairo_create(mask);
    cairo_translate(m, -l, -t);
    path.Replay(m);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(m, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    const unsigned char* d = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<cairo_rectangle_int_t> rects;
    for (int y = 0; y < b - t; ++y) {
        const unsigned char* row = d + std::size_t(y) * stride;
        int x = 0;
        // Covered columns 3, 4, 5 and 8 give two rectangles, of widths 3 and 1. A blank tail
        // leaves x equal to start and adds nothing.
        while (x < r - l) {
            while (x < r - l && row[x] < 128) ++x;
            const int start = x;
            while (x < r - l && row[x] >= 128) ++x;
            if (x > start) rects.push_back({l + start, t + y, x - start, 1});
        }
    }
    cairo_surface_destroy(mask);
    return ClipRegion::Rects(rects);
}

}  // namespace kavo::draw
