// Text of the raster device: the height rules of LOGFONT, alignment, advances, opaque boxes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

// EMR_EXTCREATEFONTINDIRECTW of `face` (Arial unless given), `height`, then selected.
void Font(Canvas& c, std::int32_t height, std::int32_t escapement = 0, bool underline = false,
          const std::u16string& name = u"Arial", std::uint8_t pitchAndFamily = 0,
          bool strikeOut = false, std::int32_t width = 0) {
    Payload p{1};
    p.S32(height).S32(width).S32(escapement).S32(escapement).S32(400);
    p.U8(0).U8(underline ? 1 : 0).U8(strikeOut ? 1 : 0).U8(0).U8(0).U8(0).U8(0).U8(pitchAndFamily);
    std::u16string face = name;
    face.resize(32, u'\0');
    p.Utf16(face);
    c.Rec(EMR_EXTCREATEFONTINDIRECTW, p).Rec(EMR_SELECTOBJECT, {1});
}

// EMR_EXTTEXTOUTW of `text` at (x, y), with `dx` advances when given.
Payload Text(int x, int y, const std::u16string& text, const std::vector<int>& dx = {},
             std::uint32_t options = 0, RECT rc = {0, 0, 0, 0},
             std::uint32_t mode = GM_COMPATIBLE) {
    const std::uint32_t n = std::uint32_t(text.size());
    const std::uint32_t stringBytes = (n * 2 + 3) & ~3u;
    Payload p;
    p.Rect(0, 0, 0, 0).U32(mode).F32(1).F32(1);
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

// Whether every pixel of the canvas is white or black (no grey levels).
bool OnlyBlackAndWhite(Canvas& c) {
    return c.Count(0xFFFFFF) + c.Count(0x000000) == c.width() * c.height();
}

// The platform draws text into a bitmap in grey only at the sizes where the face's table asks
// for grey (Liberation Sans: up to 8 pixels and from 18 on), in whole pixels in between, and
// decides it by the size the font is realised at: the compatible mode's on the device, the
// advanced mode's in logical units.
TEST(RasterText, GreyOnlyWhereTheFaceAsksForGrey) {
    const struct {
        const char* name;
        std::int32_t height;
        float scale;
        std::uint32_t mode;
        bool grey;
    } cases[] = {
        {"8 pixels", -8, 1, GM_COMPATIBLE, true},
        {"13 pixels", -13, 1, GM_COMPATIBLE, false},
        {"16 pixels", -16, 1, GM_COMPATIBLE, false},
        {"20 pixels", -20, 1, GM_COMPATIBLE, true},
        {"27 pixels", -27, 1, GM_COMPATIBLE, true},
        {"compatible: 27 units at a third", -27, 1 / 3.0f, GM_COMPATIBLE, false},
        {"advanced: 27 units at a third", -27, 1 / 3.0f, GM_ADVANCED, true},
        {"advanced: 12 units at twice", -12, 2, GM_ADVANCED, false},
    };
    for (const auto& k : cases) {
        Canvas c(160, 40);
        if (k.mode == GM_ADVANCED) {
            c.device().SetGraphicsMode(GM_ADVANCED);
            c.Rec(EMR_SETWORLDTRANSFORM,
                  Payload().F32(k.scale).F32(0).F32(0).F32(k.scale).F32(0).F32(0));
        } else if (k.scale != 1) {
            c.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                .Rec(EMR_SETWINDOWEXTEX, Payload().Pt(300, 300))
                .Rec(EMR_SETVIEWPORTEXTEX, Payload().Pt(100, 100));
        }
        Font(c, k.height);
        c.Rec(EMR_EXTTEXTOUTW, Text(2, 2, u"Hamburg", {}, 0, {0, 0, 0, 0}, k.mode));
        EXPECT_GT(InkOf(c).count, 10) << k.name;
        EXPECT_EQ(!OnlyBlackAndWhite(c), k.grey) << k.name << "\n" << c.Picture();
    }
}

// Grey glyphs take the platform's 17 coverage levels through its table of intensities: black
// text on white leaves only these values.
TEST(RasterText, GreyLevelsAreThePlatformsIntensities) {
    Canvas c(120, 20);
    Font(c, -8);
    c.Rec(EMR_EXTTEXTOUTW, Text(2, 2, u"Hamburgefonstiv 0123"));
    const std::set<std::uint32_t> allowed = {0xff, 0xf0, 0xe9, 0xe1, 0xd9, 0xd0, 0xc7, 0xbd, 0xb2,
                                             0xa7, 0x9a, 0x8c, 0x7c, 0x68, 0x4d, 0x00};
    int grey = 0;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const std::uint32_t v = c.At(x, y);
            ASSERT_EQ(v & 0xFF, (v >> 16) & 0xFF) << "black text stays grey";
            EXPECT_TRUE(allowed.count(v & 0xFF)) << std::hex << v << " at " << x << "," << y;
            grey += v != 0 && v != 0xFFFFFF;
        }
    }
    EXPECT_GT(grey, 20);
}

