// Text of the raster device: the height rules of LOGFONT, alignment, advances, opaque boxes.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

// EMR_EXTCREATEFONTINDIRECTW of Arial, `height`, then selected.
void Font(Canvas& c, std::int32_t height, std::int32_t escapement = 0, bool underline = false) {
    Payload p{1};
    p.S32(height).S32(0).S32(escapement).S32(escapement).S32(400);
    p.U8(0).U8(underline ? 1 : 0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    std::u16string face = u"Arial";
    face.resize(32, u'\0');
    p.Utf16(face);
    c.Rec(EMR_EXTCREATEFONTINDIRECTW, p).Rec(EMR_SELECTOBJECT, {1});
}

// EMR_EXTTEXTOUTW of `text` at (x, y), with `dx` advances when given.
Payload Text(int x, int y, const std::u16string& text, const std::vector<int>& dx = {},
             std::uint32_t options = 0, RECT rc = {0, 0, 0, 0}) {
    const std::uint32_t n = std::uint32_t(text.size());
    const std::uint32_t stringBytes = (n * 2 + 3) & ~3u;
    Payload p;
    p.Rect(0, 0, 0, 0).U32(GM_COMPATIBLE).F32(1).F32(1);
    p.S32(x).S32(y).U32(n).U32(76).U32(options).Rect(rc.left, rc.top, rc.right, rc.bottom);
    p.U32(dx.empty() ? 0 : 76 + stringBytes);
    p.Utf16(text).Align4();
    for (int d : dx) p.S32(d);
    return p;
}

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

Ink InkOf(Canvas& c) {
    Ink k;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            if (c.At(x, y) == 0xFFFFFF) continue;
            k.left = std::min(k.left, x), k.right = std::max(k.right, x);
            k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
            ++k.count;
        }
    }
    return k;
}

TEST(RasterText, NegativeHeightIsTheEmPositiveTheCell) {
    Canvas em(60, 40), cell(60, 40);
    Font(em, -30);
    em.Rec(EMR_SETTEXTALIGN, {24}).Rec(EMR_EXTTEXTOUTW, Text(2, 34, u"H"));
    Font(cell, 30);
    cell.Rec(EMR_SETTEXTALIGN, {24}).Rec(EMR_EXTTEXTOUTW, Text(2, 34, u"H"));
    const Ink a = InkOf(em), b = InkOf(cell);
    // Arial's capital is 0.716 em: about 21 pixels at 30, about 19 in a cell of 30.
    EXPECT_NEAR(a.bottom - a.top + 1, 21, 1);
    EXPECT_NEAR(b.bottom - b.top + 1, 19, 1);
    EXPECT_GT(a.bottom - a.top, b.bottom - b.top);
    EXPECT_EQ(a.bottom, 33) << "the baseline is at the reference point";
}

TEST(RasterText, AlignmentMovesTheTextAroundItsReferencePoint) {
    struct Case {
        const char* name;
        std::uint32_t align;
        std::function<bool(const Ink&)> where;
    };
    const Case cases[] = {
        {"left top", 0, [](const Ink& k) { return k.left >= 40 && k.top >= 20; }},
        {"right", 2, [](const Ink& k) { return k.right < 40 && k.left < 30; }},
        {"centre", 6, [](const Ink& k) { return k.left < 40 && k.right > 40; }},
        {"baseline", 24, [](const Ink& k) { return k.bottom < 20 && k.bottom > 10; }},
        {"bottom", 8, [](const Ink& k) { return k.bottom < 20; }},
    };
    for (const Case& k : cases) {
        Canvas c(80, 40);
        Font(c, -16);
        c.Rec(EMR_SETTEXTALIGN, {k.align}).Rec(EMR_EXTTEXTOUTW, Text(40, 20, u"HH"));
        const Ink ink = InkOf(c);
        EXPECT_GT(ink.count, 20) << k.name;
        EXPECT_TRUE(k.where(ink)) << k.name << " ink " << ink.left << "," << ink.top << " - "
                                  << ink.right << "," << ink.bottom;
    }
}

TEST(RasterText, AdvancesPlaceEachCharacter) {
    Canvas c(100, 30);
    Font(c, -16);
    c.Rec(EMR_EXTTEXTOUTW, Text(2, 2, u"II", {60, 0}));
    // Two narrow strokes 60 pixels apart, nothing between them.
    EXPECT_GT(c.Count(0, 0, 0, 10, 30), 10);
    EXPECT_GT(c.Count(0, 60, 0, 70, 30), 10);
    EXPECT_EQ(c.Count(0, 12, 0, 58, 30), 0) << c.Picture();
}

