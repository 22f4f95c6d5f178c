#include "pixel/scanline_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixel/colour.h"

namespace kavo::pixel {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
    const std::uint32_t* palette = nullptr;
    bool reverse = false;
    bool grey = false;
};

// Converts one row held in a buffer of exactly its own (byte-padded) length, so that the
// sanitizer build catches any read past the source row, and returns the bytes that the pixels
// of the converted row fill.
Bytes ConvertOne(const Bytes& row, std::int32_t width, std::int32_t sourceBits,
                 std::int32_t destBits, Options o = {}) {
    Bytes source(row);
    ScanlineConverter c(source.data(), width, 1, sourceBits, o.palette, destBits, o.reverse, o.grey,
                        false, false, 1);
    const std::uint8_t* out = c.ConvertRow(0);
    EXPECT_NE(out, nullptr);
    const int bits = destBits == kDestBits565 ? 16 : destBits;
    return Bytes(out, out + (std::size_t(bits) * width + 7) / 8);
}

Bytes Le16(std::initializer_list<std::uint16_t> words) {
    Bytes b;
    for (auto w : words) {
        b.push_back(static_cast<std::uint8_t>(w));
        b.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return b;
}

TEST(ScanlineConverterTest, StridesFollowDepthWidthAndAlignment) {
    struct Case {
        std::int32_t bits, width;
        std::uint32_t aligned, unaligned;
    } cases[] = {
        {24, 5, 16, 15}, {1, 9, 4, 2}, {1, 33, 8, 5},
        {32, 7, 28, 28}, {4, 3, 4, 2}, {64, 3, 24, 24},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bits << " bits, width " << k.width);
        ScanlineConverter a(nullptr, k.width, 0, k.bits, nullptr, k.bits, false, false, true, true,
                            1);
        ScanlineConverter u(nullptr, k.width, 0, k.bits, nullptr, k.bits, false, false, false,
                            false, 1);
        EXPECT_EQ(a.sourceStride, k.aligned);
        EXPECT_EQ(a.destStride, k.aligned);
        EXPECT_EQ(u.sourceStride, k.unaligned);
        EXPECT_EQ(u.destStride, k.unaligned);
    }
}

TEST(ScanlineConverterTest, Depth16565SelectsThe565LayoutOf16Bits) {
    ScanlineConverter a(nullptr, 3, 0, 24, nullptr, kDestBits565, false, false, true, true, 1);
    EXPECT_EQ(a.destBits, 16);
    EXPECT_TRUE(a.dest565);
    EXPECT_EQ(a.destStride, 8u);
    ScanlineConverter u(nullptr, 3, 0, 24, nullptr, kDestBits565, false, false, true, false, 1);
    EXPECT_EQ(u.destStride, 6u);
    ScanlineConverter plain(nullptr, 3, 0, 24, nullptr, 16, false, false, true, true, 1);
    EXPECT_FALSE(plain.dest565);
}

TEST(ScanlineConverterTest, RefusesCombinationsItCannotConvertSafely) {
    static const std::uint32_t pal[256] = {};
    struct Case {
        const char* what;
        std::int32_t width, height, sourceBits, destBits, bufferRows;
        const std::uint32_t* palette;
    } refused[] = {
        {"24 into 8 bits", 4, 1, 24, 8, 1, pal},
        {"32 into 1 bit", 4, 1, 32, 1, 1, pal},
        {"16 into 4 bits", 4, 1, 16, 4, 1, pal},
        {"negative width", -1, 1, 24, 32, 1, pal},
        {"negative height", 1, -1, 24, 32, 1, pal},
        {"negative source depth", 1, 1, -8, 32, 1, pal},
        {"no buffer row", 4, 1, 24, 32, 0, pal},
        {"8-bit indices without a palette", 4, 1, 8, 32, 1, nullptr},
        {"4-bit indices without a palette", 4, 1, 4, 24, 1, nullptr},
        // 64 bits x 2^29 pixels is a 4 GiB row, one byte more than 32 bits can count.
        {"row stride beyond 32 bits", 1 << 29, 1, 64, 64, 1, pal},
        {"row buffer beyond 32 bits", 1 << 20, 1, 24, 32, 1 << 12, pal},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.what);
        try {
            ScanlineConverter c(nullptr, k.width, k.height, k.sourceBits, k.palette, k.destBits,
                                false, false, true, true, k.bufferRows);
            ADD_FAILURE() << "accepted";
        } catch (int e) {
            EXPECT_EQ(e, 0);
        }
    }
    // Accepted: 16565 is above 8, an 8-bit source may become 4 bits, a 1-bit source needs no
    // palette, and the depths ConvertRow leaves unwritten are still accepted.
    EXPECT_NO_THROW(
        ScanlineConverter(nullptr, 4, 1, 24, nullptr, kDestBits565, false, false, true, true, 1));
    EXPECT_NO_THROW(ScanlineConverter(nullptr, 4, 1, 8, nullptr, 4, false, false, true, true, 1));
    EXPECT_NO_THROW(ScanlineConverter(nullptr, 4, 1, 1, nullptr, 32, false, false, true, true, 1));
    EXPECT_NO_THROW(ScanlineConverter(nullptr, 4, 1, 48, nullptr, 32, false, false, true, true, 1));
}

