// The EMF recorder: the header it writes, the bounds of what was drawn under each mapping, the
// object table, SetDIBitsToDevice rows, and the bytes surviving a trip through a handle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/engine/dc_state.h"
#include "platform/engine/emf_recorder.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "tests/unit/engine/engine_test_util.h"

namespace {

using kavo::engine::Get32;
using kavo::engine::Put32;
using kavo::test::BytesOf;
using kavo::test::FindRecord;
using kavo::test::Metrics;
using kavo::test::Records;
using kavo::test::RectAt;
using kavo::test::ScopedDisplay;
using kavo::test::Types;

RECT HeaderBounds(const std::vector<std::uint8_t>& emf) {
    return RectAt(emf, 8);
}
RECT HeaderFrame(const std::vector<std::uint8_t>& emf) {
    return RectAt(emf, 24);
}

// A record built word by word, handed to a device as the players do.
struct Words {
    std::vector<std::uint8_t> b;
    Words(std::uint32_t type, std::initializer_list<std::uint32_t> words) {
        b.resize(8 + 4 * words.size());
        Put32(b.data(), type);
        Put32(b.data() + 4, static_cast<std::uint32_t>(b.size()));
        std::size_t at = 8;
        for (auto w : words) Put32(b.data() + (at += 4) - 4, w);
    }
    void To(kavo::engine::Device& d) const {
        d.Emit(b.data(), static_cast<std::uint32_t>(b.size()));
    }
};

TEST(Recorder, EmptyRecordingIsAValidPicture) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    ASSERT_NE(h, nullptr);
    ENHMETAHEADER hdr;
    ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof hdr, &hdr), sizeof hdr);
    const auto bytes = BytesOf(h);
    ASSERT_EQ(bytes.size(), 108u + 20u);
    EXPECT_EQ(hdr.nSize, 108u);
    EXPECT_EQ(hdr.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(hdr.nVersion, ENHMETA_VERSION);
    EXPECT_EQ(hdr.nBytes, 128u);
    EXPECT_EQ(hdr.nRecords, 2u);
    EXPECT_EQ(hdr.nHandles, 1);
    EXPECT_EQ(hdr.nDescription, 0u);
    EXPECT_EQ(hdr.offDescription, 0u);
    EXPECT_EQ(hdr.nPalEntries, 0u);
    EXPECT_EQ(hdr.szlDevice.cx, 1024);
    EXPECT_EQ(hdr.szlDevice.cy, 768);
    EXPECT_EQ(hdr.szlMillimeters.cx, 271);
    EXPECT_EQ(hdr.szlMillimeters.cy, 203);
    EXPECT_EQ(hdr.szlMicrometers.cx, 271000);
    EXPECT_EQ(hdr.szlMicrometers.cy, 203000);
    EXPECT_EQ(HeaderBounds(bytes), (RECT{0, 0, -1, -1}));
    // EMR_EOF: no palette, the palette offset 16, nSizeLast 20.
    EXPECT_EQ(Get32(bytes.data() + 108), EMR_EOF);
    EXPECT_EQ(Get32(bytes.data() + 116), 0u);
    EXPECT_EQ(Get32(bytes.data() + 120), 16u);
    EXPECT_EQ(Get32(bytes.data() + 124), 20u);
}

