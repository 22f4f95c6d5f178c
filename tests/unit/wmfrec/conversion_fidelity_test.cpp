// EMF records whose WMF form drew differently from the EMF: each case is a small picture built
// here with the records that showed the difference, converted through GetWinMetaFileBits as a
// caller converts it, and the WMF's own records (after the embedded copy) read back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/bytes.h"
#include "tests/unit/wmfrec/wmf_reading.h"

namespace {

using kavo::test::AfterEmbedding;
using kavo::test::DibBits;
using kavo::test::DibHeader;
using kavo::test::EmfBuilder;
using kavo::test::kGrid;
using kavo::test::Payload;
using kavo::test::WinMetaFileBits;
using kavo::test::WmfRecord;

constexpr std::uint32_t kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kBlackness = 0x00000042,
                        kDstInvert = 0x00550009, kSrcCopy = 0x00CC0020;

// The default picture of EmfBuilder is drawn for the default display, so each of its logical
// units is kGrid units of the WMF.
std::vector<WmfRecord> Drawing(EmfBuilder& b) {
    return AfterEmbedding(WinMetaFileBits(b.Build()));
}

const WmfRecord* First(const std::vector<WmfRecord>& records, std::uint16_t function) {
    for (const WmfRecord& r : records) {
        if (r.function == function) return &r;
    }
    return nullptr;
}

// EMR_BITBLT (stretch false) or EMR_STRETCHBLT at (10, 20) sized 30 x 40, with a 2 x 2 24-bit
// source bitmap when `withBitmap`.
Payload Blit(bool stretch, std::uint32_t rop, bool withBitmap) {
    const std::uint32_t fixed = stretch ? 108 : 100;
    const auto header = DibHeader(2, 2, 24), bits = DibBits(2, 2, 24, 0x80);
    Payload p;
    p.Rect(10, 20, 39, 59).S32(10).S32(20).S32(30).S32(40).U32(rop).S32(0).S32(0);
    p.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0);
    if (withBitmap) {
        const auto cbBmi = static_cast<std::uint32_t>(header.size());
        p.U32(fixed).U32(cbBmi).U32(fixed + cbBmi).U32(static_cast<std::uint32_t>(bits.size()));
    } else {
        p.U32(0).U32(0).U32(0).U32(0);
    }
    if (stretch) p.S32(2).S32(2);
    if (withBitmap) p.Bytes(header).Bytes(bits);
    return p;
}

// A blit whose raster operation reads no source paints with the brush alone: the WMF form is
// META_PATBLT with the selected brush, for EMR_STRETCHBLT as for EMR_BITBLT and whether or not
// the record carries a bitmap (it used to be dropped, or drawn as the bitmap).
TEST(EmfToWmfFidelity, BlitsWithoutASourceBecomePatternBlits) {
    struct Case {
        const char* name;
        bool stretch;
        std::uint32_t rop;
        bool withBitmap;
    } cases[] = {
        {"BITBLT PATCOPY, no bitmap", false, kPatCopy, false},
        {"STRETCHBLT PATCOPY, no bitmap", true, kPatCopy, false},
        {"STRETCHBLT PATINVERT with a bitmap", true, kPatInvert, true},
        {"BITBLT BLACKNESS with a bitmap", false, kBlackness, true},
        {"STRETCHBLT DSTINVERT, no bitmap", true, kDstInvert, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder b;
        b.Handles(2);
        b.Add(EMR_CREATEBRUSHINDIRECT, Payload().U32(1).U32(0).U32(0x0000FF00).U32(0));
        b.Add(EMR_SELECTOBJECT, {1});
        b.Add(c.stretch ? EMR_STRETCHBLT : EMR_BITBLT, Blit(c.stretch, c.rop, c.withBitmap));
        const auto d = Drawing(b);
        EXPECT_EQ(First(d, META_STRETCHDIB), nullptr);
        const WmfRecord* brush = First(d, META_CREATEBRUSHINDIRECT);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->U32(2), 0x0000FF00u);  // the brush selected is the one painted with
        ASSERT_NE(First(d, META_PATBLT), nullptr);
        const WmfRecord& pat = *First(d, META_PATBLT);
        EXPECT_LT(brush, &pat);
        EXPECT_EQ(pat.U32(0), c.rop);
        // height, width, y, x
        EXPECT_EQ((std::vector<int>{pat.W(2), pat.W(3), pat.W(4), pat.W(5)}),
                  (std::vector<int>{40 * kGrid, 30 * kGrid, 20 * kGrid, 10 * kGrid}));
    }
}

