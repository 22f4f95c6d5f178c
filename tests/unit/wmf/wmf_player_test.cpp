// The WMF player: each WMF record becomes the EMF record(s) of the same operation, with the WMF
// object-table rules and the device's mapping.
#include "platform/wmf/wmf_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "tests/support/wmf_builder.h"
#include "tests/unit/wmf/wmf_test_device.h"

namespace kavo::test {
namespace {

// Plays `b` and answers the records between the first and the closing restore of defaults.
std::vector<EmfRec> Play(const Bytes& b, CollectingDevice* device = nullptr) {
    // Used when the caller passes no device. A test passes its own to see the closing records too,
    // or the device's state after playback.
    CollectingDevice local;
    CollectingDevice& d = device ? *device : local;
    EXPECT_TRUE(wmf::PlayWmfRecords(b.data(), b.size(), d));
    std::vector<EmfRec> out;
    for (const auto& r : d.records) {
        // The restore of the defaults begins with the stock black pen.
        if (r.type == EMR_SELECTOBJECT && r.U32(8) == (ENHMETA_STOCK_OBJECT | BLACK_PEN)) break;
        // What the file produced, in order and without the closing records, so that tests can
        // compare exact counts.
        out.push_back(r);
    }
    return out;
}

// The character count is at offset 44 and the string's offset, counted from the start of the
// record, at 48. The cast to unsigned keeps units such as 0xF061 from staying negative.
std::vector<std::uint16_t> Utf16(const EmfRec& text) {
    std::uint32_t n = text.U32(44), off = text.U32(48);
    std::vector<std::uint16_t> s;
    for (std::uint32_t i = 0; i < n; ++i) s.push_back(std::uint16_t(text.S16(off + 2 * i)));
    return s;
}

TEST(WmfPlayer, ObjectsTakeTheLowestFreeSlotAndMissingOnesAreSkipped) {
    Bytes b = WmfBuilder()
                  .CreatePen(0, 1, 0x0000FF)  // slot 0
                  .CreateBrush(0, 0x00FF00)   // slot 1
                  .DeleteObject(0)            // slot 0 free again
                  .CreateBrush(0, 0xFF0000)   // takes slot 0
                  .SelectObject(0)            // the red brush
                  .SelectObject(1)            // the green brush
                  .SelectObject(7)            // nothing there: skipped
                  .DeleteObject(7)            // nothing there: skipped
                  .Rectangle(0, 0, 10, 10)
                  .Build();
    auto recs = Play(b);
    // Two creates, a delete, a create, two selects and the rectangle. The select and the delete of
    // slot 7 add nothing.
    ASSERT_EQ(recs.size(), 7u);
    EXPECT_EQ(recs[0].type, EMR_CREATEPEN);
    EXPECT_EQ(recs[1].type, EMR_CREATEBRUSHINDIRECT);
    EXPECT_EQ(recs[2].type, EMR_DELETEOBJECT);
    // Handles are compared between records and not with WMF slot numbers, because the two are
    // numbered differently: WMF slots start at 0, EMF object indices at 1.
    EXPECT_EQ(recs[2].U32(8), recs[0].U32(8));
    ASSERT_EQ(recs[3].type, EMR_CREATEBRUSHINDIRECT);
    // The colour at offset 16 tells the new brush from the green one.
    EXPECT_EQ(recs[3].U32(16), 0xFF0000u);
    EXPECT_EQ(recs[4].type, EMR_SELECTOBJECT);
    // The select of slot 0 must reach the brush created last, not the deleted pen.
    EXPECT_EQ(recs[4].U32(8), recs[3].U32(8));
    EXPECT_EQ(recs[5].U32(8), recs[1].U32(8));
    EXPECT_EQ(recs[6].type, EMR_RECTANGLE);
}

TEST(WmfPlayer, ABadCreateRecordStillTakesItsSlot) {
    // The palette's header promises 50 entries that the record does not hold, so no palette can be
    // made from it.
    Bytes badPalette;
    Put16(badPalette, 0x300);
    Put16(badPalette, 50);  // 50 entries, none there
    Bytes b = WmfBuilder()
                  .Params(META_CREATEPALETTE, badPalette)  // slot 0, empty
                  .CreatePen(0, 3, 0x123456)               // slot 1
                  .SelectObject(1)
                  .SelectObject(0)  // the empty slot: skipped
                  .Build();
    auto recs = Play(b);
    // The failed create produces no EMF record but still uses up slot 0. Without that the pen
    // would sit in slot 0, and later indices in the file would name the wrong objects.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].type, EMR_CREATEPEN);
    EXPECT_EQ(recs[1].type, EMR_SELECTOBJECT);
    EXPECT_EQ(recs[1].U32(8), recs[0].U32(8));
}

TEST(WmfPlayer, EndsWithTheDefaultsSelectedAndItsObjectsDeleted) {
    CollectingDevice d;
    Bytes b = WmfBuilder().CreatePen(0, 1, 0).SelectObject(0).CreateBrush(0, 0).Build();
    ASSERT_TRUE(wmf::PlayWmfRecords(b.data(), b.size(), d));
    auto t = d.Types();
    ASSERT_GE(t.size(), 9u);
    // Three stock objects, the stock palette, the clip reset, then one delete for each object the
    // file left behind. The stock selections come first so that no object is deleted while it is
    // still selected.
    std::vector<std::uint32_t> tail(t.end() - 7, t.end());
    EXPECT_EQ(tail, (std::vector<std::uint32_t>{
                        EMR_SELECTOBJECT, EMR_SELECTOBJECT, EMR_SELECTOBJECT, EMR_SELECTPALETTE,
                        EMR_EXTSELECTCLIPRGN, EMR_DELETEOBJECT, EMR_DELETEOBJECT}));
    // Third from the end is the clip record: the size of its region data is at offset 8 and its
    // mode at 12.
    EXPECT_EQ(d.records[t.size() - 3].U32(12), std::uint32_t(RGN_COPY));
    EXPECT_EQ(d.records[t.size() - 3].U32(8), 0u);  // no region: the clip is reset
    // Every device slot is free again.
    EXPECT_EQ(d.AllocObjectIndex(), 1u);
}

// One WMF record and the EMF record it should become. The fields are signed 32-bit values at byte
// offsets from the start of the EMF record, type and size included, so the first field after those
// is at 8.
struct Case {
    const char* name;
    std::function<void(WmfBuilder&)> build;
    std::uint32_t type;
    std::vector<std::pair<std::size_t, std::int32_t>> fields;  // offset, value
};

TEST(WmfPlayer, EachDrawingRecordBecomesItsEmfRecord) {
    // Boxes lose one unit at right and bottom: 1200 by 600 is recorded as 1199 by 599. A box with
    // its corners reversed keeps them as given. The pattern blit has zeros at 84 and 88, the
    // offset and size of a source bitmap, because it has none.
    const Case cases[] = {
        // Boxes are recorded inclusive of both edges, as the platform records them.
        {"rectangle",
         [](WmfBuilder& b) { b.Rectangle(200, 100, 1200, 600); },
         EMR_RECTANGLE,
         {{8, 200}, {12, 100}, {16, 1199}, {20, 599}}},
        {"flipped rectangle",
         [](WmfBuilder& b) { b.Rectangle(50, 60, 10, 20); },
         EMR_RECTANGLE,
         {{8, 50}, {12, 60}, {16, 10}, {20, 20}}},
        {"ellipse",
         [](WmfBuilder& b) { b.Ellipse(-5, -6, 5, 6); },
         EMR_ELLIPSE,
         {{8, -5}, {12, -6}, {16, 4}, {20, 5}}},
        {"round rect",
         [](WmfBuilder& b) { b.RoundRect(0, 0, 100, 80, 12, 9); },
         EMR_ROUNDRECT,
         {{16, 99}, {20, 79}, {24, 12}, {28, 9}}},
        {"arc",
         [](WmfBuilder& b) { b.ArcLike(META_ARC, 0, 0, 100, 100, 100, 50, 50, 0); },
         EMR_ARC,
         {{16, 99}, {24, 100}, {28, 50}, {32, 50}, {36, 0}}},
        {"pie",
         [](WmfBuilder& b) { b.ArcLike(META_PIE, 0, 0, 10, 10, 1, 2, 3, 4); },
         EMR_PIE,
         {{24, 1}, {28, 2}, {32, 3}, {36, 4}}},
        {"chord",
         [](WmfBuilder& b) { b.ArcLike(META_CHORD, 0, 0, 10, 10, 1, 2, 3, 4); },
         EMR_CHORD,
         {{24, 1}, {36, 4}}},
        {"line to",
         [](WmfBuilder& b) { b.LineTo(-32768, 32767); },
         EMR_LINETO,
         {{8, -32768}, {12, 32767}}},
        {"move to", [](WmfBuilder& b) { b.MoveTo(3, -4); }, EMR_MOVETOEX, {{8, 3}, {12, -4}}},
        {"polygon",
         [](WmfBuilder& b) {
             // The count is at offset 24, after the bounds; the points follow from 28.
             b.Polygon({{1, 2}, {3, 4}, {-5, 6}});
         },
         EMR_POLYGON16,
         {{24, 3}}},
        {"polyline",
         [](WmfBuilder& b) {
             b.Polyline({{1, 2}, {3, 4}});
         },
         EMR_POLYLINE16,
         {{24, 2}}},
        {"poly-polygon",
         [](WmfBuilder& b) {
             // Two polygons and 3 + 4 = 7 points in total, then each polygon's own count from
             // offset 32.
             b.PolyPolygon({{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}});
         },
         EMR_POLYPOLYGON16,
         {{24, 2}, {28, 7}, {32, 3}, {36, 4}}},
        {"set pixel",
         [](WmfBuilder& b) { b.SetPixel(7, 8, 0x00ABCDEF); },
         EMR_SETPIXELV,
         {{8, 7}, {12, 8}, {16, 0x00ABCDEF}}},
        {"pattern blit",
         [](WmfBuilder& b) { b.PatBlt(1, 2, 30, 40, 0x00F00021); },
         EMR_BITBLT,
         {{24, 1}, {28, 2}, {32, 30}, {36, 40}, {40, 0x00F00021}, {84, 0}, {88, 0}}},
        {"intersect clip",
         [](WmfBuilder& b) { b.IntersectClipRect(1, 2, 3, 4); },
         EMR_INTERSECTCLIPRECT,
         {{8, 1}, {12, 2}, {16, 3}, {20, 4}}},
        {"exclude clip",
         [](WmfBuilder& b) { b.ExcludeClipRect(1, 2, 3, 4); },
         EMR_EXCLUDECLIPRECT,
         {{8, 1}, {20, 4}}},
        {"window origin",
         [](WmfBuilder& b) { b.SetWindowOrg(-100, 200); },
         EMR_SETWINDOWORGEX,
         {{8, -100}, {12, 200}}},
        {"window extent",
         [](WmfBuilder& b) { b.SetWindowExt(1000, -500); },
         EMR_SETWINDOWEXTEX,
         {{8, 1000}, {12, -500}}},
        {"viewport extent",
         [](WmfBuilder& b) { b.SetViewportExt(30, 40); },
         EMR_SETVIEWPORTEXTEX,
         {{8, 30}, {12, 40}}},
        {"map mode",
         [](WmfBuilder& b) { b.SetMapMode(MM_ANISOTROPIC); },
         EMR_SETMAPMODE,
         {{8, MM_ANISOTROPIC}}},
        {"text colour",
         [](WmfBuilder& b) { b.SetTextColor(0x00102030); },
         EMR_SETTEXTCOLOR,
         {{8, 0x00102030}}},
        {"restore dc", [](WmfBuilder& b) { b.SaveDC().RestoreDC(-1); }, EMR_RESTOREDC, {{8, -1}}},
        {"pen",
         [](WmfBuilder& b) { b.CreatePen(2, 5, 0x00FF00FF); },
         EMR_CREATEPEN,
         {{12, 2}, {16, 5}, {24, 0x00FF00FF}}},
        {"pattern-styled brush becomes solid",
         [](WmfBuilder& b) { b.CreateBrush(3, 0x0000FF); },
         EMR_CREATEBRUSHINDIRECT,
         {{12, 0}, {16, 0x0000FF}}},
        {"hatched brush",
         [](WmfBuilder& b) { b.CreateBrush(2, 0x0000FF, 4); },
         EMR_CREATEBRUSHINDIRECT,
         {{12, 2}, {20, 4}}},
        {"palette",
         [](WmfBuilder& b) {
             // Offset 12 packs two 16-bit values, the version 0x300 in the low half and the entry
             // count 2 in the high half. The entries follow from 16.
             b.CreatePalette({0x010203, 0x040506});
         },
         EMR_CREATEPALETTE,
         {{12, 0x00020300}, {16, 0x010203}, {20, 0x040506}}},
    };
    for (const auto& c : cases) {
        WmfBuilder b;
        c.build(b);
        auto recs = Play(b.Build());
        const EmfRec* found = nullptr;
        for (const auto& r : recs) {
            // The last match is kept, so an earlier record of the same type would not be the one
            // checked.
            if (r.type == c.type) found = &r;
        }
        ASSERT_NE(found, nullptr) << c.name;
        for (auto [at, v] : c.fields) {
            // Keeps the four bytes of the field inside the record before S32 reads them: at + 4
            // may equal the size but not exceed it.
            ASSERT_LT(at + 4, found->bytes.size() + 1) << c.name;
            EXPECT_EQ(found->S32(at), v) << c.name << " at " << at;
        }
    }
}

// EMF has no record for moving an origin by an offset, so the player must remember the current
// origin and write the sum: 10 + 5 = 15 and 20 - 30 = -10.
TEST(WmfPlayer, OffsetWindowOriginMovesTheCurrentOrigin) {
    auto recs = Play(WmfBuilder().SetWindowOrg(10, 20).OffsetWindowOrg(5, -30).Build());
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].type, EMR_SETWINDOWORGEX);
    EXPECT_EQ(recs[1].S32(8), 15);
    EXPECT_EQ(recs[1].S32(12), -10);
}