TEST(ScanlineConverterTest, PaletteEntryInEveryDirectLayoutIgnoresReversedOrder) {
    std::uint32_t pal[256] = {};
    pal[7] = 0x80C08040;
    struct Case {
        std::int32_t destBits;
        Bytes expected;
    } cases[] = {
        {32, {0x40, 0x80, 0xC0, 0x80}},
        {24, {0x40, 0x80, 0xC0}},
        {16, Le16({0x6208})},
        {kDestBits565, Le16({0xC408})},
        {48, {0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0}},
        {64, {0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0, 0x80, 0x80}},
    };
    for (const auto& k : cases) {
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.destBits << " bits, reversed " << reverse);
            EXPECT_EQ(ConvertOne({7}, 1, 8, k.destBits, {pal, reverse}), k.expected);
        }
    }
}

TEST(ScanlineConverterTest, PaletteSourcesOfOneAndFourBits) {
    std::uint32_t pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = 0x01000000u * i | 0x010101u * (i * 16);
    // 4 bits: high nibble first.
    EXPECT_EQ(ConvertOne({0x3C}, 2, 4, 24, {pal}), (Bytes{0x30, 0x30, 0x30, 0xC0, 0xC0, 0xC0}));
    // 1 bit with a palette: the entries, alpha included; bit 7 first.
    EXPECT_EQ(ConvertOne({0x40}, 2, 1, 32, {pal}), (Bytes{0, 0, 0, 0, 0x10, 0x10, 0x10, 0x01}));
    // 1 bit without one: opaque black and white.
    EXPECT_EQ(ConvertOne({0x40}, 2, 1, 32), (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ConvertOne({0x40}, 2, 1, 16), Le16({0x0000, 0x7FFF}));
    EXPECT_EQ(ConvertOne({0x40}, 2, 1, kDestBits565), Le16({0x0000, 0xFFFF}));
    // The ninth pixel comes from the second source byte.
    EXPECT_EQ(ConvertOne({0x00, 0x80}, 9, 1, 8 * 3).back(), 0xFF);
}

TEST(ScanlineConverterTest, DirectSourcesWithAndWithoutReversedOrder) {
    const Bytes p24{0x10, 0x20, 0x30};
    const Bytes p32{0x10, 0x20, 0x30, 0x40};
    const Bytes p64 = Le16({0x1234, 0x5678, 0x9ABC, 0xDEF0});
    struct Case {
        const char* what;
        const Bytes& source;
        std::int32_t sourceBits, destBits;
        bool reverse;
        Bytes expected;
    } cases[] = {
        {"24 -> 32", p24, 24, 32, false, {0x10, 0x20, 0x30, 0xFF}},
        {"24 -> 32 reversed", p24, 24, 32, true, {0x30, 0x20, 0x10, 0xFF}},
        {"24 -> 64", p24, 24, 64, false, {0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0xFF, 0xFF}},
        {"24 -> 24 reversed", p24, 24, 24, true, {0x30, 0x20, 0x10}},
        {"32 -> 32 reversed", p32, 32, 32, true, {0x30, 0x20, 0x10, 0x40}},
        {"32 -> 24", p32, 32, 24, false, {0x10, 0x20, 0x30}},
        {"32 -> 64", p32, 32, 64, false, {0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0x40, 0x40}},
        {"64 -> 32", p64, 64, 32, false, {0x12, 0x56, 0x9A, 0xDE}},
        {"64 -> 48", p64, 64, 48, false, {0x12, 0x12, 0x56, 0x56, 0x9A, 0x9A}},
        {"64 -> 64 keeps 16-bit channels", p64, 64, 64, false, p64},
        {"64 -> 64 reversed", p64, 64, 64, true, {0x9A, 0x9A, 0x56, 0x56, 0x12, 0x12, 0xDE, 0xDE}},
        {"64 -> 32 reversed", p64, 64, 32, true, {0x9A, 0x56, 0x12, 0xDE}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ConvertOne(k.source, 1, k.sourceBits, k.destBits, {nullptr, k.reverse}),
                  k.expected);
    }
}

TEST(ScanlineConverterTest, TwentyFourToThirtyTwoBitsAtEveryWidthRemainder) {
    // The 24 -> 32 loops work on blocks of sixteen and groups of four pixels; widths 1 to 37
    // cover one and two blocks and every tail after them.
    for (std::int32_t width = 1; width <= 37; ++width) {
        Bytes src(std::size_t(width) * 3), expected;
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
        for (std::int32_t i = 0; i < width; ++i) {
            expected.insert(expected.end(), {src[3 * i], src[3 * i + 1], src[3 * i + 2], 0xFF});
        }
        EXPECT_EQ(ConvertOne(src, width, 24, 32), expected) << "width " << width;
    }
}

TEST(ScanlineConverterTest, IndexPackingBetweenOneFourAndEightBits) {
    struct Case {
        const char* what;
        Bytes source;
        std::int32_t width, sourceBits, destBits;
        Bytes expected;
    } cases[] = {
        {"1 -> 8", {0xA5}, 8, 1, 8, {1, 0, 1, 0, 0, 1, 0, 1}},
        {"4 -> 8", {0x3C}, 2, 4, 8, {3, 12}},
        {"8 -> 4, odd width", {1, 2, 3}, 3, 8, 4, {0x12, 0x30}},
        {"8 -> 4, second value not masked", {1, 0x1F}, 2, 8, 4, {0x1F}},
        {"1 -> 4, odd width", {0xA0}, 3, 1, 4, {0x10, 0x10}},
        {"8 -> 1, width 10", {1, 0, 1, 1, 0, 0, 0, 1, 1, 1}, 10, 8, 1, {0xB1, 0xC0}},
        {"8 -> 1, a byte of 3 sets two bits", {0, 0, 0, 0, 0, 0, 3, 0}, 8, 8, 1, {0x06}},
        // A 4-bit row is packed as its nibbles widened to bytes would be.
        {"4 -> 1, width 10", {0x10, 0x11, 0x00, 0x01, 0x11}, 10, 4, 1, {0xB1, 0xC0}},
        {"4 -> 1, odd width", {0x10, 0x10}, 3, 4, 1, {0xA0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ConvertOne(k.source, k.width, k.sourceBits, k.destBits), k.expected);
    }
}

TEST(ScanlineConverterTest, GreyscaleInEveryDirectLayout) {
    const Bytes p64 = Le16({0x1234, 0x5678, 0x9ABC, 0xDEF0});
    struct Case {
        const char* what;
        Bytes source;
        std::int32_t sourceBits, destBits;
        Bytes expected;
    } cases[] = {
        {"32 bits, alpha kept", {0x10, 0x20, 0x30, 0x40}, 32, 32, {0x1D, 0x1D, 0x1D, 0x40}},
        {"24 bits", {0x10, 0x20, 0x30}, 24, 24, {0x1D, 0x1D, 0x1D}},
        {"64 bits, alpha channel kept",
         p64,
         64,
         64,
         {0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0xF0, 0xDE}},
        {"48 bits", p64, 64, 48, {0x49, 0x49, 0x49, 0x49, 0x49, 0x49}},
        {"5-5-5 white", {0xFF, 0xFF, 0xFF}, 24, 16, Le16({0x7FFF})},
        // 5-6-5: fields widened over their own ranges, the grey's top 5 and 6 bits written back.
        {"5-6-5 white", {0xFF, 0xFF, 0xFF}, 24, kDestBits565, Le16({0xFFFF})},
        {"5-6-5 black", {0, 0, 0}, 24, kDestBits565, Le16({0x0000})},
        // c0 0xF8 -> e0 31 -> 255; grey 76: fields 9, 19, 9.
        {"5-6-5 first channel", {0xF8, 0, 0}, 24, kDestBits565, Le16({9 << 11 | 19 << 5 | 9})},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ConvertOne(k.source, 1, k.sourceBits, k.destBits, {nullptr, false, true}),
                  k.expected);
    }
    EXPECT_EQ(GreyWord555(0x7FFF), 0x7FFF);
    EXPECT_EQ(GreyWord555(0x801F), 0xA529);  // bit 15 kept
}

TEST(ScanlineConverterTest, EightBitDestinationMapsIndicesToGreyOnlyWhenAsked) {
    std::uint32_t pal[256] = {};
    pal[2] = 0x00000055;
    auto run = [&](bool grey, bool map, const std::uint32_t* p) {
        Bytes source{2, 0};
        ScanlineConverter c(source.data(), 2, 1, 8, p, 8, false, grey, false, false, 1);
        c.mapIndicesToGrey = map;
        const std::uint8_t* out = c.ConvertRow(0);
        return Bytes(out, out + 2);
    };
    EXPECT_EQ(run(true, true, pal), (Bytes{0x55, 0x00}));
    EXPECT_EQ(run(true, false, pal), (Bytes{2, 0}));
    EXPECT_EQ(run(false, true, pal), (Bytes{2, 0}));
    EXPECT_EQ(run(true, true, nullptr), (Bytes{2, 0}));  // no palette to map through
}

TEST(ScanlineConverterTest, UnwrittenPairsLeaveTheBufferAsItWas) {
    std::uint32_t pal[256] = {};
    pal[1] = 0x00302010;
    Bytes source{1, 1};
    // First an 8-bit row fills the buffer; then the 16-bit pair leaves it alone.
    ScanlineConverter c(source.data(), 1, 2, 8, pal, 32, false, false, true, true, 1);
    c.ConvertRow(0);
    c.sourceBits = 16;
    const std::uint8_t* out = c.ConvertRow(1);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x10, 0x20, 0x30, 0x00}));

    for (std::int32_t bits : {16, 48, 12}) {
        SCOPED_TRACE(bits);
        // A fresh buffer is cleared.
        EXPECT_EQ(ConvertOne(Bytes(8, 0xAB), 1, bits, 32), (Bytes{0, 0, 0, 0}));
    }
    // Destinations the table does not name are unwritten too.
    EXPECT_EQ(ConvertOne({1, 2, 3}, 1, 24, 12), (Bytes{0, 0}));
    // The grey step runs over an unwritten row: cleared pixels stay black.
    EXPECT_EQ(ConvertOne(Bytes(6, 0xAB), 1, 48, 32, {nullptr, false, true}), (Bytes{0, 0, 0, 0}));
}

