// The WMF recorder driven with EMF records directly: header, mapping absorbed into coordinates,
// curves and paths flattened, 16-bit clamping, objects and slots, text code pages, bitmaps,
// clipping, and what is dropped.
#include "platform/wmf/wmf_recorder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/bytes.h"
#include "tests/unit/wmfrec/wmf_reading.h"

namespace {

using kavo::engine::Affine;
using kavo::engine::Get16;
using kavo::engine::Get32;
using kavo::test::DibBits;
using kavo::test::DibHeader;
using kavo::test::EmfRecord;
using kavo::test::Functions;
using kavo::test::Payload;
using kavo::test::Recording;
using kavo::test::WmfRecord;

// Writes the corners as left, top, right, bottom, the order EMF records use. The rectangle and
// clip rectangle records of a WMF store them backwards, which is why the tests below look for the
// left edge in word 3 and the bottom edge in word 0.
Payload Box(int l, int t, int r, int b) {
    return Payload().Rect(l, t, r, b);
}

// The order is that of an XFORM, so x' = m11 * x + m21 * y + dx and y' = m12 * x + m22 * y + dy.
// With (2, 0, 0, 3, 5, 7) the point (10, 20) becomes (25, 67).
Payload Xform(float m11, float m12, float m21, float m22, float dx, float dy) {
    return Payload().F32(m11).F32(m12).F32(m21).F32(m22).F32(dx).F32(dy);
}

// Lays out a LOGFONTW of 92 bytes: five 32-bit values, eight single bytes and 32 UTF-16 units of
// face name. The escapement is written twice because the orientation follows it and is given the
// same angle. The charset has to stay the fourth of the eight bytes, since the text tests choose
// their code page through it.
Payload LogFontW(int height, int charset, const std::u16string& face, int escapement = 0) {
    Payload p;
    p.S32(height).S32(0).S32(escapement).S32(escapement).S32(400);
    p.U8(0).U8(0).U8(0).U8(static_cast<std::uint8_t>(charset)).U8(0).U8(0).U8(0).U8(0);
    std::u16string f = face;
    // The face name is a fixed field, so a short name is filled up with zeros. A name of 32 or
    // more units would be cut and left without a terminator.
    f.resize(32, u'\0');
    p.Utf16(f);
    return p;
}

// Builds the body of a Unicode text record whose offsets count from the start of the record,
// including the 8 bytes of type and size that EmfRecord puts in front. The fields written here
// must therefore add up to 76 - 8 = 68 bytes before the string.
Payload TextW(int x, int y, const std::u16string& text, const std::vector<int>& dx = {},
              std::uint32_t options = 0) {
    // EMRTEXT at offset 36; the string at 76, then the advances.
    const std::uint32_t n = static_cast<std::uint32_t>(text.size());
    const std::uint32_t offString = 76;
    // The advances start at the next multiple of four after the string: five characters take 10
    // bytes, rounded up to 12, so the advances are at 88. This has to agree with the Align4 that
    // follows the text below. An offset of 0 says that there are none.
    const std::uint32_t offDx = dx.empty() ? 0 : offString + ((n * 2 + 3) & ~3u);
    Payload p;
    p.Rect(0, 0, 0, 0).U32(GM_COMPATIBLE).F32(1).F32(1);
    p.Pt(x, y).U32(n).U32(offString).U32(options).Rect(1, 2, 3, 4).U32(offDx);
    p.Utf16(text).Align4();
    for (int d : dx) p.S32(d);
    return p;
}

// Draws with one pen so that the header has something to count: a slot for the pen and a largest
// record that is neither the first nor the last one written.
TEST(WmfRecorder, HeaderDescribesTheRecordsWritten) {
    Recording rec;
    rec(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(1, 0).U32(0xFF));
    rec(EMR_SELECTOBJECT, {1});
    rec(EMR_POLYLINE16, Payload().Rect(0, 0, 0, 0).U32(3).Pt16(0, 0).Pt16(5, 5).Pt16(9, 1));
    const auto wmf = rec.Bytes();
    ASSERT_GE(wmf.size(), 18u + 6u);
    EXPECT_EQ(Get16(&wmf[0]), 1);       // in memory
    EXPECT_EQ(Get16(&wmf[2]), 9);       // header words
    EXPECT_EQ(Get16(&wmf[4]), 0x0300);  // version
    EXPECT_EQ(Get32(&wmf[6]), wmf.size() / 2);
    EXPECT_EQ(Get16(&wmf[10]), 1);  // one object slot used
    const auto records = kavo::test::WmfRecords(wmf);
    // The walk starts behind the 18 header bytes and adds up every record read back.
    std::uint32_t largest = 0, walked = 18;
    for (const auto& r : records) {
        // Record sizes count 16-bit words, and three of them are the record's own size and
        // function. The polyline of three points has 3 + 1 + 6 = 10 words and is the largest here.
        largest = std::max<std::uint32_t>(largest, 3 + r.Words());
        walked += 6 + r.params.size();
    }
    // WmfRecords stops quietly at a record that does not fit, so the sum has to reach the end of
    // the file before the checks on the list below mean anything.
    EXPECT_EQ(walked, wmf.size());
    EXPECT_EQ(Get32(&wmf[12]), largest);
    EXPECT_EQ(records.back().function, META_EOF);
    EXPECT_EQ(Functions(records),
              (std::vector<std::uint16_t>{META_CREATEPENINDIRECT, META_SELECTOBJECT, META_POLYLINE,
                                          META_EOF}));
}

// Each mapping reaches the WMF only through the coordinates of what is drawn after it.
TEST(WmfRecorder, MappingRecordsAreAbsorbedIntoCoordinates) {
    // A case plays its mapping records and then draws the same rectangle. For "anisotropic" the
    // scales are 200 / 100 = 2 across and 50 / 100 = 0.5 down, so x 10..110 becomes 20..220 and y
    // 20..220 becomes 10..110. For "isotropic" the scales 3 and 2 both become 2. With the flipped
    // axis y becomes 500 - y, so 20 and 220 land on 480 and 280, and the smaller one is written as
    // the top.
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, Payload>> mapping;
        std::int16_t l, t, r, b;  // the rectangle (10, 20, 110, 220) in WMF units
    } cases[] = {
        {"text", {}, 10, 20, 110, 220},
        {"anisotropic",
         {{EMR_SETMAPMODE, {MM_ANISOTROPIC}},
          {EMR_SETWINDOWEXTEX, Payload().Pt(100, 100)},
          {EMR_SETVIEWPORTEXTEX, Payload().Pt(200, 50)}},
         20,
         10,
         220,
         110},
        {"negative extents flip, the rectangle stays normalised",
         {{EMR_SETMAPMODE, {MM_ANISOTROPIC}},
          {EMR_SETWINDOWEXTEX, Payload().Pt(100, -100)},
          {EMR_SETVIEWPORTEXTEX, Payload().Pt(100, 100)},
          {EMR_SETVIEWPORTORGEX, Payload().Pt(0, 500)}},
         10,
         280,
         110,
         480},
        {"isotropic keeps the smaller scale",
         {{EMR_SETMAPMODE, {MM_ISOTROPIC}},
          {EMR_SETWINDOWEXTEX, Payload().Pt(100, 100)},
          {EMR_SETVIEWPORTEXTEX, Payload().Pt(300, 200)}},
         20,
         40,
         220,
         440},
        {"window origin", {{EMR_SETWINDOWORGEX, Payload().Pt(10, 20)}}, 0, 0, 100, 200},
        {"world translation and scale",
         {{EMR_SETWORLDTRANSFORM, Xform(2, 0, 0, 3, 5, 7)}},
         25,
         67,
         225,
         667},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mapping state lasts from record to record, so a recorder shared between cases would
        // carry one case's mapping into the next.
        Recording rec;
        for (const auto& [type, payload] : c.mapping) rec(type, payload);
        rec(EMR_RECTANGLE, Box(10, 20, 110, 220));
        const auto drawing = rec.Drawing();
        // A single record also proves that none of the mapping records was passed on. If one were,
        // a player would apply the mapping a second time to coordinates that already contain it.
        ASSERT_EQ(Functions(drawing), std::vector<std::uint16_t>{META_RECTANGLE});
        const WmfRecord& r = drawing[0];
        EXPECT_EQ(r.W(3), c.l);
        EXPECT_EQ(r.W(2), c.t);
        EXPECT_EQ(r.W(1), c.r);
        EXPECT_EQ(r.W(0), c.b);
    }
}