TEST(Recorder, RefusesAFileNameAndABadReferenceDc) {
    EXPECT_EQ(CreateEnhMetaFileA(nullptr, "/tmp/x.emf", nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateEnhMetaFileA(reinterpret_cast<HDC>(0x4B560008), nullptr, nullptr, nullptr),
              nullptr);
}

TEST(Recorder, ReferenceDcGivesTheDeviceSizes) {
    ScopedDisplay display(Metrics(1280, 960, 320, 240));
    HDC screen = GetDC(nullptr);
    const RECT frame{0, 0, 4800, 2400};
    HDC dc = CreateEnhMetaFileA(screen, nullptr, &frame, nullptr);
    Rectangle(dc, 0, 0, 10, 10);
    const auto bytes = BytesOf(CloseEnhMetaFile(dc));
    ReleaseDC(nullptr, screen);
    ENHMETAHEADER hdr;
    std::memcpy(&hdr, bytes.data(), sizeof hdr);
    EXPECT_EQ(hdr.szlDevice.cx, 1280);
    EXPECT_EQ(hdr.szlMillimeters.cy, 240);
    EXPECT_EQ(HeaderFrame(bytes), frame);  // a given frame is kept as it is
}

// Bounds and the frame made from them, for one drawing under each mapping. The devices are chosen
// so that the units come out in whole pixels; the bounds are inclusive, and areas leave out
// their right and bottom edges, as the platform writes them.
TEST(Recorder, BoundsAndFrameUnderEachMapping) {
    struct Case {
        const char* name;
        kavo::engine::DeviceMetrics metrics;
        void (*setup)(HDC);
        RECT box;  // Rectangle() arguments
        RECT bounds;
        RECT frame;  // hundredths of a millimetre: bounds x size x 100 / pixels, truncated
    };
    const Case cases[] = {
        {"text",
         Metrics(1000, 1000, 100, 100),
         [](HDC) {},
         {10, 20, 110, 70},
         {10, 20, 109, 69},
         {100, 200, 1090, 690}},
        {"lometric",
         Metrics(1000, 1000, 100, 100),
         [](HDC dc) { SetMapMode(dc, MM_LOMETRIC); },
         {0, 0, 100, 100},
         {0, -100, 99, -1},
         {0, -1000, 990, -10}},
        {"himetric",
         Metrics(1000, 1000, 100, 100),
         [](HDC dc) { SetMapMode(dc, MM_HIMETRIC); },
         {0, 0, 1000, 1000},
         {0, -100, 99, -1},
         {0, -1000, 990, -10}},
        {"loenglish",
         Metrics(1000, 1000, 254, 254),
         [](HDC dc) { SetMapMode(dc, MM_LOENGLISH); },
         {0, 0, 100, 100},
         {0, -100, 99, -1},
         {0, -2540, 2514, -25}},
        {"hienglish",
         Metrics(1000, 1000, 254, 254),
         [](HDC dc) { SetMapMode(dc, MM_HIENGLISH); },
         {0, 0, 1000, 1000},
         {0, -100, 99, -1},
         {0, -2540, 2514, -25}},
        {"twips",
         Metrics(1440, 1440, 254, 254),
         [](HDC dc) { SetMapMode(dc, MM_TWIPS); },
         {0, 0, 1440, 1440},
         {0, -144, 143, -1},
         {0, -2540, 2522, -17}},
        {"isotropic",
         Metrics(1000, 1000, 100, 100),
         [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExtEx(dc, 100, 50, nullptr);
             SetViewportExtEx(dc, 400, 400, nullptr);  // becomes (400, 200)
         },
         {0, 0, 100, 50},
         {0, 0, 399, 199},
         {0, 0, 3990, 1990}},
        {"negative extents",
         Metrics(1000, 1000, 100, 100),
         [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 100, 100, nullptr);
             SetViewportExtEx(dc, -200, -100, nullptr);
             SetViewportOrgEx(dc, 500, 400, nullptr);
         },
         {0, 0, 100, 50},
         {300, 350, 499, 399},
         {3000, 3500, 4990, 3990}},
        {"world rotation",
         Metrics(1000, 1000, 100, 100),
         [](HDC dc) {
             SetGraphicsMode(dc, GM_ADVANCED);
             const XFORM quarter{0, 1, -1, 0, 200, 0};  // (x, y) -> (200 - y, x)
             SetWorldTransform(dc, &quarter);
         },
         {0, 0, 100, 50},
         {150, 0, 199, 99},
         {1500, 0, 1990, 990}},
        {"world under a mapping",
         Metrics(1000, 1000, 100, 100),
         [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 1, 1, nullptr);
             SetViewportExtEx(dc, 2, 2, nullptr);
             SetGraphicsMode(dc, GM_ADVANCED);
             const XFORM shift{1, 0, 0, 1, 5, 5};  // world first, then the page scale
             SetWorldTransform(dc, &shift);
         },
         {0, 0, 10, 10},
         {10, 10, 29, 29},
         {100, 100, 290, 290}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedDisplay display(c.metrics);
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        c.setup(dc);
        ASSERT_TRUE(Rectangle(dc, c.box.left, c.box.top, c.box.right, c.box.bottom));
        const auto bytes = BytesOf(CloseEnhMetaFile(dc));
        EXPECT_EQ(HeaderBounds(bytes), c.bounds);
        EXPECT_EQ(HeaderFrame(bytes), c.frame);
    }
}

