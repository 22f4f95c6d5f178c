// The raster device: what each kind of record paints, pixel by pixel, in exact mode.
#include <gtest/gtest.h>

#include <functional>

#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

constexpr std::uint32_t kRed = 0x0000FF;    // COLORREF
constexpr std::uint32_t kRedPx = 0xFF0000;  // the same on the surface
constexpr std::uint32_t kBlue = 0xFF0000, kBluePx = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00, kGreenPx = 0x00FF00;
constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0;

TEST(RasterShapes, RectangleOutlineAndFillFollowThePlatformsPixelRules) {
    Canvas c(12, 10);
    c.Pen(1, 0, 0, kBlack).Brush(2, 0, kRed).Box(EMR_RECTANGLE, 2, 2, 8, 6);
    // The outline covers columns 2..7 and rows 2..5: right and bottom edges stay outside.
    EXPECT_EQ(c.Count(kBlack), 2 * 6 + 2 * 2) << c.Picture();
    EXPECT_EQ(c.Count(kRedPx), 4 * 2) << c.Picture();
    EXPECT_EQ(c.At(7, 5), kBlack);
    EXPECT_EQ(c.At(8, 2), kWhite);
    EXPECT_EQ(c.At(2, 6), kWhite);
}

TEST(RasterShapes, NullPenRectangleIsOnePixelSmaller) {
    Canvas c(12, 10);
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_RECTANGLE, 2, 2, 8, 6);
    EXPECT_EQ(c.Count(kRedPx), 5 * 3) << c.Picture(kRedPx);
    EXPECT_EQ(c.At(6, 4), kRedPx);
    EXPECT_EQ(c.At(7, 4), kWhite);
}

TEST(RasterShapes, LineToStopsBeforeItsEndPoint) {
    Canvas c(12, 4);
    c.Rec(EMR_MOVETOEX, Payload().Pt(1, 1)).Rec(EMR_LINETO, Payload().Pt(9, 1));
    EXPECT_EQ(c.Count(kBlack), 8) << c.Picture();
    EXPECT_EQ(c.At(1, 1), kBlack);
    EXPECT_EQ(c.At(9, 1), kWhite);
}

TEST(RasterShapes, OnePixelLinesStepAsThePlatformSteps) {
    // Pixels Wine's cosmetic pen gives these lines from (16, 16): one per step along the longer
    // axis, ties to the smaller coordinate, the end point left out.
    struct Case {
        int x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {20, 18, {{16, 16}, {17, 16}, {18, 17}, {19, 17}}},
        {20, 14, {{16, 16}, {17, 15}, {18, 15}, {19, 14}}},
        {12, 14, {{16, 16}, {15, 15}, {14, 15}, {13, 14}}},
        {14, 20, {{16, 16}, {15, 17}, {15, 18}, {14, 19}}},
        {18, 12, {{16, 16}, {16, 15}, {17, 14}, {17, 13}}},
        {6, 9, {{16, 16}, {15, 15}, {14, 15}, {13, 14}, {12, 13}, {11, 12}, {10, 12}, {9, 11},
                {8, 10}, {7, 10}}},
    };
    for (const Case& k : cases) {
        Canvas c(32, 32);
        c.Rec(EMR_MOVETOEX, Payload().Pt(16, 16)).Rec(EMR_LINETO, Payload().Pt(k.x1, k.y1));
        for (const auto& [x, y] : k.pixels) EXPECT_EQ(c.At(x, y), kBlack) << k.x1 << "," << k.y1;
        EXPECT_EQ(c.Count(kBlack), int(k.pixels.size())) << k.x1 << "," << k.y1 << "\n"
                                                          << c.Picture();
    }
}

TEST(RasterShapes, OnePixelDashesRunOnAcrossSegmentsAndFarLinesClipQuickly) {
    // PS_DOT: three pixels on, three off, counted along the whole polyline.
    Canvas c(16, 8);
    c.Rec(EMR_SETBKMODE, {1}).Pen(1, 2 /* PS_DOT */, 0, kBlack);
    c.Rec(EMR_POLYLINE16, Payload().Rect(0, 0, 0, 0).U32(3).Pt16(0, 2).Pt16(4, 2).Pt16(12, 2));
    EXPECT_EQ(c.Picture().substr(2 * 17, 16), "###...###.......") << c.Picture();
    // A line two thousand million units long crosses the canvas: only that row is drawn.
    Canvas far(16, 8);
    far.Rec(EMR_MOVETOEX, Payload().Pt(-2000000000, 3)).Rec(EMR_LINETO, Payload().Pt(2000000000, 3));
    EXPECT_EQ(far.Count(kBlack, 0, 3, 16, 4), 16) << far.Picture();
    EXPECT_EQ(far.Count(kBlack), 16);
}