// A WMF rectangle or ellipse record holds just two opposite corners and can only describe a shape
// parallel to the axes, so under a rotation the outline has to be written point by point.
TEST(WmfRecorder, RotatedShapesBecomePolygonsWithRotatedCorners) {
    Recording rec;
    // 90 degrees: (x, y) -> (-y, x), then moved right by 1000.
    rec(EMR_SETWORLDTRANSFORM, Xform(0, 1, -1, 0, 1000, 0));
    rec(EMR_RECTANGLE, Box(0, 0, 100, 50));
    rec(EMR_ELLIPSE, Box(0, 0, 100, 100));
    const auto drawing = rec.Drawing();
    ASSERT_EQ(Functions(drawing), (std::vector<std::uint16_t>{META_POLYGON, META_POLYGON}));
    const WmfRecord& rect = drawing[0];
    ASSERT_EQ(rect.W(0), 4);
    // The corners go round in the order of the untransformed rectangle: (100, 50) is the third and
    // becomes (1000 - 50, 100) = (950, 100). The first corner is not repeated at the end, since a
    // polygon closes itself.
    const std::int16_t expected[4][2] = {{1000, 0}, {1000, 100}, {950, 100}, {950, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rect.W(1 + 2 * i), expected[i][0]) << i;
        EXPECT_EQ(rect.W(2 + 2 * i), expected[i][1]) << i;
    }
    // Every point of the flattened ellipse lies on the rotated circle around (950, 50).
    const WmfRecord& ellipse = drawing[1];
    // The distance check below would also pass for a handful of points on the circle, so this
    // minimum is what catches a flattening that is too coarse.
    ASSERT_GE(ellipse.W(0), 16);
    for (int i = 0; i < ellipse.W(0); ++i) {
        const double x = ellipse.W(1 + 2 * i) - 950.0, y = ellipse.W(2 + 2 * i) - 50.0;
        // The tolerance of one unit leaves room for rounding both coordinates to whole units,
        // which alone can move a point by about 0.7.
        EXPECT_NEAR(std::hypot(x, y), 50.0, 1.0) << i;
    }
}

TEST(WmfRecorder, BeziersAreFlattenedIntoPolylinesThatFollowTheCurve) {
    Recording rec;
    rec(EMR_POLYBEZIER16,
        Payload().Rect(0, 0, 0, 0).U32(4).Pt16(0, 0).Pt16(0, 1000).Pt16(1000, 1000).Pt16(1000, 0));
    const auto drawing = rec.Drawing();
    ASSERT_EQ(Functions(drawing), std::vector<std::uint16_t>{META_POLYLINE});
    const WmfRecord& line = drawing[0];
    const int n = line.W(0);
    // The count is bounded on both sides: too few points would cut the corners of the curve, and
    // too many would show that flattening does not stop once the line is close enough.
    EXPECT_GE(n, 8);
    EXPECT_LE(n, 33);
    EXPECT_EQ(line.W(1), 0);
    EXPECT_EQ(line.W(2), 0);
    // Point k sits in words 1 + 2k and 2 + 2k, after the count, so the last of n points is in
    // words 2n - 1 and 2n. The ends of the curve must be met exactly.
    EXPECT_EQ(line.W(2 * n - 1), 1000);
    EXPECT_EQ(line.W(2 * n), 0);
    // The curve is symmetric and peaks at y = 750 in its middle.
    int peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max<int>(peak, line.W(2 + 2 * i));
    // At the middle of the curve y is (3 * 1000 + 3 * 1000) / 8 = 750. The margin is there because
    // the middle may fall between two flattened points.
    EXPECT_NEAR(peak, 750, 8);
}