TEST(Recorder, RecordBoundsOfLinesPensTextAndPaths) {
    ScopedDisplay display(Metrics(1000, 1000, 100, 100));
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    auto& d = *rec;

    // A cosmetic pen covers the pixels the line touches: its ends inclusive.
    Words(EMR_POLYLINE16, {0, 0, 0, 0, 2, 0, 100}).To(d);  // (0,0)-(100,0)
    // A 10-unit geometric pen adds half its width all round.
    Words(EMR_CREATEPEN, {1, 0, 10, 0, 0}).To(d);
    Words(EMR_SELECTOBJECT, {1}).To(d);
    Words(EMR_POLYLINE16, {0, 0, 0, 0, 2, 200 | (300u << 16), 300 | (300u << 16)}).To(d);
    // Text: a font 20 high (character height, so a 25-unit cell), three characters on the
    // baseline at (10, 500): 75 wide without a Dx array, 30 with advances of 10.
    std::vector<std::uint8_t> font(12 + 92, 0);
    Put32(font.data(), EMR_EXTCREATEFONTINDIRECTW);
    Put32(font.data() + 4, static_cast<std::uint32_t>(font.size()));
    Put32(font.data() + 8, 2);
    Put32(font.data() + 12, static_cast<std::uint32_t>(-20));
    d.Emit(font.data(), static_cast<std::uint32_t>(font.size()));
    Words(EMR_SELECTOBJECT, {2}).To(d);
    Words(EMR_SETTEXTALIGN, {24}).To(d);  // TA_BASELINE
    auto text = [&](bool dx) {
        std::vector<std::uint8_t> t(76 + 8 + (dx ? 12 : 0), 0);
        Put32(t.data(), EMR_EXTTEXTOUTW);
        Put32(t.data() + 4, static_cast<std::uint32_t>(t.size()));
        Put32(t.data() + 24, GM_COMPATIBLE);
        Put32(t.data() + 36, 10);
        Put32(t.data() + 40, 500);
        Put32(t.data() + 44, 3);
        Put32(t.data() + 48, 76);
        if (dx) {
            Put32(t.data() + 72, 84);
            for (int i = 0; i < 3; ++i) Put32(t.data() + 84 + 4 * i, 10);
        }
        d.Emit(t.data(), static_cast<std::uint32_t>(t.size()));
    };
    text(false);
    text(true);
    // A path counts when it is filled (no pen) or stroked (with the pen's margin).
    Words(EMR_BEGINPATH, {}).To(d);
    Words(EMR_POLYLINE16, {0, 0, 0, 0, 2, 600 | (600u << 16), 700 | (650u << 16)}).To(d);
    Words(EMR_ENDPATH, {}).To(d);
    Words(EMR_STROKEPATH, {0, 0, 0, 0}).To(d);

    const auto bytes = rec->Finish();
    const auto all = Records(bytes);
    std::vector<RECT> bounds;
    for (const auto& r : all) {
        if (r.type == EMR_POLYLINE16 || r.type == EMR_EXTTEXTOUTW || r.type == EMR_STROKEPATH) {
            bounds.push_back(RectAt(bytes, r.offset + 8));
        }
    }
    ASSERT_EQ(bounds.size(), 6u);
    EXPECT_EQ(bounds[0], (RECT{0, 0, 100, 0}));
    EXPECT_EQ(bounds[1], (RECT{195, 295, 305, 305}));
    EXPECT_EQ(bounds[2], (RECT{10, 475, 84, 512}));  // y from 500 - 25 to 500 + 12.5
    EXPECT_EQ(bounds[3], (RECT{10, 475, 39, 512}));
    EXPECT_EQ(bounds[4], (RECT{600, 600, 700, 650}));  // inside the path: its own outline
    EXPECT_EQ(bounds[5], (RECT{595, 595, 705, 655}));
    // The path's outline counts once, when stroked, with the pen.
    EXPECT_EQ(HeaderBounds(bytes), (RECT{0, 0, 705, 655}));
    EXPECT_EQ(Get32(bytes.data() + 56) & 0xFFFF, 3u);  // slots 1 and 2 used
}

TEST(Recorder, ObjectTableTakesTheLowestFreeSlot) {
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    auto create = [&] {
        const std::uint32_t slot = rec->AllocObjectIndex();
        Words(EMR_CREATEBRUSHINDIRECT, {slot, 0, 0, 0}).To(*rec);
        return slot;
    };
    EXPECT_EQ(create(), 1u);
    EXPECT_EQ(create(), 2u);
    EXPECT_EQ(create(), 3u);
    Words(EMR_DELETEOBJECT, {2}).To(*rec);
    Words(EMR_DELETEOBJECT, {ENHMETA_STOCK_OBJECT | WHITE_BRUSH}).To(*rec);  // frees nothing
    EXPECT_EQ(create(), 2u);
    EXPECT_EQ(create(), 4u);
    const auto bytes = rec->Finish();
    EXPECT_EQ(Get32(bytes.data() + 56) & 0xFFFF, 5u);  // highest slot used + 1
    EXPECT_TRUE(rec->Finish().empty());                // closed once only
}

