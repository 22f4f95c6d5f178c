// Drawing a canvas in bands of rows on several threads: when it bands, and that the bands paint
// the pixels of one pass (within Cairo's rounding of a cut anti-aliased edge), whatever crosses
// their edges.
#include "draw/band_plan.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "tests/support/emf_builder.h"
#include "tests/support/wmf_builder.h"
#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

constexpr int kSide = 300;  // four bands of 75 rows: edges at 75, 150 and 225

// Short strokes scattered over the canvas, enough of them that the picture is worth banding.
void Scatter(EmfBuilder& e, int count) {
    for (int i = 0; i < count; ++i) {
        const int x = (i * 37) % 290, y = (i * 53) % 290;
        e.Add(EMR_MOVETOEX, Payload().Pt(x, y));
        e.Add(EMR_LINETO, Payload().Pt(x + 9, y + 4));
    }
}

enum class Extra { None, Bitmap, Text, Flood };

// Everything whose pixels could come out differently near a band's edge: a wide mitred pen
// whose corner reaches into the next band, a hatched brush (its tile anchored to the canvas),
// an exclusive-or fill (drawn through the device's own coverage mask) and a clip; then, when
// asked, what keeps a picture to one pass.
std::vector<std::uint8_t> AcrossBands(Extra extra = Extra::None) {
    EmfBuilder e;
    e.Bounds(0, 0, kSide - 1, kSide - 1).Frame(0, 0, 7937, 7937).Handles(5);
    Scatter(e, 600);
    const std::uint32_t miterPen = 0x10000 | 0x200 | 0x2000;  // geometric, flat ends, mitred
    e.Add(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, miterPen, 9, 0, 0x0000C0, 0, 0});
    e.Add(EMR_SELECTOBJECT, {1});
    e.Add(EMR_POLYLINE16,
          Payload().Rect(0, 0, 0, 0).U32(3).Pt16(20, 60).Pt16(60, 73).Pt16(100, 60));
    e.Add(EMR_CREATEBRUSHINDIRECT, {2, 2 /* BS_HATCHED */, 0x008000, 5 /* HS_DIAGCROSS */});
    e.Add(EMR_SELECTOBJECT, {2});
    e.Add(EMR_ELLIPSE, Payload().Rect(120, 100, 260, 200));
    e.Add(EMR_SETROP2, {7});  // R2_XORPEN
    e.Add(EMR_CREATEBRUSHINDIRECT, {3, 0, 0xFF00FF, 0});
    e.Add(EMR_SELECTOBJECT, {3});
    e.Add(EMR_POLYGON16,
          Payload().Rect(0, 0, 0, 0).U32(3).Pt16(30, 140).Pt16(110, 230).Pt16(10, 240));
    e.Add(EMR_SETROP2, {13});  // R2_COPYPEN
    e.Add(EMR_INTERSECTCLIPRECT, Payload().Rect(150, 210, 280, 290));
    e.Add(EMR_ELLIPSE, Payload().Rect(140, 200, 290, 299));
    e.Add(EMR_EXTSELECTCLIPRGN, {0, 5 /* RGN_COPY */});
    if (extra == Extra::Text) {
        Payload font{4};
        font.S32(-30).S32(0).S32(0).S32(0).S32(700);
        font.U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
        std::u16string face = u"Arial";
        face.resize(32, u'\0');
        e.Add(EMR_EXTCREATEFONTINDIRECTW, font.Utf16(face));
        e.Add(EMR_SELECTOBJECT, {4});
        const std::u16string text = u"Bands";
        e.Add(EMR_EXTTEXTOUTW, Payload()
                                   .Rect(0, 0, 0, 0)
                                   .U32(GM_COMPATIBLE)
                                   .F32(1)
                                   .F32(1)
                                   .S32(160)
                                   .S32(62)
                                   .U32(std::uint32_t(text.size()))
                                   .U32(76)
                                   .U32(0)
                                   .Rect(0, 0, 0, 0)
                                   .U32(0)
                                   .Utf16(text)
                                   .Align4());
    }
    if (extra == Extra::Flood) {
        // Fills the canvas's background from a corner: every band's pixels depend on it.
        e.Add(EMR_EXTFLOODFILL, Payload().Pt(1, 1).U32(0xFFFFFF).U32(FLOODFILLSURFACE));
    }
    if (extra == Extra::Bitmap) {
        // EMR_STRETCHDIBITS of one white pixel, out of the way.
        const auto header = DibHeader(1, 1, 32, 0);
        Payload p;
        p.Rect(0, 0, 0, 0).S32(0).S32(0).S32(0).S32(0).S32(1).S32(1);
        p.U32(80).U32(std::uint32_t(header.size())).U32(80 + std::uint32_t(header.size())).U32(4);
        p.U32(0).U32(0x00CC0020).S32(1).S32(1).Bytes(header).U32(0xFFFFFF);
        e.Add(EMR_STRETCHDIBITS, p);
    }
    return e.Build();
}

draw::Picture Open(const std::vector<std::uint8_t>& bytes) {
    draw::Picture p;
    std::string why;
    EXPECT_TRUE(draw::OpenPicture(bytes, &p, &why)) << why;
    return p;
}

