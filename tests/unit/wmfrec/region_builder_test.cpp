// The recorder's geometry on its own: how a path's figures are collected, how region data
// becomes output rectangles, the gaps that turn a shape into its box less what it leaves out,
// and the banded form of a WMF region object, with its fall-back to the bounding box.
#include "platform/wmf/region_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/engine/limits.h"

namespace {

using kavo::engine::Affine;
using kavo::engine::Get16;
using kavo::wmfrec::PathFigures;
using kavo::wmfrec::RegionBuilder;
using Rects = std::vector<std::int16_t>;
using Bytes = std::vector<std::uint8_t>;

// RGNDATA: the 32-byte header (rcBound given) and the rectangles; `count` may claim more
// rectangles than follow.
Bytes RegionData(const std::vector<std::int32_t>& rects, std::int32_t count = -1,
                 std::vector<std::int32_t> bound = {0, 0, 0, 0}) {
    Bytes b(32 + rects.size() * 4);
    kavo::engine::Put32(b.data(), 32);
    kavo::engine::Put32(b.data() + 4, 1);
    kavo::engine::Put32(b.data() + 8, count < 0 ? std::uint32_t(rects.size() / 4) : count);
    for (int i = 0; i < 4; ++i) kavo::engine::Put32(b.data() + 16 + 4 * i, bound[i]);
    for (std::size_t i = 0; i < rects.size(); ++i)
        kavo::engine::Put32(b.data() + 32 + 4 * i, static_cast<std::uint32_t>(rects[i]));
    return b;
}

RegionBuilder With(const std::vector<std::int32_t>& rects) {
    RegionBuilder r;
    const Bytes data = RegionData(rects);
    EXPECT_TRUE(r.ReadRegion(data.data(), static_cast<std::uint32_t>(data.size()), Affine{}));
    return r;
}

// META_CREATEREGION's parameters as 16-bit words.
std::vector<std::int16_t> RegionWords(RegionBuilder& r) {
    const std::size_t bytes = r.PlanRegion();
    Bytes p(bytes);
    r.WriteRegion(p.data());
    std::vector<std::int16_t> w;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) w.push_back(std::int16_t(Get16(p.data() + i)));
    return w;
}

TEST(PathFigures, ContinuingPointsExtendOnlyAnOpenFigure) {
    PathFigures path;
    path.Begin();
    EXPECT_TRUE(path.Open());
    const std::int16_t line[] = {0, 0, 10, 0};
    const std::int16_t more[] = {10, 0, 10, 10};  // starts at the current position
    path.Add(line, 2, false, false);
    path.Add(more, 2, false, true);
    ASSERT_EQ(path.Figures(), 1u);
    EXPECT_EQ(path.Xy(), (Rects{0, 0, 10, 0, 10, 10}));
    path.CloseFigure();
    EXPECT_TRUE(path.Closed(0));
    // After a close, and after a move, continuing points start a figure of their own, with the
    // current position as its first point.
    path.Add(more, 2, false, true);
    path.EndFigure();
    path.Add(line, 2, false, true);
    ASSERT_EQ(path.Figures(), 3u);
    EXPECT_EQ(path.Begin(1), 3u);
    EXPECT_EQ(path.End(1), 5u);
    EXPECT_EQ(path.End(2), 7u);
    EXPECT_FALSE(path.Closed(1));
    // Closing a figure that is not open changes nothing.
    path.EndFigure();
    path.CloseFigure();
    EXPECT_FALSE(path.Closed(2));
    std::int16_t box[4];
    ASSERT_TRUE(path.Bounds(box));
    EXPECT_EQ(Rects(box, box + 4), (Rects{0, 0, 10, 10}));
    path.End();
    EXPECT_FALSE(path.Open());
    EXPECT_EQ(path.Figures(), 3u);  // ending the bracket keeps what it collected
    path.Abort();
    EXPECT_EQ(path.Figures(), 0u);
}