TEST(ScanlineConverterTest, RowsAreAddressedByStrideAndOutOfRangeRowsAreNull) {
    // Three 24-bit rows of one pixel, each padded to 4 bytes.
    Bytes source{1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE};
    ScanlineConverter c(source.data(), 1, 3, 24, nullptr, 32, false, false, true, true, 1);
    EXPECT_EQ(c.ConvertRow(3), nullptr);
    EXPECT_EQ(c.ConvertRow(-1), nullptr);
    const std::uint8_t* last = c.ConvertRow(2);
    ASSERT_EQ(last, c.rowBuffer);
    EXPECT_EQ(Bytes(last, last + 4), (Bytes{7, 8, 9, 0xFF}));
    const std::uint8_t* first = c.ConvertRow(0);
    EXPECT_EQ(first, last);  // the same buffer every time
    EXPECT_EQ(Bytes(first, first + 4), (Bytes{1, 2, 3, 0xFF}));
}

TEST(ScanlineConverterTest, EqualDepthsBelowEightCopyTheShorterStride) {
    // Width 9 at 4 bits: a source row of 8 bytes (aligned) and a buffer row of 5 (unaligned).
    Bytes source{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    ScanlineConverter c(source.data(), 9, 1, 4, nullptr, 4, false, false, true, false, 1);
    ASSERT_EQ(c.sourceStride, 8u);
    ASSERT_EQ(c.destStride, 5u);
    const std::uint8_t* out = c.ConvertRow(0);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A}));
    // Depths the table does not name are copied as well.
    EXPECT_EQ(ConvertOne({0xC3}, 4, 2, 2), (Bytes{0xC3}));
}

