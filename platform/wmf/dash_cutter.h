// Dashed wide pens in terms WMF has: a WMF reader draws a pen wider than one unit solid whatever
// its dash style (as the platform draws such a cosmetic pen), and knows no user-defined dashes.
// So a geometric dashed pen's strokes are cut here into their dashes, each drawn as a short
// polyline with a solid pen of the same width and caps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wmf/flatten.h"

namespace kavo::wmfrec {

// The on and off lengths of a geometric pen's dash style in units of its width (PS_DASH 3 on 1
// off, PS_DOT 1 and 1, PS_DASHDOT 3 1 1 1, PS_DASHDOTDOT 3 1 1 1 1 1, as the platform and
// LibreOffice draw them), or of PS_USERSTYLE's own entries in logical units; empty for a solid
// pen or a pattern that draws nothing. `entries` are the EMF pen's style entries.
std::vector<double> DashPattern(std::uint32_t style, double width, const std::uint8_t* entries,
                                std::uint32_t count);

// Dashes as one run of points and where each dash ends in it: a recording cuts thousands of
// dashes per stroke, and a vector per dash cost an allocation each.
struct Dashes {
    std::vector<PointD> points;
    std::vector<std::size_t> ends;  // one past each dash's last point
    void clear() { points.clear(), ends.clear(); }
    std::size_t size() const { return ends.size(); }
    std::size_t Begin(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

// Cuts a polyline (output units) into the dashes of `pattern` (output units, on first), the
// pattern starting afresh at the line's first point. Each dash is appended to `dashes` as its
// points; false, with nothing appended, when the line would make more than `maxDashes` dashes.
bool CutDashes(const std::vector<PointD>& line, const std::vector<double>& pattern,
               std::size_t maxDashes, Dashes& dashes);

}  // namespace kavo::wmfrec
