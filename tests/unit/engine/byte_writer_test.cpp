// The output buffer of both writers: what it hands over, its zero padding, and that a
// reservation is honoured (a large recording reserved up front must never be copied).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/bytes.h"

namespace {

using kavo::engine::ByteWriter;

TEST(ByteWriter, HandsOverExactlyWhatWasWrittenWithZeroPadding) {
    ByteWriter w;
    w.U32(0x04030201);
    w.U8(0xAA);
    w.Align(4);
    w.U16(0xBBCC);
    w.Zeros(3);
    w.Patch16(0, 0x1111);
    const std::uint8_t big[5000] = {1};
    w.Append(big, sizeof big);  // past the first steps of growth
    w.Append(nullptr, 0);
    w.S32(-1);
    std::vector<std::uint8_t> want = {0x11, 0x11, 3, 4, 0xAA, 0, 0, 0, 0xCC, 0xBB, 0, 0, 0};
    want.insert(want.end(), big, big + sizeof big);
    want.insert(want.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(w.size(), want.size());
    EXPECT_EQ(w.Take(), want);
    // Taken, the writer starts again from nothing.
    EXPECT_EQ(w.size(), 0u);
    w.U8(7);
    EXPECT_EQ(w.Take(), std::vector<std::uint8_t>{7});
}

TEST(ByteWriter, WritesWithinAReservationNeverMoveTheBuffer) {
    // Small records up to the last byte of the reservation, with the growth steps of every
    // size on the way (the last steps would overshoot the reservation if they were taken whole).
    for (std::size_t reserved :
         {std::size_t{4096}, std::size_t{3} << 20, (std::size_t{5} << 20) + 12}) {
        ByteWriter w;
        w.reserve(reserved);
        const std::uint8_t* at = w.data();
        const std::uint8_t record[12] = {9};
        while (w.size() + sizeof record <= reserved) w.Append(record, sizeof record);
        w.Zeros(reserved - w.size());
        EXPECT_EQ(w.data(), at) << reserved;
        EXPECT_EQ(w.size(), reserved);
        EXPECT_EQ(w.capacity(), reserved) << "no room beyond the reservation was taken";
        // Past the reservation it grows and keeps what it holds.
        w.U32(0xDEADBEEF);
        EXPECT_EQ(kavo::engine::Get32(w.data() + reserved), 0xDEADBEEFu);
        EXPECT_EQ(w.data()[0], 9);
    }
}

}  // namespace