TEST(WmfPlayer, PolygonPointsCarryOver) {
    auto recs = Play(WmfBuilder().Polygon({{-32768, 32767}, {0, 1}, {100, -100}}).Build());
    ASSERT_EQ(recs.size(), 1u);
    // Points stay 16-bit pairs, so the extreme values must pass unchanged. The third point starts
    // at 28 + 2 x 4 = 36, and three points of four bytes end the record at 40.
    EXPECT_EQ(recs[0].S16(28), -32768);
    EXPECT_EQ(recs[0].S16(30), 32767);
    EXPECT_EQ(recs[0].S16(36), 100);
    EXPECT_EQ(recs[0].S16(38), -100);
    EXPECT_EQ(recs[0].bytes.size(), 28u + 12u);
}

TEST(WmfPlayer, TextIsDecodedWithTheFontsCharacterSet) {
    const struct {
        const char* name;
        int charset;
        std::string bytes;
        std::vector<std::uint16_t> expected;
        // A plain name for the rows that test the character set alone. The last two rows set it:
        // the symbol face is recognized by its whole name, in either letter case, and not by its
        // beginning.
        const char* face = "Face";
    } cases[] = {
        {"ANSI", 0, "A\x80\xE9\x9F", {0x41, 0x20AC, 0xE9, 0x178}},
        // A symbol font's text goes to its private-use map, as the platform converts it (a
        // reader that takes U+00B7 for a middle dot draws it from another font); digits and the
        // punctuation whose symbol glyph is the same character keep their code.
        {"symbol character set", 2, "a\xB7\xF0", {0xF061, 0xF0B7, 0xF0F0}},
        {"symbol digits and equals", 2, "1=\x22", {0x31, 0x3D, 0xF022}},
        {"Eastern European", 238, "\x8A\xB9\xEA", {0x160, 0x105, 0x119}},
        {"Cyrillic", 204, "\xC0\xFF\xA8", {0x410, 0x44F, 0x401}},
        {"Greek", 161, "\xC1\xF9\xA2", {0x391, 0x3C9, 0x386}},
        {"Turkish", 162, "\xD0\xFD\xDE", {0x11E, 0x131, 0x15E}},
        {"Baltic", 186, "\xC0\xE8\xFE", {0x104, 0x10D, 0x17E}},
        {"Shift-JIS kana and full-width", 128, "\x82\xA0\xB1\x82\x60", {0x3042, 0xFF71, 0xFF21}},
        {"GBK full-width", 134, "a\xA3\xC1", {0x61, 0xFF21}},
        {"undefined byte of 1252", 0, "\x81", {0x81}},
        {"the Symbol face under ANSI", 0, "a\xB7", {0xF061, 0xF0B7}, "SYMBOL"},
        {"a face that only starts like it", 0, "a\xB7", {0x61, 0xB7}, "Symbols"},
    };
    // The text record holds bytes without naming a character set, so the player has to take it
    // from the font selected at that moment. Double-byte sets shrink the text: the five Shift-JIS
    // bytes become three units.
    for (const auto& c : cases) {
        auto recs = Play(WmfBuilder()
                             .CreateFont(-20, c.charset, c.face)
                             .SelectObject(0)
                             .TextOut(5, 6, c.bytes)
                             .Build());
        // Font, selection and text, with the text's reference point at offsets 36 and 40.
        ASSERT_EQ(recs.size(), 3u) << c.name;
        ASSERT_EQ(recs[2].type, EMR_EXTTEXTOUTW) << c.name;
        EXPECT_EQ(recs[2].S32(36), 5) << c.name;
        EXPECT_EQ(recs[2].S32(40), 6) << c.name;
        EXPECT_EQ(Utf16(recs[2]), c.expected) << c.name;
    }
}

