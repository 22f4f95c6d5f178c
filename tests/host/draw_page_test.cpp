// A host that shows a page: it loads a picture through the module and draws the page's
// enhanced metafile with the platform library's calls into a DIB section of its own, as it
// would on the original platform; the pixels hold the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "boundary/image_page.h"
#include "tests/support/test_host.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

// A placeable picture of 2 x 1 inches: a red rectangle on the left half, a black diagonal from
// the top-left corner to the bottom-right one.
Bytes Picture() {
    WmfBuilder w;
    w.SetWindowOrg(0, 0).SetWindowExt(2000, 1000);
    w.CreateBrush(0, 0x0000FF).SelectObject(0);
    w.CreatePen(5, 0, 0).SelectObject(1);  // PS_NULL
    w.Rectangle(0, 0, 1000, 1000);
    w.CreatePen(0, 0, 0).SelectObject(2);
    w.DeleteObject(1);
    w.MoveTo(1000, 0).LineTo(2000, 1000);
    return Placeable(w.Build(), 0, 0, 2000, 1000, 1000);
}

std::uint32_t At(const void* bits, int width, int x, int y) {
    return static_cast<const std::uint32_t*>(bits)[std::size_t(y) * width + x] & 0xFFFFFF;
}

TEST(DrawPage, ALoadedPageDrawsIntoTheHostsDibSection) {
    LoadedModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    TestHost host;
    host.UseMemorySource(Picture());
    ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
    ASSERT_EQ(host.io.pages.count, 1u);
    HENHMETAFILE emf = host.io.pages.data[0]->emf;
    ASSERT_NE(emf, nullptr);

    constexpr int W = 200, H = 100;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    ASSERT_NE(old, nullptr);
    std::memset(bits, 0xFF, std::size_t(W) * H * 4);
    const RECT r{0, 0, W, H};
    EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &r));

    EXPECT_EQ(At(bits, W, 50, 50), 0xFF0000u) << "the red half";
    EXPECT_EQ(At(bits, W, 20, 90), 0xFF0000u);
    EXPECT_EQ(At(bits, W, 150, 20), 0xFFFFFFu) << "white beside the line";
    int dark = 0;  // the diagonal: one dark pixel or so in each column of the right half
    for (int x = 110; x < 190; ++x)
        for (int y = 0; y < H; ++y) dark += At(bits, W, x, y) == 0;
    EXPECT_GE(dark, 70);
    EXPECT_LE(dark, 170);
    EXPECT_EQ(GetPixel(dc, 50, 50), COLORREF(0x0000FF));

    // The same pixels through GetDIBits, bottom-up as a host asks for them by default.
    bi.bmiHeader.biHeight = H;
    std::vector<std::uint32_t> copy(std::size_t(W) * H);
    EXPECT_EQ(GetDIBits(dc, dib, 0, H, copy.data(), &bi, DIB_RGB_COLORS), H);
    EXPECT_EQ(copy[std::size_t(H - 1 - 50) * W + 50] & 0xFFFFFF, 0xFF0000u);

    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_TRUE(DeleteDC(dc));
    host.io.pages.truncate(0);
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
}

}  // namespace
}  // namespace kavo::test
