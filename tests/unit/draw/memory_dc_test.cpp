// Memory DCs with a bitmap selected: the platform's drawing calls and PlayEnhMetaFile reach the
// bitmap's pixels through the drawing library's device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/bitmap_device.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

// Draws through the platform's GDI calls into bitmaps whose memory the test can also read and
// write directly. SetUp registers the drawing library's device and then makes the DC; Section
// makes a DIB section, selects it and hands back its pixel pointer, which the tests compare with
// what GetPixel or Px reports. TearDown deletes the DC before the bitmaps, because DeleteObject
// refuses a bitmap that is still selected. A test that deletes the DC or a listed bitmap itself
// must therefore clear dc_ or take the bitmap out of bitmaps_.
class MemoryDc : public ::testing::Test {
  protected:
    void SetUp() override {
        draw::RegisterWithPlatform();
        dc_ = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        if (dc_) DeleteDC(dc_);
        for (HBITMAP b : bitmaps_) DeleteObject(b);
    }
    // A DIB section selected into the DC: `height` negative for top-down rows.
    HBITMAP Section(int width, int height, int bits, void** pixels, HDC into = nullptr) {
        // Zeroed, so the compression stays BI_RGB and no colour table is described.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(bits);
        HBITMAP bm = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, pixels, nullptr, 0);
        EXPECT_NE(bm, nullptr);
        bitmaps_.push_back(bm);
        // SelectObject returns the bitmap it replaces, so null means the selection was refused.
        // When a test calls Section again for the same DC, the earlier bitmap is only deselected
        // and waits in bitmaps_ for TearDown.
        EXPECT_NE(SelectObject(into ? into : dc_, bm), nullptr);
        return bm;
    }
    HDC dc_ = nullptr;
    std::vector<HBITMAP> bitmaps_;
};

// 0x00RRGGBB at (x, y) of a 32-bit DIB of `width` x |height| (height < 0: top-down).
std::uint32_t Px(const void* bits, int width, int height, int x, int y) {
    const int rows = height < 0 ? -height : height;
    // Bottom-up rows are stored last first: with 16 rows, y = 3 is row 12 in memory. A 32-bit row
    // needs no padding, so the width alone is the stride in pixels.
    const int row = height < 0 ? y : rows - 1 - y;
    return static_cast<const std::uint32_t*>(bits)[std::size_t(row) * width + x] & 0xFFFFFF;
}

TEST_F(MemoryDc, FillRectAndPatBltDrawIntoTheSectionsRowsWhicheverWayTheyRun) {
    for (int height : {16, -16}) {
        void* bits = nullptr;
        Section(16, height, 32, &bits);
        std::memset(bits, 0xFF, 16 * 16 * 4);
        HBRUSH red = CreateSolidBrush(0x0000FF);
        const RECT r{2, 3, 6, 5};
        EXPECT_EQ(FillRect(dc_, &r, red), 1);
        DeleteObject(red);
        EXPECT_EQ(Px(bits, 16, height, 2, 3), 0xFF0000u) << height;
        EXPECT_EQ(Px(bits, 16, height, 5, 4), 0xFF0000u) << height;
        EXPECT_EQ(Px(bits, 16, height, 6, 4), 0xFFFFFFu) << height << ": right edge excluded";
        EXPECT_EQ(Px(bits, 16, height, 2, 5), 0xFFFFFFu) << height << ": bottom edge excluded";
        // GetPixel answers with a COLORREF, red in the low byte, while the DIB pixel holds red in
        // bits 16 to 23; 0x0000FF here and 0xFF0000 above are the same red.
        EXPECT_EQ(GetPixel(dc_, 3, 4), COLORREF(0x0000FF));

        EXPECT_TRUE(PatBlt(dc_, 0, 0, 16, 16, DSTINVERT));
        // Inverting turns the red 0xFF0000 into 0x00FFFF and the untouched white into 0.
        EXPECT_EQ(Px(bits, 16, height, 3, 4), 0x00FFFFu);
        EXPECT_EQ(Px(bits, 16, height, 10, 10), 0u);
    }
}