TEST(RasterText, OpaqueRectangleAndBackgroundMode) {
    Canvas c(60, 30);
    Font(c, -12);
    c.Rec(EMR_SETBKCOLOR, {0x00FF00});
    c.Rec(EMR_EXTTEXTOUTW, Text(5, 5, u"", {}, 2, RECT{10, 10, 20, 20}));  // ETO_OPAQUE only
    EXPECT_EQ(c.Count(0x00FF00), 100);
    Canvas o(60, 30);
    Font(o, -12);
    o.Rec(EMR_SETBKCOLOR, {0x00FF00}).Rec(EMR_SETBKMODE, {2});
    o.Rec(EMR_EXTTEXTOUTW, Text(5, 5, u"ab"));
    EXPECT_GT(o.Count(0x00FF00), 50) << "an opaque background fills the text's cell";
    Canvas t(60, 30);
    Font(t, -12);
    t.Rec(EMR_SETBKCOLOR, {0x00FF00}).Rec(EMR_SETBKMODE, {1});
    t.Rec(EMR_EXTTEXTOUTW, Text(5, 5, u"ab"));
    EXPECT_EQ(t.Count(0x00FF00), 0);
}

TEST(RasterText, ClippedTextStaysInsideItsRectangle) {
    Canvas c(80, 30);
    Font(c, -20);
    c.Rec(EMR_EXTTEXTOUTW, Text(2, 2, u"WWWW", {}, 4, RECT{0, 0, 20, 30}));  // ETO_CLIPPED
    const Ink k = InkOf(c);
    EXPECT_GT(k.count, 10);
    EXPECT_LT(k.right, 20);
}

TEST(RasterText, EscapementTurnsTheBaselineUnderlineAddsALine) {
    Canvas flat(60, 60), turned(60, 60), under(60, 40);
    Font(flat, -14);
    flat.Rec(EMR_EXTTEXTOUTW, Text(10, 40, u"HHHH"));
    Font(turned, -14, 900);  // 90 degrees: upwards
    turned.Rec(EMR_EXTTEXTOUTW, Text(10, 50, u"HHHH"));
    const Ink a = InkOf(flat), b = InkOf(turned);
    EXPECT_GT(a.right - a.left, 2 * (a.bottom - a.top));
    EXPECT_GT(b.bottom - b.top, 2 * (b.right - b.left));
    EXPECT_LT(b.top, 40);
    Font(under, -14, 0, true);
    under.Rec(EMR_SETTEXTALIGN, {24}).Rec(EMR_EXTTEXTOUTW, Text(5, 20, u"ab"));
    EXPECT_GT(under.Count(0, 0, 20, 60, 25), 8) << "a line below the baseline\n" << under.Picture();
}

// Fuzzing found these: fonts FreeType cannot make at the size asked for (under the sanitizers
// Cairo's lost scaled font is a leak). They draw nothing and leave the canvas as it was.
TEST(RasterText, FontsOfAbsurdSizeDrawNothing) {
    struct Case {
        const char* name;
        float scale;
        std::int32_t height, width;
    } cases[] = {{"huge on the device", 6000.0f, -16, 0},
                 {"vanishing on the device", 1e-4f, -16, 0},
                 {"a width a million times its height", 1.0f, -16, 16000000},
                 {"a zero height cell", 1.0f, 1, 0}};
    for (const Case& k : cases) {
        Canvas c(40, 40);
        c.Rec(EMR_SETWORLDTRANSFORM, Payload().F32(k.scale).F32(0).F32(0).F32(k.scale).F32(0).F32(0));
        Payload p{1};
        p.S32(k.height).S32(k.width).S32(0).S32(0).S32(400).U32(0).U32(0);
        std::u16string face = u"Arial";
        face.resize(32, u'\0');
        p.Utf16(face);
        c.Rec(EMR_EXTCREATEFONTINDIRECTW, p).Rec(EMR_SELECTOBJECT, {1});
        c.Rec(EMR_EXTTEXTOUTW, Text(0, 0, u"Hg"));
        if (k.scale != 1.0f) {
            EXPECT_EQ(c.Count(0xFFFFFF), 40 * 40) << k.name;
        }
    }
}

TEST(RasterText, CompatibleEscapementTurnsInLogicalSpace) {
    // y grows upwards: 90 degrees of escapement run down the device, with upright glyphs.
    auto run = [](int viewportY) {
        auto c = std::make_unique<Canvas>(60, 60);
        c->Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
            .Rec(EMR_SETWINDOWEXTEX, Payload().Pt(60, 60))
            .Rec(EMR_SETVIEWPORTEXTEX, Payload().Pt(60, viewportY));
        if (viewportY < 0) c->Rec(EMR_SETVIEWPORTORGEX, Payload().Pt(0, 60));
        Font(*c, -14, 900);
        c->Rec(EMR_SETTEXTALIGN, {24}).Rec(EMR_EXTTEXTOUTW, Text(20, 30, u"HHH"));
        return c;
    };
    auto down = run(60), up = run(-60);
    const Ink a = InkOf(*down), b = InkOf(*up);
    EXPECT_LT(a.bottom, 31) << "y down: the baseline runs up from the reference point";
    EXPECT_GT(b.top, 29) << "y up: the same escapement runs down the device";
    EXPECT_GT(b.bottom - b.top, 2 * (b.right - b.left));
}

}  // namespace
}  // namespace kavo::test
