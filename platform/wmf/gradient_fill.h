// EMR_GRADIENTFILL in terms WMF has: WMF has no shaded fill, so a gradient rectangle becomes a
// one-row (or one-column) bitmap of its colours stretched over the rectangle, and a gradient
// triangle becomes small triangles of one colour each, fine enough that neighbouring pieces
// differ by a few levels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wmf/flatten.h"

namespace kavo::wmfrec {

struct GradientVertex {
    double x, y;     // logical units
    double r, g, b;  // 0 to 255
};

// One EMR_GRADIENTFILL, checked: its mode (GRADIENT_FILL_RECT_H 0, _RECT_V 1, _TRIANGLE 2) and
// its meshes as vertex indices (2 per rectangle, 3 per triangle), every index inside `vertices`.
struct GradientFill {
    std::uint32_t mode = 0;
    std::vector<GradientVertex> vertices;
    std::vector<std::uint32_t> meshes;
};

// False when the record is too short for what it declares, its mode is unknown or a mesh names a
// vertex it lacks. At most `maxMeshes` meshes are read.
bool ReadGradientFill(const std::uint8_t* r, std::uint32_t size, std::uint32_t maxMeshes,
                      GradientFill* out);

// The colours of a gradient rectangle sampled at `n` evenly spaced centres from the side of
// vertex `a` to the side of vertex `b`, as 24-bit DIB pixels (blue, green, red).
void GradientSamples(const GradientVertex& a, const GradientVertex& b, int n,
                     std::vector<std::uint8_t>& bgr);

// A triangle whose corners are in output units and carry their colours, cut into n * n similar
// triangles; `piece` receives each one's corners and its colour (0x00BBGGRR) at its centre. n is
// chosen from the colour range across the triangle and its size in pixels (`unitsPerPixel` output
// units each), at most `maxSplit`.
struct GradientPiece {
    PointD corner[3];
    std::uint32_t colour;
};
void SplitGradientTriangle(const GradientVertex (&v)[3], int maxSplit,
                           std::vector<GradientPiece>& pieces, double unitsPerPixel = 1);

}  // namespace kavo::wmfrec