TEST(RasterShapes, FillModesDecideTheOverlapOfTwoFigures) {
    // Two squares of the same winding overlapping in [4, 6) x [4, 6).
    auto draw = [](int mode) {
        auto c = std::make_unique<Canvas>(12, 12);
        c->Stock(NULL_PEN).Brush(1, 0, kRed).Rec(EMR_SETPOLYFILLMODE, {std::uint32_t(mode)});
        c->Rec(EMR_POLYPOLYGON16, Payload()
                                      .Rect(0, 0, 0, 0)
                                      .U32(2)
                                      .U32(8)
                                      .U32(4)
                                      .U32(4)
                                      .Pt16(2, 2).Pt16(6, 2).Pt16(6, 6).Pt16(2, 6)
                                      .Pt16(4, 4).Pt16(8, 4).Pt16(8, 8).Pt16(4, 8));
        return c;
    };
    auto alternate = draw(1), winding = draw(2);
    EXPECT_EQ(alternate->At(5, 5), kWhite) << alternate->Picture(kRedPx);
    EXPECT_EQ(winding->At(5, 5), kRedPx) << winding->Picture(kRedPx);
    EXPECT_EQ(alternate->At(3, 3), kRedPx);
    EXPECT_EQ(alternate->At(7, 7), kRedPx);
}

TEST(RasterShapes, EllipseAndPieStayInsideTheirBox) {
    Canvas c(24, 24);
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_ELLIPSE, 2, 2, 22, 22);
    EXPECT_EQ(c.At(12, 12), kRedPx);
    EXPECT_EQ(c.At(3, 3), kWhite);  // the corner of the box is outside the ellipse
    EXPECT_EQ(c.Count(kRedPx, 0, 0, 24, 2), 0);
    const int full = c.Count(kRedPx);
    EXPECT_NEAR(full, 3.14159 * 9.5 * 9.5, 30);

    // A pie from 3 o'clock counter-clockwise to 12 o'clock: the upper right quarter.
    Canvas p(24, 24);
    p.Stock(NULL_PEN).Brush(1, 0, kRed);
    p.Rec(EMR_PIE, Payload().Rect(2, 2, 22, 22).Pt(22, 12).Pt(12, 2));
    EXPECT_EQ(p.At(16, 7), kRedPx) << p.Picture(kRedPx);
    EXPECT_EQ(p.At(7, 7), kWhite);
    EXPECT_EQ(p.At(16, 16), kWhite);
    EXPECT_NEAR(p.Count(kRedPx), full / 4.0, 20);
}

// Rows of the canvas with any ink in them.
int InkedRows(Canvas& c) {
    int rows = 0;
    for (int y = 0; y < c.height(); ++y) rows += c.Count(kWhite, 0, y, c.width(), y + 1) < c.width();
    return rows;
}

TEST(RasterPens, WidthsRoundToDevicePixelsAndThinOnesDrawAsCosmeticLines) {
    // A horizontal line (2, 10) to (20, 10) under a world transform of scale s.
    struct Case {
        const char* name;
        bool extended;  // EMR_EXTCREATEPEN geometric (flat ends) or EMR_CREATEPEN
        int width;
        float scale;
        int rows;
    };
    const Case cases[] = {
        {"old-style width 1 grows with the scale", false, 1, 1.5f, 2},
        {"old-style width 1 at 2.6 is three pixels", false, 1, 2.625f, 3},
        {"old-style width 1 below 1.5 stays one pixel", false, 1, 1.45f, 1},
        {"geometric width 1 at 1.45 rounds to one pixel", true, 1, 1.45f, 1},
        {"geometric width 2 at 0.7 is one pixel", true, 2, 0.7f, 1},
        {"geometric width 2 at 1.3 is three pixels", true, 2, 1.3f, 3},
    };
    for (const Case& k : cases) {
        Canvas c(64, 40);
        c.Rec(EMR_SETWORLDTRANSFORM, Payload().F32(k.scale).F32(0).F32(0).F32(k.scale).F32(0).F32(0));
        if (k.extended) {
            c.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x00010200, std::uint32_t(k.width), 0, 0, 0, 0});
            c.Rec(EMR_SELECTOBJECT, {1});
        } else {
            c.Pen(1, 0, k.width, kBlack);
        }
        c.Rec(EMR_MOVETOEX, Payload().Pt(2, 10)).Rec(EMR_LINETO, Payload().Pt(20, 10));
        EXPECT_EQ(InkedRows(c), k.rows) << k.name << "\n" << c.Picture();
    }
    // A one-pixel geometric line ends as a cosmetic one does: before its end point.
    Canvas thin(32, 8);
    thin.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x00010000, 1, 0, 0, 0, 0});
    thin.Rec(EMR_SELECTOBJECT, {1});
    thin.Rec(EMR_MOVETOEX, Payload().Pt(2, 3)).Rec(EMR_LINETO, Payload().Pt(20, 3));
    EXPECT_EQ(thin.Count(kBlack), 18) << thin.Picture();
    EXPECT_EQ(thin.At(20, 3), kWhite);
}