// Programs end many pictures with a blit whose operation leaves the destination as it is
// (0x00AA0029); written as META_PATBLT, some readers painted it as a fill with the brush over the
// whole picture. A record without effect is not written.
TEST(EmfToWmfFidelity, BlitsThatLeaveTheDestinationAloneWriteNothing) {
    constexpr std::uint32_t kLeaveDestination = 0x00AA0029;
    for (bool stretch : {false, true}) {
        SCOPED_TRACE(stretch ? "STRETCHBLT" : "BITBLT");
        EmfBuilder b;
        b.Add(stretch ? EMR_STRETCHBLT : EMR_BITBLT, Blit(stretch, kLeaveDestination, false));
        const auto d = Drawing(b);
        EXPECT_EQ(First(d, META_PATBLT), nullptr);
    }
}

TEST(EmfToWmfFidelity, BlitsThatReadTheirSourceStayBitmaps) {
    EmfBuilder b;
    b.Add(EMR_STRETCHBLT, Blit(true, kSrcCopy, true));
    const auto d = Drawing(b);
    EXPECT_EQ(First(d, META_PATBLT), nullptr);
    const WmfRecord* dib = First(d, META_STRETCHDIB);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->U32(0), kSrcCopy);
}

}  // namespace

namespace {

using kavo::test::EmfBuilder;
using kavo::test::kGrid;
using kavo::test::Payload;
using kavo::test::WmfRecord;

struct Vertex {
    std::int32_t x, y;
    std::uint8_t r, g, b;
};

Payload GradientFill(std::uint32_t mode, const std::vector<Vertex>& vertices,
                     const std::vector<std::uint32_t>& meshes) {
    const std::uint32_t perMesh = mode == 2 ? 3 : 2;
    Payload p;
    p.Rect(0, 0, -1, -1).U32(static_cast<std::uint32_t>(vertices.size()));
    p.U32(static_cast<std::uint32_t>(meshes.size() / perMesh)).U32(mode);
    for (const Vertex& v : vertices) {
        p.S32(v.x).S32(v.y).U16(std::uint16_t(v.r << 8)).U16(std::uint16_t(v.g << 8));
        p.U16(std::uint16_t(v.b << 8)).U16(0);
    }
    for (std::uint32_t m : meshes) p.U32(m);
    return p;
}

std::vector<WmfRecord> Converted(EmfBuilder& b) {
    return kavo::test::AfterEmbedding(kavo::test::WinMetaFileBits(b.Build()));
}

// EMR_GRADIENTFILL has no WMF form and was dropped: a rectangle is written as a bitmap of its
// colours, one sample per pixel along the gradient (not per unit of the finer WMF grid: the
// bitmap stays the size the device shows), stretched over the rectangle.
TEST(EmfToWmfFidelity, GradientRectanglesBecomeStretchedColourBitmaps) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::int32_t width, height;  // of the bitmap
    } cases[] = {{"across", 0, 40, 1}, {"down", 1, 1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder b;
        // The second vertex is the upper left one: the colours follow the vertices, not their
        // order.
        b.Add(EMR_GRADIENTFILL,
              GradientFill(c.mode, {{50, 30, 255, 0, 0}, {10, 10, 0, 0, 255}}, {0, 1}));
        const auto d = Converted(b);
        const WmfRecord* dib = nullptr;
        for (const WmfRecord& r : d) {
            if (r.function == META_STRETCHDIB) dib = &r;
        }
        ASSERT_NE(dib, nullptr);
        // Destination height, width, y, x.
        EXPECT_EQ((std::vector<int>{dib->W(7), dib->W(8), dib->W(9), dib->W(10)}),
                  (std::vector<int>{20 * kGrid, 40 * kGrid, 10 * kGrid, 10 * kGrid}));
        const std::uint8_t* bmi = dib->params.data() + 22;
        EXPECT_EQ(kavo::engine::GetS32(bmi + 4), c.width);
        EXPECT_EQ(kavo::engine::GetS32(bmi + 8), c.height);
        EXPECT_EQ(kavo::engine::Get16(bmi + 14), 24);
        // The first pixel in memory: the blue end across; the bottom row (the red end) down.
        const std::uint8_t* first = bmi + 40;
        const bool blueEnd = c.mode == 0;
        EXPECT_GT(first[blueEnd ? 0 : 2], 240);
        EXPECT_LT(first[blueEnd ? 2 : 0], 15);
    }
}

