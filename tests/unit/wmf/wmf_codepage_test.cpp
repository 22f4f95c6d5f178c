#include "platform/wmf/wmf_codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kavo::wmf {
namespace {

// The charsets that both directions read and write with the same single-byte page: text a
// recording writes must read back as the same UTF-16, byte for byte of the page.
TEST(WmfCodePage, EverySingleByteCharsetRoundTrips) {
    for (std::uint8_t charset : {0, 77, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255}) {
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

// Each charset reads with its own page: a byte of its upper half is the character of that
// script, not the Western one of the same value.
TEST(WmfCodePage, EachCharsetReadsWithItsOwnPage) {
    struct Case {
        std::uint8_t charset;
        std::uint16_t writes;
        unsigned reads;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> text;
    };
    const Case cases[] = {
        {0, 1252, 1252, {0x80, 0xE9}, {0x20AC, 0x00E9}},     // Western
        {2, 42, 0, {0x41, 0xE9}, {0x41, 0xE9}},              // symbol: glyph indices pass
        {77, 10000, 10000, {0x80, 0xA5}, {0x00C4, 0x2022}},  // Mac Roman
        {163, 1258, 1258, {0xD0, 0xDD}, {0x0110, 0x01AF}},   // Vietnamese
        {177, 1255, 1255, {0xE0, 0xFA}, {0x05D0, 0x05EA}},   // Hebrew: alef, tav
        {178, 1256, 1256, {0xC7, 0xE1}, {0x0627, 0x0644}},   // Arabic: alef, lam
        {255, 437, 437, {0xB0, 0xDB}, {0x2591, 0x2588}},     // OEM: shade, full block
        {128, 932, 932, {0x41}, {0x41}},                     // Shift-JIS
        {99, 1252, 1252, {0x80}, {0x20AC}},                  // unknown: Western
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePageForCharset(c.charset), c.writes) << int(c.charset);
        ASSERT_EQ(CodePageOfCharset(c.charset), c.reads) << int(c.charset);
        std::vector<std::uint16_t> text;
        DecodeText(c.reads, c.bytes.data(), c.bytes.size(), &text, nullptr);
        EXPECT_EQ(text, c.text) << int(c.charset);
    }
}

// Johab (Korean) is a double-byte page: a Hangul syllable is two bytes, one character, and its
// spacing takes both bytes' advances.
TEST(WmfCodePage, JohabReadsAsDoubleByte) {
    ASSERT_EQ(CodePageOfCharset(130), 1361u);
    const std::uint8_t bytes[] = {0x88, 0x61, 0x41};  // U+AC00 (ga), then "A"
    std::vector<std::uint16_t> text;
    std::vector<std::uint8_t> from;
    DecodeText(1361, bytes, sizeof bytes, &text, &from);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(from, (std::vector<std::uint8_t>{2, 1}));
    EXPECT_EQ(text[1], 0x41);
    // Without the system's converter the syllable is a replacement character, in its place.
    EXPECT_TRUE(text[0] == 0xAC00 || text[0] == 0xFFFD) << std::hex << text[0];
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
