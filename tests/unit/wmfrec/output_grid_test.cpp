// The WMF's logical grid: as fine as 16 bits allow for the picture and what it draws, with room
// to spare; never finer without a window of its own; coarser, once, for a picture too large; and
// the pixel-sized measures that follow it.
#include "platform/wmf/output_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kavo::wmfrec::OutputGrid;

TEST(OutputGrid, IsAsFineAsSixteenBitsAllowWithRoomToSpare) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double extent, reach;
        bool scalable;
        double units;
    } cases[] = {
        {"small picture: the finest grid", 100, 100, true, 15},
        {"no size at all", 0, 0, true, 15},
        // Half the range for the picture: 16383.5 / 1500 = 10.9, and the grid is odd: 9.
        {"a page", 1500, 1500, true, 9},
        {"drawing reaches past the frame", 1000, 3000, true, 5},
        {"just fits at 9", 1820, 0, true, 9},
        {"just misses 9", 1821, 0, true, 7},
        {"two would fit, but an even grid puts units on pixel edges", 6000, 0, true, 1},
        {"fits only at one unit a pixel", 20000, 0, true, 1},
        {"no window: one unit a pixel", 100, 100, false, 1},
        {"too large: shrunk", 65534, 0, true, 0.5},
        {"too large without a window: shrunk too", 65534, 0, false, 0.5},
        {"a reach beyond the extent shrinks too", 100, 65534, true, 0.5},
        {"a reach that is not a number counts as none", 100, kNaN, true, 15},
        {"an infinite reach counts as none", 100, kInf, true, 15},
        {"a negative extent counts as none", -5000, 0, true, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputGrid g = OutputGrid::For(c.extent, c.reach, c.scalable);
        EXPECT_DOUBLE_EQ(g.UnitsPerPixel(), c.units);
        // Whatever the grid, the picture and its reach fit the 16-bit range.
        const double need =
            std::isfinite(c.reach) ? std::max({c.extent, c.reach, 0.0}) : std::max(c.extent, 0.0);
        EXPECT_LE(need * g.UnitsPerPixel(), 32767.0 + 1e-6);
    }
    EXPECT_DOUBLE_EQ(OutputGrid().UnitsPerPixel(), 1);
}

// Curves flatten to half a pixel and shapes scan a pixel at a time, in units of the grid; on a
// grid coarser than the pixels both stay at what the coordinates can hold.
TEST(OutputGrid, PixelMeasuresFollowTheGrid) {
    const struct {
        double extent;
        double tolerance;
        int pitch;
    } cases[] = {{100, 7.5, 15}, {1500, 4.5, 9}, {20000, 0.5, 1}, {65534, 0.5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extent);
        const OutputGrid g = OutputGrid::For(c.extent, 0, true);
        EXPECT_DOUBLE_EQ(g.Tolerance(), c.tolerance);
        EXPECT_EQ(g.Pitch(), c.pitch);
    }
}

}  // namespace