// A triangle is cut into pieces of one colour each, filled without an outline; the DC's own pen
// and brush are selected again after, and every piece's brush is deleted.
TEST(EmfToWmfFidelity, GradientTrianglesBecomePiecesOfOneColour) {
    EmfBuilder b;
    b.Handles(2);
    b.Add(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(3, 0).U32(0x00123456));
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_GRADIENTFILL,
          GradientFill(2, {{0, 0, 255, 0, 0}, {80, 0, 0, 255, 0}, {0, 80, 0, 0, 255}}, {0, 1, 2}));
    const auto d = Converted(b);
    std::size_t polygons = 0, brushes = 0, deleted = 0;
    double area = 0;
    std::vector<std::uint32_t> colours;
    for (const WmfRecord& r : d) {
        if (r.function == META_POLYGON) {
            ++polygons;
            ASSERT_EQ(r.W(0), 3);
            area += std::abs((r.W(3) - r.W(1)) * (r.W(6) - r.W(2)) -
                             (r.W(5) - r.W(1)) * (r.W(4) - r.W(2))) /
                    2.0;
        } else if (r.function == META_CREATEBRUSHINDIRECT) {
            ++brushes;
            colours.push_back(r.U32(2));
        } else if (r.function == META_DELETEOBJECT) {
            ++deleted;
        }
    }
    EXPECT_GT(polygons, 100u);
    EXPECT_NEAR(area / (kGrid * kGrid), 80 * 80 / 2.0, 80.0);  // the pieces tile the triangle
    EXPECT_EQ(deleted, brushes);
    // Near the red corner the pieces are red, near the blue corner blue.
    ASSERT_FALSE(colours.empty());
    EXPECT_GT(colours.front() & 0xFF, 200u);
    EXPECT_GT(colours.back() >> 16 & 0xFF, 200u);
    // The pen of the DC is selected again: the last selection before the brushes' deletion.
    std::size_t lastPenSelect = 0, nullPen = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i].function == META_CREATEPENINDIRECT && d[i].W(0) == 5) nullPen = i;
        if (d[i].function == META_SELECTOBJECT && d[i].W(0) == 0) lastPenSelect = i;
    }
    EXPECT_GT(nullPen, 0u);
    EXPECT_GT(lastPenSelect, nullPen);
}

TEST(EmfToWmfFidelity, GradientFillsThatDeclareMoreThanTheyHoldDrawNothing) {
    const std::vector<Vertex> two = {{0, 0, 255, 0, 0}, {10, 10, 0, 0, 255}};
    struct Case {
        const char* name;
        Payload payload;
    } cases[] = {
        {"a mesh names a missing vertex", GradientFill(0, two, {0, 2})},
        {"an unknown mode", GradientFill(3, two, {0, 1})},
        {"more meshes declared than held", Payload()
                                               .Rect(0, 0, -1, -1)
                                               .U32(2)
                                               .U32(0x40000000)
                                               .U32(0)
                                               .Bytes(GradientFill(0, two, {}).bytes())},
    };
    // SetEnhMetaFileBits refuses such records; the recorder, fed directly, must not trust them
    // either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavo::test::Recording rec;
        rec(EMR_GRADIENTFILL, c.payload);
        for (const WmfRecord& r : rec.Drawing()) {
            EXPECT_NE(r.function, META_STRETCHDIB);
            EXPECT_NE(r.function, META_POLYGON);
        }
    }
}

