// A clipping region in device pixels, as the platform keeps one: a set of rectangles combined
// with AND, OR, XOR, DIFF and COPY. The empty handle means "no clip" (the whole surface), which
// is not the same as an empty region (nothing may be drawn).
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "draw/device_path.h"

namespace kavo::draw {

class ClipRegion {
  public:
    ClipRegion() = default;  // no clip
    static ClipRegion Rects(const std::vector<cairo_rectangle_int_t>& rects);
    static ClipRegion Empty();

    bool IsUnlimited() const { return !region_; }
    bool IsEmpty() const;

    // `this` combined with `other` by the RGN_* mode. `canvas` stands in for "no clip" where a
    // mode needs a real set (an exclusion from the whole surface, say).
    ClipRegion Combine(const ClipRegion& other, int mode, const cairo_rectangle_int_t& canvas) const;
    ClipRegion Offset(int dx, int dy) const;

    // Sets the region as the clip of `cr` (whose matrix is the identity).
    void Apply(cairo_t* cr) const;

    const cairo_region_t* get() const { return region_.get(); }

  private:
    explicit ClipRegion(cairo_region_t* r) : region_(r, cairo_region_destroy) {}
    std::shared_ptr<cairo_region_t> region_;
};

// The pixels a filled path covers (pixel centres inside it), as a region, within `canvas`.
// `evenOdd`: the alternate fill rule.
ClipRegion RegionOfPath(const DevicePath& path, bool evenOdd, const cairo_rectangle_int_t& canvas);

}  // namespace kavo::draw
