// The logical grid a converted WMF is written on: how many WMF units one pixel of the reference
// device spans.
//
// WMF coordinates are 16-bit integers. Written one unit a pixel, every coordinate, pen width,
// font height and advance of the EMF rounds to whole pixels, and the rounding shows: sub-pixel
// rectangles merge into stripes, text drifts by the rounded advances, corners move. Where the
// map mode lets the WMF name its own window (MM_ISOTROPIC, MM_ANISOTROPIC), the window is made
// as large as 16 bits allow for the picture, so that one pixel is several units and the WMF
// keeps the EMF's precision; the reader's viewport, which the caller of the playback chooses, is
// untouched, so the picture plays at the same size. A picture too large for 16 bits at one unit
// a pixel gets less than one unit a pixel instead, once for the whole picture.
//
// What is measured in pixels of the playback device rather than in units (how far a flattened
// curve may stray, how finely a clip path is sampled, how small a gradient piece may be) is asked
// of the grid, so that a finer grid gives finer output, not more of it.
#pragma once

namespace kavo::wmfrec {

class OutputGrid {
  public:
    // One unit a pixel.
    OutputGrid() = default;

    // The grid for a picture that spans `extent` reference pixels on its longer side and whose
    // drawing reaches `reach` pixels from the frame's origin (both at least 0; a non-finite
    // reach counts as none). `scalable`: whether the WMF names its own window; without one the
    // units can only be made coarser (for a picture that does not fit), never finer.
    static OutputGrid For(double extent, double reach, bool scalable);

    // WMF units per reference pixel: an odd whole number from 1 to kFinest, or below 1 for a
    // picture that does not fit 16 bits at one unit a pixel.
    double UnitsPerPixel() const { return units_; }

    // The largest number of units a pixel is cut into. Fifteen steps a pixel are beyond what a
    // renderer shows, and keep the range for records that reach far outside the picture.
    static constexpr double kFinest = 15;

    // How far a flattened curve may stray from the curve, in units: half a pixel, and never
    // less than half a unit (finer than the coordinates can hold).
    double Tolerance() const;

    // The spacing of sampled rows and of pixel centres for scanning a shape into rectangles,
    // in whole units: one pixel, or one unit on a grid coarser than the pixels.
    int Pitch() const;

  private:
    explicit OutputGrid(double units) : units_(units) {}
    double units_ = 1;
};

}  // namespace kavo::wmfrec
