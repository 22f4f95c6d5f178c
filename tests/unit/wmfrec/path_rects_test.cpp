// The clip path's scan conversion on its own: the rectangles a pixel-centre fill of small paths
// covers under both fill rules, the rows between vertices that are skipped when every edge is
// vertical, the fall-back to the bounding box, and one scanner reused across paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/wmf/path_rects.h"

namespace {

using kavo::wmfrec::PathScanner;
using Rects = std::vector<std::int16_t>;

struct Case {
    const char* name;
    Rects xy;
    std::vector<std::uint32_t> starts;
    bool winding;
    std::size_t maxRects;
    Rects want;
};

Rects Triangle() {  // (0,0) (10,10) (0,10): row y covers x 0..y, row 0 nothing
    Rects r;
    for (std::int16_t y = 1; y < 10; ++y) r.insert(r.end(), {0, y, y, std::int16_t(y + 1)});
    return r;
}

TEST(PathScanner, CoversThePixelCentresInside) {
    const Case cases[] = {
        {"rectangle", {0, 0, 10, 0, 10, 10, 0, 10}, {0}, false, 1024, {0, 0, 10, 10}},
        {"L shape", {0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10}, {0}, false, 1024,
         {0, 0, 10, 5, 0, 5, 5, 10}},
        // Two squares drawn the same way round, overlapping in x 5..10.
        {"overlap, even-odd", {0, 0, 10, 0, 10, 10, 0, 10, 5, 0, 15, 0, 15, 10, 5, 10}, {0, 4},
         false, 1024, {0, 0, 5, 10, 10, 0, 15, 10}},
        {"overlap, winding", {0, 0, 10, 0, 10, 10, 0, 10, 5, 0, 15, 0, 15, 10, 5, 10}, {0, 4},
         true, 1024, {0, 0, 15, 10}},
        {"slanted edge", {0, 0, 10, 10, 0, 10}, {0}, false, 1024, Triangle()},
        {"no area", {0, 0, 10, 0, 5, 0}, {0}, false, 1024, {}},
        {"too detailed", {0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10}, {0}, false, 1, {0, 0, 10, 10}},
    };
    // One scanner for every case, in order and again in reverse: what a scan leaves in its
    // buffers must not reach the next one.
    PathScanner scanner;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[pass == 0 ? k : std::size(cases) - 1 - k];
            Rects got{1, 2, 3, 4};  // stale content is replaced
            ASSERT_TRUE(scanner.Scan(c.xy, c.starts, c.winding, c.maxRects, &got)) << c.name;
            EXPECT_EQ(got, c.want) << c.name;
        }
    }
}

// On a grid of several units a pixel the rectangles are whole pixels: rows and pixel centres a
// pitch apart, from multiples of it, as the device the output is written for fills the path.
TEST(PathScanner, ScansWholePixelsOfAFinerGrid) {
    const struct {
        const char* name;
        Rects xy;
        Rects want;
    } cases[] = {
        // x 1.75 .. 6.25, y 0.5 .. 2.5 pixels of 4 units: pixel columns 2 to 5 (centres 2.5
        // .. 5.5), rows 0 and 1 (centres 0.5 and 1.5; 2.5 is on the far edge and out).
        {"sub-pixel rectangle", {7, 2, 25, 2, 25, 10, 7, 10}, {8, 0, 24, 8}},
        // x 1.25 .. 1.5: a sliver that covers no pixel centre covers nothing.
        {"thinner than a pixel", {5, 0, 6, 0, 6, 40, 5, 40}, {}},
        // The triangle (0,0) (10,10) (0,10) in pixels: row y covers the columns left of y + 0.5.
        {"slanted edge", {0, 0, 40, 40, 0, 40}, [] {
             Rects r;
             for (std::int16_t y = 1; y < 10; ++y)
                 r.insert(r.end(), {0, std::int16_t(4 * y), std::int16_t(4 * y),
                                    std::int16_t(4 * y + 4)});
             return r;
         }()},
        // Negative coordinates round down to the pixel below, not towards zero.
        {"left of the origin", {-10, -10, -2, -10, -2, -2, -10, -2}, {-12, -12, -4, -4}},
    };
    PathScanner scanner;
    for (const auto& c : cases) {
        Rects got;
        ASSERT_TRUE(scanner.Scan(c.xy, {0}, false, 1024, &got, 4)) << c.name;
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(PathScanner, AnEmptyPathHasNoArea) {
    PathScanner scanner;
    Rects got{1, 2, 3, 4};
    EXPECT_FALSE(scanner.Scan({}, {}, false, 1024, &got));
    EXPECT_TRUE(got.empty());
}

}  // namespace