// nHandles is a 16-bit field: the table stops at index 0xFFFE, so the header never wraps and
// every index it hands out passes the reader's index check.
TEST(Recorder, ObjectTableStopsWhereNHandlesStillFits) {
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    std::uint32_t last = 0, slot;
    while ((slot = rec->AllocObjectIndex()) != 0) {
        Words(EMR_CREATEBRUSHINDIRECT, {slot, 0, 0, 0}).To(*rec);
        last = slot;
    }
    EXPECT_EQ(last, 0xFFFEu);
    const auto bytes = rec->Finish();
    EXPECT_EQ(Get32(bytes.data() + 56) & 0xFFFF, 0xFFFFu);
    HENHMETAFILE read = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    EXPECT_NE(read, nullptr);
    DeleteEnhMetaFile(read);
}

TEST(Recorder, RefusesRecordsThatWouldDesynchroniseReaders) {
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    Words(EMR_RESTOREDC, {static_cast<std::uint32_t>(-1)}).To(*rec);  // nothing saved
    Words(EMR_EOF, {0, 16, 20}).To(*rec);                             // the recorder writes its own
    std::uint8_t odd[10] = {};
    Put32(odd, EMR_SAVEDC);
    Put32(odd + 4, 10);
    rec->Emit(odd, 10);
    Words(EMR_SAVEDC, {}).To(*rec);
    Words(EMR_RESTOREDC, {static_cast<std::uint32_t>(-1)}).To(*rec);
    const auto bytes = rec->Finish();
    EXPECT_EQ(Types(bytes),
              (std::vector<std::uint32_t>{EMR_HEADER, EMR_SAVEDC, EMR_RESTOREDC, EMR_EOF}));
}

TEST(Recorder, CallsRecordTheirRecords) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, 10, 10, nullptr);
    SetStretchBltMode(dc, COLORONCOLOR);
    const POINT small[] = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
    const POINT large[] = {{0, 0}, {70000, 10}};
    Polyline(dc, small, 2);
    Polyline(dc, large, 2);
    Polygon(dc, small, 3);
    PolyBezier(dc, small, 4);
    EXPECT_FALSE(PolyBezier(dc, small, 3));  // 3n + 1 points only
    EXPECT_FALSE(Polyline(dc, small, 1));
    Ellipse(dc, 0, 0, 5, 5);
    const BYTE comment[] = {'k', 'a', 'v', 'o', '!'};
    GdiComment(dc, sizeof comment, comment);
    SaveDC(dc);
    RestoreDC(dc, 1);
    const auto bytes = BytesOf(CloseEnhMetaFile(dc));
    EXPECT_EQ(Types(bytes), (std::vector<std::uint32_t>{
                                EMR_HEADER, EMR_SETMAPMODE, EMR_SETWINDOWORGEX, EMR_SETWINDOWEXTEX,
                                EMR_SETVIEWPORTORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETSTRETCHBLTMODE,
                                EMR_POLYLINE16, EMR_POLYLINE, EMR_POLYGON16, EMR_POLYBEZIER16,
                                EMR_ELLIPSE, EMR_GDICOMMENT, EMR_SAVEDC, EMR_RESTOREDC, EMR_EOF}));
    const auto all = Records(bytes);
    const auto* c = FindRecord(all, EMR_GDICOMMENT);
    EXPECT_EQ(c->size, 20u);  // 12 + 5 bytes, padded
    EXPECT_EQ(Get32(bytes.data() + c->offset + 8), 5u);
    const auto* r = FindRecord(all, EMR_RESTOREDC);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(bytes.data() + r->offset + 8)), -1);
}