TEST(WmfRecorder, BezierToContinuesFromAndMovesTheCurrentPosition) {
    Recording rec;
    rec(EMR_MOVETOEX, Payload().Pt(10, 10));
    // The record holds three points, two controls and an end; the fourth, the start, is the
    // current position set by the move before it.
    rec(EMR_POLYBEZIERTO16,
        Payload().Rect(0, 0, 0, 0).U32(3).Pt16(10, 50).Pt16(50, 50).Pt16(50, 10));
    rec(EMR_LINETO, Payload().Pt(90, 10));
    const auto drawing = rec.Drawing();
    // A polyline neither uses nor changes the player's current position. Without the second
    // META_MOVETO the final line would start at (10, 10) instead of at the end of the curve.
    ASSERT_EQ(Functions(drawing),
              (std::vector<std::uint16_t>{META_MOVETO, META_POLYLINE, META_MOVETO, META_LINETO}));
    EXPECT_EQ(drawing[1].W(1), 10);  // starts at the current position
    EXPECT_EQ(drawing[1].W(2), 10);
    EXPECT_EQ(drawing[2].W(1), 50);  // y, x: the curve's end
    EXPECT_EQ(drawing[2].W(0), 10);
}

TEST(WmfRecorder, PathsAreCollectedAndDrawnWhenFilledOrStroked) {
    // Collects two figures in spite of its name: a closed triangle and an open curve. The close
    // has to come before the second move, because it applies to the figure that is open at that
    // moment.
    auto triangle = [](Recording& rec) {
        rec(EMR_BEGINPATH);
        rec(EMR_MOVETOEX, Payload().Pt(0, 0));
        rec(EMR_LINETO, Payload().Pt(100, 0));
        rec(EMR_LINETO, Payload().Pt(100, 100));
        rec(EMR_CLOSEFIGURE);
        rec(EMR_MOVETOEX, Payload().Pt(200, 200));
        rec(EMR_POLYBEZIERTO16,
            Payload().Rect(0, 0, 0, 0).U32(3).Pt16(200, 300).Pt16(300, 300).Pt16(300, 200));
        rec(EMR_ENDPATH);
    };
    {
        SCOPED_TRACE("fill: both figures in one poly-polygon, outline suppressed");
        Recording rec;
        triangle(rec);
        rec(EMR_FILLPATH, Box(0, 0, 0, 0));
        const auto d = rec.Drawing();
        // A poly-polygon is outlined with the selected pen, while filling a path draws no outline.
        // The null pen prevents the outline, and the save and restore around it give the player
        // its former pen back.
        const std::vector<std::uint16_t> expected = {META_SAVEDC, META_CREATEPENINDIRECT,
                                                     META_SELECTOBJECT, META_POLYPOLYGON,
                                                     META_RESTOREDC};
        ASSERT_EQ(Functions(d), expected);
        EXPECT_EQ(d[1].W(0), 5);  // PS_NULL
        // The record starts with the number of figures, followed by the point count of each. The
        // triangle keeps its 3 corners without a repeated start, and the curve has at least its
        // four defining points' worth after flattening.
        EXPECT_EQ(d[3].W(0), 2);
        EXPECT_EQ(d[3].W(1), 3);
        EXPECT_GE(d[3].W(2), 4);
    }
    {
        SCOPED_TRACE("stroke: a closed figure returns to its start");
        Recording rec;
        triangle(rec);
        rec(EMR_STROKEPATH, Box(0, 0, 0, 0));
        const auto d = rec.Drawing();
        ASSERT_EQ(Functions(d), (std::vector<std::uint16_t>{META_POLYLINE, META_POLYLINE}));
        // Polylines do not close themselves, so the triangle's three corners are followed by its
        // first one again, in words 7 and 8.
        ASSERT_EQ(d[0].W(0), 4);
        EXPECT_EQ(d[0].W(7), 0);
        EXPECT_EQ(d[0].W(8), 0);
    }
    {
        SCOPED_TRACE("stroke and fill");
        Recording rec;
        triangle(rec);
        rec(EMR_STROKEANDFILLPATH, Box(0, 0, 0, 0));
        // Here the pen is wanted, and one poly-polygon both fills and outlines, so the save and
        // the null pen of the plain fill are absent.
        EXPECT_EQ(Functions(rec.Drawing()), std::vector<std::uint16_t>{META_POLYPOLYGON});
    }
    {
        SCOPED_TRACE("aborted, or drawn with nothing: no trace");
        Recording rec;
        // The moves and lines inside the bracket must not leave records of their own either, which
        // is why the whole drawing is expected to be empty.
        triangle(rec);
        rec(EMR_ABORTPATH);
        rec(EMR_FILLPATH, Box(0, 0, 0, 0));
        triangle(rec);
        // Widening is treated as leaving no path behind: the fill after it finds no figures and
        // writes nothing.
        rec(EMR_WIDENPATH);
        rec(EMR_FILLPATH, Box(0, 0, 0, 0));
        EXPECT_TRUE(rec.Drawing().empty());
    }
    {
        SCOPED_TRACE("a clip path clips to its bounding box");
        Recording rec;
        rec(EMR_BEGINPATH);
        rec(EMR_RECTANGLE, Box(10, 20, 30, 40));
        rec(EMR_ENDPATH);
        rec(EMR_SELECTCLIPPATH, {RGN_AND});
        const auto d = rec.Drawing();
        // In a save of its own, which a later RGN_COPY restores to take the clip back.
        ASSERT_EQ(Functions(d), (std::vector<std::uint16_t>{META_SAVEDC, META_INTERSECTCLIPRECT}));
        EXPECT_EQ(d[1].W(0), 40);
        EXPECT_EQ(d[1].W(1), 30);
        EXPECT_EQ(d[1].W(2), 20);
        EXPECT_EQ(d[1].W(3), 10);
    }
}