TEST(RasterPens, AWideFlatEndedBandTakesThePixelsWhoseCornersItCovers) {
    // A geometric pen 4 wide with flat ends from (8, 8) to (20, 14): pixels of Wine's drawing
    // on both edges of the slanted band, which sampling pixel centres moves half a pixel.
    Canvas c(32, 32);
    c.Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x00010200, 4, 0, 0, 0, 0});
    c.Rec(EMR_SELECTOBJECT, {1});
    c.Rec(EMR_MOVETOEX, Payload().Pt(8, 8)).Rec(EMR_LINETO, Payload().Pt(20, 14));
    for (auto [x, y] : {std::pair{8, 10}, {10, 11}, {12, 12}, {14, 13}, {16, 14}, {18, 15},
                        {19, 15}, {20, 13}, {19, 12}})
        EXPECT_EQ(c.At(x, y), kBlack) << x << "," << y << "\n" << c.Picture();
    for (auto [x, y] : {std::pair{7, 9}, {8, 7}, {9, 6}, {21, 13}, {7, 11}})
        EXPECT_EQ(c.At(x, y), kWhite) << x << "," << y << "\n" << c.Picture();
}

TEST(RasterPens, AGeometricPensOwnDashesAreLogicalUnits) {
    // PS_USERSTYLE (4 on, 4 off) on a geometric pen 3 wide, flat ends: dashes of 4 units, not
    // of 4 pen widths; under a world transform of 2 they are 8 pixels.
    auto draw = [](float scale) {
        auto c = std::make_unique<Canvas>(64, 12);
        c->Rec(EMR_SETWORLDTRANSFORM, Payload().F32(scale).F32(0).F32(0).F32(scale).F32(0).F32(0));
        c->Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x00010207, 3, 0, 0, 0, 2, 4, 4});
        c->Rec(EMR_SELECTOBJECT, {1});
        c->Rec(EMR_MOVETOEX, Payload().Pt(0, 2)).Rec(EMR_LINETO, Payload().Pt(30, 2));
        return c;
    };
    auto one = draw(1), two = draw(2);
    const int row1 = 2, row2 = 4;
    EXPECT_EQ(one->At(1, row1), kBlack) << one->Picture();
    EXPECT_EQ(one->At(6, row1), kWhite) << one->Picture();
    EXPECT_EQ(one->At(9, row1), kBlack) << one->Picture();
    EXPECT_EQ(two->At(6, row2), kBlack) << two->Picture();
    EXPECT_EQ(two->At(12, row2), kWhite) << two->Picture();
}

TEST(RasterMapping, AnisotropicWindowIsStretchedOntoTheViewport) {
    Canvas c(16, 16);
    c.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
        .Rec(EMR_SETWINDOWEXTEX, Payload().Pt(10, 10))
        .Rec(EMR_SETVIEWPORTEXTEX, Payload().Pt(20, 20));
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_RECTANGLE, 1, 1, 5, 5);
    EXPECT_EQ(c.Count(kRedPx), 7 * 7) << c.Picture(kRedPx);
    EXPECT_EQ(c.At(2, 2), kRedPx);
    EXPECT_EQ(c.At(9, 9), kWhite);
}

TEST(RasterMapping, MetricModesGrowUpwards) {
    Canvas c(16, 16);
    // 0.1 mm units on a device of 1024 pixels over 271 mm: 10 pixels are about 26 units.
    c.Rec(EMR_SETMAPMODE, {MM_LOMETRIC});
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_RECTANGLE, 0, 0, 26, -26);
    EXPECT_GT(c.Count(kRedPx, 0, 0, 11, 11), 70) << c.Picture(kRedPx);
    EXPECT_EQ(c.Count(kRedPx, 0, 11, 16, 16), 0);
}

TEST(RasterMapping, WorldTransformScalesAndMoves) {
    Canvas c(16, 16);
    c.Rec(EMR_SETWORLDTRANSFORM, Payload().F32(2).F32(0).F32(0).F32(2).F32(4).F32(4));
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_RECTANGLE, 0, 0, 4, 4);
    EXPECT_EQ(c.At(4, 4), kRedPx) << c.Picture(kRedPx);
    EXPECT_EQ(c.At(3, 4), kWhite);
    EXPECT_EQ(c.At(11, 11), kRedPx);
    EXPECT_EQ(c.At(12, 12), kWhite);
}

TEST(RasterMapping, RestoreDcBringsBackClipBrushAndMapping) {
    Canvas c(12, 12);
    c.Stock(NULL_PEN).Brush(1, 0, kRed);
    c.Rec(EMR_SAVEDC);
    c.Rec(EMR_INTERSECTCLIPRECT, Payload().Rect(0, 0, 3, 3));
    c.Brush(2, 0, kBlue);
    c.Rec(EMR_SETWORLDTRANSFORM, Payload().F32(2).F32(0).F32(0).F32(2).F32(0).F32(0));
    c.Rec(EMR_RESTOREDC, Payload().S32(-1));
    c.Box(EMR_RECTANGLE, 0, 0, 11, 11);
    EXPECT_EQ(c.Count(kRedPx), 10 * 10) << c.Picture(kRedPx);
}