// One 32-bit top-down row per call, as the save path draws a bitmap: the record holds exactly the
// rows given, is the unstretched EMR_STRETCHDIBITS that other readers draw, and the rows join
// one band that describes itself as a bitmap of those rows.
TEST(Recorder, SetDIBitsToDeviceRecordsOnlyTheRowsGiven) {
    const int w = 4, h = 3;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = 40;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SetStretchBltMode(dc, COLORONCOLOR);
    for (int row = 0; row < h; ++row) {
        // Exactly one row of memory: reading past it is caught by the address sanitizer.
        std::vector<std::uint8_t> bits(w * 4, static_cast<std::uint8_t>(0x10 + row));
        EXPECT_EQ(
            SetDIBitsToDevice(dc, 0, row, w, 1, 0, row, row, 1, bits.data(), &bmi, DIB_RGB_COLORS),
            1);
    }
    std::vector<std::uint8_t> one(w * 4);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, w, 1, 0, 3, 3, 1, one.data(), &bmi, DIB_RGB_COLORS),
              0);  // past the last scan line
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, w, 1, 0, 0, 0, 1, nullptr, &bmi, DIB_RGB_COLORS), 0);
    const auto bytes = BytesOf(CloseEnhMetaFile(dc));

    EXPECT_EQ(HeaderBounds(bytes), (RECT{0, 0, 3, 2}));
    EXPECT_EQ(HeaderFrame(bytes), (RECT{0, 0, 79, 52}));  // 3 x 27100 / 1024, 2 x 20300 / 768
    const auto all = Records(bytes);
    EXPECT_EQ(FindRecord(all, EMR_SETDIBITSTODEVICE), nullptr);
    int bands = 0;
    for (const auto& r : all) bands += r.type == EMR_STRETCHDIBITS;
    ASSERT_EQ(bands, 1);
    EXPECT_EQ(Get32(bytes.data() + 52), all.size());  // nRecords counts the band once
    const auto* r = FindRecord(all, EMR_STRETCHDIBITS);
    const std::uint8_t* p = bytes.data() + r->offset;
    EXPECT_EQ(RectAt(bytes, r->offset + 8), (RECT{0, 0, 3, 2}));
    EXPECT_EQ(kavo::engine::GetS32(p + 28), 0);       // yDest
    EXPECT_EQ(kavo::engine::GetS32(p + 36), 0);       // ySrc within the recorded lines
    EXPECT_EQ(Get32(p + 40), 4u);                     // cxSrc
    EXPECT_EQ(Get32(p + 44), 3u);                     // cySrc: the three rows
    EXPECT_EQ(Get32(p + 48), 80u);                    // offBmiSrc
    EXPECT_EQ(Get32(p + 52), 40u);                    // cbBmiSrc
    EXPECT_EQ(Get32(p + 56), 120u);                   // offBitsSrc
    EXPECT_EQ(Get32(p + 60), 48u);                    // cbBitsSrc: three rows
    EXPECT_EQ(Get32(p + 64), DIB_RGB_COLORS);         // iUsageSrc
    EXPECT_EQ(Get32(p + 68), SRCCOPY);                // dwRop
    EXPECT_EQ(Get32(p + 72), 4u);                     // cxDest: the source's own size
    EXPECT_EQ(Get32(p + 76), 3u);                     // cyDest
    EXPECT_EQ(kavo::engine::GetS32(p + 80 + 8), -3);  // a three-row top-down bitmap
    EXPECT_EQ(Get32(p + 80 + 20), 48u);               // biSizeImage
    EXPECT_EQ(r->size, 168u);
    for (int row = 0; row < h; ++row) EXPECT_EQ(p[120 + 16 * row], 0x10 + row);
    HENHMETAFILE back = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    EXPECT_NE(back, nullptr);
    DeleteEnhMetaFile(back);
}

// A row joins the band above it only when it continues it: the same bitmap layout, place and
// width, on the next row down, with nothing recorded in between.
TEST(Recorder, RowsThatDoNotContinueTheBandStartAnotherRecord) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = {40, 4, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> bits(16, 3);
    const struct {
        const char* what;
        int x, y;
        DWORD w;
        LONG height;  // of the second row's bitmap
        bool between;  // a drawing between the two rows
        int records;
    } cases[] = {
        {"the next row", 0, 1, 4, -1, false, 1},
        {"a gap", 0, 2, 4, -1, false, 2},
        {"the same row again", 0, 0, 4, -1, false, 2},
        {"moved right", 1, 1, 4, -1, false, 2},
        {"narrower", 0, 1, 3, -1, false, 2},
        {"a bottom-up row", 0, 1, 4, 1, false, 2},
        {"a line between", 0, 1, 4, -1, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 1, 0, 0, 0, 1, bits.data(), &bmi, DIB_RGB_COLORS), 1);
        if (c.between) LineTo(dc, 5, 5);
        BITMAPINFO second = bmi;
        second.bmiHeader.biHeight = c.height;
        EXPECT_EQ(SetDIBitsToDevice(dc, c.x, c.y, c.w, 1, 0, 0, 0, 1, bits.data(), &second,
                                    DIB_RGB_COLORS),
                  1);
        const auto bytes = BytesOf(CloseEnhMetaFile(dc));
        int records = 0;
        for (const auto& r : Records(bytes)) records += r.type == EMR_STRETCHDIBITS;
        EXPECT_EQ(records, c.records);
    }
}