TEST(WmfPlayer, ExtTextOutKeepsRectangleOptionsAndFoldsSpacing) {
    // Shift-JIS: one double-byte character, then an ASCII one. WMF spacing is per byte.
    auto recs = Play(WmfBuilder()
                         .CreateFont(-20, 128, "MS Gothic")
                         .SelectObject(0)
                         .ExtTextOut(10, 20, 4, {1, 2, 300, 40}, "\x82\xA0Z", {7, 8, 9})
                         .Build());
    ASSERT_EQ(recs.size(), 3u);
    const EmfRec& t = recs[2];
    // The options are at offset 52 and the rectangle fills 56 to 71, so 56 is its left edge and 68
    // its bottom.
    EXPECT_EQ(t.U32(52), 4u);  // ETO_CLIPPED
    EXPECT_EQ(t.S32(56), 1);
    EXPECT_EQ(t.S32(68), 40);
    ASSERT_EQ(t.U32(44), 2u);
    // The offset of the spacing array; 0 would mean that the record has none.
    std::uint32_t dx = t.U32(72);
    ASSERT_NE(dx, 0u);
    // The first character took two bytes, so it gets both their advances, 7 + 8 = 15. The ASCII
    // one keeps its 9. Without this folding the array would have more entries than there are
    // characters.
    EXPECT_EQ(t.S32(dx), 15);
    EXPECT_EQ(t.S32(dx + 4), 9);
}

