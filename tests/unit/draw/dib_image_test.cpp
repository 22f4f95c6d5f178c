// Decoding the bitmaps of drawing records.
#include <gtest/gtest.h>

#include "draw/dib_image.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

namespace kavo::test {
namespace {

// A 2 x 2 bitmap of each uncompressed form, whose pixels read back as
// top-left red, top-right green, bottom-left blue, bottom-right white.
struct Form {
    const char* name;
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
};

std::vector<std::uint8_t> Info(int w, int h, int bpp, std::uint32_t compression,
                               const std::vector<std::uint32_t>& table) {
    Payload p;
    p.U32(40).S32(w).S32(h).U16(1).U16(std::uint16_t(bpp)).U32(compression).U32(0).U32(0).U32(0);
    p.U32(std::uint32_t(table.size())).U32(0);
    for (auto c : table) p.U32(c);
    return p.bytes();
}

std::vector<Form> Forms() {
    const std::vector<std::uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};  // RGBQUAD
    std::vector<Form> f;
    // Bottom-up: the first row in the bits is the bottom one (blue, white).
    f.push_back({"1-bit", Info(2, 2, 1, 0, {0x0000FF, 0xFFFFFF}), {0x40, 0, 0, 0, 0x00, 0, 0, 0}});
    f.back().info = Info(2, 2, 1, 0, {0x0000FF, 0xFFFFFF});
    f.push_back({"4-bit", Info(2, 2, 4, 0, table), {0x23, 0, 0, 0, 0x01, 0, 0, 0}});
    f.push_back({"8-bit", Info(2, 2, 8, 0, table), {2, 3, 0, 0, 0, 1, 0, 0}});
    f.push_back({"16-bit 555", Info(2, 2, 16, 0, {}),
                 {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}});
    f.push_back({"16-bit 565 fields", Info(2, 2, 16, 3, {0xF800, 0x07E0, 0x001F}),
                 {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}});
    f.push_back({"24-bit", Info(2, 2, 24, 0, {}),
                 {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}});
    f.push_back({"32-bit", Info(2, 2, 32, 0, {}),
                 {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}});
    // Top-down: the first row is the top one.
    f.push_back({"32-bit top-down", Info(2, -2, 32, 0, {}),
                 {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}});
    // RLE8: runs of one 2 and one 3, end of line; runs of one 0 and one 1, end of bitmap.
    f.push_back({"RLE8", Info(2, 2, 8, 1, table), {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1}});
    // The bottom row as an absolute run (three pixels, the third past the edge, padded to 16
    // bits); the top row's second pixel reached by a delta.
    f.push_back({"RLE8 absolute and delta", Info(2, 2, 8, 1, table),
                 {0, 3, 2, 3, 2, 0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0, 1}});
    return f;
}

TEST(DibImage, EveryUncompressedAndRleFormReadsTheSamePicture) {
    for (const Form& k : Forms()) {
        if (std::string(k.name) == "1-bit") continue;  // two colours only: below
        draw::DibImage img;
        ASSERT_TRUE(draw::DecodeDib(k.info.data(), std::uint32_t(k.info.size()), k.bits.data(),
                                    std::uint32_t(k.bits.size()), DIB_RGB_COLORS, {}, &img))
            << k.name;
        ASSERT_EQ(img.width, 2) << k.name;
        ASSERT_EQ(img.height, 2) << k.name;
        EXPECT_EQ(img.pixels[0] & 0xFFFFFF, 0xFF0000u) << k.name << ": top left";
        EXPECT_EQ(img.pixels[1] & 0xFFFFFF, 0x00FF00u) << k.name << ": top right";
        EXPECT_EQ(img.pixels[2] & 0xFFFFFF, 0x0000FFu) << k.name << ": bottom left";
        EXPECT_EQ(img.pixels[3] & 0xFFFFFF, 0xFFFFFFu) << k.name << ": bottom right";
        EXPECT_EQ(img.bottomUp, std::string(k.name) != "32-bit top-down") << k.name;
    }
}

TEST(DibImage, MonochromeKeepsItsBitsBesideItsColours) {
    const Form k = Forms()[0];
    draw::DibImage img;
    ASSERT_TRUE(draw::DecodeDib(k.info.data(), std::uint32_t(k.info.size()), k.bits.data(),
                                std::uint32_t(k.bits.size()), DIB_RGB_COLORS, {}, &img));
    EXPECT_TRUE(img.monochrome);
    // Bottom row bits 0 1 (0x40), top row 0 0.
    EXPECT_EQ(img.bits, (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(img.pixels[3] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(img.pixels[0] & 0xFFFFFF, 0x0000FFu);
}

TEST(DibImage, PaletteIndicesComeFromTheSelectedPalette) {
    Payload p;
    p.U32(40).S32(1).S32(1).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0).U32(2).U32(0);
    p.U16(1).U16(0);  // entry 0 is palette index 1
    const std::uint32_t palette[] = {0x000000, 0x0000FF};  // COLORREF: index 1 is red
    const std::vector<std::uint8_t> bits = {0, 0, 0, 0};
    draw::DibImage img;
    ASSERT_TRUE(draw::DecodeDib(p.bytes().data(), std::uint32_t(p.bytes().size()), bits.data(), 4,
                                DIB_PAL_COLORS, {palette, 2}, &img));
    EXPECT_EQ(img.pixels[0] & 0xFFFFFF, 0xFF0000u);
}

TEST(DibImage, RefusesWhatTheBytesDoNotHold) {
    const auto info24 = Info(2, 2, 24, 0, {});
    const std::vector<std::uint8_t> bits(16, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> info;
        std::uint32_t bitsSize;
    };
    const Case cases[] = {
        {"bits shorter than a row", info24, 7},
        {"zero width", Info(0, 2, 24, 0, {}), 16},
        {"unknown depth", Info(2, 2, 7, 0, {}), 16},
        {"huge width", Info(1 << 30, 1, 24, 0, {}), 16},
        {"header past its bytes", std::vector<std::uint8_t>(info24.begin(), info24.begin() + 30), 16},
        {"RLE with a wrong depth", Info(2, 2, 24, 1, {}), 16},
        {"RLE far larger than its data", Info(60000, 60000, 8, 1, {}), 16},
        {"JPEG", Info(2, 2, 24, 4, {}), 16},
    };
    for (const Case& k : cases) {
        draw::DibImage img;
        EXPECT_FALSE(draw::DecodeDib(k.info.data(), std::uint32_t(k.info.size()), bits.data(),
                                     k.bitsSize, DIB_RGB_COLORS, {}, &img))
            << k.name;
        EXPECT_TRUE(img.pixels.empty()) << k.name;
    }
    // Rows missing at the end are refused, as the platform's checks refuse them, unless the
    // caller says the bits hold a band of fewer rows (SetDIBitsToDevice).
    draw::DibImage img;
    EXPECT_FALSE(draw::DecodeDib(info24.data(), std::uint32_t(info24.size()), bits.data(), 8,
                                 DIB_RGB_COLORS, {}, &img));
    EXPECT_TRUE(draw::DecodeDib(info24.data(), std::uint32_t(info24.size()), bits.data(), 8,
                                DIB_RGB_COLORS, {}, &img, 1));
    EXPECT_EQ(img.pixels.size(), 4u);
}

}  // namespace
}  // namespace kavo::test