TEST(PathFigures, APathPastThePointLimitIsDroppedWhole) {
    PathFigures path;
    path.Begin();
    const std::size_t half = kavo::engine::limits::kMaxPoints / 2 + 1;
    const std::vector<std::int16_t> many(2 * half, 1);
    path.Add(many.data(), half, false, false);
    ASSERT_EQ(path.Points(), half);
    // The add that passes the limit leaves nothing behind, not a truncated path.
    path.Add(many.data(), half, false, false);
    EXPECT_EQ(path.Figures(), 0u);
    EXPECT_EQ(path.Points(), 0u);
}

TEST(RegionBuilder, RegionDataBecomesOutputRectanglesWithAnArea) {
    struct Case {
        const char* name;
        Bytes data;
        Affine map;
        bool ok;
        Rects want;
    };
    const Affine flipHalf{0.5, 0, 0, -0.5, 100, 100};
    const Case cases[] = {
        {"as given",
         RegionData({0, 0, 10, 5, 2, 5, 4, 9}),
         Affine{},
         true,
         {0, 0, 10, 5, 2, 5, 4, 9}},
        // Mapped, normalised (the y axis flips) and rounded half away from zero.
        {"mapped", RegionData({0, 0, 11, 10}), flipHalf, true, {100, 95, 106, 100}},
        {"no area dropped",
         RegionData({0, 0, 0, 10, 5, 5, 9, 5, 0, 0, 3, 3}),
         Affine{},
         true,
         {0, 0, 3, 3}},
        {"beyond 16 bits clamped",
         RegionData({-70000, 0, 70000, 1}),
         Affine{},
         true,
         {-32768, 0, 32767, 1}},
        // More rectangles than are worth banding: the header's bound stands for them (whatever
        // follows is not read, so the data may hold fewer).
        {"too many",
         RegionData({}, RegionBuilder::kMaxRects + 1, {1, 2, 3, 4}),
         Affine{},
         false,
         {}},
        {"too many, all there",
         RegionData(std::vector<std::int32_t>(4 * (RegionBuilder::kMaxRects + 1), 7), -1,
                    {1, 2, 3, 4}),
         Affine{},
         true,
         {1, 2, 3, 4}},
        {"count past the data", RegionData({0, 0, 1, 1}, 2), Affine{}, false, {}},
        {"short header", Bytes(31), Affine{}, false, {}},
    };
    RegionBuilder r;
    for (const Case& c : cases) {
        EXPECT_EQ(r.ReadRegion(c.data.data(), static_cast<std::uint32_t>(c.data.size()), c.map),
                  c.ok)
            << c.name;
        EXPECT_EQ(r.Rects(), c.want) << c.name;  // nothing of the previous case stays
    }
}

TEST(RegionBuilder, GapsAreTheBoxLessTheShapeBandByBand) {
    // An L (the bottom right quarter missing) and a ring around a hole.
    RegionBuilder l = With({0, 0, 10, 5, 0, 5, 5, 10});
    std::int16_t box[4];
    l.Box(box);
    EXPECT_EQ(Rects(box, box + 4), (Rects{0, 0, 10, 10}));
    ASSERT_TRUE(l.FindGaps(box, 16));
    EXPECT_EQ(l.Gaps(), (Rects{5, 5, 10, 10}));

    RegionBuilder ring = With({0, 0, 9, 3, 0, 3, 3, 6, 6, 3, 9, 6, 0, 6, 9, 9});
    ring.Box(box);
    ASSERT_TRUE(ring.FindGaps(box, 16));
    EXPECT_EQ(ring.Gaps(), (Rects{3, 3, 6, 6}));

    // Overlapping rectangles leave no gap between them.
    RegionBuilder overlap = With({0, 0, 6, 4, 4, 0, 10, 4});
    overlap.Box(box);
    ASSERT_TRUE(overlap.FindGaps(box, 16));
    EXPECT_TRUE(overlap.Gaps().empty());

    // A comb whose gaps pass the limit gives up with none (the caller keeps the box).
    RegionBuilder comb = With({0, 0, 1, 4, 2, 0, 3, 4, 4, 0, 5, 4});
    comb.Box(box);
    ASSERT_TRUE(comb.FindGaps(box, 2));
    EXPECT_EQ(comb.Gaps(), (Rects{1, 0, 2, 4, 3, 0, 4, 4}));
    EXPECT_FALSE(comb.FindGaps(box, 1));
    EXPECT_TRUE(comb.Gaps().empty());
}