// Keeping just the low 16 bits would turn -100000 into 31072 and 70000 into 4464, sending the line
// the wrong way across the picture. Clamping keeps the points on the side they came from.
TEST(WmfRecorder, CoordinatesBeyondSixteenBitsAreClampedNotWrapped) {
    Recording rec;
    rec(EMR_POLYLINE, Payload().Rect(0, 0, 0, 0).U32(2).Pt(-100000, 40000).Pt(70000, -40000));
    const auto d = rec.Drawing();
    ASSERT_EQ(Functions(d), std::vector<std::uint16_t>{META_POLYLINE});
    EXPECT_EQ(d[0].W(1), -32768);
    EXPECT_EQ(d[0].W(2), 32767);
    EXPECT_EQ(d[0].W(3), 32767);
    EXPECT_EQ(d[0].W(4), -32768);
}

// WMF creation records carry no handle. A player puts each new object in its lowest free slot, so
// the recorder has to follow the same allocation and translate the EMF handles, or later
// selections would pick the wrong object.
TEST(WmfRecorder, ObjectsTakeTheLowestFreeSlotAsAReaderAllocatesThem) {
    Recording rec;
    rec(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(1, 0).U32(0));               // slot 0
    rec(EMR_CREATEBRUSHINDIRECT, Payload().U32(2).U32(0).U32(0xFF).U32(0));    // slot 1
    rec(EMR_CREATEBRUSHINDIRECT, Payload().U32(3).U32(2).U32(0xFF00).U32(3));  // slot 2
    rec(EMR_DELETEOBJECT, {1});                                                // frees 0
    rec(EMR_EXTCREATEFONTINDIRECTW, Payload().U32(4).Bytes(LogFontW(-12, 0, u"Arial").bytes()));
    rec(EMR_SELECTOBJECT, {4});
    rec(EMR_SELECTOBJECT, {3});
    rec(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_BRUSH});  // created once, in slot 3
    rec(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_BRUSH});
    rec(EMR_SELECTOBJECT, {7});  // never created: dropped
    const auto wmf = rec.Bytes();
    // The header needs the size of the table, not the number of creations: five objects are
    // created, but with slot 0 used twice no more than four exist at once.
    EXPECT_EQ(Get16(&wmf[10]), 4);
    auto d = kavo::test::WmfRecords(wmf);
    // Takes off the end record so that the list holds just what the EMF records produced.
    d.pop_back();
    const std::vector<std::uint16_t> expected = {META_CREATEPENINDIRECT,   META_CREATEBRUSHINDIRECT,
                                                 META_CREATEBRUSHINDIRECT, META_DELETEOBJECT,
                                                 META_CREATEFONTINDIRECT,  META_SELECTOBJECT,
                                                 META_SELECTOBJECT,        META_CREATEBRUSHINDIRECT,
                                                 META_SELECTOBJECT,        META_SELECTOBJECT};
    ASSERT_EQ(Functions(d), expected);
    // The deletion names slot 0, the pen's place in the player's table, and not the EMF handle 1
    // it was requested with.
    EXPECT_EQ(d[3].W(0), 0);
    EXPECT_EQ(d[5].W(0), 0);  // the font reused slot 0
    EXPECT_EQ(d[6].W(0), 2);
    // Stock objects have no counterpart in a WMF, so selecting one has to create an ordinary
    // object first. The second selection reuses it, which keeps repeated selections from filling
    // the table.
    EXPECT_EQ(d[7].W(0), 1);  // BS_NULL
    EXPECT_EQ(d[8].W(0), 3);
    EXPECT_EQ(d[9].W(0), 3);
    // The hatched brush keeps style, colour and hatch.
    EXPECT_EQ(d[2].W(0), 2);
    // U32 takes a byte offset and W a word index: the colour fills bytes 2 to 5, so the hatch
    // comes next in word 3.
    EXPECT_EQ(d[2].U32(2), 0xFF00u);
    EXPECT_EQ(d[2].W(3), 3);
}

// The window of 10 onto a viewport of 40 scales by 4. Since the output has no mapping of its own,
// sizes held in objects must be scaled like coordinates, and a font has to be replaced when the
// direction of its text changes.
TEST(WmfRecorder, PenWidthsAndFontsFollowTheTransformInForceWhenTheyAreUsed) {
    Recording rec;
    rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    rec(EMR_SETWINDOWEXTEX, Payload().Pt(10, 10));
    rec(EMR_SETVIEWPORTEXTEX, Payload().Pt(40, 40));
    rec(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(3, 0).U32(0));
    rec(EMR_SELECTOBJECT, {1});
    rec(EMR_EXTCREATEFONTINDIRECTW, Payload().U32(2).Bytes(LogFontW(-10, 0, u"Arial").bytes()));
    rec(EMR_SELECTOBJECT, {2});
    rec(EMR_LINETO, Payload().Pt(5, 5));
    // A quarter turn: the font written again with an escapement, old one deleted after.
    rec(EMR_SETWORLDTRANSFORM, Xform(0, -1, 1, 0, 0, 0));
    rec(EMR_EXTTEXTOUTW, TextW(0, 0, u"A"));
    const auto d = rec.Drawing();
    const std::vector<std::uint16_t> expected = {
        META_CREATEPENINDIRECT, META_SELECTOBJECT, META_CREATEFONTINDIRECT,
        META_SELECTOBJECT,      META_LINETO,       META_CREATEFONTINDIRECT,
        META_SELECTOBJECT,      META_DELETEOBJECT, META_EXTTEXTOUT};
    ASSERT_EQ(Functions(d), expected);
    EXPECT_EQ(d[0].W(1), 12);   // width 3 at scale 4
    EXPECT_EQ(d[2].W(0), -40);  // height -10 at scale 4
    EXPECT_EQ(d[2].W(2), 0);
    EXPECT_EQ(d[5].W(0), -40);
    // The transform takes the x axis (1, 0) to (0, -1), which points up on a device whose y grows
    // downwards. Escapements count tenths of a degree, so 90 degrees is 900. A turn keeps lengths,
    // hence the unchanged height.
    EXPECT_EQ(d[5].W(2), 900);  // counter-clockwise quarter turn
    // The pen has slot 0 and the first font slot 1. That font is still selected when its
    // replacement is created, so the new one takes slot 2, and slot 1 is freed only after the
    // selection has moved on.
    EXPECT_EQ(d[6].W(0), 2);
    EXPECT_EQ(d[7].W(0), 1);
}