// Readers expect a spacing array. Without one in the record the advances are those of the free
// face the font is drawn with (the published widths of the face it stands in for), so that the
// converted string is as wide as its source.
TEST(WmfPlayer, TextWithoutSpacingTakesTheAdvancesOfTheFace) {
    // Plays one string in one font and returns the advances of its text record.
    auto dx = [](const WmfFont& font, const std::string& text, int charExtra = 0) {
        WmfBuilder b;
        // The extra spacing is drawing state, so its record has to come before the text. At zero
        // the record is left out, which tests the default.
        if (charExtra) b.Words(META_SETTEXTCHAREXTRA, {charExtra});
        auto recs = Play(b.CreateFont(font).SelectObject(0).TextOut(0, 0, text).Build());
        // The text is the file's last record, and Play has already cut off the closing ones.
        const EmfRec& t = recs.back();
        EXPECT_EQ(t.type, EMR_EXTTEXTOUTW);
        std::vector<std::int32_t> v;
        std::uint32_t at = t.U32(72);
        EXPECT_NE(at, 0u);
        // One 32-bit advance per UTF-16 unit, not per byte of the source text.
        for (std::uint32_t i = 0; i < t.U32(44); ++i) v.push_back(t.S32(at + 4 * i));
        return v;
    };
    // With a height of -1000 the em is 1000 units, so the advances read as thousandths of an em.
    // In the Courier New row the positions round to 530, 1059 and 1589, and their differences give
    // 530, 529, 530; rounding each advance alone would let the error add up. In the last row 222 +
    // 10 = 232.
    const struct {
        WmfFont font;
        std::string text;
        int charExtra;
        std::vector<std::int32_t> advances;
    } cases[] = {
        {{.height = -1000, .face = "Arial"}, "Wi .", 0, {944, 222, 278, 278}},
        {{.height = -1000, .weight = 700, .face = "Arial"}, "i", 0, {278}},  // bold is wider
        {{.height = -1000, .face = "Times New Roman"}, "mW", 0, {778, 944}},
        {{.height = -1000, .weight = 700, .italic = true, .face = "Times New Roman"},
         "W",
         0,
         {889}},
        {{.height = -1000, .face = "Calibri"}, "ma", 0, {799, 479}},
        {{.height = -1000, .italic = true, .face = "Cambria"}, "mW", 0, {800, 847}},
        // Western bytes beyond ASCII: the euro sign and e acute.
        {{.height = -1000, .face = "Times New Roman"}, "\x80\xE9", 0, {500, 444}},
        // A positive height is the cell: Liberation Mono's em is 2048/2320 of it, and its
        // advance 0.6 em; the running sum stays on the exact positions (529.7, 1059.5, 1589.2).
        {{.height = 1000, .face = "Courier New"}, "abc", 0, {530, 529, 530}},
        // An unknown face of the modern family is measured as the monospace face.
        {{.height = -1000, .pitchAndFamily = 0x31, .face = "Unknown Mono"}, "i", 0, {600}},
        // A width stretches the face so that its average character is that wide.
        {{.height = -1000, .width = 1187, .face = "Arial"}, "W", 0, {1933}},
        // The Symbol face is measured with its stand-in, by symbol code: alpha, then an equals
        // sign (whose code is kept as it is).
        {{.height = -1000, .charset = 2, .face = "Symbol"}, "a=", 0, {631, 549}},
        // SetTextCharacterExtra adds to every advance.
        {{.height = -1000, .face = "Arial"}, "ii", 10, {232, 232}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dx(c.font, c.text, c.charExtra), c.advances) << c.font.face << " " << c.text;
    }
    // No font selected: the sans face at the default size.
    auto recs = Play(WmfBuilder().TextOut(0, 0, "W").Build());
    // With no font record in the file, the player still needs a face and size to measure with.
    // 11.3 rounds to 11.
    const EmfRec& t = recs.back();
    EXPECT_EQ(t.S32(t.U32(72)), 11);  // 12 x 0.944
}