// Under an anisotropic mapping the platform widens a pen by the x axis's scale alone (Wine draws
// a width-6 pen 6 pixels wide when the mapping is three times taller, 18 when three times wider);
// the WMF's pen was the mean of both scales, too wide in one case and too narrow in the other.
TEST(EmfToWmfFidelity, PenWidthsFollowTheMappingsXScale) {
    struct Case {
        const char* name;
        std::int32_t viewportX, viewportY;
        int width;
    } cases[] = {{"taller", 100, 300, 6}, {"wider", 300, 100, 18}, {"both", 200, 200, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder b;
        b.Handles(2);
        b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
        b.Add(EMR_SETWINDOWEXTEX, Payload().Pt(100, 100));
        b.Add(EMR_SETVIEWPORTEXTEX, Payload().Pt(c.viewportX, c.viewportY));
        b.Add(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(6, 0).U32(0));
        b.Add(EMR_SELECTOBJECT, {1});
        b.Add(EMR_MOVETOEX, Payload().Pt(10, 10));
        b.Add(EMR_LINETO, Payload().Pt(20, 10));
        const auto d = Converted(b);
        const WmfRecord* pen = nullptr;
        for (const WmfRecord& r : d) {
            if (r.function == META_CREATEPENINDIRECT) pen = &r;
        }
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->W(1), c.width * kGrid);
    }
}

// On the finer grid a pen's width is kept to a fraction of a pixel; a cosmetic pen (width 0, or
// PS_COSMETIC) is one pixel wide whatever the mapping and stays width 0, and a pen thinner
// than a unit is one unit, never nothing (width 0 would make it cosmetic).
TEST(EmfToWmfFidelity, PenWidthsKeepTheirFractionAndCosmeticPensStayCosmetic) {
    constexpr std::uint32_t kGeometric = 0x00010000;
    struct Case {
        const char* name;
        bool ext;
        std::uint32_t style;
        std::int32_t width;
        std::int32_t window;  // logical units across the 100-pixel viewport
        int written;
    } cases[] = {
        {"width 0", false, 0, 0, 100, 0},
        {"width 0 under a magnifying mapping", false, 0, 0, 10, 0},
        {"cosmetic, width 1", true, 0, 1, 10, 0},
        {"one pixel", false, 0, 1, 100, kGrid},
        {"width 1 at a quarter pixel a unit", false, 0, 1, 400, 4},  // 15 / 4 = 3.75
        {"geometric 3 at a quarter pixel", true, kGeometric, 3, 400, 11},  // 11.25
        {"thinner than a unit", false, 0, 1, 10000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder b;
        b.Handles(2);
        b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
        b.Add(EMR_SETWINDOWEXTEX, Payload().Pt(c.window, c.window));
        b.Add(EMR_SETVIEWPORTEXTEX, Payload().Pt(100, 100));
        if (c.ext) {
            b.Add(EMR_EXTCREATEPEN, Payload()
                                        .U32(1)
                                        .U32(0)
                                        .U32(0)
                                        .U32(0)
                                        .U32(0)
                                        .U32(c.style)
                                        .U32(static_cast<std::uint32_t>(c.width))
                                        .U32(0)
                                        .U32(0x0000FF)
                                        .U32(0)
                                        .U32(0));
        } else {
            b.Add(EMR_CREATEPEN, Payload().U32(1).U32(c.style).Pt(c.width, 0).U32(0x0000FF));
        }
        b.Add(EMR_SELECTOBJECT, {1});
        b.Add(EMR_MOVETOEX, Payload().Pt(0, 1));
        b.Add(EMR_LINETO, Payload().Pt(c.window / 2, 1));
        const auto d = Converted(b);
        const WmfRecord* pen = First(d, META_CREATEPENINDIRECT);
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->W(1), c.written);
    }
}