std::vector<std::uint8_t> Pixels(const draw::Picture& p, bool exact, int threads) {
    draw::RenderSettings s;
    s.width = s.height = kSide;
    s.exact = exact;
    s.threads = threads;
    bool played = false;
    cairo_surface_t* surface = draw::RenderToImage(p, s, &played);
    EXPECT_TRUE(played);
    cairo_surface_flush(surface);
    const std::size_t n = std::size_t(cairo_image_surface_get_stride(surface)) *
                          cairo_image_surface_get_height(surface);
    const unsigned char* d = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> out(d, d + n);
    cairo_surface_destroy(surface);
    return out;
}

TEST(BandPlan, BandsPaintThePixelsOfOnePass) {
    const draw::Picture p = Open(AcrossBands());
    ASSERT_EQ(draw::BandCount(p, kSide, 4), 4);
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "smooth");
        const auto one = Pixels(p, exact, 1), four = Pixels(p, exact, 4);
        // Not a blank canvas: ink on both sides of every band edge.
        const int stride = int(one.size() / kSide);
        for (int edge : {74, 75, 149, 150, 224, 225}) {
            int ink = 0;
            for (int x = 0; x < kSide; ++x) {
                std::uint32_t v;
                std::memcpy(&v, one.data() + std::size_t(edge) * stride + std::size_t(x) * 4, 4);
                ink += (v & 0xFFFFFF) != 0xFFFFFF;
            }
            EXPECT_GT(ink, 0) << "row " << edge;
        }
        // Exact: the same bytes. Smooth: Cairo may round a shape's grey edge that a band cuts
        // a few levels apart, never more.
        ASSERT_EQ(one.size(), four.size());
        const int tolerance = exact ? 0 : 4;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < one.size(); ++i) differing += std::abs(one[i] - four[i]) > tolerance;
        EXPECT_EQ(differing, 0u);
    }
}

TEST(BandPlan, StopsEveryBandWhenTheProgressHookSaysStop) {
    const draw::Picture p = Open(AcrossBands());
    draw::RenderSettings s;
    s.width = s.height = kSide;
    s.threads = 4;
    int calls = 0;
    s.progress = [&](std::uint64_t) { return ++calls < 100; };
    bool played = true, interrupted = false;
    cairo_surface_t* surface = draw::RenderToImage(p, s, &played, &interrupted);
    ASSERT_NE(surface, nullptr);
    cairo_surface_destroy(surface);
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(played);
    EXPECT_EQ(calls, 100);  // the hook runs on one band's player only
}

TEST(BandPlan, BandsOnlyLargeDrawingsWithoutBitmapsOrText) {
    const draw::Picture drawing = Open(AcrossBands());
    const draw::Picture withBitmap = Open(AcrossBands(Extra::Bitmap));
    const draw::Picture withText = Open(AcrossBands(Extra::Text));
    const draw::Picture withFlood = Open(AcrossBands(Extra::Flood));
    EmfBuilder small;
    small.Bounds(0, 0, kSide - 1, kSide - 1).Frame(0, 0, 7937, 7937);
    Scatter(small, 10);
    const draw::Picture tiny = Open(small.Build());
    // Windows metafiles as large: strokes alone, or with a DIB blit or text among them.
    auto wmf = [](Extra extra) {
        WmfBuilder w;
        w.SetWindowExt(kSide, kSide);
        for (int i = 0; i < 2000; ++i) w.LineTo(i % 290, (i * 7) % 290);
        if (extra == Extra::Bitmap) {
            Bytes dib = DibHeader(1, 1, 32);
            dib.insert(dib.end(), {0xFF, 0xFF, 0xFF, 0});
            w.DibStretchBlt(0, 0, 1, 1, 0, 0, 1, 1, dib);
        } else if (extra == Extra::Text) {
            w.TextOut(10, 10, "x");
        } else if (extra == Extra::Flood) {
            w.Words(META_FLOODFILL, {0x00FF, 0x00FF, 1, 1});  // colour (two words), y, x
        }
        return Open(w.Build());
    };
    const draw::Picture wmfDrawing = wmf(Extra::None), wmfWithBlit = wmf(Extra::Bitmap),
                        wmfWithText = wmf(Extra::Text), wmfWithFlood = wmf(Extra::Flood);

    struct Case {
        const char* name;
        const draw::Picture* picture;
        int rows, cpus, bands;
    } cases[] = {
        {"a drawing on four processors", &drawing, kSide, 4, 4},
        {"at most eight bands", &drawing, 2000, 64, 8},
        {"bands of at least 64 rows", &drawing, 200, 8, 3},
        {"a short canvas", &drawing, 127, 8, 1},
        {"one processor", &drawing, kSide, 1, 1},
        {"a small picture", &tiny, kSide, 8, 1},
        {"an EMF with a bitmap", &withBitmap, kSide, 8, 1},
        {"an EMF with text", &withText, kSide, 8, 1},
        {"an EMF with a flood fill", &withFlood, kSide, 8, 1},
        {"a WMF drawing", &wmfDrawing, kSide, 8, 4},
        {"a WMF with a bitmap", &wmfWithBlit, kSide, 8, 1},
        {"a WMF with text", &wmfWithText, kSide, 8, 1},
        {"a WMF with a flood fill", &wmfWithFlood, kSide, 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw::BandCount(*c.picture, c.rows, c.cpus), c.bands) << c.name;
    }
}

}  // namespace
}  // namespace kavo::test