TEST(WmfPlayer, FontFaceAndFieldsReachTheLogFont) {
    // The face name is in bytes, like the text, and is decoded with the font's own character set:
    // 0xC0 under charset 204 is U+0410.
    auto recs = Play(WmfBuilder().CreateFont(-33, 204, "\xC0rial", 700, 900).Build());
    ASSERT_EQ(recs.size(), 1u);
    const EmfRec& f = recs[0];
    EXPECT_EQ(f.type, EMR_EXTCREATEFONTINDIRECTW);
    // Twelve bytes for type, size and object index, then 320 of font data. The height is therefore
    // at offset 12 and the face name at 40, two bytes per character.
    EXPECT_EQ(f.bytes.size(), 332u);
    EXPECT_EQ(f.S32(12), -33);
    // The escapement, in tenths of a degree: 900 is a quarter turn.
    EXPECT_EQ(f.S32(20), 900);
    EXPECT_EQ(f.S32(28), 700);
    EXPECT_EQ(f.bytes[35], 204);  // lfCharSet
    EXPECT_EQ(std::uint16_t(f.S16(40)), 0x410u);
    EXPECT_EQ(std::uint16_t(f.S16(42)), std::uint32_t('r'));
}

TEST(WmfPlayer, DibRecordsCarryTheirBitmapUnchanged) {
    Bytes dib = MakeDib(3, 2, 8, 4);
    // The unscaled blits become stretch records as well, with equal source and destination sizes.
    // Both EMF record types share their layout up to offset 67. After that the stretch record has
    // the raster operation and the destination size, while the other has the first scan line and
    // the number of lines.
    const struct {
        const char* name;
        Bytes file;
        std::uint32_t type;
        std::vector<std::pair<std::size_t, std::int32_t>> fields;
    } cases[] = {
        {"stretch DIB",
         WmfBuilder().StretchDib(10, 20, 30, 40, 1, 0, 2, 2, dib, 0x00CC0020, 0).Build(),
         EMR_STRETCHDIBITS,
         {{24, 10},
          {28, 20},
          {32, 1},
          {36, 0},
          {40, 2},
          {44, 2},
          {68, 0x00CC0020},
          {72, 30},
          {76, 40}}},
        {"DIB stretch blit",
         WmfBuilder().DibStretchBlt(1, 2, 3, 4, 0, 0, 3, 2, dib).Build(),
         EMR_STRETCHDIBITS,
         {{24, 1}, {28, 2}, {40, 3}, {44, 2}, {72, 3}, {76, 4}}},
        {"DIB blit",
         WmfBuilder().DibBitBlt(5, 6, 3, 2, 0, 0, dib).Build(),
         EMR_STRETCHDIBITS,
         {{24, 5}, {28, 6}, {40, 3}, {44, 2}, {72, 3}, {76, 2}}},
        {"set DIB to device",
         WmfBuilder().SetDibToDev(5, 6, 3, 2, 0, 0, 0, 2, dib).Build(),
         EMR_SETDIBITSTODEVICE,
         {{24, 5}, {28, 6}, {40, 3}, {44, 2}, {68, 0}, {72, 2}}},
    };
    for (const auto& c : cases) {
        auto recs = Play(c.file);
        ASSERT_EQ(recs.size(), 1u) << c.name;
        const EmfRec& r = recs[0];
        EXPECT_EQ(r.type, c.type) << c.name;
        for (auto [at, v] : c.fields) EXPECT_EQ(r.S32(at), v) << c.name << " at " << at;
        // Two offset and size pairs: first the bitmap's header with its colour table, then its
        // pixels. The offsets count from the start of the record.
        std::uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56),
                      cbBits = r.U32(60);
        // Together the two parts must be the whole DIB of the file, since the comparisons below
        // split it at cbBmi. This and the next check also keep those comparisons inside both
        // buffers.
        ASSERT_EQ(cbBmi + cbBits, dib.size()) << c.name;
        ASSERT_LE(offBits + cbBits, r.bytes.size()) << c.name;
        EXPECT_TRUE(std::equal(dib.begin(), dib.begin() + cbBmi, r.bytes.begin() + offBmi))
            << c.name;
        EXPECT_TRUE(std::equal(dib.begin() + cbBmi, dib.end(), r.bytes.begin() + offBits))
            << c.name;
    }
}