// EMR_EXTTEXTOUTW at (x, y) with one advance (and, with ETO_PDY, one offset across the baseline)
// per character.
Payload Text(std::int32_t x, std::int32_t y, const std::u16string& text,
             const std::vector<std::int32_t>& dx, bool pdy) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const std::uint32_t stringBytes = (2 * n + 3) & ~3u;
    Payload p;
    p.Rect(0, 0, -1, -1).U32(GM_COMPATIBLE).F32(1).F32(1);
    p.Pt(x, y).U32(n).U32(76).U32(pdy ? 0x2000 : 0).Rect(0, 0, 0, 0).U32(76 + stringBytes);
    p.Utf16(text).Align4();
    for (std::int32_t v : dx) p.S32(v);
    return p;
}

// WMF text has no offsets across the baseline (ETO_PDY): they were lost, and with them where
// text at the current position (TA_UPDATECP) goes on. Each character is written at its own
// place, from the current position, and the position moves to where the file's text ends.
TEST(EmfToWmfFidelity, TextOffsetsAcrossTheBaselinePlaceEachCharacter) {
    constexpr std::uint32_t kUpdateCp = 1, kBaseline = 24;
    EmfBuilder b;
    b.Add(EMR_SETTEXTALIGN, {kUpdateCp | kBaseline});
    b.Add(EMR_MOVETOEX, Payload().Pt(10, 50));
    b.Add(EMR_EXTTEXTOUTW, Text(0, 0, u"hi", {8, 5, 6, 5}, true));
    b.Add(EMR_EXTTEXTOUTW, Text(0, 0, u"h", {7}, false));
    const auto d = Converted(b);
    std::vector<std::vector<int>> texts, moves;
    std::vector<int> aligns;
    for (const WmfRecord& r : d) {
        if (r.function == META_EXTTEXTOUT) texts.push_back({r.W(1), r.W(0), r.W(2)});  // x y n
        if (r.function == META_MOVETO) moves.push_back({r.W(1), r.W(0)});
        if (r.function == META_SETTEXTALIGN) aligns.push_back(r.W(0));
    }
    // "h" at the position, "i" 8 along and 5 up, then the align without TA_UPDATECP put back.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], (std::vector<int>{10 * kGrid, 50 * kGrid, 1}));
    EXPECT_EQ(texts[1], (std::vector<int>{18 * kGrid, 45 * kGrid, 1}));
    EXPECT_EQ(aligns, (std::vector<int>{25, 24, 25}));
    // The next text starts where the first ended: 14 along and 10 up.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (std::vector<int>{24 * kGrid, 40 * kGrid}));
}

// Text at the current position moves it by its advances, in the picture and in the reader: a
// move back to where the text started must be written, though the picture's position was there
// before the text.
TEST(EmfToWmfFidelity, TextAtTheCurrentPositionMovesIt) {
    EmfBuilder b;
    b.Add(EMR_SETTEXTALIGN, {1});
    b.Add(EMR_MOVETOEX, Payload().Pt(10, 50));
    b.Add(EMR_EXTTEXTOUTW, Text(0, 0, u"ab", {10, 12}, false));
    b.Add(EMR_MOVETOEX, Payload().Pt(10, 50));
    b.Add(EMR_LINETO, Payload().Pt(90, 50));
    const auto d = Converted(b);
    std::size_t text = 0, line = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i].function == META_EXTTEXTOUT) text = i;
        if (d[i].function == META_LINETO) line = i;
    }
    ASSERT_LT(text, line);
    bool movedBack = false;
    for (std::size_t i = text; i < line; ++i)
        movedBack |=
            d[i].function == META_MOVETO && d[i].W(1) == 10 * kGrid && d[i].W(0) == 50 * kGrid;
    EXPECT_TRUE(movedBack);
}