// The unstretched EMR_STRETCHDIBITS says the same as the call only where a logical unit is a
// device pixel and the source lies within the lines given; anywhere else the call keeps its own
// record.
TEST(Recorder, SetDIBitsToDeviceKeepsItsOwnRecordWhereAStretchWouldSaySomethingElse) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = {40, 4, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // bottom-up, two 16-byte rows
    const std::vector<std::uint8_t> bits(2 * 16, 9);
    const struct {
        const char* what;
        int mapMode;
        SIZE viewportExt;
        POINT viewportOrg;
        int xSrc, ySrc;
        DWORD w, h;
        std::uint32_t expected;
    } cases[] = {
        {"device units", MM_TEXT, {0, 0}, {0, 0}, 0, 0, 4, 2, EMR_STRETCHDIBITS},
        {"moved origin", MM_TEXT, {0, 0}, {30, -7}, 1, 1, 3, 1, EMR_STRETCHDIBITS},
        {"scaled mapping", MM_ANISOTROPIC, {2, 2}, {0, 0}, 0, 0, 4, 2, EMR_SETDIBITSTODEVICE},
        {"flipped mapping", MM_ANISOTROPIC, {1, -1}, {0, 0}, 0, 0, 4, 2, EMR_SETDIBITSTODEVICE},
        {"rows past the band", MM_TEXT, {0, 0}, {0, 0}, 0, 0, 4, 3, EMR_SETDIBITSTODEVICE},
        {"columns past the bitmap", MM_TEXT, {0, 0}, {0, 0}, 2, 0, 3, 2, EMR_SETDIBITSTODEVICE},
        {"negative source", MM_TEXT, {0, 0}, {0, 0}, -1, 0, 2, 2, EMR_SETDIBITSTODEVICE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        SetMapMode(dc, c.mapMode);
        if (c.mapMode == MM_ANISOTROPIC) {
            SetWindowExtEx(dc, 1, 1, nullptr);
            SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
        }
        SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
        EXPECT_EQ(SetDIBitsToDevice(dc, 5, 6, c.w, c.h, c.xSrc, c.ySrc, 0, 2, bits.data(), &bmi,
                                    DIB_RGB_COLORS),
                  2);
        const auto bytes = BytesOf(CloseEnhMetaFile(dc));
        const auto all = Records(bytes);
        const bool stretch = FindRecord(all, EMR_STRETCHDIBITS) != nullptr;
        const bool own = FindRecord(all, EMR_SETDIBITSTODEVICE) != nullptr;
        EXPECT_EQ(stretch ? EMR_STRETCHDIBITS : own ? EMR_SETDIBITSTODEVICE : 0u, c.expected);
        EXPECT_NE(stretch, own);
        HENHMETAFILE back = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        EXPECT_NE(back, nullptr);  // either form reads back
        DeleteEnhMetaFile(back);
    }
}

TEST(Recorder, SetDIBitsToDeviceClampsToTheBitmapAndRefusesWhatItCannotSize) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = {40, 3, 5, 1, 24, BI_RGB, 0, 0, 0, 0, 0};  // bottom-up, 12-byte rows
    std::vector<std::uint8_t> bits(2 * 12, 7);
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // Four lines asked from scan line 3 of 5: two exist, and the caller's buffer has two.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 3, 5, 0, 0, 3, 4, bits.data(), &bmi, DIB_RGB_COLORS), 2);
    BITMAPINFO bad = bmi;
    bad.bmiHeader.biBitCount = 7;
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 3, 5, 0, 0, 0, 1, bits.data(), &bad, DIB_RGB_COLORS), 0);
    bad = bmi;
    bad.bmiHeader.biCompression = BI_JPEG;
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 3, 5, 0, 0, 0, 1, bits.data(), &bad, DIB_RGB_COLORS), 0);
    const auto bytes = BytesOf(CloseEnhMetaFile(dc));
    const auto all = Records(bytes);
    // Five rows asked of a band of two: the call keeps its own record.
    const auto* r = FindRecord(all, EMR_SETDIBITSTODEVICE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Get32(bytes.data() + r->offset + 60), 24u);                // two rows
    EXPECT_EQ(kavo::engine::GetS32(bytes.data() + r->offset + 36), -3);  // ySrc rebased
    EXPECT_EQ(kavo::engine::GetS32(bytes.data() + r->offset + 76 + 8), 2);
}

TEST(Recorder, SetDIBitsToDeviceKeepsALongerBitmapHeaderWhole) {
    // A BITMAPV4HEADER (108 bytes) and a V5 one (124): the record must carry the header at its
    // own length, or the bits land where readers look for the header's tail.
    for (const std::uint32_t headerSize : {108u, 124u}) {
        SCOPED_TRACE(headerSize);
        struct {
            BITMAPINFOHEADER h;
            std::uint8_t rest[124 - 40];
        } info{};
        info.h = {headerSize, 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        std::memset(info.rest, 0x5A, headerSize - 40);
        const std::vector<std::uint8_t> bits(2 * 8, 0x33);  // two rows of 8 bytes
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(),
                                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS),
                  2);
        const auto bytes = BytesOf(CloseEnhMetaFile(dc));
        HENHMETAFILE back = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        EXPECT_NE(back, nullptr);  // the recording reads back
        DeleteEnhMetaFile(back);
        const auto all = Records(bytes);
        const auto* r = FindRecord(all, EMR_STRETCHDIBITS);
        ASSERT_NE(r, nullptr);
        const std::uint8_t* p = bytes.data() + r->offset;
        EXPECT_EQ(Get32(p + 52), headerSize);       // cbBmiSrc
        EXPECT_EQ(Get32(p + 56), 80 + headerSize);  // offBitsSrc
        EXPECT_EQ(Get32(p + 80), headerSize);
        EXPECT_EQ(p[80 + headerSize - 1], 0x5A);  // the header's own tail
        EXPECT_EQ(p[80 + headerSize], 0x33);
    }
    // A header longer than any there is names a size nobody can check: refused.
    struct {
        BITMAPINFOHEADER h;
        std::uint8_t rest[256];
    } odd{};
    odd.h = {128, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> bits(2 * 8);
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(&odd), DIB_RGB_COLORS),
              0);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