TEST(WmfPlayer, OldBitmapFormsBecomeTopDownDibs) {
    // A 16 x 2 monochrome bitmap, rows of 2 bytes: the DIB rows are 4 bytes.
    auto recs =
        Play(WmfBuilder().BitBlt16(7, 8, 16, 2, 0, 0, 16, 2, 1, {0xF0, 0x0F, 0xAA, 0x55}).Build());
    ASSERT_EQ(recs.size(), 1u);
    const EmfRec& r = recs[0];
    ASSERT_EQ(r.type, EMR_STRETCHDIBITS);
    EXPECT_EQ(r.S32(24), 7);
    EXPECT_EQ(r.S32(72), 16);
    std::uint32_t offBmi = r.U32(48), offBits = r.U32(56);
    EXPECT_EQ(r.S32(offBmi + 4), 16);
    // The old form stores its top row first. A negative height says so, which lets the rows keep
    // their order.
    EXPECT_EQ(r.S32(offBmi + 8), -2);  // top-down
    EXPECT_EQ(r.bytes[offBmi + 14], 1);
    // A header of 40 bytes and two colours of 4 bytes. The old bitmap has no colour table, so the
    // player has to supply one; index 1 is at 40 + 4 = 44.
    EXPECT_EQ(r.U32(52), 40u + 8u);
    EXPECT_EQ(r.U32(offBmi + 44) & 0xFFFFFF, 0xFFFFFFu);  // index 1 is white
    EXPECT_EQ(r.U32(60), 8u);
    // Each row of 2 bytes is filled with zeros to 4, as DIB rows must be a multiple of four bytes
    // long.
    const std::uint8_t rows[8] = {0xF0, 0x0F, 0, 0, 0xAA, 0x55, 0, 0};
    EXPECT_TRUE(std::equal(rows, rows + 8, r.bytes.begin() + offBits));
}

TEST(WmfPlayer, OldBitmapRowsAreReadAtTheLengthTheBytesBack) {
    // A 16 x 2 monochrome bitmap whose rows are 2 bytes by the format's rule. Some writers
    // declare 32-bit padded rows (WidthBytes 4) but store 2-byte rows; a row length is believed
    // only when the record has the bytes for it.
    const Bytes twoByteRows = {0xF0, 0x0F, 0xAA, 0x55};
    // The last two bytes of each row are padding with values of their own, so a row taken from the
    // wrong place shows in the result.
    const Bytes fourByteRows = {0xF0, 0x0F, 0x11, 0x22, 0xAA, 0x55, 0x33, 0x44};
    struct Case {
        const char* what;
        int widthBytes;
        Bytes bits;
        bool drawn;
    } cases[] = {
        {"declared 4, stored 2", 4, twoByteRows, true},
        {"declared 4, stored 4", 4, fourByteRows, true},
        {"declared 6, stored 2", 6, twoByteRows, true},
        {"declared 4, a row short", 4, {0xF0, 0x0F}, false},
    };
    // Two rows of the declared length must fit in the bits. Declared 4 needs 8 bytes: with 8
    // stored it is used, with 4 stored the rule's 2 bytes per row are used instead. Declared 6
    // needs 12 and falls back the same way. The last case has 2 bytes where even the rule's length
    // needs 4, so nothing is drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto recs =
            Play(WmfBuilder()
                     .BitBlt16(0, 0, 16, 2, 0, 0, 16, 2, 1, c.bits, 0x00CC0020, c.widthBytes)
                     .Build());
        if (!c.drawn) {
            // The bitmap is dropped, but playback as a whole still succeeds, which Play checks.
            EXPECT_TRUE(recs.empty());
            continue;
        }
        ASSERT_EQ(recs.size(), 1u);
        const EmfRec& r = recs[0];
        ASSERT_EQ(r.type, EMR_STRETCHDIBITS);
        std::uint32_t offBits = r.U32(56);
        ASSERT_EQ(r.U32(60), 8u);
        // Each DIB row starts with the bitmap's row, whatever padding the file had.
        EXPECT_EQ(r.bytes[offBits], 0xF0);
        EXPECT_EQ(r.bytes[offBits + 1], 0x0F);
        // The second row begins at offset 4 of the output in each drawn case. Had the stored rows
        // been read at the wrong length, 0x11 or bytes past the end would be here.
        EXPECT_EQ(r.bytes[offBits + 4], 0xAA);
        EXPECT_EQ(r.bytes[offBits + 5], 0x55);
    }
}