TEST(RasterClip, EveryCombineModeShapesTheDrawing) {
    // A first clip (2, 2, 6, 6), then the case's record, then the whole canvas filled.
    struct Case {
        const char* name;
        std::function<void(Canvas&)> clip;
        std::function<bool(int, int)> inside;
    };
    auto region = [](int mode, int l, int t, int r, int b) {
        return [=](Canvas& c) {
            c.Rec(EMR_EXTSELECTCLIPRGN, Payload()
                                             .U32(48)
                                             .U32(std::uint32_t(mode))
                                             .U32(32).U32(1).U32(1).U32(16)
                                             .Rect(l, t, r, b)
                                             .Rect(l, t, r, b));
        };
    };
    auto in = [](int x, int y, int l, int t, int r, int b) {
        return x >= l && x < r && y >= t && y < b;
    };
    const Case cases[] = {
        {"intersect", [](Canvas&) {}, [&](int x, int y) { return in(x, y, 2, 2, 6, 6); }},
        {"and", region(RGN_AND, 4, 4, 8, 8), [&](int x, int y) { return in(x, y, 4, 4, 6, 6); }},
        {"or", region(RGN_OR, 4, 4, 8, 8),
         [&](int x, int y) { return in(x, y, 2, 2, 6, 6) || in(x, y, 4, 4, 8, 8); }},
        {"xor", region(RGN_XOR, 4, 4, 8, 8),
         [&](int x, int y) { return in(x, y, 2, 2, 6, 6) != in(x, y, 4, 4, 8, 8); }},
        {"diff", region(RGN_DIFF, 4, 4, 8, 8),
         [&](int x, int y) { return in(x, y, 2, 2, 6, 6) && !in(x, y, 4, 4, 8, 8); }},
        {"copy", region(RGN_COPY, 4, 4, 8, 8), [&](int x, int y) { return in(x, y, 4, 4, 8, 8); }},
        {"reset", [](Canvas& c) { c.Rec(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY}); },
         [](int, int) { return true; }},
        {"exclude", [](Canvas& c) { c.Rec(EMR_EXCLUDECLIPRECT, Payload().Rect(3, 3, 5, 5)); },
         [&](int x, int y) { return in(x, y, 2, 2, 6, 6) && !in(x, y, 3, 3, 5, 5); }},
        {"offset", [](Canvas& c) { c.Rec(EMR_OFFSETCLIPRGN, Payload().Pt(3, 1)); },
         [&](int x, int y) { return in(x, y, 5, 3, 9, 7); }},
    };
    for (const Case& k : cases) {
        Canvas c(10, 10);
        c.Rec(EMR_INTERSECTCLIPRECT, Payload().Rect(2, 2, 6, 6));
        k.clip(c);
        c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_RECTANGLE, -1, -1, 11, 11);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                ASSERT_EQ(c.At(x, y) == kRedPx, k.inside(x, y))
                    << k.name << " at " << x << "," << y << "\n" << c.Picture(kRedPx);
            }
        }
    }
}

TEST(RasterClip, ClipPathLimitsLaterDrawing) {
    Canvas c(12, 12);
    c.Rec(EMR_BEGINPATH).Box(EMR_RECTANGLE, 2, 2, 6, 6).Rec(EMR_ENDPATH);
    c.Rec(EMR_SELECTCLIPPATH, {RGN_COPY});
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Box(EMR_RECTANGLE, -1, -1, 13, 13);
    EXPECT_EQ(c.At(3, 3), kRedPx) << c.Picture(kRedPx);
    EXPECT_EQ(c.At(8, 8), kWhite);
    EXPECT_LE(c.Count(kRedPx), 5 * 5);
}

TEST(RasterPaths, ShapesInABracketDrawOnlyWhenThePathIsUsed) {
    Canvas c(12, 12);
    c.Stock(NULL_PEN).Brush(1, 0, kRed);
    c.Rec(EMR_BEGINPATH).Box(EMR_RECTANGLE, 2, 2, 8, 8).Rec(EMR_ENDPATH);
    EXPECT_EQ(c.Count(kRedPx), 0) << "a path bracket draws nothing by itself";
    c.Rec(EMR_FILLPATH, Payload().Rect(0, 0, 0, 0));
    EXPECT_GT(c.Count(kRedPx), 20);
    // The path was used up.
    Canvas s(12, 12);
    s.Rec(EMR_BEGINPATH).Rec(EMR_MOVETOEX, Payload().Pt(1, 1)).Rec(EMR_LINETO, Payload().Pt(9, 1));
    s.Rec(EMR_ENDPATH).Rec(EMR_STROKEPATH, Payload().Rect(0, 0, 0, 0));
    EXPECT_EQ(s.At(5, 1), kBlack) << s.Picture();
    s.Rec(EMR_STROKEPATH, Payload().Rect(0, 0, 0, 0));
}

