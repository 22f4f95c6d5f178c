// The WMF recorder's output on its own: the header it fills in from what was written, the byte
// limit that fails it for good, and the 16-bit point records that cannot hold every point
// (polylines split where they join, polygons thinned).
#include "platform/wmf/record_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace {

using kavo::engine::Get16;
using kavo::engine::Get32;
using kavo::wmfrec::RecordWriter;
using Bytes = std::vector<std::uint8_t>;

struct Rec {
    std::uint16_t function;
    std::vector<std::int16_t> params;
};

std::vector<Rec> Records(const Bytes& wmf) {
    std::vector<Rec> out;
    for (std::size_t at = 18; at + 6 <= wmf.size();) {
        const std::size_t bytes = std::size_t(Get32(wmf.data() + at)) * 2;
        if (bytes < 6 || at + bytes > wmf.size()) break;
        Rec r{Get16(wmf.data() + at + 4), {}};
        for (std::size_t i = 6; i + 1 < bytes; i += 2)
            r.params.push_back(std::int16_t(Get16(wmf.data() + at + i)));
        out.push_back(r);
        at += bytes;
    }
    return out;
}

// n points (i, -i).
std::vector<std::int16_t> Ramp(std::size_t n) {
    std::vector<std::int16_t> xy;
    for (std::size_t i = 0; i < n; ++i)
        xy.insert(xy.end(), {std::int16_t(i % 30000), std::int16_t(-(std::int32_t(i) % 30000))});
    return xy;
}

TEST(RecordWriter, TheHeaderCountsWhatWasWritten) {
    RecordWriter w(1 << 20);
    w.Record16(META_SETBKMODE, 1);
    w.RecordWords(META_RECTANGLE, {4, 3, 2, 1});
    w.NoteObjectSlots(3);
    w.NoteObjectSlots(2);  // the table never shrinks
    w.Room(4);
    const Bytes wmf = w.Finish();
    ASSERT_EQ(wmf.size(), 18u + 8 + 14 + 4 + 6);
    EXPECT_EQ(Get16(wmf.data()), 1);           // in memory
    EXPECT_EQ(Get16(wmf.data() + 2), 9);       // header words
    EXPECT_EQ(Get16(wmf.data() + 4), 0x0300);  // version
    EXPECT_EQ(Get32(wmf.data() + 6), wmf.size() / 2);
    EXPECT_EQ(Get16(wmf.data() + 10), 3);   // object slots
    EXPECT_EQ(Get32(wmf.data() + 12), 7u);  // the rectangle, the largest record
    EXPECT_EQ(Get16(wmf.data() + wmf.size() - 2), META_EOF);
    const std::vector<Rec> recs = Records(Bytes(wmf.begin(), wmf.begin() + 40));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].params, (std::vector<std::int16_t>{4, 3, 2, 1}));
}

TEST(RecordWriter, PassingTheLimitFailsForGood) {
    // 18 header bytes, one 8-byte record, then a record or room that does not fit: nothing is
    // written after it (a smaller record that would fit included), and nothing is answered.
    for (const bool room : {false, true}) {
        RecordWriter w(18 + 8 + 10);
        w.Record16(META_SETBKMODE, 1);
        EXPECT_FALSE(w.Failed());
        if (room) {
            w.Room(11);
        } else {
            EXPECT_EQ(w.Record(META_POLYLINE, 6), nullptr);
        }
        EXPECT_TRUE(w.Failed()) << room;
        EXPECT_TRUE(w.Closed());
        EXPECT_EQ(w.Record(META_SAVEDC, 0), nullptr);
        EXPECT_EQ(w.Size(), 18u + 8);
        EXPECT_TRUE(w.Finish().empty());
    }
    // The end record itself must fit.
    RecordWriter full(18 + 5);
    EXPECT_TRUE(full.Finish().empty());
    RecordWriter exact(18 + 6);
    EXPECT_EQ(exact.Finish().size(), 24u);
    EXPECT_EQ(exact.Record(META_SAVEDC, 0), nullptr);  // finished: closed to records
}

TEST(RecordWriter, LongPolylinesAreSplitWhereTheyJoin) {
    const std::vector<std::int16_t> xy = Ramp(70000);
    RecordWriter w(1 << 22);
    w.Polyline16(xy.data(), 70000);
    w.Polyline16(xy.data(), 1);  // a single point draws nothing
    const std::vector<Rec> recs = Records(w.Finish());
    ASSERT_EQ(recs.size(), 4u);  // three pieces and the end
    const std::size_t want[] = {32767, 32767, 70000 - 2 * 32766};
    std::size_t first = 0;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(recs[k].function, META_POLYLINE);
        ASSERT_EQ(std::size_t(recs[k].params[0]), want[k]);
        // Each piece starts on the last point of the one before.
        EXPECT_EQ(recs[k].params[1], xy[2 * first]);
        EXPECT_EQ(recs[k].params[2], xy[2 * first + 1]);
        first += want[k] - 1;
    }
    EXPECT_EQ(recs[2].params.back(), xy.back());
}

TEST(RecordWriter, PolygonsPastTheCountKeepAnEvenSubsetOfTheirCorners) {
    const std::vector<std::int16_t> xy = Ramp(65534);  // every other corner is kept
    RecordWriter w(1 << 22);
    w.Polygon16(xy.data(), 65534);
    w.Polygon16(xy.data(), 1);
    const std::vector<std::int16_t> three = {0, 0, 5, 0, 0, 5};
    w.Polygon16(three.data(), 3);
    const std::vector<Rec> recs = Records(w.Finish());
    ASSERT_EQ(recs.size(), 3u);
    ASSERT_EQ(recs[0].params[0], 32767);
    for (std::size_t i = 0; i < 32767; i += 4096) {
        EXPECT_EQ(recs[0].params[1 + 2 * i], xy[4 * i]) << i;
        EXPECT_EQ(recs[0].params[2 + 2 * i], xy[4 * i + 1]) << i;
    }
    // The scratch of the thinned polygon does not reach the next one.
    EXPECT_EQ(recs[1].params, (std::vector<std::int16_t>{3, 0, 0, 5, 0, 0, 5}));
}

}  // namespace
