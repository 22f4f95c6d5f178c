// Records whose WMF form once drew differently from the EMF in another reader: clip paths,
// monochrome pattern brushes, background fills by text without characters. Each case is the
// handful of records of a real picture that showed the difference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/bytes.h"
#include "tests/unit/wmfrec/wmf_reading.h"

namespace {

using kavo::engine::Get32;
using kavo::test::DibHeader;
using kavo::test::Functions;
using kavo::test::Payload;
using kavo::test::Recording;
using kavo::test::WmfRecord;

constexpr std::uint32_t kAlternate = 1, kWinding = 2;
constexpr std::uint32_t kDibPalIndices = 2;
constexpr std::uint16_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004;

// What a reader clips to after the records, on a small grid of pixels `units` output units
// apart: a region selection (only the lifting of the clip is written, a region over the whole
// plane) sets its bounding box, rectangles are intersected and excluded, and META_SAVEDC /
// META_RESTOREDC save and restore the clip, as a WMF reader does.
class ClipGrid {
  public:
    static constexpr int kSize = 64;
    // `converted`: the records of a whole conversion, whose drawing is bracketed by a save of
    // its own; the clip is the one inside it (the closing restore is left out).
    explicit ClipGrid(const std::vector<WmfRecord>& records, bool converted = false,
                      int units = 1)
        : units_(units) {
        std::int16_t region[4] = {0, 0, 0, 0};
        for (const WmfRecord& r : records) {
            if (converted && r.function == META_RESTOREDC &&
                saved_.size() <= static_cast<std::size_t>(-r.W(0))) {
                break;
            }
            switch (r.function) {
                case META_CREATEREGION:
                    for (int i = 0; i < 4; ++i) region[i] = r.W(7 + i);
                    break;
                case META_SELECTCLIPREGION:
                    Set(region[0], region[1], region[2], region[3], true, false);
                    ++regionSelections;
                    break;
                case META_INTERSECTCLIPRECT:
                    Set(r.W(3), r.W(2), r.W(1), r.W(0), false, true);
                    break;
                case META_EXCLUDECLIPRECT:
                    Set(r.W(3), r.W(2), r.W(1), r.W(0), false, false);
                    break;
                case META_SAVEDC:
                    saved_.push_back(in_);
                    break;
                case META_RESTOREDC:
                    for (int k = 0; k < -r.W(0) && !saved_.empty(); ++k) {
                        in_ = saved_.back();
                        saved_.pop_back();
                    }
                    break;
                default:
                    break;
            }
        }
    }
    bool In(int x, int y) const { return in_[y * kSize + x] != 0; }
    int regionSelections = 0;

  private:
    // copy: the rectangle becomes the clip; otherwise intersect (keep inside) or exclude it.
    void Set(int l, int t, int r, int b, bool copy, bool intersect) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const int ux = x * units_, uy = y * units_;
                const bool inside = ux >= l && ux < r && uy >= t && uy < b;
                char& v = in_[y * kSize + x];
                v = copy ? inside : (intersect ? v && inside : v && !inside);
            }
        }
    }
    int units_;
    std::vector<char> in_ = std::vector<char>(kSize * kSize, 1);
    std::vector<std::vector<char>> saved_;
};

struct Pt {
    double x, y;
};

// Crossings of the horizontal line through (x, y) to its right with the closed figures, counted
// with their direction; ALTERNATE takes the parity, WINDING the sum.
int Winding(const std::vector<std::vector<Pt>>& figures, double x, double y, bool parity) {
    int sum = 0, count = 0;
    for (const auto& f : figures) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            const Pt a = f[i], b = f[(i + 1) % f.size()];
            if ((a.y <= y) == (b.y <= y)) continue;
            const double cx = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (cx > x) {
                sum += b.y > a.y ? 1 : -1;
                ++count;
            }
        }
    }
    return parity ? count & 1 : sum != 0;
}

// Distance from (x, y) to the nearest edge: pixel centres on an edge may go either way.
double EdgeDistance(const std::vector<std::vector<Pt>>& figures, double x, double y) {
    double best = 1e9;
    for (const auto& f : figures) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            const Pt a = f[i], b = f[(i + 1) % f.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double t =
                std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
        }
    }
    return best;
}

