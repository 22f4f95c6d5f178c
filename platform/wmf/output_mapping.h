// How the WMF recorder takes the picture's logical coordinates to the WMF's: the drawing
// state's world-to-device transform, then `toOutput` (the state's device space to the WMF's
// logical space). Every length and angle that WMF records carry already mapped (pen widths,
// font sizes and escapements, advances) is measured here, so that what is written for one
// transform can be told apart from what another needs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/affine.h"
#include "platform/gdi.h"
#include "platform/wmf/flatten.h"
#include "platform/wmf/output_grid.h"
#include "platform/wmf/round16.h"

namespace kavo::wmfrec {

class OutputMapping {
  public:
    OutputMapping(const engine::Affine& toOutput, const OutputGrid& grid)
        : toOutput_(toOutput), grid_(grid) {}

    // The state's transform changed (or may have): objects written for the old one are stale.
    void Refresh(const engine::Affine& worldToDevice) {
        xf_ = worldToDevice.Then(toOutput_);
        ++generation_;
    }
    // Counts the refreshes: what was written for another generation may need writing again.
    std::uint32_t Generation() const { return generation_; }
    const engine::Affine& ToOutput() const { return toOutput_; }
    // How many output units a reference pixel spans (ToOutput includes it already): what is
    // measured in pixels is measured with it.
    const OutputGrid& Grid() const { return grid_; }
    // Logical to output.
    const engine::Affine& Xf() const { return xf_; }

    std::int16_t Clamp16(double v) const { return Round16(v); }
    void Map(double x, double y, std::int16_t* ox, std::int16_t* oy) const {
        double dx, dy;
        xf_.Apply(x, y, &dx, &dy);
        *ox = Clamp16(dx);
        *oy = Clamp16(dy);
    }
    PointD MapD(double x, double y) const {
        PointD p;
        xf_.Apply(x, y, &p.x, &p.y);
        return p;
    }
    bool AxisAligned() const {
        const double eps = 1e-9 * (std::fabs(xf_.m11) + std::fabs(xf_.m22) + std::fabs(xf_.m12) +
                                   std::fabs(xf_.m21));
        return std::fabs(xf_.m12) <= eps && std::fabs(xf_.m21) <= eps;
    }
    // A logical rectangle as the bounding box of its mapped corners (the rectangle itself under
    // an axis-aligned transform): l t r b, normalised.
    void MapRect(const RECTL& rect, std::int16_t out[4]) const;
    // A logical destination rectangle in output units, (x, y, width, height) with the signs of a
    // mirrored mapping kept; a rotated one becomes its bounding box.
    void MapDest(double x, double y, double cx, double cy, std::int16_t out[4]) const;

    double XScale() const { return std::hypot(xf_.m11, xf_.m12); }
    double YScale() const { return std::hypot(xf_.m21, xf_.m22); }
    // The platform widens a pen by the scale of the mapping's x axis, whatever the y axis does
    // (an anisotropic mapping three times taller draws a pen of width 6 six pixels wide, three
    // times wider eighteen); the mean of the two scales was neither.
    double PenScale() const { return XScale(); }
    // What a font's written form depends on: the scales across and along the baseline, and the
    // rotation of the baseline (tenths of a degree) that WMF can only express as an escapement.
    void FontKey(double key[4]) const;

  private:
    engine::Affine toOutput_;
    OutputGrid grid_;
    engine::Affine xf_;
    std::uint32_t generation_ = 1;
};

}  // namespace kavo::wmfrec