// Glyph-index text (ETO_GLYPH_INDEX) was dropped. The glyph numbers become the characters that
// draw them, in the font's code page, where the numbers are known: any glyph of text made with
// a stand-in face itself, the standard first 258 of a face whose stand-in keeps that order
// (Arial, as Liberation Sans). Other glyph text is still dropped: readers have none, and libwmf
// refuses a file that carries it.
TEST(EmfToWmfFidelity, GlyphIndexTextBecomesTheCharactersOfTheFace) {
    const auto glyphText = [](int charset, const std::u16string& face,
                              const std::vector<std::uint16_t>& glyphs) {
        EmfBuilder b;
        b.Handles(2);
        std::u16string name = face;
        name.resize(32, u'\0');
        Payload font;
        font.U32(1).S32(-20).S32(0).S32(0).S32(0).S32(400);
        font.U8(0).U8(0).U8(0).U8(static_cast<std::uint8_t>(charset)).U8(0).U8(0).U8(0).U8(0);
        b.Add(EMR_EXTCREATEFONTINDIRECTW, font.Utf16(name));
        b.Add(EMR_SELECTOBJECT, {1});
        const auto n = static_cast<std::uint32_t>(glyphs.size());
        Payload t;
        t.Rect(0, 0, -1, -1).U32(GM_COMPATIBLE).F32(1).F32(1);
        t.Pt(5, 30).U32(n).U32(76).U32(ETO_GLYPH_INDEX).Rect(0, 0, 0, 0).U32(0);
        for (std::uint16_t g : glyphs) t.U16(g);
        b.Add(EMR_EXTTEXTOUTW, t.Align4());
        const auto d = Converted(b);
        const WmfRecord* r = First(d, META_EXTTEXTOUT);
        if (r == nullptr) return std::pair<int, std::string>{-1, "none"};
        const auto count = static_cast<std::size_t>(r->W(2));
        return std::pair<int, std::string>{
            r->W(3), std::string(r->params.begin() + 8, r->params.begin() + 8 + count)};
    };
    const struct {
        int charset;
        std::u16string face;
        std::vector<std::uint16_t> glyphs;
        int options;
        std::string bytes;
    } cases[] = {
        {0, u"Arial", {36, 68, 3, 171}, 0, "Aa \xE9"},
        {0, u"Liberation Serif", {2088}, 0, "\x80"},      // the euro sign of the face itself
        {177, u"liberation sans", {1280}, 0, "\xE0"},     // Hebrew alef, in its code page
        {0, u"Liberation Sans", {36, 1280}, -1, "none"},  // alef has no Western byte
        {0, u"Arial", {2088}, -1, "none"},                // Arial's own numbering past the standard
        {0, u"Calibri", {36}, -1, "none"},
        {177, u"David", {36}, -1, "none"},  // a face the map does not name                //
                                            // Carlito numbers its glyphs its own way
        {0, u"Liberation Sans", {36, 2600}, -1, "none"},  // a glyph of no tabled character
    };
    for (const auto& c : cases) {
        const auto [options, bytes] = glyphText(c.charset, c.face, c.glyphs);
        EXPECT_EQ(options, c.options) << c.bytes;
        EXPECT_EQ(bytes, c.bytes);
    }
}