void AddPath(Recording& rec, const std::vector<std::vector<Pt>>& figures) {
    rec(EMR_BEGINPATH);
    for (const auto& f : figures) {
        rec(EMR_MOVETOEX, Payload().Pt(int(f[0].x), int(f[0].y)));
        for (std::size_t i = 1; i < f.size(); ++i)
            rec(EMR_LINETO, Payload().Pt(int(f[i].x), int(f[i].y)));
        rec(EMR_CLOSEFIGURE);
    }
    rec(EMR_ENDPATH);
}

// A clip path used to clip to its bounding box: a round sun clipped to a circle drew as a square
// in every reader. The clip is now the path's pixels, as bounding box less the gaps.
TEST(WmfDrawingFidelity, ClipPathsClipToTheirShape) {
    const std::vector<std::vector<Pt>> triangle = {{{2, 3}, {60, 17}, {13, 58}}};
    const std::vector<std::vector<Pt>> squares = {{{4, 4}, {40, 4}, {40, 40}, {4, 40}},
                                                  {{20, 20}, {56, 20}, {56, 56}, {20, 56}}};
    struct Case {
        const char* name;
        std::vector<std::vector<Pt>> figures;
        std::uint32_t fillMode, mode;
    } cases[] = {
        {"a triangle", triangle, kAlternate, RGN_COPY},
        {"overlapping squares, alternate: the overlap is a hole", squares, kAlternate, RGN_COPY},
        {"overlapping squares, winding: the overlap is inside", squares, kWinding, RGN_COPY},
        {"intersected with the clip in force", triangle, kAlternate, RGN_AND},
        {"taken out of the clip in force", squares, kAlternate, RGN_DIFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec;
        // A clip in force that the shape is combined with: everything but the first 8 columns.
        rec(EMR_EXCLUDECLIPRECT, Payload().Rect(0, 0, 8, 64));
        rec(EMR_SETPOLYFILLMODE, {c.fillMode});
        AddPath(rec, c.figures);
        rec(EMR_SELECTCLIPPATH, {c.mode});
        const auto d = rec.Drawing();
        const ClipGrid grid(d);
        // The clip in force is taken back by the restore of its own save: no region.
        EXPECT_EQ(grid.regionSelections, 0);
        int wrong = 0;
        for (int y = 0; y < ClipGrid::kSize; ++y) {
            for (int x = 0; x < ClipGrid::kSize; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                if (EdgeDistance(c.figures, cx, cy) < 0.01) continue;
                const bool shape = Winding(c.figures, cx, cy, c.fillMode == kAlternate);
                const bool before = x >= 8;
                const bool expected = c.mode == RGN_COPY  ? shape
                                      : c.mode == RGN_AND ? shape && before
                                                          : before && !shape;
                if (grid.In(x, y) != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LT(d.size(), 200u);  // bands of equal spans are written once
    }
}

TEST(WmfDrawingFidelity, ClipPathsTooDetailedForTheirGapsKeepTheBoundingBox) {
    // A comb of 2100 teeth, one unit wide and one apart: more gaps than are written.
    std::vector<Pt> comb;
    for (int i = 0; i < 2100; ++i) {
        comb.push_back({double(2 * i), 0});
        comb.push_back({double(2 * i + 1), 0});
        comb.push_back({double(2 * i + 1), 100});
        comb.push_back({double(2 * i + 2), 100});
    }
    comb.push_back({4200, 200});
    comb.push_back({0, 200});
    Recording rec;
    AddPath(rec, {comb});
    rec(EMR_SELECTCLIPPATH, {RGN_COPY});
    const auto d = rec.Drawing();
    ASSERT_EQ(Functions(d), (std::vector<std::uint16_t>{META_SAVEDC, META_INTERSECTCLIPRECT}));
    EXPECT_EQ(d[1].W(0), 200);
    EXPECT_EQ(d[1].W(1), 4200);
}

// EMR_CREATEMONOBRUSH paints in the DC's text (0 bits) and background (1 bits) colours; the
// EMF's kDibPalIndices header has no colour table at all, and the brush used to be dropped.
// WMF readers take a pattern's colours from its table, so the brush is written in the colours of
// the moment and again when they change.
TEST(WmfDrawingFidelity, MonochromeBrushesAreWrittenInTheColoursTheyAreUsedIn) {
    std::vector<std::uint8_t> bits(32);
    for (std::size_t i = 0; i < bits.size(); i += 4) bits[i] = static_cast<std::uint8_t>(0x81 + i);
    Payload brush;
    brush.U32(1).U32(kDibPalIndices).U32(32).U32(40).U32(72).U32(32);
    brush.Bytes(DibHeader(8, 8, 1)).Bytes(bits);
    const Payload box = Payload().Rect(0, 0, 10, 10);

    Recording rec;
    rec(EMR_SETTEXTCOLOR, {0x000000FF});
    rec(EMR_SETBKCOLOR, {0x0000FF00});
    rec(EMR_CREATEMONOBRUSH, brush);
    rec(EMR_SELECTOBJECT, {1});
    rec(EMR_RECTANGLE, box);
    rec(EMR_SETTEXTCOLOR, {0x00FF0000});
    rec(EMR_RECTANGLE, box);
    rec(EMR_RECTANGLE, box);
    const auto d = rec.Drawing();
    const std::vector<std::uint16_t> expected = {META_SETTEXTCOLOR,
                                                 META_SETBKCOLOR,
                                                 META_DIBCREATEPATTERNBRUSH,
                                                 META_SELECTOBJECT,
                                                 META_RECTANGLE,
                                                 META_SETTEXTCOLOR,
                                                 META_DIBCREATEPATTERNBRUSH,
                                                 META_SELECTOBJECT,
                                                 META_DELETEOBJECT,
                                                 META_RECTANGLE,
                                                 META_RECTANGLE};
    ASSERT_EQ(Functions(d), expected);
    struct {
        std::size_t record;
        std::uint32_t zero, one;  // RGBQUADs
    } colours[] = {{2, 0x00FF0000, 0x0000FF00}, {6, 0x000000FF, 0x0000FF00}};
    for (const auto& c : colours) {
        const WmfRecord& r = d[c.record];
        EXPECT_EQ(r.W(0), 5);  // BS_DIBPATTERNPT
        EXPECT_EQ(r.W(1), DIB_RGB_COLORS);
        ASSERT_EQ(r.params.size(), 4u + 48u + bits.size());
        EXPECT_EQ(r.U32(4 + 14) & 0xFFFF, 1u);  // one bit per pixel
        EXPECT_EQ(r.U32(4 + 40), c.zero);
        EXPECT_EQ(r.U32(4 + 44), c.one);
        EXPECT_EQ(std::vector<std::uint8_t>(r.params.begin() + 52, r.params.end()), bits);
    }
    EXPECT_EQ(d[7].W(0), 1);  // the new brush in the next slot, then the old one deleted
    EXPECT_EQ(d[8].W(0), 0);
}

// ExtTextOut with ETO_OPAQUE and no characters fills its rectangle in the background colour;
// whole picture backgrounds are painted this way, and were lost.
TEST(WmfDrawingFidelity, TextWithoutCharactersStillPaintsItsOpaqueRectangle) {
    auto text = [](std::uint32_t options) {
        Payload p;
        p.Rect(0, 0, -1, -1).U32(GM_COMPATIBLE).F32(1).F32(1);
        p.Pt(0, 0).U32(0).U32(76).U32(options).Rect(5, 6, 50, 60).U32(0);
        return p;
    };
    Recording rec;
    rec(EMR_EXTTEXTOUTA, text(kEtoOpaque));
    rec(EMR_EXTTEXTOUTW, text(0));  // nothing to draw
    rec(EMR_EXTTEXTOUTW, text(kEtoClipped));
    const auto d = rec.Drawing();
    ASSERT_EQ(Functions(d), std::vector<std::uint16_t>{META_EXTTEXTOUT});
    const std::int16_t words[] = {0, 0, 0, kEtoOpaque, 5, 6, 50, 60};
    ASSERT_EQ(d[0].Words(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d[0].W(i), words[i]) << i;
}

}  // namespace

namespace {

Payload LogFontEscapement(int height, int escapement) {
    Payload p;
    p.S32(height).S32(0).S32(escapement).S32(escapement).S32(400);
    p.U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
    std::u16string face = u"Arial";
    face.resize(32, u'\0');
    return p.Utf16(face);
}

// A chart's vertical axis title: escapement 2700 under a y-up mapping. Readers turn the angle
// through the DC's mapping, so it runs upwards on the page; the WMF (y down) had kept 2700 and
// ran the title downwards, off the picture. A y-down mapping keeps the angle, and a font used
// under both is written for each.
TEST(WmfDrawingFidelity, EscapementsFollowAFlippedYAxis) {
    struct Case {
        const char* name;
        int windowExtY;
        std::int16_t escapement;
    } cases[] = {{"y up", -100, 900}, {"y down", 100, 2700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec;
        rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
        rec(EMR_SETWINDOWEXTEX, Payload().Pt(100, c.windowExtY));
        rec(EMR_SETVIEWPORTEXTEX, Payload().Pt(100, 100));
        rec(EMR_EXTCREATEFONTINDIRECTW,
            Payload().U32(1).Bytes(LogFontEscapement(-10, 2700).bytes()));
        rec(EMR_SELECTOBJECT, {1});
        const auto d = rec.Drawing();
        ASSERT_EQ(Functions(d),
                  (std::vector<std::uint16_t>{META_CREATEFONTINDIRECT, META_SELECTOBJECT}));
        EXPECT_EQ(d[0].W(2), c.escapement);
        EXPECT_EQ(d[0].W(3), c.escapement);  // orientation
    }
    Recording rec;
    rec(EMR_EXTCREATEFONTINDIRECTW, Payload().U32(1).Bytes(LogFontEscapement(-10, 2700).bytes()));
    rec(EMR_SELECTOBJECT, {1});
    rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    rec(EMR_SETWINDOWEXTEX, Payload().Pt(100, -100));
    rec(EMR_SETVIEWPORTEXTEX, Payload().Pt(100, 100));
    Payload text;
    text.Rect(0, 0, 0, 0).U32(GM_COMPATIBLE).F32(1).F32(1);
    text.Pt(0, 0).U32(1).U32(76).U32(0).Rect(0, 0, 0, 0).U32(0).Utf16(u"A");
    rec(EMR_EXTTEXTOUTW, text);
    const auto d = rec.Drawing();
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(d[0].W(2), 2700);
    EXPECT_EQ(d[2].function, META_CREATEFONTINDIRECT);
    EXPECT_EQ(d[2].W(2), 900);
}

}  // namespace

namespace {

// An icon drawn by EMR_ALPHABLEND from a 32-bit BI_BITFIELDS bitmap (the standard masks): its
// transparent pixels were copied as they are and drew black, and the shrunk picture was
// stretched with the reader's BLACKONWHITE default. The pixels are composed over white like a
// BI_RGB one's, and the blend is stretched colour on colour, the DC's mode put back after.
TEST(WmfDrawingFidelity, AlphaBlendsOfBitFieldBitmapsAreComposedAndStretchedColourOnColour) {
    auto header = DibHeader(1, 1, 32, 0, BI_BITFIELDS);
    for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) {
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(mask >> (8 * i)));
    }
    const std::vector<std::uint8_t> pixel = {0x00, 0x00, 0x00, 0x00};  // fully transparent
    Payload p;
    p.Rect(0, 0, 0, 0).S32(0).S32(0).S32(10).S32(10);
    p.U8(0).U8(0).U8(255).U8(1);  // AC_SRC_OVER, constant 255, AC_SRC_ALPHA
    p.S32(0).S32(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(DIB_RGB_COLORS);
    p.U32(108).U32(52).U32(160).U32(4).S32(1).S32(1);
    p.Bytes(header).Bytes(pixel);
    Recording rec;
    rec(EMR_ALPHABLEND, p);
    const auto d = rec.Drawing();
    ASSERT_EQ(Functions(d), (std::vector<std::uint16_t>{META_SETSTRETCHBLTMODE, META_STRETCHDIB,
                                                        META_SETSTRETCHBLTMODE}));
    EXPECT_EQ(d[0].W(0), 3);  // COLORONCOLOR
    EXPECT_EQ(d[2].W(0), 1);  // the DC's BLACKONWHITE again
    ASSERT_EQ(d[1].params.size(), 22u + 52u + 4u);
    EXPECT_EQ(Get32(d[1].params.data() + 22 + 52), 0x00FFFFFFu);
}

// A painting record's region is in logical units and scales with the mapping; a clip region is
// in device units and does not.
TEST(WmfDrawingFidelity, PaintRegionsFollowTheMappingAndClipRegionsDoNot) {
    auto region = [](int l, int t, int r, int b) {
        return Payload().U32(32).U32(1).U32(1).U32(16).Rect(l, t, r, b).Rect(l, t, r, b);
    };
    Recording rec;
    rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    rec(EMR_SETWINDOWEXTEX, Payload().U32(10).U32(10));
    rec(EMR_SETVIEWPORTEXTEX, Payload().U32(20).U32(20));
    rec(EMR_PAINTRGN, Payload().Rect(20, 20, 39, 39).U32(48).Bytes(region(10, 10, 20, 20).bytes()));
    rec(EMR_EXTSELECTCLIPRGN,
        Payload().U32(48).U32(RGN_COPY).Bytes(region(10, 10, 20, 20).bytes()));
    const auto d = rec.Drawing();
    std::vector<std::vector<std::int16_t>> boxes;
    for (const WmfRecord& r : d) {
        if (r.function == META_CREATEREGION) boxes.push_back({r.W(7), r.W(8), r.W(9), r.W(10)});
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::int16_t>{20, 20, 40, 40}));
    // The clip: the region's rectangle intersected in output units, in a save of its own.
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[d.size() - 2].function, META_SAVEDC);
    ASSERT_EQ(d.back().function, META_INTERSECTCLIPRECT);
    EXPECT_EQ(
        (std::vector<std::int16_t>{d.back().W(3), d.back().W(2), d.back().W(1), d.back().W(0)}),
        (std::vector<std::int16_t>{10, 10, 20, 20}));
}

// A WMF reader applies a selected region in its own device units, so a clip region written as a
// region clipped the wrong place whenever the picture was drawn at another size than the
// reference device's. The region is written as rectangles intersected with and excluded from the
// clip in logical units; the only region selected is the one that lifts the clip.
TEST(WmfDrawingFidelity, ClipRegionsAreWrittenAsRectanglesInLogicalUnits) {
    // An L: the left column and the bottom band.
    const std::vector<std::vector<int>> ell = {{4, 4, 20, 40}, {4, 40, 60, 56}};
    auto region = [](const std::vector<std::vector<int>>& rects) {
        Payload p;
        p.U32(32)
            .U32(1)
            .U32(static_cast<std::uint32_t>(rects.size()))
            .U32(static_cast<std::uint32_t>(16 * rects.size()));
        p.Rect(4, 4, 60, 56);
        for (const auto& q : rects) p.Rect(q[0], q[1], q[2], q[3]);
        return p;
    };
    const Payload l = region(ell);
    struct Case {
        const char* name;
        std::uint32_t mode;
    } cases[] = {{"copy", RGN_COPY}, {"and", RGN_AND}, {"diff", RGN_DIFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavo::test::EmfBuilder b;
        b.Add(EMR_EXCLUDECLIPRECT, Payload().Rect(0, 0, 8, 64));  // the clip in force
        b.Add(EMR_EXTSELECTCLIPRGN, Payload()
                                        .U32(static_cast<std::uint32_t>(l.bytes().size()))
                                        .U32(c.mode)
                                        .Bytes(l.bytes()));
        const auto d = kavo::test::AfterEmbedding(kavo::test::WinMetaFileBits(b.Build()));
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (d[i].function != META_CREATEREGION) continue;
            EXPECT_EQ((std::vector<std::int16_t>{d[i].W(7), d[i].W(8), d[i].W(9), d[i].W(10)}),
                      (std::vector<std::int16_t>{-32768, -32768, 32767, 32767}));
        }
        const ClipGrid grid(d, true, kavo::test::kGrid);
        int wrong = 0;
        for (int y = 0; y < ClipGrid::kSize; ++y) {
            for (int x = 0; x < ClipGrid::kSize; ++x) {
                bool shape = false;
                for (const auto& q : ell) shape |= x >= q[0] && x < q[2] && y >= q[1] && y < q[3];
                const bool before = x >= 8;
                const bool expected = c.mode == RGN_COPY  ? shape
                                      : c.mode == RGN_AND ? shape && before
                                                          : before && !shape;
                if (grid.In(x, y) != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// RGN_OR and RGN_XOR combine a region with a clip that WMF cannot read back, and were dropped.
// Without a clip in force the whole surface is the clip: their results are the surface and the
// surface less the shape. With one, the clip is lifted, which clips less, never more.
TEST(WmfDrawingFidelity, UnionsAndDifferencesOfClipsClipLessNeverMore) {
    const Payload square =
        Payload().U32(32).U32(1).U32(1).U32(16).Rect(10, 10, 30, 30).Rect(10, 10, 30, 30);
    struct Case {
        const char* name;
        std::uint32_t mode;
        bool clipBefore;
        bool squareIn, outsideIn;  // whether the square, and the rest, are drawn after
    } cases[] = {
        {"or, no clip", RGN_OR, false, true, true},
        {"xor, no clip", RGN_XOR, false, false, true},
        {"or, a clip in force", RGN_OR, true, true, true},
        {"xor, a clip in force", RGN_XOR, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavo::test::EmfBuilder b;
        if (c.clipBefore) b.Add(EMR_INTERSECTCLIPRECT, Payload().Rect(40, 40, 50, 50));
        b.Add(EMR_EXTSELECTCLIPRGN, Payload().U32(48).U32(c.mode).Bytes(square.bytes()));
        const ClipGrid grid(kavo::test::AfterEmbedding(kavo::test::WinMetaFileBits(b.Build())),
                            true, kavo::test::kGrid);
        EXPECT_EQ(grid.In(20, 20), c.squareIn);
        EXPECT_EQ(grid.In(2, 2), c.outsideIn);
        EXPECT_EQ(grid.In(45, 45), c.outsideIn);
    }
}

// LibreOffice keeps intersecting when a clip is replaced through a region over the whole plane,
// so a replaced clip stayed. Clipping opens a save of its own (a bracket) that replacing the clip
// restores; what the restore took back besides the clip (the selection, the attributes set
// since) is written again, and the file's own saves and restores count the brackets.
TEST(WmfDrawingFidelity, ReplacedClipsAreTakenBackByTheirOwnSave) {
    Recording rec;
    rec(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(1, 0).U32(0x0000FF));
    rec(EMR_CREATEPEN, Payload().U32(2).U32(0).Pt(1, 0).U32(0x00FF00));
    rec(EMR_SELECTOBJECT, {1});
    rec(EMR_INTERSECTCLIPRECT, Payload().Rect(0, 0, 10, 10));
    rec(EMR_SELECTOBJECT, {2});
    rec(EMR_SETTEXTCOLOR, {0x000000FF});
    rec(EMR_SETTEXTCOLOR, {0x0000FF00});
    rec(EMR_EXTSELECTCLIPRGN, Payload().U32(0).U32(RGN_COPY));
    const auto d = rec.Drawing();
    const std::vector<std::uint16_t> expected = {
        META_CREATEPENINDIRECT, META_CREATEPENINDIRECT, META_SELECTOBJECT, META_SAVEDC,
        META_INTERSECTCLIPRECT, META_SELECTOBJECT,      META_SETTEXTCOLOR, META_SETTEXTCOLOR,
        META_RESTOREDC,         META_SETTEXTCOLOR,      META_SELECTOBJECT};
    ASSERT_EQ(Functions(d), expected);
    EXPECT_EQ(d[9].U32(0), 0x0000FF00u);  // the last colour set
    EXPECT_EQ(d[10].W(0), 1);             // the pen selected now, in slot 1
    EXPECT_EQ(ClipGrid(d).In(40, 40), true);

    // A bracket under the file's own save: restoring that save pops the brackets above it too.
    Recording nested;
    nested(EMR_INTERSECTCLIPRECT, Payload().Rect(0, 0, 50, 50));  // bracket at level 0
    nested(EMR_SAVEDC);
    nested(EMR_INTERSECTCLIPRECT, Payload().Rect(0, 0, 20, 20));  // bracket at level 1
    nested(EMR_RESTOREDC, {static_cast<std::uint32_t>(-1)});
    nested(EMR_EXTSELECTCLIPRGN, Payload().U32(0).U32(RGN_COPY));
    const auto n = nested.Drawing();
    const std::vector<std::uint16_t> levels = {
        META_SAVEDC,    META_INTERSECTCLIPRECT, META_SAVEDC, META_SAVEDC, META_INTERSECTCLIPRECT,
        META_RESTOREDC, META_RESTOREDC};
    ASSERT_EQ(Functions(n), levels);
    EXPECT_EQ(n[5].W(0), -2);  // the file's save and its bracket
    EXPECT_EQ(n[6].W(0), -1);  // the bracket of level 0
    const ClipGrid grid(n);
    EXPECT_TRUE(grid.In(60, 60));
}

}  // namespace