TEST(RegionBuilder, RegionObjectsStoreMergedBands) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> rects;
        // nextInChain, type, count (2 words), size, scans, largest scan, box, then the scans:
        // interval count, top, bottom, intervals, interval count again.
        std::vector<std::int16_t> want;
    };
    const Case cases[] = {
        {"empty", {}, {0, 6, 0, 0, 22, 0, 0, 0, 0, 0, 0}},
        // Side by side and touching: one interval.
        {"touching",
         {0, 0, 10, 5, 10, 0, 20, 5},
         {0, 6, 0, 0, 34, 1, 1, 0, 0, 20, 5, 2, 0, 5, 0, 20, 2}},
        // One above the other with the same interval: one scan over both.
        {"stacked",
         {0, 0, 10, 5, 0, 5, 10, 9},
         {0, 6, 0, 0, 34, 1, 1, 0, 0, 10, 9, 2, 0, 9, 0, 10, 2}},
        {"L", {0, 0, 10, 5, 0, 5, 5, 10}, {0, 6, 0, 0,  46, 2, 1, 0,  0, 10, 10, 2,
                                           0, 5, 0, 10, 2,  2, 5, 10, 0, 5,  2}},
        {"two intervals",
         {0, 0, 2, 3, 5, 0, 9, 3},
         {0, 6, 0, 0, 38, 1, 2, 0, 0, 9, 3, 4, 0, 3, 0, 2, 5, 9, 4}},
    };
    for (const Case& c : cases) {
        RegionBuilder r = With(c.rects);
        EXPECT_EQ(RegionWords(r), c.want) << c.name;
    }
}

TEST(RegionBuilder, ARegionTooDetailedForSixteenBitsBecomesItsBoundingBox) {
    // A staircase of thin columns: band k crosses k + 1 of them, far past a region's 32767 bytes.
    std::vector<std::int32_t> rects;
    for (std::int32_t i = 0; i < 1000; ++i) rects.insert(rects.end(), {2 * i, i, 2 * i + 1, 3000});
    RegionBuilder r = With(rects);
    EXPECT_EQ(RegionWords(r), (std::vector<std::int16_t>{0, 6, 0, 0, 34, 1, 1, 0, 0, 1999, 3000, 2,
                                                         0, 3000, 0, 1999, 2}));
}

TEST(RegionBuilder, APathScansByItsFiguresAndTheFillRule) {
    // Two squares overlapping in x 5..10: the overlap is outside under even-odd.
    PathFigures path;
    path.Begin();
    const std::int16_t a[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const std::int16_t b[] = {5, 0, 15, 0, 15, 10, 5, 10};
    path.Add(a, 4, true, false);
    path.Add(b, 4, true, false);
    RegionBuilder r;
    ASSERT_TRUE(r.ScanPath(path, false));
    EXPECT_EQ(r.Rects(), (Rects{0, 0, 5, 10, 10, 0, 15, 10}));
    ASSERT_TRUE(r.ScanPath(path, true));
    EXPECT_EQ(r.Rects(), (Rects{0, 0, 15, 10}));
    r.WholePlane();
    EXPECT_EQ(r.Rects(), (Rects{-32768, -32768, 32767, 32767}));
}

}  // namespace
