// The recorder keeps what it needs to bound the common drawing records (the transform and the
// selected pen's margin) from one record to the next. Whatever changes either in between must
// show in the next record's bounds, however the change arrives.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/emf_recorder.h"
#include "platform/gdi.h"
#include "tests/unit/engine/engine_test_util.h"

namespace {

using kavo::engine::Device;
using kavo::engine::Put32;
using kavo::test::Metrics;
using kavo::test::Records;
using kavo::test::RectAt;
using kavo::test::ScopedDisplay;

// Sends hand-built records straight to an EmfRecorder, with the same diagonal drawn before and
// after a change, and compares the bounds written into the two polyline records. Each case starts
// from a new recorder with a 10-unit pen in slot 1, so the first diagonal has the same bounds in
// every case and only the second depends on the change. The bounds are read from the finished
// bytes.
void Emit(Device& d, std::uint32_t type, std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> b(8 + 4 * words.size());
    Put32(b.data(), type);
    Put32(b.data() + 4, static_cast<std::uint32_t>(b.size()));
    std::size_t at = 8;
    for (auto w : words) {
        Put32(b.data() + at, w);
        at += 4;
    }
    d.Emit(b.data(), static_cast<std::uint32_t>(b.size()));
}

// (0,0)-(100,100) as a 16-bit polyline; its bounds field is the recorder's to fill.
void Diagonal(Device& d) {
    // Four words of bounds, the point count, then one word for each point with x in the low half
    // and y in the high half.
    Emit(d, EMR_POLYLINE16, {0, 0, 0, 0, 2, 0, 100 | (100u << 16)});
}

TEST(RecorderPenMargin, FollowsEveryChangeOfPenOrMappingBetweenDrawings) {
    ScopedDisplay display(Metrics(1000, 1000, 100, 100));
    const struct {
        const char* name;
        std::function<void(Device&)> between;
        RECT expected;
    } cases[] = {
        {"lines, text colour and a brush between keep the wide pen",
         [](Device& d) {
             Emit(d, EMR_MOVETOEX, {5, 5});
             Emit(d, EMR_LINETO, {6, 6});
             Emit(d, EMR_SETTEXTCOLOR, {0xFF});
             // The brush takes slot 2 because the pen holds slot 1. Selecting it must leave the
             // pen selected, so the margin stays 5.
             Emit(d, EMR_CREATEBRUSHINDIRECT, {2, 0, 0, 0});
             Emit(d, EMR_SELECTOBJECT, {2});
         },
         {-5, -5, 105, 105}},
        {"the stock null pen selected",
         [](Device& d) { Emit(d, EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_PEN}); },
         {0, 0, 100, 100}},
        {"another, wider pen selected",
         [](Device& d) {
             // The words are slot, style, width, an unused y and the colour. A width of 40 adds 20
             // on each side: -20 to 120.
             Emit(d, EMR_CREATEPEN, {2, 0, 40, 0, 0});
             Emit(d, EMR_SELECTOBJECT, {2});
         },
         {-20, -20, 120, 120}},
        {"the selected pen deleted and its slot made a cosmetic pen",
         [](Device& d) {
             Emit(d, EMR_DELETEOBJECT, {1});
             // Nothing is selected again after this. The margin of the deleted pen must not
             // survive, and a width of zero adds none.
             Emit(d, EMR_CREATEPEN, {1, 0, 0, 0, 0});
         },
         {0, 0, 100, 100}},
        {"the selected pen deleted and its slot made a brush",
         [](Device& d) {
             Emit(d, EMR_DELETEOBJECT, {1});
             Emit(d, EMR_CREATEBRUSHINDIRECT, {1, 0, 0, 0});
         },
         {0, 0, 100, 100}},
        {"the selected pen deleted and its slot handed out again",
         [](Device& d) {
             Emit(d, EMR_DELETEOBJECT, {1});
             // The lowest free slot is handed out, so this returns 1, but no object is created in
             // it. The assertion needs a callback that returns void, and leaves only that
             // callback.
             ASSERT_EQ(d.AllocObjectIndex(), 1u);
         },
         {0, 0, 100, 100}},
        {"the viewport twice the window: coordinates and pen doubled",
         [](Device& d) {
             Emit(d, EMR_SETMAPMODE, {MM_ANISOTROPIC});
             Emit(d, EMR_SETWINDOWEXTEX, {1, 1});
             // The pen scales with the coordinates: 100 becomes 200 and the margin of 5 becomes
             // 10, giving -10 to 210.
             Emit(d, EMR_SETVIEWPORTEXTEX, {2, 2});
         },
         {-10, -10, 210, 210}},
    };
    for (const auto& c : cases) {
        auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
        Emit(*rec, EMR_CREATEPEN, {1, 0, 10, 0, 0});  // 10 units wide: 5 all round
        Emit(*rec, EMR_SELECTOBJECT, {1});
        Diagonal(*rec);
        c.between(*rec);
        Diagonal(*rec);
        const auto bytes = rec->Finish();
        std::vector<RECT> bounds;
        for (const auto& r : Records(bytes)) {
            // Only the diagonals are collected, so the line drawn in the first case does not
            // disturb the count of two. The bounds follow the eight bytes of type and size.
            if (r.type == EMR_POLYLINE16) bounds.push_back(RectAt(bytes, r.offset + 8));
        }
        // This must stop the test before the indexing below, which would otherwise read past a
        // short vector.
        ASSERT_EQ(bounds.size(), 2u) << c.name;
        EXPECT_EQ(bounds[0], (RECT{-5, -5, 105, 105})) << c.name;
        EXPECT_EQ(bounds[1], c.expected) << c.name;
    }
}

}  // namespace