TEST(WmfPlayer, RegionsKeepTheirCoordinates) {
    // Under a mapping that halves everything: a painted region stays in logical units, as EMF
    // region painting takes them, and a clip region is selected as the file gives it, in device
    // units, as the platform's playback does.
    CollectingDevice d;
    // The device is passed in so that the records can be looked up by type; the returned list is
    // not needed.
    Play(WmfBuilder()
             .SetMapMode(MM_ANISOTROPIC)
             .SetWindowExt(200, 200)
             .SetViewportExt(100, 100)
             .SetViewportOrg(10, 10)
             .CreateRectRegion(0, 0, 100, 50)
             .CreateBrush(0, 0xFF)
             .SelectClipRegion(0)
             .FillRegion(0, 1)
             .Build(),
         &d);
    auto clip = d.OfType(EMR_EXTSELECTCLIPRGN);
    // The closing restore selects a clip region too, so more than one record may be found. The
    // file's own comes first.
    ASSERT_GE(clip.size(), 1u);
    const EmfRec& c = clip[0];
    // A region header of 32 bytes and one rectangle of 16.
    EXPECT_EQ(c.U32(8), 48u);
    EXPECT_EQ(c.U32(12), std::uint32_t(RGN_COPY));
    EXPECT_EQ(c.U32(16 + 8), 1u);  // one rectangle
    const std::int32_t rect[4] = {0, 0, 100, 50};
    // The region data starts at offset 16 of the record. Its bounding box is 16 bytes into the
    // data and its rectangle 32. Had the mapping been applied, 100 by 50 would appear as 50 by 25
    // moved by 10.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.S32(16 + 16 + 4 * i), rect[i]);  // rcBound
        EXPECT_EQ(c.S32(16 + 32 + 4 * i), rect[i]);
    }
    auto fill = d.OfType(EMR_FILLRGN);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].U32(24), 48u);
    // The region data starts at 32 here, and the right edge of its rectangle is 40 bytes in.
    EXPECT_EQ(fill[0].S32(32 + 40), 100);
    // META_FRAMEREGION: height, width, brush, region.
    auto frame = Play(WmfBuilder()
                          .CreateRectRegion(0, 0, 10, 10)
                          .CreateBrush(0, 0)
                          .Words(META_FRAMEREGION, {3, 5, 1, 0})
                          .Build());
    // Creating a region adds no record of its own, because the painting record carries the
    // region's data. That leaves the brush and the frame.
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[1].type, EMR_FRAMERGN);
    EXPECT_EQ(frame[1].U32(28), frame[0].U32(8));  // the brush
    EXPECT_EQ(frame[1].S32(32), 5);                // stroke width
    EXPECT_EQ(frame[1].S32(36), 3);                // stroke height
    // Filling with a missing brush, or a missing region, is skipped.
    auto none =
        Play(WmfBuilder().CreateRectRegion(0, 0, 1, 1).FillRegion(0, 3).FillRegion(4, 0).Build());
    // A brush alone would have left its create record, but the file makes just a region, so an
    // empty list shows that both fills were dropped.
    EXPECT_TRUE(none.empty());
}

TEST(WmfPlayer, PalettesAreSelectedRealizedAndChanged) {
    Bytes entries;
    // First entry to change, then the number of entries, then the colours: this replaces the
    // second entry of the two-entry palette.
    Put16(entries, 1);
    Put16(entries, 1);
    Put32(entries, 0x00112233);
    auto recs = Play(WmfBuilder()
                         .CreatePalette({0, 0})
                         .SelectPalette(0)
                         .Params(META_SETPALENTRIES, entries)
                         .Params(META_REALIZEPALETTE, {})
                         .Build());
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[1].type, EMR_SELECTPALETTE);
    EXPECT_EQ(recs[2].type, EMR_SETPALETTEENTRIES);
    // The WMF record names no palette and means the selected one, so the player has to fill in its
    // index. The palette must therefore be selected before the change.
    EXPECT_EQ(recs[2].U32(8), recs[0].U32(8));
    EXPECT_EQ(recs[2].U32(12), 1u);
    // Start and count are at offsets 12 and 16, so the first colour is at 20.
    EXPECT_EQ(recs[2].U32(20), 0x00112233u);
    EXPECT_EQ(recs[3].type, EMR_REALIZEPALETTE);
}