// A bitmap under a turning world transform was drawn as the upright box around it. It is
// resampled onto that box, with a mask of the turned picture: the mask with SRCAND, then the
// picture, black outside, with SRCPAINT.
TEST(EmfToWmfFidelity, TurnedBitmapsAreResampledIntoTheirBoxWithAMask) {
    // A 2 x 2 bitmap, stored bottom-up: blue, white below red, green.
    const std::vector<std::uint8_t> bits = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,
                                            0,    0, 0xFF, 0,    0xFF, 0,    0, 0};
    const auto turned = [&](float m11, float m12, float m21, float m22, float dx, float dy) {
        EmfBuilder b;
        b.Add(EMR_SETWORLDTRANSFORM, Payload().F32(m11).F32(m12).F32(m21).F32(m22).F32(dx).F32(dy));
        const auto header = DibHeader(2, 2, 24);
        Payload p;
        p.Rect(0, 0, 99, 99).S32(0).S32(0).S32(0).S32(0).S32(2).S32(2);
        p.U32(80).U32(40).U32(120).U32(static_cast<std::uint32_t>(bits.size()));
        p.U32(DIB_RGB_COLORS).U32(kSrcCopy).S32(20).S32(20).Bytes(header).Bytes(bits);
        b.Add(EMR_STRETCHDIBITS, p);
        std::vector<WmfRecord> dibs;
        for (const WmfRecord& r : Converted(b)) {
            if (r.function == META_STRETCHDIB) dibs.push_back(r);
        }
        return dibs;
    };
    // The colour (blue, green, red) at column u, row v from the top, of a record's 24-bit DIB,
    // and whether the mask of another record is white (outside) there.
    const auto colour = [](const WmfRecord& r, int u, int v) {
        const int w = kavo::engine::GetS32(r.params.data() + 26);
        const int h = kavo::engine::GetS32(r.params.data() + 30);
        const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t{3};
        const std::uint8_t* px = r.params.data() + 22 + 40 + stride * (h - 1 - v) + 3 * u;
        return std::vector<int>{px[0], px[1], px[2]};
    };
    const auto outside = [](const WmfRecord& r, int u, int v) {
        const int w = kavo::engine::GetS32(r.params.data() + 26);
        const int h = kavo::engine::GetS32(r.params.data() + 30);
        const std::size_t stride = ((std::size_t(w) + 31) / 32) * 4;
        const std::uint8_t* row = r.params.data() + 22 + 48 + stride * (h - 1 - v);
        return (row[u / 8] & (0x80 >> (u % 8))) != 0;
    };

    // A quarter turn: x' = 100 - y, y' = x. The box is (80, 0) 20 x 20; the picture's top left
    // corner (red) lands at the box's top right, its top right (green) at the bottom right.
    auto d = turned(0, 1, -1, 0, 100, 0);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].U32(0), SRCAND);
    EXPECT_EQ(d[1].U32(0), SRCPAINT);
    for (const WmfRecord& r : d) {
        EXPECT_EQ(std::vector<int>({r.W(10), r.W(9), r.W(8), r.W(7)}),
                  (std::vector<int>{80 * kGrid, 0, 20 * kGrid, 20 * kGrid}));  // x, y, cx, cy
        // One bitmap pixel per pixel of the reference device, not per WMF unit.
        EXPECT_EQ(kavo::engine::GetS32(r.params.data() + 26), 20);
        EXPECT_EQ(kavo::engine::GetS32(r.params.data() + 30), 20);
    }
    EXPECT_EQ(colour(d[1], 18, 1), (std::vector<int>{0, 0, 0xFF}));        // red
    EXPECT_EQ(colour(d[1], 18, 18), (std::vector<int>{0, 0xFF, 0}));       // green
    EXPECT_EQ(colour(d[1], 1, 1), (std::vector<int>{0xFF, 0, 0}));         // blue
    EXPECT_EQ(colour(d[1], 1, 18), (std::vector<int>{0xFF, 0xFF, 0xFF}));  // white
    EXPECT_FALSE(outside(d[0], 1, 1));
    EXPECT_FALSE(outside(d[0], 18, 18));

    // An eighth of a turn about the origin: the box's corners lie outside the picture (white in
    // the mask, black in the picture), its centre inside.
    const float c = 0.70710678f;
    d = turned(c, c, -c, c, 50, 10);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0].W(8), 29 * kGrid, kGrid);
    EXPECT_NEAR(d[0].W(7), 29 * kGrid, kGrid);
    const int w = kavo::engine::GetS32(d[0].params.data() + 26);
    const int h = kavo::engine::GetS32(d[0].params.data() + 30);
    EXPECT_NEAR(w, 29, 1);
    EXPECT_NEAR(h, 29, 1);
    EXPECT_TRUE(outside(d[0], 0, 0));
    EXPECT_TRUE(outside(d[0], w - 1, h - 1));
    EXPECT_EQ(colour(d[1], 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(outside(d[0], w / 2, h / 2));

    // Upright, the bitmap stays one record.
    EXPECT_EQ(turned(1, 0, 0, 1, 0, 0).size(), 1u);
}

// A WMF reader draws a pen wider than one unit solid whatever its dash style, and has no user
// dashes: wide dashed geometric pens drew solid. Their strokes are cut into dashes (on and off
// in units of the width: 3 1 dashed, 1 1 dotted, 3 1 1 1 dash-dot; user entries in logical
// units), each a short polyline of a solid pen of the same width.
TEST(EmfToWmfFidelity, WideDashedPensAreCutIntoDashes) {
    constexpr std::uint32_t kGeometric = 0x00010000, kFlat = 0x00000200;
    struct Case {
        const char* name;
        std::uint32_t style;
        std::vector<std::uint32_t> entries;
        std::vector<std::vector<int>> dashes;  // x from, x to of the first ones
    } cases[] = {
        {"dash", 1, {}, {{0, 12}, {16, 28}, {32, 44}}},
        {"dot", 2, {}, {{0, 4}, {8, 12}}},
        {"dash dot", 3, {}, {{0, 12}, {16, 20}, {24, 36}}},
        {"user", 7, {6, 2, 1, 3}, {{0, 6}, {8, 9}, {12, 18}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Payload pen;
        pen.U32(1).U32(0).U32(0).U32(0).U32(0).U32(kGeometric | kFlat | c.style).U32(4);
        pen.U32(0).U32(0x000000FF).U32(0).U32(static_cast<std::uint32_t>(c.entries.size()));
        for (std::uint32_t e : c.entries) pen.U32(e);
        EmfBuilder b;
        b.Handles(2);
        b.Add(EMR_EXTCREATEPEN, pen);
        b.Add(EMR_SELECTOBJECT, {1});
        b.Add(EMR_POLYLINE16, Payload().Rect(0, 0, 0, 0).U32(2).Pt16(0, 10).Pt16(96, 10));
        const auto d = Converted(b);
        const WmfRecord* written = First(d, META_CREATEPENINDIRECT);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->W(0) & 0x0F, 0);  // solid: the dashes are drawn one by one
        EXPECT_EQ(written->W(1), 4 * kGrid);
        std::vector<std::vector<int>> got;
        for (const WmfRecord& r : d) {
            if (r.function == META_POLYLINE && got.size() < c.dashes.size()) {
                ASSERT_EQ(r.W(0), 2);
                got.push_back({r.W(1), r.W(3)});
            }
        }
        for (auto& dash : c.dashes)
            for (int& x : dash) x *= kGrid;
        EXPECT_EQ(got, c.dashes);
    }
}

// A closed figure of a dashed pen is filled without an outline, and its outline, back to the
// first point, is cut into dashes that go round the corners.
TEST(EmfToWmfFidelity, DashedOutlinesOfFilledFiguresFollowTheirCorners) {
    Payload pen;
    pen.U32(1).U32(0).U32(0).U32(0).U32(0).U32(0x00010201).U32(4);
    pen.U32(0).U32(0).U32(0).U32(0);
    EmfBuilder b;
    b.Handles(2);
    b.Add(EMR_EXTCREATEPEN, pen);
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_POLYGON16,
          Payload().Rect(0, 0, 0, 0).U32(4).Pt16(0, 0).Pt16(10, 0).Pt16(10, 10).Pt16(0, 10));
    const auto d = Converted(b);
    const WmfRecord* fill = First(d, META_POLYGON);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->W(0), 4);
    double drawn = 0;
    bool turned = false;
    for (const WmfRecord& r : d) {
        if (r.function != META_POLYLINE) continue;
        turned |= r.W(0) > 2;
        for (int i = 1; i < r.W(0); ++i)
            drawn +=
                std::abs(r.W(1 + 2 * i) - r.W(2 * i - 1)) + std::abs(r.W(2 + 2 * i) - r.W(2 * i));
    }
    EXPECT_TRUE(turned);                   // the first dash, 12 long, goes round the corner at 10
    // 12 on 4 off round the 40 units of the outline
    EXPECT_NEAR(drawn / kGrid, 12 + 12 + 8, 0.5 / kGrid);
}

}  // namespace