TEST(RasterRops, BinaryOperationsWorkOnTheBitsOfThePixels) {
    struct Case {
        int rop2;
        std::uint32_t expected;  // on white, drawing red
    };
    const Case cases[] = {
        {7, 0x00FFFF},   // R2_XORPEN
        {6, 0x000000},   // R2_NOT
        {9, kRedPx},     // R2_MASKPEN
        {15, kWhite},    // R2_MERGEPEN
        {4, 0x00FFFF},   // R2_NOTCOPYPEN
        {11, kWhite},    // R2_NOP
        {1, kBlack},     // R2_BLACK
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        c.Stock(NULL_PEN).Brush(1, 0, kRed).Rec(EMR_SETROP2, {std::uint32_t(k.rop2)});
        c.Box(EMR_RECTANGLE, 1, 1, 6, 6);
        EXPECT_EQ(c.At(3, 3), k.expected) << "R2 " << k.rop2;
        EXPECT_EQ(c.At(7, 7), kWhite) << "R2 " << k.rop2;
    }
    // XOR twice gives back what was there.
    Canvas c(8, 8);
    c.Stock(NULL_PEN).Brush(1, 0, kRed).Rec(EMR_SETROP2, {7});
    c.Box(EMR_RECTANGLE, 1, 1, 6, 6).Box(EMR_RECTANGLE, 1, 1, 6, 6);
    EXPECT_EQ(c.Count(kWhite), 64);
}

// An EMR_BITBLT of (1, 1, 4 x 4) with `rop`; with `source` a 4 x 4 32-bit bitmap of that colour.
Payload Blt(std::uint32_t rop, const std::uint32_t* sourcePx = nullptr) {
    Payload p;
    p.Rect(0, 0, 0, 0).S32(1).S32(1).S32(4).S32(4).U32(rop).S32(0).S32(0);
    p.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0xFFFFFF).U32(0);
    if (sourcePx) {
        p.U32(100).U32(40).U32(140).U32(64);
        p.Bytes(DibHeader(4, 4, 32));
        for (int i = 0; i < 16; ++i) p.U32(*sourcePx);
    } else {
        p.U32(0).U32(0).U32(0).U32(0);
    }
    return p;
}

TEST(RasterRops, TernaryOperationsCombinePatternSourceAndDestination) {
    const std::uint32_t red = 0x00FF0000;  // a DIB pixel: blue, green, red, unused
    struct Case {
        const char* name;
        std::uint32_t rop;
        bool source;
        std::uint32_t expected;  // on white, red brush, red source
    };
    const Case cases[] = {
        {"PATCOPY", PATCOPY, false, kRedPx},     {"DSTINVERT", DSTINVERT, false, kBlack},
        {"PATINVERT", PATINVERT, false, 0x00FFFF}, {"BLACKNESS", BLACKNESS, false, kBlack},
        {"WHITENESS", WHITENESS, false, kWhite},   {"SRCCOPY", SRCCOPY, true, kRedPx},
        {"SRCINVERT", SRCINVERT, true, 0x00FFFF},  {"SRCAND", SRCAND, true, kRedPx},
        {"SRCPAINT", SRCPAINT, true, kWhite},      {"NOTSRCCOPY", NOTSRCCOPY, true, 0x00FFFF},
        {"MERGECOPY", MERGECOPY, true, kRedPx},    {"SRCERASE", SRCERASE, true, kBlack},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        c.Brush(1, 0, kRed);
        c.Rec(EMR_BITBLT, Blt(k.rop, k.source ? &red : nullptr));
        EXPECT_EQ(c.At(2, 2), k.expected) << k.name;
        EXPECT_EQ(c.At(4, 4), k.expected) << k.name;
        EXPECT_EQ(c.At(5, 5), kWhite) << k.name << ": outside the destination";
        EXPECT_EQ(c.At(0, 0), kWhite) << k.name;
    }
}

// EMR_STRETCHDIBITS of a 2 x 2 24-bit bottom-up bitmap whose top row is red, white and bottom
// row blue, green; the source rectangle (sx, sy, 1 or 2 wide) counts from the bitmap's
// bottom-left, as the platform's DIB calls do.
Payload StretchDib(int sx, int sy, int sw, int sh, int dw, int dh, int xd = 0) {
    Payload p;
    p.Rect(0, 0, 0, 0).S32(xd).S32(0).S32(sx).S32(sy).S32(sw).S32(sh);
    p.U32(80).U32(40).U32(120).U32(16).U32(DIB_RGB_COLORS).U32(SRCCOPY).S32(dw).S32(dh);
    p.Bytes(DibHeader(2, 2, 24));
    // Bottom row first: blue, green; then red, white. Pixels are blue, green, red bytes.
    p.U8(255).U8(0).U8(0).U8(0).U8(255).U8(0).U16(0);
    p.U8(0).U8(0).U8(255).U8(255).U8(255).U8(255).U16(0);
    return p;
}