// Every pair and option at every width remainder, over rows held in buffers of exactly their
// stride: the sanitizer build fails this test if any conversion reads past the source row or
// writes past the row buffer.
TEST(ScanlineConverterTest, NoPairReadsPastTheSourceOrWritesPastTheBuffer) {
    static std::uint32_t pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = 0x01010101u * i;
    const std::int32_t sources[] = {1, 2, 4, 5, 8, 16, 24, 32, 48, 64};
    const std::int32_t dests[] = {1, 2, 4, 8, 12, 16, kDestBits565, 24, 32, 48, 64};
    for (std::int32_t sb : sources) {
        for (std::int32_t db : dests) {
            if (db <= 8 && sb > 8) continue;
            for (std::int32_t width = 0; width <= 17; ++width) {
                for (int flags = 0; flags < 8; ++flags) {
                    const bool aligned = flags & 1, reverse = flags & 2, grey = flags & 4;
                    const std::int64_t stride = RowStride(sb, width, aligned);
                    Bytes source(std::size_t(stride) * 2 + (stride ? 0 : 1));
                    for (std::size_t i = 0; i < source.size(); ++i)
                        source[i] = static_cast<std::uint8_t>(i * 37);
                    ScanlineConverter c(source.data(), width, 2, sb, pal, db, reverse, grey,
                                        aligned, aligned, 1);
                    c.mapIndicesToGrey = grey;
                    ASSERT_NE(c.ConvertRow(1), nullptr);
                    ASSERT_NE(c.ConvertRow(0), nullptr);
                }
            }
        }
    }
}

}  // namespace
}  // namespace kavo::pixel
