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

TEST(PathScanner, AnEmptyPathHasNoArea) {
    PathScanner scanner;
    Rects got{1, 2, 3, 4};
    EXPECT_FALSE(scanner.Scan({}, {}, false, 1024, &got));
    EXPECT_TRUE(got.empty());
}

}  // namespace