TEST(RasterBitmaps, StretchDibitsKeepsTheRowOrderAndTheSourceRectangle) {
    Canvas c(8, 8);
    c.Rec(EMR_STRETCHDIBITS, StretchDib(0, 0, 2, 2, 4, 4));
    EXPECT_EQ(c.At(0, 0), kRedPx) << "the last row of a bottom-up DIB is the top of the picture";
    EXPECT_EQ(c.At(3, 1), kWhite);
    EXPECT_EQ(c.At(1, 3), kBluePx);
    EXPECT_EQ(c.At(3, 3), kGreenPx);
    EXPECT_EQ(c.At(4, 4), kWhite);

    // (1, 0) one by one: the bottom row's second pixel.
    Canvas one(8, 8);
    one.Rec(EMR_STRETCHDIBITS, StretchDib(1, 0, 1, 1, 4, 4));
    EXPECT_EQ(one.Count(kGreenPx), 16);

    // A negative destination width mirrors the picture about its origin.
    Canvas mirror(8, 8);
    mirror.Rec(EMR_STRETCHDIBITS, StretchDib(0, 0, 2, 2, -4, 4, 4));
    EXPECT_EQ(mirror.At(3, 0), kRedPx) << mirror.Picture(kRedPx);
    EXPECT_EQ(mirror.At(0, 0), kWhite);
    EXPECT_EQ(mirror.At(0, 3), kGreenPx);
}

TEST(RasterBitmaps, HalftoneInterpolatesAsThePlatformDoesUnderEveryRasterOperation) {
    // Black, white, black, white stretched onto a row of `width` under HALFTONE: Wine reads
    // pixel i at i times the scale, between source pixels taken at their corners.
    auto draw = [](int mode, std::uint32_t rop, int width) {
        auto c = std::make_unique<Canvas>(16, 2);
        c->Rec(EMR_SETSTRETCHBLTMODE, {std::uint32_t(mode)});
        Payload p;
        p.Rect(0, 0, 0, 0).S32(0).S32(0).S32(0).S32(0).S32(4).S32(1);
        p.U32(80).U32(40).U32(120).U32(16).U32(DIB_RGB_COLORS).U32(rop).S32(width).S32(1);
        p.Bytes(DibHeader(4, 1, 32));
        for (int i = 0; i < 4; ++i) p.U32(i % 2 ? 0xFFFFFF : 0);
        c->Rec(EMR_STRETCHDIBITS, p);
        std::vector<int> row;
        for (int x = 0; x < width; ++x) row.push_back(int(c->At(x, 0) & 0xFF));
        return row;
    };
    auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
        if (got.size() != want.size()) return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i] - want[i]) > 3) return false;
        return true;
    };
    auto text = [](const std::vector<int>& v) {
        std::string s;
        for (int x : v) s += std::to_string(x) + " ";
        return s;
    };
    for (std::uint32_t rop : {SRCCOPY, SRCAND}) {
        const auto grown = draw(HALFTONE, rop, 8), shrunk = draw(HALFTONE, rop, 2);
        EXPECT_TRUE(near(grown, {0, 128, 255, 128, 0, 128, 255, 255})) << rop << ": " << text(grown);
        EXPECT_TRUE(near(shrunk, {0, 0})) << rop << ": " << text(shrunk);
        EXPECT_TRUE(near(draw(COLORONCOLOR, rop, 8), {0, 0, 255, 255, 0, 0, 255, 255})) << rop;
    }
}

TEST(RasterBrushes, HatchesAndTheirBackground) {
    Canvas t(16, 16);
    t.Rec(EMR_SETBKMODE, {1}).Stock(NULL_PEN).Brush(1, 2, kRed, 0).Box(EMR_RECTANGLE, 0, 0, 16, 16);
    // HS_HORIZONTAL: one row in eight; transparent mode leaves the rest.
    EXPECT_EQ(t.Count(kRedPx, 0, 7, 15, 8), 15) << t.Picture(kRedPx);
    EXPECT_EQ(t.Count(kRedPx), 15);

    Canvas o(16, 16);
    o.Rec(EMR_SETBKCOLOR, {kGreen}).Stock(NULL_PEN).Brush(1, 2, kRed, 1).Box(EMR_RECTANGLE, 0, 0, 16, 16);
    // HS_VERTICAL in opaque mode: the gaps take the background colour.
    EXPECT_EQ(o.At(7, 3), kRedPx) << o.Picture(kRedPx);
    EXPECT_EQ(o.At(3, 3), kGreenPx);
    EXPECT_EQ(o.At(15, 15), kWhite);
}

TEST(RasterGradients, RectangleGradientRunsFromOneColourToTheOther) {
    Canvas c(20, 4);
    Payload p;
    p.Rect(0, 0, 0, 0).U32(2).U32(1).U32(0);  // GRADIENT_FILL_RECT_H
    p.S32(0).S32(0).U16(0xFF00).U16(0).U16(0).U16(0);
    p.S32(20).S32(4).U16(0).U16(0).U16(0xFF00).U16(0);
    p.U32(0).U32(1);
    c.Rec(EMR_GRADIENTFILL, p);
    const std::uint32_t left = c.At(0, 1), right = c.At(19, 1);
    EXPECT_GT(left >> 16, 0xE0u);
    EXPECT_LT(left & 0xFF, 0x20u);
    EXPECT_GT(right & 0xFF, 0xE0u);
    EXPECT_LT(right >> 16, 0x20u);
}

