#include "platform/wmf/wmf_codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kavo::wmf {
namespace {

// The charsets that both directions read and write with the same single-byte page: text a
// recording writes must read back as the same UTF-16, byte for byte of the page.
TEST(WmfCodePage, EverySingleByteCharsetRoundTrips) {
    for (std::uint8_t charset : {0, 161, 162, 186, 204, 222, 238}) {
        const std::uint16_t writeCp = CodePageForCharset(charset);
        ASSERT_EQ(CodePageOfCharset(charset), writeCp) << int(charset);
        int defined = 0;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::uint8_t byte = std::uint8_t(b);
            std::vector<std::uint16_t> units;
            std::vector<std::uint8_t> from;
            DecodeText(writeCp, &byte, 1, &units, &from);
            ASSERT_EQ(units.size(), 1u);
            ASSERT_EQ(from, std::vector<std::uint8_t>{1});
            // A byte the page leaves undefined reads as the code point of its own value.
            if (units[0] == b && EncodeChar(writeCp, units[0]) == '?') continue;
            ++defined;
            EXPECT_EQ(EncodeChar(writeCp, units[0]), byte)
                << "charset " << int(charset) << " byte " << b << " U+" << std::hex << units[0];
        }
        EXPECT_GT(defined, 80) << int(charset);
    }
}

TEST(WmfCodePage, CharsetsOutsideTheReadTablesReadAsWestern) {
    struct Case {
        std::uint8_t charset;
        std::uint16_t writes;
        unsigned reads;
    };
    const Case cases[] = {
        {2, 42, 0},          // symbol: glyph indices both ways
        {128, 932, 932},     // Shift-JIS
        {177, 1255, 1252},   // Hebrew is written with its page, read as Western
        {255, 437, 1252},    // OEM
        {99, 1252, 1252},    // unknown
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePageForCharset(c.charset), c.writes) << int(c.charset);
        EXPECT_EQ(CodePageOfCharset(c.charset), c.reads) << int(c.charset);
    }
}

TEST(WmfCodePage, EncodingKeepsOneBytePerUnit) {
    // "A", U+F041 (a symbol font's private-use A), U+20AC, U+3042 (hiragana a), little-endian.
    const std::uint8_t text[] = {0x41, 0x00, 0x41, 0xF0, 0xAC, 0x20, 0x42, 0x30};
    std::uint8_t out[4] = {};
    EncodeText(42, text, 4, out);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0x41);
    EXPECT_EQ(out[2], '?');
    EncodeText(1252, text, 4, out);
    EXPECT_EQ(out[2], 0x80);
    EXPECT_EQ(out[3], '?');
    EncodeText(932, text, 4, out);  // no double-byte encoder: ASCII only
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[2], '?');
    EXPECT_EQ(out[3], '?');
}

}  // namespace
}  // namespace kavo::wmf