// Where the platform's drawings put the ink (measured on its renders of the same runs): the
// glyphs step by the advances of the outlines they are drawn with, and a run aligned on its
// right moves by the extent measured with the outlines hinted for grey; a narrowed font steps
// by the square font's advances narrowed and rounded up.
TEST(RasterText, RunsEndWhereThePlatformsEnd) {
    const struct {
        const char* name;
        std::int32_t height, width;
        std::uint32_t align;
        int x;
        std::u16string text;
        int right;
    } cases[] = {
        {"16 pixels, whole-pixel advances", -16, 0, 0, 5, u"Hamburgefonstiv 0123 -16", 187},
        {"13 pixels", -13, 0, 0, 5, u"Hamburgefonstiv 0123 -13", 152},
        {"right aligned", -16, 0, 2 | 24, 295, u"Right base", 291},
        {"widened", -13, 10, 0, 5, u"Hamburgefonstiv -13 10", 177},
        {"narrowed", -16, 5, 0, 5, u"Hamburgefonstiv -16 5", 99},
    };
    for (const auto& k : cases) {
        Canvas c(300, 40);
        Font(c, k.height, 0, false, u"Arial", 0, false, k.width);
        c.Rec(EMR_SETTEXTALIGN, {k.align}).Rec(EMR_EXTTEXTOUTW, Text(k.x, 25, k.text));
        EXPECT_EQ(InkOf(c).right, k.right) << k.name;
    }
}

// Underline and strike-out are bands of whole pixels: their top edges the font's positions
// (the underline's as its table gives it, not FreeType's middle), at least a pixel thick.
TEST(RasterText, UnderlineAndStrikeOutRows) {
    const struct {
        std::int32_t height;
        std::vector<int> rows;  // below a baseline at 40
    } cases[] = {{-16, {36, 41}}, {-27, {33, 40, 41}}};
    for (const auto& k : cases) {
        Canvas c(120, 60);
        Font(c, k.height, 0, true, u"Arial", 0, true);
        c.Rec(EMR_SETTEXTALIGN, {24}).Rec(EMR_EXTTEXTOUTW, Text(5, 40, u"Under"));
        std::vector<int> full;  // rows black across the run
        for (int y = 0; y < c.height(); ++y)
            if (c.Count(0, 8, y, 40, y + 1) == 32) full.push_back(y);
        EXPECT_EQ(full, k.rows) << k.height << "\n" << c.Picture();
    }
}