TEST_F(MemoryDc, HostWritesBetweenCallsAreSeenByTheNextCall) {
    void* bits = nullptr;
    Section(8, 8, 24, &bits);  // drawn through a copy: 24-bit rows
    auto* p = static_cast<std::uint8_t*>(bits);
    // Eight 24-bit pixels take 24 bytes, already a multiple of four, so the section is 8 rows of
    // 24 bytes.
    std::memset(p, 0x00, 8 * 24);
    p[0] = p[1] = p[2] = 0xFF;  // the bottom-left pixel white
    EXPECT_TRUE(PatBlt(dc_, 0, 0, 8, 8, DSTINVERT));
    // Row 7 is the bottom row, the first one in memory, so it holds the pixel written by hand
    // above. Had the call worked on a stale copy, that pixel would not come out black.
    EXPECT_EQ(GetPixel(dc_, 0, 7), COLORREF(0));
    EXPECT_EQ(GetPixel(dc_, 1, 7), COLORREF(0xFFFFFF));
    // Byte 3 starts the second pixel. Reading the section's own memory shows that the result was
    // copied back, not just kept where GetPixel finds it.
    EXPECT_EQ(p[3], 0xFF);
    EXPECT_EQ(p[0], 0x00);
}

TEST_F(MemoryDc, BitBltAndStretchBltCopyBetweenDcs) {
    HDC src = CreateCompatibleDC(dc_);
    void* sbits = nullptr;
    void* dbits = nullptr;
    Section(2, -2, 32, &sbits, src);
    Section(8, -8, 32, &dbits);
    auto* s = static_cast<std::uint32_t*>(sbits);
    s[0] = 0xFF0000, s[1] = 0x00FF00, s[2] = 0x0000FF, s[3] = 0xFFFFFF;
    std::memset(dbits, 0, 8 * 8 * 4);
    EXPECT_TRUE(BitBlt(dc_, 1, 1, 2, 2, src, 0, 0, SRCCOPY));
    EXPECT_EQ(Px(dbits, 8, -8, 1, 1), 0xFF0000u);
    // Destination (2, 2) is source (1, 1), the white pixel; (3, 3) lies just past the 2 x 2 block
    // and stays black.
    EXPECT_EQ(Px(dbits, 8, -8, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(Px(dbits, 8, -8, 3, 3), 0u);
    EXPECT_TRUE(StretchBlt(dc_, 4, 0, 4, 4, src, 0, 0, 2, 2, SRCCOPY));
    // Each source pixel covers 2 x 2 here: x = 5 comes from source column (5 - 4) / 2 = 0, and x =
    // 6 from column 1.
    EXPECT_EQ(Px(dbits, 8, -8, 5, 1), 0xFF0000u);
    EXPECT_EQ(Px(dbits, 8, -8, 6, 1), 0x00FF00u);
    EXPECT_EQ(Px(dbits, 8, -8, 7, 3), 0xFFFFFFu);
    // A transfer that needs a source refuses a DC without a bitmap.
    HDC empty = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(BitBlt(dc_, 0, 0, 2, 2, empty, 0, 0, SRCCOPY));
    DeleteDC(empty);
    // The source DC goes before TearDown runs, since its section is in bitmaps_ and could not be
    // deleted while selected.
    DeleteDC(src);
}

TEST_F(MemoryDc, PlayEnhMetaFileDrawsTheFrameOntoTheRectangle) {
    void* bits = nullptr;
    Section(20, -20, 32, &bits);
    std::memset(bits, 0xFF, 20 * 20 * 4);
    // A picture of 10 x 10 device pixels (the default device: 1024 px over 271 mm), all red.
    const auto emf = RedRectangleEmf(9, 265, 0, 0, 11, 11);
    HENHMETAFILE h = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    ASSERT_NE(h, nullptr);
    const RECT target{5, 5, 15, 15};
    EXPECT_TRUE(PlayEnhMetaFile(dc_, h, &target));
    DeleteEnhMetaFile(h);
    // The probes keep at least a pixel away from the target's edges at 5 and 15, except (4, 4),
    // which must stay white just outside its corner.
    EXPECT_EQ(Px(bits, 20, -20, 4, 4), 0xFFFFFFu);
    EXPECT_EQ(Px(bits, 20, -20, 6, 6), 0xFF0000u);
    EXPECT_EQ(Px(bits, 20, -20, 13, 13), 0xFF0000u);
    EXPECT_EQ(Px(bits, 20, -20, 17, 17), 0xFFFFFFu);
}

TEST_F(MemoryDc, ObjectsAnswerAsThePlatformDoes) {
    void* bits = nullptr;
    HBITMAP bm = Section(5, 3, 32, &bits);
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(bm, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    BITMAP plain{};
    EXPECT_EQ(GetObject(bm, sizeof plain, &plain), int(sizeof plain));
    // A buffer too small for a BITMAP gets nothing, not a truncated copy.
    EXPECT_EQ(GetObject(bm, 4, &plain), 0);
    EXPECT_FALSE(DeleteObject(bm)) << "a selected bitmap is not deleted";

    // GetDIBits: the header first, then rows in the caller's order and depth.
    SetPixel(dc_, 0, 0, 0x0000FF);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    // With no buffer and a bit count of 0, the call only fills in the header.
    EXPECT_EQ(GetDIBits(dc_, bm, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(bi.bmiHeader.biWidth, 5);
    EXPECT_EQ(bi.bmiHeader.biHeight, 3);
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biHeight = -3;
    // Five 24-bit pixels are 15 bytes, padded to 16 for each of the 3 rows.
    std::vector<std::uint8_t> rows(16 * 3);
    EXPECT_EQ(GetDIBits(dc_, bm, 0, 3, rows.data(), &bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(rows[0], 0x00);  // blue
    EXPECT_EQ(rows[2], 0xFF);  // red: the top-left pixel, first in a top-down copy
    // Deselected by another bitmap, the first one can go.
    HBITMAP other = CreateCompatibleBitmap(dc_, 2, 2);
    EXPECT_EQ(SelectObject(dc_, other), HGDIOBJ(bm));
    EXPECT_TRUE(DeleteObject(bm));
    // The section is the only entry, so the first one is the bitmap just deleted; leaving it would
    // make TearDown delete it again. Its replacement is still selected and is listed so that
    // TearDown frees it after the DC.
    bitmaps_.erase(bitmaps_.begin());
    bitmaps_.push_back(other);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(GetObject(reinterpret_cast<HGDIOBJ>(0x1234), sizeof plain, &plain), 0);
}

TEST_F(MemoryDc, RefusedArguments) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biPlanes = 1;
    // Starts as a non-null value so that the first refusal shows the call itself clearing the
    // pointer.
    void* bits = reinterpret_cast<void*>(1);
    struct Case {
        const char* name;
        int bitCount, width, height;
        DWORD compression;
    };
    // Each case breaks one thing. RLE comes with 24 bits, a depth accepted elsewhere, so the
    // compression is what is refused. The wide one would need only 4 MB, while 200000 x 200000
    // pixels of 4 bytes are 160 billion bytes, far past 32 bits.
    const Case cases[] = {{"8-bit", 8, 4, 4, BI_RGB},        {"no width", 32, 0, 4, BI_RGB},
                          {"no height", 32, 4, 0, BI_RGB},    {"RLE", 24, 4, 4, BI_RLE8},
                          {"too wide", 32, 1 << 20, 1, BI_RGB}, {"too big", 32, 200000, 200000, BI_RGB}};
    for (const Case& k : cases) {
        bi.bmiHeader.biBitCount = WORD(k.bitCount);
        bi.bmiHeader.biWidth = k.width;
        bi.bmiHeader.biHeight = k.height;
        bi.bmiHeader.biCompression = k.compression;
        EXPECT_EQ(CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << k.name;
        EXPECT_EQ(bits, nullptr) << k.name;
    }
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
    // A bitmap goes into one DC at a time, and only into a memory DC.
    HBITMAP bm = CreateCompatibleBitmap(dc_, 4, 4);
    HDC second = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(dc_, bm), nullptr);
    // The bitmap is still held by dc_, so the second DC must refuse it.
    EXPECT_EQ(SelectObject(second, bm), nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP another = CreateCompatibleBitmap(dc_, 4, 4);
    EXPECT_EQ(SelectObject(screen, another), nullptr);
    ReleaseDC(nullptr, screen);
    DeleteDC(second);
    DeleteDC(dc_);
    // Keeps TearDown from deleting the DC a second time.
    dc_ = nullptr;
    EXPECT_TRUE(DeleteObject(bm)) << "deleting the DC gives its bitmap free";
    // Never successfully selected, so it can be deleted at once; neither of these bitmaps is in
    // bitmaps_, which is why the test frees them itself.
    EXPECT_TRUE(DeleteObject(another));
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(0x99), 0, 0), CLR_INVALID);
}

}  // namespace
}  // namespace kavo::test