TEST(WmfRecorder, UnicodeTextIsWrittenInTheFontsCodePageWithScaledAdvances) {
    // The charset decides the code page: the same string type gives 0xC6 for a Cyrillic letter
    // under 204 but '?' under 0, where the letter does not exist. Charset 2 keeps the low byte of
    // the private-use characters, and under 128 the Japanese letter becomes a single '?', so there
    // is one byte, and one advance, per character in every case.
    struct Case {
        int charset;
        std::u16string text;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {0, u"Caf\u00e9\u20ac", {'C', 'a', 'f', 0xE9, 0x80}},
        {204, u"\u0416\u044f", {0xC6, 0xFF}},
        {161, u"\u03a9", {0xD9}},
        {238, u"\u0142", {0xB3}},
        {2, u"\uf041\uf0e0", {0x41, 0xE0}},
        {0, u"\u0416", {'?'}},
        {128, u"A\u3042", {'A', '?'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        // Doubles everything on the way out: the position (5, 7) becomes (10, 14), the advance 3
        // becomes 6, and the rectangle (1, 2, 3, 4) becomes (2, 4, 6, 8).
        Recording rec(Affine{2, 0, 0, 2, 0, 0});
        rec(EMR_EXTCREATEFONTINDIRECTW,
            Payload().U32(1).Bytes(LogFontW(-10, c.charset, u"F").bytes()));
        rec(EMR_SELECTOBJECT, {1});
        std::vector<int> dx(c.text.size(), 3);
        rec(EMR_EXTTEXTOUTW, TextW(5, 7, c.text, dx, 4));
        const auto d = rec.Drawing();
        ASSERT_EQ(d.back().function, META_EXTTEXTOUT);
        const WmfRecord& t = d.back();
        const std::size_t n = c.bytes.size();
        // The position is stored y first, but the clip rectangle, unlike the one in rectangle
        // records, keeps the order left, top, right, bottom, in words 4 to 7. The rectangle is
        // present because an option asks for it, and it moves the string to byte 16.
        EXPECT_EQ(t.W(0), 14);
        EXPECT_EQ(t.W(1), 10);
        EXPECT_EQ(t.W(2), static_cast<std::int16_t>(n));
        EXPECT_EQ(t.W(3), 4);  // ETO_CLIPPED, with its rectangle
        EXPECT_EQ(t.W(4), 2);
        EXPECT_EQ(t.W(7), 8);
        const std::uint8_t* s = t.params.data() + 16;
        EXPECT_EQ(std::vector<std::uint8_t>(s, s + n), c.bytes);
        // The advances must start on a word boundary, so a string of odd length gets one byte of
        // padding. Five bytes of text end at 21, the advances start at 22, and the parameters
        // total 16 + 5 + 1 + 10 = 32 bytes.
        const std::uint8_t* dxAt = s + n + (n & 1);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(Get16(dxAt + 2 * i), 6) << i;
        EXPECT_EQ(t.params.size(), 16 + n + (n & 1) + 2 * n);
    }
}

TEST(WmfRecorder, BitmapRecordsBecomeStretchDib) {
    const auto header = DibHeader(4, 2, 24);
    const auto bits = DibBits(4, 2, 24, 0x5A);
    // Places the bits directly behind the 40-byte header, so the bit offset in the records below
    // is the header offset plus 40. With rows of 12 bytes the two rows take 24.
    auto bitmap = [&](Payload& p) { p.Bytes(header).Bytes(bits); };
    {
        SCOPED_TRACE("EMR_STRETCHDIBITS");
        Recording rec(Affine{2, 0, 0, 2, 0, 0});
        Payload p;
        p.Rect(0, 0, 0, 0).S32(10).S32(20).S32(1).S32(0).S32(3).S32(2);
        // The fixed part of this record ends at 80, where the bitmap header begins, so the bits
        // are at 120.
        p.U32(80).U32(40).U32(120).U32(static_cast<std::uint32_t>(bits.size()));
        p.U32(DIB_RGB_COLORS).U32(0x00CC0020).S32(30).S32(-40);
        bitmap(p);
        rec(EMR_STRETCHDIBITS, p);
        const auto d = rec.Drawing();
        ASSERT_EQ(Functions(d), std::vector<std::uint16_t>{META_STRETCHDIB});
        const WmfRecord& r = d[0];
        EXPECT_EQ(r.U32(0), 0x00CC0020u);
        // The fields run backwards from the EMF order, source before destination. The destination
        // is doubled by the transform, from 30 by -40 to 60 by -80, and the sign stays because it
        // mirrors the picture. The source size is in bitmap pixels and must not be scaled.
        const std::int16_t fields[] = {0, 2, 3, 0, 1, -80, 60, 40, 20};  // usage .. xDst
        for (int i = 0; i < 9; ++i) EXPECT_EQ(r.W(2 + i), fields[i]) << i;
        EXPECT_EQ(std::vector<std::uint8_t>(r.params.begin() + 22, r.params.begin() + 62), header);
        EXPECT_EQ(std::vector<std::uint8_t>(r.params.begin() + 62, r.params.end()), bits);
    }
    {
        SCOPED_TRACE("EMR_SETDIBITSTODEVICE, a band of one row of a top-down bitmap");
        Recording rec;
        // The header describes three rows, stored from the top because of the negative height, but
        // the record brings just one of them.
        auto top = DibHeader(4, -3, 24);
        const auto row = DibBits(4, 1, 24, 0x11);
        Payload p;
        p.Rect(0, 0, 0, 0).S32(0).S32(1).S32(0).S32(1).S32(4).S32(1);
        p.U32(76).U32(40).U32(116).U32(static_cast<std::uint32_t>(row.size()));
        p.U32(DIB_RGB_COLORS).U32(1).U32(1);
        p.Bytes(top).Bytes(row);
        rec(EMR_SETDIBITSTODEVICE, p);
        const auto d = rec.Drawing();
        ASSERT_EQ(Functions(d), std::vector<std::uint16_t>{META_STRETCHDIB});
        const WmfRecord& r = d[0];
        // The band becomes a bitmap of its own, so its source row moves from 1 to 0 while the
        // destination stays at y = 1.
        const std::int16_t fields[] = {0, 1, 4, 0, 0, 1, 4, 1, 0};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(r.W(2 + i), fields[i]) << i;
        // The height has to match the rows that follow, or a reader would expect bits for three.
        // Its sign is kept so that the row order does not change.
        EXPECT_EQ(static_cast<std::int32_t>(Get32(r.params.data() + 22 + 8)), -1);  // one row
        EXPECT_EQ(r.params.size(), 22u + 40u + row.size());
    }
    {
        SCOPED_TRACE("EMR_ALPHABLEND, per-pixel alpha over white");
        Recording rec;
        const auto h32 = DibHeader(1, 1, 32);
        const std::vector<std::uint8_t> px = {0x00, 0x40, 0x80, 0x80};  // premultiplied, a = 128
        Payload p;
        p.Rect(0, 0, 0, 0).S32(0).S32(0).S32(1).S32(1);
        p.U8(0).U8(0).U8(255).U8(1);  // AC_SRC_OVER, constant 255, AC_SRC_ALPHA
        p.S32(0).S32(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(DIB_RGB_COLORS);
        p.U32(108).U32(40).U32(148).U32(4).S32(1).S32(1);
        p.Bytes(h32).Bytes(px);
        rec(EMR_ALPHABLEND, p);
        const auto d = rec.Drawing();
        // Bracketed by the stretch mode a blend is drawn with (see drawing_fidelity_test.cpp).
        ASSERT_EQ(Functions(d), (std::vector<std::uint16_t>{META_SETSTRETCHBLTMODE, META_STRETCHDIB,
                                                            META_SETSTRETCHBLTMODE}));
        EXPECT_EQ(d[1].U32(0), 0x00CC0020u);
        const std::uint8_t* out = d[1].params.data() + 22 + 40;
        // The colours are already multiplied by alpha, so white adds 255 - 128 = 127 to each: 0,
        // 64 and 128 become 127, 191 and 255.
        EXPECT_EQ(out[0], 0x7F);
        EXPECT_EQ(out[1], 0xBF);
        EXPECT_EQ(out[2], 0xFF);
    }
    {
        SCOPED_TRACE("a blit without a bitmap is a pattern blit; bits shorter than the shape drop");
        Recording rec;
        Payload p;
        p.Rect(0, 0, 0, 0).S32(1).S32(2).S32(3).S32(4).U32(0x00F00021);
        // All four bitmap offsets and sizes that follow the transform and colours are zero, so the
        // operation can use just the brush and the destination.
        p.S32(0).S32(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0);
        p.U32(0).U32(0).U32(0).U32(0);
        rec(EMR_BITBLT, p);
        Payload s;
        s.Rect(0, 0, 0, 0).S32(10).S32(20).S32(0).S32(0).S32(4).S32(2);
        // The record is consistent in itself, with 20 bytes announced and 20 present, but the
        // header's two rows need 24. The check has to compare the bits with the bitmap's shape and
        // not just with the record's end.
        s.U32(80).U32(40).U32(120).U32(static_cast<std::uint32_t>(bits.size() - 4));
        s.U32(DIB_RGB_COLORS).U32(0x00CC0020).S32(4).S32(2);
        s.Bytes(header).Bytes(std::vector<std::uint8_t>(bits.begin(), bits.end() - 4));
        rec(EMR_STRETCHDIBITS, s);
        const auto d = rec.Drawing();
        ASSERT_EQ(Functions(d), std::vector<std::uint16_t>{META_PATBLT});
        EXPECT_EQ(d[0].U32(0), 0x00F00021u);
        EXPECT_EQ(d[0].W(2), 4);
        EXPECT_EQ(d[0].W(3), 3);
        EXPECT_EQ(d[0].W(4), 2);
        EXPECT_EQ(d[0].W(5), 1);
    }
}

TEST(WmfRecorder, ClippingRecordsAreTranslated) {
    // Shifts everything by -10 both ways, so the region's bounds (10, 10, 50, 40) appear in the
    // output as (0, 0, 40, 30).
    Recording rec(Affine{1, 0, 0, 1, -10, -10});
    rec(EMR_INTERSECTCLIPRECT, Box(10, 10, 50, 60));
    rec(EMR_EXCLUDECLIPRECT, Box(20, 20, 30, 30));
    // Two rectangles side by side in one band, then one below: two scans.
    Payload rgn;
    rgn.U32(32).U32(1).U32(3).U32(48).Rect(10, 10, 50, 40);
    rgn.Rect(10, 10, 20, 20).Rect(30, 10, 50, 20).Rect(10, 20, 50, 40);
    rec(EMR_EXTSELECTCLIPRGN, Payload().U32(32 + 48).U32(RGN_COPY).Bytes(rgn.bytes()));
    // A copy with no region data takes the clip away altogether, which the output can express by
    // restoring the save that was made before clipping.
    rec(EMR_EXTSELECTCLIPRGN, Payload().U32(0).U32(RGN_COPY));
    rec(EMR_PAINTRGN, Payload().Rect(0, 0, 0, 0).U32(32 + 48).Bytes(rgn.bytes()));
    const auto d = rec.Drawing();
    // Each clip in a save of its own: replacing it (RGN_COPY, no region) restores that save.
    const std::vector<std::uint16_t> expected = {
        META_SAVEDC,       META_INTERSECTCLIPRECT, META_EXCLUDECLIPRECT, META_RESTOREDC,
        META_SAVEDC,       META_INTERSECTCLIPRECT, META_EXCLUDECLIPRECT, META_RESTOREDC,
        META_CREATEREGION, META_PAINTREGION,       META_DELETEOBJECT};
    ASSERT_EQ(Functions(d), expected);
    EXPECT_EQ(d[1].W(0), 50);
    EXPECT_EQ(d[1].W(3), 0);
    // The count is relative: -1 returns to the most recent save.
    EXPECT_EQ(d[3].W(0), -1);
    // The clip region: its bounding box intersected, the gap between the two upper rectangles
    // excluded (bottom, right, top, left).
    const std::vector<std::int16_t> box = {30, 40, 0, 0}, gap = {10, 20, 0, 10};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[5].W(i), box[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[6].W(i), gap[i]) << i;
    // A painted region keeps its scans in the region object.
    const WmfRecord& region = d[8];
    EXPECT_EQ(region.W(1), 6);  // a region object
    // The object stores its own size in bytes: 22 for the fixed part, 16 for the scan with two
    // intervals and 12 for the one below it, 50 in all.
    EXPECT_EQ(region.W(4), static_cast<std::int16_t>(region.params.size()));
    EXPECT_EQ(region.W(5), 2);  // scans
    EXPECT_EQ(region.W(6), 2);  // widest scan: two intervals
    const std::int16_t bounds[] = {0, 0, 40, 30};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(region.W(7 + i), bounds[i]);
    // A scan gives its number of x values, its top and bottom, the values and the number again.
    // The first has 4 values, 0..10 and 20..40, for y 0..10; the second has 2 for y 10..30.
    const std::int16_t scans[] = {4, 0, 10, 0, 10, 20, 40, 4, 2, 10, 30, 0, 40, 2};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(region.W(11 + i), scans[i]) << i;
}

TEST(WmfRecorder, SaveAndRestoreFollowTheStack) {
    Recording rec;
    rec(EMR_SAVEDC);
    rec(EMR_SAVEDC);
    // One record undoes both saves. It goes out with the same count, and the recorder's own stack
    // has to drop two levels with it, or the next restore would seem to have something left.
    rec(EMR_RESTOREDC, {static_cast<std::uint32_t>(-2)});
    // Passing this on would leave the player with a restore that matches no save, so the recorder
    // has to know the depth of its stack.
    rec(EMR_RESTOREDC, {static_cast<std::uint32_t>(-1)});  // nothing left: dropped
    rec(EMR_SAVEDC);
    rec(EMR_SETWINDOWORGEX, Payload().Pt(100, 100));
    rec(EMR_RESTOREDC, {1});  // absolute level 1 is the relative -1
    rec(EMR_RECTANGLE, Box(0, 0, 10, 10));
    const auto d = rec.Drawing();
    ASSERT_EQ(Functions(d),
              (std::vector<std::uint16_t>{META_SAVEDC, META_SAVEDC, META_RESTOREDC, META_SAVEDC,
                                          META_RESTOREDC, META_RECTANGLE}));
    EXPECT_EQ(d[2].W(0), -2);
    EXPECT_EQ(d[4].W(0), -1);
    // The origin of (100, 100) was set after the save. Had it survived the restore, the left edge
    // would be 0 - 100 = -100.
    EXPECT_EQ(d[5].W(3), 0);  // the window origin was restored
}

TEST(WmfRecorder, RecordsWithoutAWmfFormLeaveNoTrace) {
    const auto base = [](Recording& rec) {
        rec(EMR_SETTEXTCOLOR, {0xFF});
        rec(EMR_RECTANGLE, Box(0, 0, 10, 10));
    };
    // A reference output without any of the dropped records, against which the others are
    // compared.
    Recording plain;
    base(plain);
    const auto expected = plain.Bytes();

    const std::vector<std::vector<std::uint8_t>> dropped = {
        EmfRecord(EMR_GDICOMMENT, Payload().U32(8).U32(0x2B464D45).U32(0)),
        EmfRecord(EMR_SETBRUSHORGEX, Payload().Pt(1, 1)),
        EmfRecord(EMR_SETMITERLIMIT, {10}),
        EmfRecord(EMR_SETICMMODE, {1}),
        EmfRecord(EMR_SETARCDIRECTION, {2}),
        EmfRecord(EMR_GRADIENTFILL, Payload().Rect(0, 0, 0, 0).U32(0).U32(0).U32(0)),
        EmfRecord(EMR_EXTTEXTOUTW, TextW(0, 0, u"x", {}, 0x10)),  // glyph indices
        EmfRecord(EMR_SELECTOBJECT, {42}),                        // never created
        EmfRecord(EMR_DELETEOBJECT, {42}),
        EmfRecord(EMR_SELECTPALETTE, {42}),
        EmfRecord(EMR_EXTSELECTCLIPRGN, Payload().U32(0).U32(RGN_AND)),
        EmfRecord(EMR_RESTOREDC, {static_cast<std::uint32_t>(-1)}),
        EmfRecord(EMR_FLATTENPATH),
        EmfRecord(777, {1, 2, 3}),
    };
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        SCOPED_TRACE(i);
        Recording rec;
        // The record is played before the drawing, where a change of state would show in what
        // follows, and again after it, where colours and a rectangle are already in place.
        rec.Raw(dropped[i]);
        base(rec);
        rec.Raw(dropped[i]);
        // Comparing whole files covers the header as well, so a dropped record may not claim an
        // object slot or alter the sizes either.
        EXPECT_EQ(rec.Bytes(), expected);
    }
}

// Records whose counts or offsets reach past their end write nothing and read nothing outside
// (the sanitizer build checks the second half).
TEST(WmfRecorder, RecordsThatClaimMoreThanTheyHoldWriteNothing) {
    // EmfRecord writes the true record size, so it is the counts and offsets inside that lie.
    // Several are chosen for 32-bit arithmetic: 0x20000000 points of 8 bytes come to exactly 2^32,
    // which wraps to 0, and the bit offset 0xFFFFFFF0 plus 64 wraps to 48. The poly-polygon
    // announces 3 points while its figures add up to 4. The last entry is shorter than the 8 bytes
    // of type and size.
    const std::vector<std::vector<std::uint8_t>> broken = {
        EmfRecord(EMR_POLYLINE16, Payload().Rect(0, 0, 0, 0).U32(1000).Pt16(0, 0)),
        EmfRecord(EMR_POLYGON, Payload().Rect(0, 0, 0, 0).U32(0x20000000).Pt(0, 0)),
        EmfRecord(EMR_POLYPOLYGON16,
                  Payload().Rect(0, 0, 0, 0).U32(2).U32(3).U32(2).U32(2).Pt16(0, 0).Pt16(1, 1)),
        EmfRecord(EMR_POLYPOLYLINE, Payload().Rect(0, 0, 0, 0).U32(0xFFFFFFFF).U32(1)),
        EmfRecord(EMR_POLYDRAW16, Payload().Rect(0, 0, 0, 0).U32(3).Pt16(0, 0).Pt16(1, 1)),
        EmfRecord(EMR_EXTTEXTOUTW, Payload()
                                       .Rect(0, 0, 0, 0)
                                       .U32(1)
                                       .F32(1)
                                       .F32(1)
                                       .Pt(0, 0)
                                       .U32(100)
                                       .U32(76)
                                       .U32(0)
                                       .Rect(0, 0, 0, 0)
                                       .U32(0)),
        EmfRecord(EMR_EXTTEXTOUTW, Payload().Rect(0, 0, 0, 0).U32(1).F32(1)),
        EmfRecord(EMR_STRETCHDIBITS, Payload()
                                         .Rect(0, 0, 0, 0)
                                         .S32(0)
                                         .S32(0)
                                         .S32(0)
                                         .S32(0)
                                         .S32(1)
                                         .S32(1)
                                         .U32(80)
                                         .U32(40)
                                         .U32(0xFFFFFFF0)
                                         .U32(64)
                                         .U32(0)
                                         .U32(0xCC0020)
                                         .S32(1)
                                         .S32(1)),
        EmfRecord(EMR_EXTSELECTCLIPRGN, Payload().U32(1000).U32(RGN_COPY).U32(32)),
        EmfRecord(EMR_EXTSELECTCLIPRGN,
                  Payload().U32(32).U32(RGN_COPY).U32(32).U32(1).U32(9999).U32(0).Rect(0, 0, 1, 1)),
        EmfRecord(EMR_EXTCREATEFONTINDIRECTW, Payload().U32(1).S32(-10)),
        EmfRecord(EMR_CREATEPALETTE, Payload().U32(1).U16(0x300).U16(500).U32(0)),
        EmfRecord(EMR_CREATEDIBPATTERNBRUSHPT,
                  Payload().U32(1).U32(0).U32(32).U32(40).U32(72).U32(4)),
        EmfRecord(EMR_POLYTEXTOUTW, Payload().Rect(0, 0, 0, 0).U32(1).F32(1).F32(1).U32(50)),
        EmfRecord(EMR_FILLRGN, Payload().Rect(0, 0, 0, 0).U32(500).U32(1)),
        EmfRecord(EMR_SMALLTEXTOUT,
                  Payload().S32(0).S32(0).U32(99).U32(0x100).U32(1).F32(1).F32(1)),
        {0x01, 0x00},
    };
    for (std::size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        Recording rec;
        rec.Raw(broken[i]);
        // Drawing leaves out the end record, so an empty list means that not even a save or an
        // object creation was written before the record was rejected.
        EXPECT_TRUE(rec.Drawing().empty());
    }
}

TEST(WmfRecorder, OutputBeyondItsBoundFailsInsteadOfGrowing) {
    kavo::wmfrec::WmfRecorder rec(kavo::engine::DeviceMetrics{}, kavo::engine::DeviceMetrics{},
                                  Affine{}, 64);
    const auto r = EmfRecord(EMR_RECTANGLE, Box(0, 0, 1, 1));
    // A rectangle record takes 14 bytes, so ten of them behind the 18-byte header would need 158,
    // well past the bound of 64. The loop goes on after the bound is hit, which the recorder has
    // to tolerate.
    for (int i = 0; i < 10; ++i) rec.Emit(r.data(), static_cast<std::uint32_t>(r.size()));
    EXPECT_TRUE(rec.Failed());
    // The result is empty and not the part that did fit, since a cut-off metafile could be taken
    // for a complete picture.
    EXPECT_TRUE(rec.Finish().empty());
}

}  // namespace