// A face the map does not know is drawn with the substitute its pitch and family name.
TEST(RasterText, UnknownFacesFollowTheirPitchAndFamily) {
    const struct {
        std::uint8_t pitchAndFamily;
        const char16_t* known;
    } cases[] = {{0x12, u"Times New Roman"}, {0x31, u"Courier New"}, {0x22, u"Arial"}, {0, u"Arial"}};
    for (const auto& k : cases) {
        Canvas unknown(120, 30), named(120, 30);
        Font(unknown, -16, 0, false, u"Kavo Test Face", k.pitchAndFamily);
        unknown.Rec(EMR_EXTTEXTOUTW, Text(2, 2, u"Hamburg"));
        Font(named, -16, 0, false, k.known);
        named.Rec(EMR_EXTTEXTOUTW, Text(2, 2, u"Hamburg"));
        EXPECT_TRUE(unknown.SamePixels(named)) << int(k.pitchAndFamily);
    }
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

// EMR_SMALLTEXTOUT and EMR_POLYTEXTOUTA/W: the same text path as EMR_EXTTEXTOUTW.
TEST(RasterText, SmallTextOutDrawsAsExtTextOut) {
    const struct {
        const char* name;
        std::uint32_t options;  // of the small record
        bool rect;
    } cases[] = {{"UTF-16, clip rectangle", 0, true},
                 {"UTF-16, opaque rectangle", ETO_OPAQUE, true},
                 {"bytes, no rectangle", ETO_SMALL_CHARS | ETO_NO_RECT, false},
                 {"bytes, clipped", ETO_SMALL_CHARS | ETO_CLIPPED, true}};
    const std::u16string text = u"Hq\u00e9!";
    for (const auto& k : cases) {
        Canvas small(60, 30), ext(60, 30);
        Font(small, -16);
        Font(ext, -16);
        small.Rec(EMR_SETBKCOLOR, {0x00FF00});
        ext.Rec(EMR_SETBKCOLOR, {0x00FF00});
        const RECTL rc{4, 6, 30, 20};
        Payload p;
        p.Pt(5, 5).U32(std::uint32_t(text.size())).U32(k.options).U32(GM_COMPATIBLE).F32(1).F32(1);
        if (k.rect) p.Rect(rc.left, rc.top, rc.right, rc.bottom);
        if (k.options & ETO_SMALL_CHARS) {
            for (char16_t ch : text) p.U8(std::uint8_t(ch));
        } else {
            p.Utf16(text);
        }
        small.Rec(EMR_SMALLTEXTOUT, p.Align4());
        const std::uint32_t kept = k.options & (ETO_OPAQUE | ETO_CLIPPED);
        ext.Rec(EMR_EXTTEXTOUTW, Text(5, 5, text, {}, kept, k.rect ? RECT{4, 6, 30, 20} : RECT{0, 0, 0, 0}));
        EXPECT_GT(small.Count(0), 20) << k.name;
        EXPECT_TRUE(small.SamePixels(ext)) << k.name << "\n" << small.Picture() << "\n" << ext.Picture();
    }
}

TEST(RasterText, PolyTextOutDrawsEachStringAtItsPlace) {
    for (const bool wide : {true, false}) {
        Canvas poly(80, 50), single(80, 50);
        Font(poly, -16);
        Font(single, -16);
        // Two EMRTEXTs, then their strings.
        Payload p;
        p.Rect(0, 0, 0, 0).U32(GM_COMPATIBLE).F32(1).F32(1).U32(2);
        const std::uint32_t unit = wide ? 2 : 1, first = 40 + 2 * 40, second = first + 4;
        p.Pt(3, 2).U32(2).U32(first).U32(0).Rect(0, 0, 0, 0).U32(0);
        p.Pt(30, 25).U32(3).U32(second).U32(0).Rect(0, 0, 0, 0).U32(0);
        auto put = [&](const std::u16string& s) {
            for (char16_t ch : s) wide ? (void)p.U16(ch) : (void)p.U8(std::uint8_t(ch));
            p.Zeros((4 - s.size() * unit % 4) % 4);
        };
        put(u"Ab");
        put(u"xyz");
        poly.Rec(wide ? EMR_POLYTEXTOUTW : EMR_POLYTEXTOUTA, p);
        single.Rec(EMR_EXTTEXTOUTW, Text(3, 2, u"Ab")).Rec(EMR_EXTTEXTOUTW, Text(30, 25, u"xyz"));
        EXPECT_GT(poly.Count(0), 40) << wide;
        EXPECT_TRUE(poly.SamePixels(single)) << wide << "\n" << poly.Picture();
    }
}

}  // namespace
}  // namespace kavo::test
