// The WMF that GetWinMetaFileBits makes of an EMF, drawn by the raster device beside the EMF
// itself: geometry and text finer than a pixel land where the EMF puts them, at the picture's
// own size and enlarged, and a cosmetic pen stays one pixel wide however large it is drawn.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "tests/unit/draw/canvas.h"
#include "tests/unit/wmfrec/wmf_reading.h"

namespace kavo::test {
namespace {

// The picture drawn onto a w x h canvas, the aliased way, as 0xRRGGBB pixels.
std::vector<std::uint32_t> Drawn(const std::vector<std::uint8_t>& bytes, int w, int h) {
    draw::Picture picture;
    std::string why;
    EXPECT_TRUE(draw::OpenPicture(bytes, &picture, &why)) << why;
    draw::RenderSettings s;
    s.width = w, s.height = h, s.exact = true;
    bool played = false;
    cairo_surface_t* image = draw::RenderToImage(picture, s, &played);
    EXPECT_TRUE(played);
    std::vector<std::uint32_t> px;
    if (image == nullptr) return px;
    cairo_surface_flush(image);
    const auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) px.push_back(row[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(image);
    return px;
}

int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n + int(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

int Inked(const std::vector<std::uint32_t>& a) {
    int n = 0;
    for (std::uint32_t v : a) n += v != 0xFFFFFF;
    return n;
}

// Rows of the two drawings side by side ('#' ink, '.' white), for a failure to show.
std::string Beside(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int w,
                   int rows) {
    std::string s;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < w; ++x) s += a[std::size_t(y) * w + x] == 0xFFFFFF ? '.' : '#';
        s += "   ";
        for (int x = 0; x < w; ++x) s += b[std::size_t(y) * w + x] == 0xFFFFFF ? '.' : '#';
        s += '\n';
    }
    return s;
}

// A 100-pixel picture drawn in quarter pixels (window 400, viewport 100): thin bars 0.5 pixel
// wide every 1.25 pixels, a triangle with corners between pixels, and text whose font is 10.5
// pixels high with advances of 7.25 to 8.25 pixels.
std::vector<std::uint8_t> QuarterPixelPicture() {
    EmfBuilder b;
    b.Handles(3);
    b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    b.Add(EMR_SETWINDOWEXTEX, Payload().Pt(400, 400));
    b.Add(EMR_SETVIEWPORTEXTEX, Payload().Pt(100, 100));
    b.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x0000FF, 0});
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_SELECTOBJECT, {0x80000000u | NULL_PEN});
    // The bars are polygons: an EMF plays in the advanced graphics mode, where a rectangle
    // covers its right and bottom edges, and a WMF reader leaves them out whatever the grid.
    for (int i = 0; i < 24; ++i) {
        const std::int16_t l = std::int16_t(21 + 5 * i), r = std::int16_t(l + 2);
        b.Add(EMR_POLYGON16,
              Payload().Rect(0, 0, 0, 0).U32(4).Pt16(l, 10).Pt16(r, 10).Pt16(r, 90).Pt16(l, 90));
    }
    b.Add(EMR_POLYGON16,
          Payload().Rect(0, 0, 0, 0).U32(3).Pt16(201, 37).Pt16(389, 150).Pt16(230, 371));
    Payload font{2};
    font.S32(-42).S32(0).S32(0).S32(0).S32(400).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    std::u16string face = u"Arial";
    face.resize(32, u'\0');
    font.Utf16(face);
    b.Add(EMR_EXTCREATEFONTINDIRECTW, font);
    b.Add(EMR_SELECTOBJECT, {2});
    b.Add(EMR_SETBKMODE, {1});  // TRANSPARENT
    const std::u16string text = u"WWIIWW";
    const std::vector<std::int32_t> dx = {31, 29, 33, 30, 32, 29};
    Payload t;
    t.Rect(0, 0, 0, 0).U32(GM_COMPATIBLE).F32(1).F32(1);
    t.S32(17).S32(300).U32(std::uint32_t(text.size())).U32(76).U32(0).Rect(0, 0, 0, 0);
    t.U32(76 + ((2 * std::uint32_t(text.size()) + 3) & ~3u)).Utf16(text).Align4();
    for (std::int32_t d : dx) t.S32(d);
    b.Add(EMR_EXTTEXTOUTW, t);
    return b.Build();
}

// Written one unit a pixel, the stripes rounded to whole pixels (0 or 1 wide at the picture's
// size, 0 or 4 wide four times larger), the triangle's corners moved and the text re-spaced and
// resized: 6 % of the ink differed at the picture's size, 16 % four times larger. On the finer
// grid every edge lands where the EMF's does, within a pixel's rounding.
TEST(ConvertedWmf, SubPixelGeometryAndTextLandWhereTheEmfPutsThem) {
    const auto emf = QuarterPixelPicture();
    const auto wmf = WinMetaFileBits(emf);
    ASSERT_FALSE(wmf.empty());
    const struct {
        const char* name;
        int size;
        double share;  // of the inked pixels that may differ
    } cases[] = {// Exact text realises both fonts at whole pixels and rounds every advance, as
                 // the platform does: the EMF's 10.5-pixel font and the WMF's converted one may
                 // land a pixel apart at the picture's size.
                 {"natural size", 100, 0.06},
                 {"four times larger", 400, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = Drawn(emf, c.size, c.size), b = Drawn(wmf, c.size, c.size);
        ASSERT_EQ(a.size(), b.size());
        const int ink = Inked(a);
        ASSERT_GT(ink, c.size * c.size / 20);
        EXPECT_LE(Differing(a, b), ink * c.share) << Beside(a, b, c.size, c.size / 8);
    }
}

// A cosmetic pen (width 0, or PS_COSMETIC) draws one pixel wide however large the picture is
// drawn; on a grid of many units a pixel it must not become a pen of some units' width.
TEST(ConvertedWmf, CosmeticPensStayOnePixelWideWhenEnlarged) {
    constexpr std::uint32_t kCosmetic = 0;
    for (bool ext : {false, true}) {
        SCOPED_TRACE(ext ? "PS_COSMETIC" : "width 0");
        EmfBuilder b;
        b.Handles(2);
        if (ext) {
            b.Add(EMR_EXTCREATEPEN, Payload()
                                        .U32(1)
                                        .U32(0)
                                        .U32(0)
                                        .U32(0)
                                        .U32(0)
                                        .U32(kCosmetic)
                                        .U32(1)
                                        .U32(0)
                                        .U32(0)
                                        .U32(0)
                                        .U32(0));
        } else {
            b.Add(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(0, 0).U32(0));
        }
        b.Add(EMR_SELECTOBJECT, {1});
        b.Add(EMR_MOVETOEX, Payload().Pt(10, 50));
        b.Add(EMR_LINETO, Payload().Pt(90, 50));
        const auto a = Drawn(WinMetaFileBits(b.Build()), 400, 400);
        ASSERT_EQ(a.size(), 400u * 400u);
        int rows = 0;
        for (int y = 0; y < 400; ++y) rows += a[std::size_t(y) * 400 + 200] != 0xFFFFFF;
        EXPECT_EQ(rows, 1);
    }
}

}  // namespace
}  // namespace kavo::test