TEST(Recorder, BytesSurviveTheTripThroughAHandle) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 300, 200, nullptr);
    Rectangle(dc, 0, 0, 50, 50);
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 90, 90);
    const auto bytes = BytesOf(CloseEnhMetaFile(dc));
    HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(BytesOf(again), bytes);
}

TEST(Recorder, RecordingsOnSeveralThreadsAreIndependent) {
    auto record = [](int seed) {
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < 500; ++i) Rectangle(dc, i, seed, i + 10, seed + 10);
        return BytesOf(CloseEnhMetaFile(dc));
    };
    std::vector<std::vector<std::uint8_t>> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = record(t); });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], record(t)) << t;
}

}  // namespace

namespace {

// One drawing record under one mapping, and the device box it must be recorded with. The
// mappings are those that make a quick box go wrong: flipped axes (the extremes swap), halves
// (rounding away from zero), coordinates that need 32 bits or are negative in 16, a rotation
// (every point on its own), and a path bracket (nothing counts until it is stroked).
struct BoundsCase {
    const char* name;
    SIZE window, viewport;
    POINT viewportOrg;
    double rotate;  // degrees of world rotation, 0 for none
    bool inPath;
    Words record;
    RECT recordBounds;  // the record's rclBounds
    RECT header;        // the header's rclBounds
};

TEST(Recorder, DrawingBoundsUnderFlipsHalvesWideCoordinatesAndRotation) {
    constexpr std::uint32_t kPoly16 = EMR_POLYLINE16, kPoly32 = EMR_POLYLINE;
    const RECT none{0, 0, -1, -1};
    auto p16 = [](int x, int y) {
        return static_cast<std::uint32_t>((x & 0xFFFF) | (std::uint32_t(y & 0xFFFF) << 16));
    };
    const BoundsCase cases[] = {
        {"identity",
         {1, 1},
         {1, 1},
         {0, 0},
         0,
         false,
         Words(kPoly16, {0, 0, 0, 0, 3, p16(10, 5), p16(30, 25), p16(20, 40)}),
         {10, 5, 30, 40},
         {10, 5, 30, 40}},
        {"x flipped",
         {100, 100},
         {-100, 100},
         {200, 0},
         0,
         false,
         Words(kPoly16, {0, 0, 0, 0, 2, p16(10, 5), p16(30, 25)}),
         {170, 5, 190, 25},
         {170, 5, 190, 25}},
        {"both flipped",
         {10, 10},
         {-10, -10},
         {0, 0},
         0,
         false,
         Words(kPoly16, {0, 0, 0, 0, 2, p16(-10, -5), p16(30, 25)}),
         {-30, -25, 10, 5},
         {-30, -25, 10, 5}},
        {"halves round away from zero",
         {2, 2},
         {1, 1},
         {0, 0},
         0,
         false,
         Words(kPoly16, {0, 0, 0, 0, 2, p16(-3, 1), p16(5, 3)}),
         {-2, 1, 3, 2},
         {-2, 1, 3, 2}},
        {"32-bit points",
         {1, 1},
         {1, 1},
         {0, 0},
         0,
         false,
         Words(kPoly32, {0, 0, 0, 0, 2, 40000, 10, static_cast<std::uint32_t>(-40000), 20}),
         {-40000, 10, 40000, 20},
         {-40000, 10, 40000, 20}},
        {"rectangle, y flipped",
         {100, 100},
         {100, -100},
         {0, 300},
         0,
         false,
         Words(EMR_RECTANGLE, {10, 10, 50, 60}),
         none,
         {10, 240, 49, 289}},
        {"rotated a quarter turn",
         {1, 1},
         {1, 1},
         {0, 0},
         90,
         false,
         Words(kPoly16, {0, 0, 0, 0, 2, p16(10, 0), p16(20, 5)}),
         {-5, 10, 0, 20},
         {-5, 10, 0, 20}},
        {"inside a path",
         {1, 1},
         {1, 1},
         {0, 0},
         0,
         true,
         Words(kPoly16, {0, 0, 0, 0, 2, p16(10, 5), p16(30, 25)}),
         {10, 5, 30, 25},
         none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
        auto& d = *rec;
        Words(EMR_SETMAPMODE, {MM_ANISOTROPIC}).To(d);
        Words(EMR_SETWINDOWEXTEX, {std::uint32_t(c.window.cx), std::uint32_t(c.window.cy)}).To(d);
        Words(EMR_SETVIEWPORTEXTEX, {std::uint32_t(c.viewport.cx), std::uint32_t(c.viewport.cy)})
            .To(d);
        Words(EMR_SETVIEWPORTORGEX,
              {std::uint32_t(c.viewportOrg.x), std::uint32_t(c.viewportOrg.y)})
            .To(d);
        if (c.rotate != 0) {
            const float s = float(std::sin(c.rotate * M_PI / 180)),
                        k = float(std::cos(c.rotate * M_PI / 180));
            const XFORM x{k, s, -s, k, 0, 0};
            std::vector<std::uint8_t> w(32);
            Put32(w.data(), EMR_SETWORLDTRANSFORM);
            Put32(w.data() + 4, 32);
            std::memcpy(w.data() + 8, &x, sizeof x);
            d.Emit(w.data(), 32);
        }
        if (c.inPath) Words(EMR_BEGINPATH, {}).To(d);
        // Twice: the second meets what the recorder keeps between records.
        c.record.To(d);
        c.record.To(d);
        const auto bytes = rec->Finish();
        const auto all = Records(bytes);
        ASSERT_GE(all.size(), 4u);
        for (std::size_t i : {all.size() - 3, all.size() - 2}) {
            ASSERT_EQ(all[i].type, Get32(c.record.b.data()));
            if (all[i].type != EMR_RECTANGLE) {
                EXPECT_EQ(RectAt(bytes, all[i].offset + 8), c.recordBounds);
            }
        }
        EXPECT_EQ(HeaderBounds(bytes), c.header);
    }
}

}  // namespace

namespace {

// Text drawn at the current position (TA_UPDATECP) moves it by the advances of its Dx array:
// right for left-aligned text, left for right-aligned, not at all for centred text or for text
// whose advances the record does not give.
TEST(Recorder, TextAtTheCurrentPositionMovesItByItsAdvances) {
    struct Case {
        const char* name;
        std::uint32_t align;
        std::vector<std::int32_t> dx;  // empty: no Dx array
        bool pdy;                      // Dx holds (x, y) pairs
        POINT after;
    };
    const Case cases[] = {
        {"left", 1, {10, 12, 8}, false, {130, 50}},
        {"right", 1 | 2, {10, 12, 8}, false, {70, 50}},
        {"centre", 1 | 6, {10, 12, 8}, false, {100, 50}},
        {"pairs", 1, {10, 1, 12, 2, 8, 3}, true, {130, 56}},
        {"no advances", 1, {}, false, {100, 50}},
        {"without TA_UPDATECP", 0, {10, 12, 8}, false, {100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
        Words(EMR_MOVETOEX, {100, 50}).To(*rec);
        Words(EMR_SETTEXTALIGN, {c.align}).To(*rec);
        std::vector<std::uint8_t> t(76 + 8 + 4 * c.dx.size(), 0);
        Put32(t.data(), EMR_EXTTEXTOUTW);
        Put32(t.data() + 4, static_cast<std::uint32_t>(t.size()));
        Put32(t.data() + 24, GM_COMPATIBLE);
        Put32(t.data() + 44, 3);   // nChars
        Put32(t.data() + 48, 76);  // offString
        Put32(t.data() + 52, c.pdy ? 0x2000 : 0);
        if (!c.dx.empty()) {
            Put32(t.data() + 72, 84);
            for (std::size_t i = 0; i < c.dx.size(); ++i) {
                Put32(t.data() + 84 + 4 * i, static_cast<std::uint32_t>(c.dx[i]));
            }
        }
        rec->Emit(t.data(), static_cast<std::uint32_t>(t.size()));
        const POINTL cp = rec->State().CurrentPosition();
        EXPECT_EQ(cp.x, c.after.x);
        EXPECT_EQ(cp.y, c.after.y);
    }
    // A Dx array that the record cannot hold moves nothing (and reads nothing past it).
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    Words(EMR_SETTEXTALIGN, {1}).To(*rec);
    std::vector<std::uint8_t> t(84, 0);
    Put32(t.data(), EMR_EXTTEXTOUTW);
    Put32(t.data() + 4, 84);
    Put32(t.data() + 44, 0x40000000);  // nChars far beyond the record
    Put32(t.data() + 72, 76);
    rec->Emit(t.data(), 84);
    EXPECT_EQ(rec->State().CurrentPosition().x, 0);
}

}  // namespace
