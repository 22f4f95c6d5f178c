// The geometry behind the WMF recorder's paths, clips and regions, in output units and without
// records: a path's figures as they are collected, and the rectangles that a clip or a region
// becomes (read from region data or scanned from a path), banded the ways WMF can carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/engine/affine.h"
#include "platform/wmf/path_rects.h"

namespace kavo::wmfrec {

// The figures of a path bracket, kept in output units as the platform keeps them in device
// units.
class PathFigures {
  public:
    void Begin() {
        Clear();
        open_ = true;
    }
    void End() { open_ = false; }
    void Abort() {
        open_ = false;
        Clear();
    }
    // Between a BEGINPATH and its ENDPATH: drawing goes into the path.
    bool Open() const { return open_; }

    // Adds `n` points (x, y pairs). `continues`: the points start at the current position, so
    // they extend an open figure (whose last point it is) rather than starting one. A path past
    // the engine's point limit is dropped whole.
    void Add(const std::int16_t* xy, std::size_t n, bool closed, bool continues);
    void CloseFigure();
    // A move ends the open figure: what is added next starts a new one.
    void EndFigure() { figureOpen_ = false; }
    void Clear();

    std::size_t Figures() const { return starts_.size(); }
    std::size_t Points() const { return xy_.size() / 2; }
    const std::vector<std::int16_t>& Xy() const { return xy_; }
    const std::vector<std::uint32_t>& Starts() const { return starts_; }
    std::size_t Begin(std::size_t figure) const { return starts_[figure]; }
    std::size_t End(std::size_t figure) const {
        return figure + 1 < starts_.size() ? starts_[figure + 1] : Points();
    }
    bool Closed(std::size_t figure) const { return closed_[figure] != 0; }
    bool Bounds(std::int16_t out[4]) const { return PathBox(xy_, out); }

  private:
    bool open_ = false;
    std::vector<std::int16_t> xy_;
    std::vector<std::uint32_t> starts_;  // first point of each figure
    std::vector<std::uint8_t> closed_;
    bool figureOpen_ = false;
};

// Rectangles {left, top, right, bottom} in output units (right and bottom exclusive), and the
// banded forms they take in a WMF. Keeps its scratch buffers between calls: a recording builds
// many clips.
class RegionBuilder {
  public:
    // Regions with more rectangles than this become their bounding box, which keeps the banding
    // work (rectangles times bands) bounded whatever a file declares.
    static constexpr std::uint32_t kMaxRects = 1024;

    // RGNDATA (header and rectangles) of `bytes` bytes, each rectangle taken through `map` and
    // kept when it has an area. False when the data cannot hold what its header declares.
    bool ReadRegion(const std::uint8_t* data, std::uint32_t bytes, const engine::Affine& map);
    // The area the path encloses (the nonzero rule when `winding`, even-odd otherwise), in whole
    // pixels of `pitch` output units (PathScanner::Scan).
    bool ScanPath(const PathFigures& path, bool winding, int pitch = 1);
    // The whole 16-bit plane.
    void WholePlane() { rects_.assign({-32768, -32768, 32767, 32767}); }

    const std::vector<std::int16_t>& Rects() const { return rects_; }
    // The bounding box of the rectangles; there must be at least one.
    void Box(std::int16_t out[4]) const;

    // `box` less the rectangles, band by band, into Gaps(); false, with no gaps, when there
    // would be more than `maxGaps`.
    bool FindGaps(const std::int16_t box[4], std::size_t maxGaps);
    const std::vector<std::int16_t>& Gaps() const { return gaps_; }

    // Bands the rectangles as a WMF region object stores them (runs of rows with the same x
    // intervals, merged where they touch); a region too detailed for the object's 16-bit sizes
    // becomes its bounding box. Answers the size of META_CREATEREGION's parameters, which
    // WriteRegion then fills.
    std::size_t PlanRegion();
    void WriteRegion(std::uint8_t* params) const;

  private:
    std::vector<std::int16_t> rects_;
    std::vector<std::int16_t> bandXs_, bandYs_;
    std::vector<std::pair<double, int>> crossings_;  // a band's spans, sorted
    std::vector<std::int16_t> spans_;
    std::vector<std::int16_t> gaps_;
    PathScanner scanner_;
    // PlanRegion's result.
    std::vector<std::int16_t> scans_;
    std::size_t scanCount_ = 0, maxScan_ = 0;
    std::int16_t box_[4] = {0, 0, 0, 0};
};

}  // namespace kavo::wmfrec