TEST(WmfPlayer, CommentsTravelAndTheEmbeddedEmfDoesNot) {
    Bytes wmfc;
    Put32(wmfc, WMFC_SIGNATURE);
    // Filled with zeros to 40 bytes; the signature at the front is what sets this comment apart
    // from an ordinary one.
    wmfc.resize(40, 0);
    auto recs = Play(WmfBuilder()
                         .Escape(MFCOMMENT, {'h', 'i', '!', 0})
                         .Escape(MFCOMMENT, wmfc)
                         .Escape(0x1001, {1, 2})  // a device escape
                         .Build());
    // The plain comment alone is left: the marked one and the device escape are both dropped.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].type, EMR_GDICOMMENT);
    // The length at offset 8 counts the four bytes given, the closing zero among them; they start
    // at 12.
    EXPECT_EQ(recs[0].U32(8), 4u);
    EXPECT_EQ(recs[0].bytes[12], 'h');
}

TEST(WmfPlayer, RecordsWithBadContentAreSkippedAndPlaybackGoesOn) {
    Bytes pointsPast;
    // A thousand points are promised and the record holds four bytes, enough for one.
    Put16(pointsPast, 1000);
    Put32(pointsPast, 0);
    auto recs = Play(WmfBuilder()
                         .Params(META_POLYGON, pointsPast)
                         .WithSize(3, META_RECTANGLE, {})  // no fields at all
                         .Params(0x0999, {1, 2})           // not a WMF function
                         .Ellipse(0, 0, 4, 4)
                         .Build());
    // A record's size leads to the next one even when its content is unusable, so the ellipse
    // after three bad records is still drawn.
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].type, EMR_ELLIPSE);
}

// Unlike bad content, a size that runs past the file leaves no way to find the next record. The
// whole file is refused, and the valid rectangle before the break is not drawn either, so the
// frames must be checked before playback starts.
TEST(WmfPlayer, RefusesFilesWhoseFramesBreakAndDrawsNothing) {
    Bytes b = WmfBuilder().Rectangle(0, 0, 1, 1).WithSize(0x7FFFFFFF, META_LINETO, {}).Build();
    CollectingDevice d;
    EXPECT_FALSE(wmf::PlayWmfRecords(b.data(), b.size(), d));
    EXPECT_TRUE(d.records.empty());
}

TEST(PlayMetaFile, NeedsALiveDcAndMetafile) {
    Bytes b = WmfBuilder().Rectangle(0, 0, 10, 10).Build();
    HMETAFILE mf = SetMetaFileBitsEx(UINT(b.size()), b.data());
    ASSERT_NE(mf, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The control case: with both handles live the call succeeds, so each refusal below comes from
    // the handle that was changed.
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    EXPECT_FALSE(PlayMetaFile(nullptr, mf));
    EXPECT_FALSE(PlayMetaFile(reinterpret_cast<HDC>(0x1234), mf));
    EXPECT_FALSE(PlayMetaFile(dc, reinterpret_cast<HMETAFILE>(dc)));  // a DC is no metafile
    EXPECT_TRUE(DeleteMetaFile(mf));
    // The value is the one that worked before; deleting the metafile is what makes it fail.
    EXPECT_FALSE(PlayMetaFile(dc, mf));  // stale
    DeleteDC(dc);
}

TEST(MetaFileHandles, GiveBackTheSameBytesAndRefuseStaleOnes) {
    Bytes b = WmfBuilder().Rectangle(0, 0, 10, 10).Build();
    b.insert(b.end(), {9, 9});  // trailing bytes come back too
    // Taken before the first call and compared at the end, so a handle left behind by any step,
    // refused ones included, would show.
    std::size_t live = engine::LiveHandleCount(engine::HandleKind::MetaFile);
    HMETAFILE mf = SetMetaFileBitsEx(UINT(b.size()), b.data());
    ASSERT_NE(mf, nullptr);
    // A null buffer with size 0 asks for the length.
    EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), b.size());
    Bytes small(b.size() - 1);
    // One byte too few gives 0 and not a shortened copy.
    EXPECT_EQ(GetMetaFileBitsEx(mf, UINT(small.size()), small.data()), 0u);
    Bytes back(b.size());
    EXPECT_EQ(GetMetaFileBitsEx(mf, UINT(back.size()), back.data()), b.size());
    // Includes the two bytes added after the metafile's end: the handle keeps what it was given,
    // not just the records.
    EXPECT_EQ(back, b);
    EXPECT_TRUE(DeleteMetaFile(mf));
    EXPECT_FALSE(DeleteMetaFile(mf));
    EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);
    // A value that no call here returned must be refused like a stale one.
    EXPECT_EQ(GetMetaFileBitsEx(reinterpret_cast<HMETAFILE>(0x4B560010), 0, nullptr), 0u);
    EXPECT_EQ(SetMetaFileBitsEx(0, b.data()), nullptr);
    EXPECT_EQ(SetMetaFileBitsEx(UINT(b.size()), nullptr), nullptr);
    EXPECT_EQ(engine::LiveHandleCount(engine::HandleKind::MetaFile), live);
}

}  // namespace
}  // namespace kavo::test
