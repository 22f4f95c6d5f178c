/*
 * Validates a gradient record into plain vertices and indices, then offers two independent ways to
 * break its shading into flat colours: samples along a line, or a grid of small triangles. Reading
 * comes first, because it bounds the counts by the record's size and each kept index by the vertex
 * count. Both splitting functions clear the vector they are given, so one buffer can serve many
 * meshes, and both round their colours through Level.
 */
#include "platform/wmf/gradient_fill.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/bytes.h"

namespace kavo::wmfrec {

namespace {

constexpr std::uint32_t kTriangleMode = 2;
constexpr std::uint32_t kFixedBytes = 36;
// Neighbouring pieces of a triangle differ by about this many colour levels, and are at least
// this many pixels (and output units) across: finer steps are not seen, and cost a record each.
constexpr double kLevelsPerPiece = 4;
constexpr double kPixelsPerPiece = 1.5;

// The clamp is needed at the top of the range: a 16-bit channel of 0xFFFF is read as 255.996,
// which rounds to 256 and would wrap to 0 in a byte.
std::uint8_t Level(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

bool ReadGradientFill(const std::uint8_t* r, std::uint32_t size, std::uint32_t maxMeshes,
                      GradientFill* out) {
    if (size < kFixedBytes) return false;
    const std::uint64_t nVer = engine::Get32(r + 24), nMesh = engine::Get32(r + 28);
    const std::uint32_t mode = engine::Get32(r + 32);
    if (mode > kTriangleMode) return false;
    const std::uint32_t perMesh = mode == kTriangleMode ? 3 : 2;
    // Summed in 64 bits, since two 32-bit counts times their entry sizes can pass 32 bits. Four
    // vertices and two rectangles need 36 + 64 + 16 = 116 bytes.
    const std::uint64_t need = kFixedBytes + nVer * 16 + nMesh * perMesh * 4;
    if (need > size) return false;
    out->mode = mode;
    out->vertices.clear();
    out->meshes.clear();
    const std::uint8_t* v = r + kFixedBytes;
    for (std::uint64_t i = 0; i < nVer; ++i, v += 16) {
        // TRIVERTEX colours are 16 bits a channel, the colour in the high byte.
        out->vertices.push_back({double(engine::GetS32(v)), double(engine::GetS32(v + 4)),
                                 engine::Get16(v + 8) / 256.0, engine::Get16(v + 10) / 256.0,
                                 engine::Get16(v + 12) / 256.0});
    }
    const std::uint64_t meshes = std::min<std::uint64_t>(nMesh, maxMeshes);
    for (std::uint64_t i = 0; i < meshes * perMesh; ++i, v += 4) {
        const std::uint32_t index = engine::Get32(v);
        // Failing here leaves `out` partly filled, so its contents count only after true.
        if (index >= nVer) return false;
        out->meshes.push_back(index);
    }
    return true;
}

void GradientSamples(const GradientVertex& a, const GradientVertex& b, int n,
                     std::vector<std::uint8_t>& bgr) {
    bgr.clear();
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        bgr.push_back(Level(a.b + (b.b - a.b) * t));
        bgr.push_back(Level(a.g + (b.g - a.g) * t));
        bgr.push_back(Level(a.r + (b.r - a.r) * t));
    }
}

void SplitGradientTriangle(const GradientVertex (&v)[3], int maxSplit,
                           std::vector<GradientPiece>& pieces, double unitsPerPixel) {
    pieces.clear();
    double range = 0, edge = 0;
    for (int k = 0; k < 3; ++k) {
        const GradientVertex &p = v[k], &q = v[(k + 1) % 3];
        range = std::max({range, std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b)});
        edge = std::max(edge, std::hypot(p.x - q.x, p.y - q.y));
    }
    if (!std::isfinite(range) || !std::isfinite(edge)) return;
    const double byColour = std::ceil(range / kLevelsPerPiece);
    const double bySize = std::ceil(edge / (kPixelsPerPiece * std::max(unitsPerPixel, 1.0)));
    // The coarser of the two limits wins: a range of 255 asks for 64 and an edge of 30 one-unit
    // pixels for 20, so n is 20. A single-colour triangle asks for 0 and is raised to 1.
    // `maxSplit` must be at least 1.
    const int n = static_cast<int>(std::clamp(std::min(byColour, bySize), 1.0, double(maxSplit)));
    auto at = [&](double i, double j) {
        const double wb = i / n, wc = j / n, wa = 1 - wb - wc;
        return GradientVertex{
            wa * v[0].x + wb * v[1].x + wc * v[2].x, wa * v[0].y + wb * v[1].y + wc * v[2].y,
            wa * v[0].r + wb * v[1].r + wc * v[2].r, wa * v[0].g + wb * v[1].g + wc * v[2].g,
            wa * v[0].b + wb * v[1].b + wc * v[2].b};
    };
    auto colour = [](const GradientVertex& c) {
        return std::uint32_t(Level(c.r)) | std::uint32_t(Level(c.g)) << 8 |
               std::uint32_t(Level(c.b)) << 16;
    };
    auto point = [&](double i, double j) {
        const GradientVertex p = at(i, j);
        return PointD{p.x, p.y};
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i + j < n; ++i) {
            pieces.push_back({{point(i, j), point(i + 1, j), point(i, j + 1)},
                              colour(at(i + 1.0 / 3, j + 1.0 / 3))});
            // The last cell of each row touches the slanted edge, where a second, inverted
            // triangle would fall outside. For n = 3 that gives 6 upright and 3 inverted pieces.
            if (i + j + 1 < n) {
                pieces.push_back({{point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)},
                                  colour(at(i + 2.0 / 3, j + 2.0 / 3))});
            }
        }
    }
}

}  // namespace kavo::wmfrec