TEST(RasterColours, TheFlagByteIsReadBitByBit) {
    // Bit 0 of the high byte makes a palette index (of the default palette here), whatever the
    // other bits; an index past the palette is entry 0. Without bit 0 the low bytes are RGB.
    struct Case {
        std::uint32_t colorref, pixel;
    };
    const Case cases[] = {
        {0x000000FF, kRedPx},   {0x01000003, 0x808000}, {0x03000003, 0x808000},
        {0xFF00000D, kRedPx},   {0xFF0000FF, kBlack},   {0x010000FF, kBlack},
        {0x020000FF, kRedPx},   {0x800000FF, kRedPx},   {0xFEFF0000, kBluePx},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        c.Pen(1, 0, 0, k.colorref).Brush(2, 0, k.colorref).Box(EMR_RECTANGLE, 1, 1, 7, 7);
        EXPECT_EQ(c.At(1, 1), k.pixel) << std::hex << "pen " << k.colorref;
        EXPECT_EQ(c.At(3, 3), k.pixel) << std::hex << "brush " << k.colorref;
    }
}

TEST(RasterRobustness, RecordsThatLieAboutTheirContentDrawNothingAndDoNotCrash) {
    Canvas c(8, 8);
    // Counts far past the record's end, a region count past its data, a bitmap whose bits
    // are missing, a font with a short record.
    c.Rec(EMR_POLYLINE16, Payload().Rect(0, 0, 0, 0).U32(0x10000000).Pt16(1, 1));
    c.Rec(EMR_POLYPOLYGON16, Payload().Rect(0, 0, 0, 0).U32(0x40000000).U32(5).U32(5));
    c.Rec(EMR_EXTSELECTCLIPRGN, Payload().U32(48).U32(RGN_COPY).U32(32).U32(1).U32(1000).U32(16));
    Payload bad = StretchDib(0, 0, 2, 2, 4, 4);
    std::vector<std::uint8_t> b = bad.bytes();
    b.resize(b.size() - 12);
    c.Rec(EMR_STRETCHDIBITS, Payload().Bytes(b));
    c.Rec(EMR_EXTCREATEFONTINDIRECTW, {1, 20});
    c.Rec(EMR_SELECTOBJECT, {1});
    c.Rec(EMR_EXTTEXTOUTW, Payload().Rect(0, 0, 0, 0).U32(1).F32(0).F32(0).Pt(0, 0).U32(50000).U32(76));
    c.Rec(EMR_RESTOREDC, Payload().S32(-5));
    EXPECT_EQ(c.Count(kWhite), 64) << c.Picture();
}

// EMR_EXTFLOODFILL from (x, y): `mode` FLOODFILLBORDER or FLOODFILLSURFACE.
Payload Flood(int x, int y, std::uint32_t colour, std::uint32_t mode) {
    return Payload().Pt(x, y).U32(colour).U32(mode);
}

// A black outline of the box [2, 14) x [2, 10) on white, and a red brush selected.
std::unique_ptr<Canvas> OutlinedBox() {
    auto c = std::make_unique<Canvas>(16, 12);
    c->Pen(1, 0, 0, kBlack).Stock(NULL_BRUSH).Box(EMR_RECTANGLE, 2, 2, 14, 10);
    c->Brush(2, 0, kRed);
    return c;
}

TEST(RasterFlood, FillsTheConnectedPixelsItsModeChooses) {
    const struct {
        const char* name;
        int x, y;
        std::uint32_t colour, mode;
        int red;  // pixels filled
    } cases[] = {
        {"border: inside the outline", 5, 5, kBlack, FLOODFILLBORDER, 10 * 6},
        {"border: outside, around it", 0, 0, kBlack, FLOODFILLBORDER, 16 * 12 - 12 * 8},
        {"surface: the white inside", 5, 5, kWhite, FLOODFILLSURFACE, 10 * 6},
        {"surface: the outline itself", 2, 2, kBlack, FLOODFILLSURFACE, 2 * 12 + 2 * 6},
        {"border: starting on the border", 2, 5, kBlack, FLOODFILLBORDER, 0},
        {"surface: starting off the colour", 5, 5, kBlack, FLOODFILLSURFACE, 0},
        {"outside the canvas", 40, 5, kBlack, FLOODFILLBORDER, 0},
    };
    for (const auto& k : cases) {
        auto c = OutlinedBox();
        c->Rec(EMR_EXTFLOODFILL, Flood(k.x, k.y, k.colour, k.mode));
        EXPECT_EQ(c->Count(kRedPx), k.red) << k.name << "\n" << c->Picture(kRedPx);
        if (k.mode == FLOODFILLBORDER && k.red) {
            EXPECT_EQ(c->Count(kBlack), 2 * 12 + 2 * 6) << k.name << ": the border stays";
        }
    }
}

TEST(RasterFlood, StaysWithinTheClipAndTheFourNeighbours) {
    // The clip halves the box: only the left part fills; a start outside the clip fills nothing.
    auto c = OutlinedBox();
    c->Rec(EMR_INTERSECTCLIPRECT, Payload().Rect(0, 0, 8, 12));
    c->Rec(EMR_EXTFLOODFILL, Flood(5, 5, kBlack, FLOODFILLBORDER));
    EXPECT_EQ(c->Count(kRedPx), 5 * 6) << c->Picture(kRedPx);
    c->Rec(EMR_EXTFLOODFILL, Flood(10, 5, kBlack, FLOODFILLBORDER));
    EXPECT_EQ(c->Count(kRedPx), 5 * 6);

    // A diagonal of black pixels: the fill goes to the pixels that share an edge, not a corner,
    // so it never crosses to the other side.
    Canvas d(10, 10);
    for (int i = 0; i < 10; ++i) d.Rec(EMR_SETPIXELV, Payload().Pt(i, i).U32(kBlack));
    d.Brush(1, 0, kRed).Rec(EMR_EXTFLOODFILL, Flood(7, 1, kBlack, FLOODFILLBORDER));
    EXPECT_EQ(d.Count(kRedPx), 45) << d.Picture(kRedPx);
    EXPECT_EQ(d.At(1, 7), kWhite);
}

TEST(RasterFlood, PaintsWithTheBrushAndTheRasterOperation) {
    // A hatched brush keeps its pattern, and R2_NOT inverts what is filled instead of painting.
    constexpr std::uint32_t kHatched = 2, kHorizontal = 0, kTransparent = 1, kNot = 6;
    auto hatched = OutlinedBox();
    hatched->Brush(3, kHatched, kRed, kHorizontal).Rec(EMR_SETBKMODE, {kTransparent});
    hatched->Rec(EMR_EXTFLOODFILL, Flood(5, 5, kBlack, FLOODFILLBORDER));
    // One row in eight (row 7) of the inside [3, 13) x [3, 9).
    EXPECT_EQ(hatched->Count(kRedPx), 10) << hatched->Picture(kRedPx);
    EXPECT_EQ(hatched->Count(kRedPx, 3, 7, 13, 8), 10);

    auto inverted = OutlinedBox();
    inverted->Rec(EMR_SETROP2, {kNot}).Rec(EMR_EXTFLOODFILL, Flood(5, 5, kBlack, FLOODFILLBORDER));
    EXPECT_EQ(inverted->Count(kBlack), 2 * 12 + 2 * 6 + 10 * 6) << inverted->Picture();
}

TEST(RasterFlood, AWholeCanvasFloodsWithoutRecursion) {
    // A comb of walls with one gap each, alternately at the top and the bottom: the fill winds
    // through every column, the longest path a fill can take on this canvas.
    Canvas c(400, 300);
    c.Pen(1, 0, 0, kBlack);
    for (int x = 1; x < 400; x += 2) {
        const bool top = (x / 2) % 2 == 0;
        c.Rec(EMR_MOVETOEX, Payload().Pt(x, top ? 1 : 0)).Rec(EMR_LINETO, Payload().Pt(x, top ? 300 : 299));
    }
    c.Brush(2, 0, kRed).Rec(EMR_EXTFLOODFILL, Flood(0, 150, kBlack, FLOODFILLBORDER));
    EXPECT_EQ(c.Count(kRedPx) + c.Count(kBlack), 400 * 300);
}

TEST(RasterRobustness, TextAndFloodRecordsThatLieDrawNothing) {
    Canvas c(16, 16);
    // More strings or characters than the record holds, a string offset past its end.
    c.Rec(EMR_POLYTEXTOUTW, Payload().Rect(0, 0, 0, 0).U32(1).F32(1).F32(1).U32(0x08000000));
    c.Rec(EMR_POLYTEXTOUTW, Payload().Rect(0, 0, 0, 0).U32(1).F32(1).F32(1).U32(1)
                                .Pt(1, 1).U32(4).U32(4000).U32(0).Rect(0, 0, 0, 0).U32(0));
    c.Rec(EMR_SMALLTEXTOUT, Payload().Pt(1, 1).U32(0x40000000).U32(ETO_NO_RECT).U32(1).F32(1).F32(1));
    c.Rec(EMR_SMALLTEXTOUT, Payload().Pt(1, 1).U32(8).U32(0).U32(1).F32(1).F32(1).Rect(0, 0, 9, 9));
    c.Rec(EMR_EXTFLOODFILL, Payload().Pt(1, 1));  // short
    c.Rec(EMR_EXTFLOODFILL, Flood(-70000, 1 << 30, kBlack, FLOODFILLBORDER));
    EXPECT_EQ(c.Count(kWhite), 16 * 16) << c.Picture();
}

}  // namespace
}  // namespace kavo::test
