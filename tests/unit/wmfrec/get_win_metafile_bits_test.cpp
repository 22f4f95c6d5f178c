// GetWinMetaFileBits through the handles and the EMF player: the call's answers, the layout of
// the output (embedded EMF, mapping, drawing), the embedded copy read back, the frame, and the
// WMF handle calls accepting the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/bytes.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_embedded_emf.h"
#include "platform/wmf/emf_to_wmf.h"
#include "tests/unit/wmfrec/wmf_reading.h"

namespace {

using kavo::engine::Get16;
using kavo::engine::Get32;
using kavo::test::AfterEmbedding;
using kavo::test::EmfBuilder;
using kavo::test::Functions;
using kavo::test::kGrid;
using kavo::test::Payload;
using kavo::test::WinMetaFileBits;
using kavo::test::WmfRecord;

std::vector<std::uint8_t> SamplePicture() {
    EmfBuilder b;
    b.Frame(0, 0, 2163, 1617).Bounds(0, 0, 99, 99);
    b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    b.Add(EMR_SETWINDOWEXTEX, Payload().Pt(1000, 1000));
    b.Add(EMR_SETVIEWPORTEXTEX, Payload().Pt(82, 61));
    b.Add(EMR_CREATEPEN, Payload().U32(1).U32(0).Pt(10, 0).U32(0xFF));
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 1000, 1000));
    b.Add(
        EMR_POLYBEZIER16,
        Payload().Rect(0, 0, 0, 0).U32(4).Pt16(0, 0).Pt16(0, 1000).Pt16(1000, 1000).Pt16(1000, 0));
    b.Add(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | BLACK_PEN});
    b.Add(EMR_DELETEOBJECT, {1});
    return b.Build();
}

TEST(GetWinMetaFileBits, CountsThenCopiesAndRefusesWhatItCannotServe) {
    const auto emf = SamplePicture();
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    ASSERT_NE(h, nullptr);
    const UINT n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr);
    ASSERT_GT(n, 18u);
    std::vector<std::uint8_t> a(n, 0xEE), b(n + 10, 0xEE);
    EXPECT_EQ(GetWinMetaFileBits(h, n - 1, a.data(), MM_ANISOTROPIC, nullptr), 0u);
    EXPECT_EQ(a[0], 0xEE);  // nothing written into a buffer too small
    EXPECT_EQ(GetWinMetaFileBits(h, n, a.data(), MM_ANISOTROPIC, nullptr), n);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetWinMetaFileBits(h, n + 10, b.data(), MM_ANISOTROPIC, memory), n);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));  // the same for the same metrics
    EXPECT_EQ(b[n], 0xEE);
    DeleteDC(memory);

    EXPECT_EQ(GetWinMetaFileBits(h, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(GetWinMetaFileBits(h, 0, nullptr, 9, nullptr), 0u);
    EXPECT_EQ(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, reinterpret_cast<HDC>(0x1234)), 0u);
    EXPECT_EQ(GetWinMetaFileBits(nullptr, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u);
    EXPECT_EQ(GetWinMetaFileBits(reinterpret_cast<HENHMETAFILE>(0x4321), 0, nullptr, MM_ANISOTROPIC,
                                 nullptr),
              0u);
    DeleteEnhMetaFile(h);
    EXPECT_EQ(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u);  // stale
}

TEST(GetWinMetaFileBits, EmbedsTheEmfThenSetsTheFrameThenDraws) {
    const auto emf = SamplePicture();
    const auto wmf = WinMetaFileBits(emf);
    ASSERT_FALSE(wmf.empty());
    EXPECT_EQ(kavo::wmf::WordSum(wmf.data(), wmf.size()), 0);

    // The embedded copy, read back by the WMF reader's own code, is the EMF byte for byte.
    kavo::wmf::EmbeddedEmf info;
    ASSERT_TRUE(kavo::wmf::FindEmbeddedEmf(wmf.data(), wmf.size(), &info));
    ASSERT_EQ(info.size, emf.size());
    std::vector<std::uint8_t> back(info.size);
    ASSERT_TRUE(kavo::wmf::FindEmbeddedEmf(wmf.data(), wmf.size(), &info, back.data()));
    EXPECT_EQ(back, emf);

    const auto drawing = AfterEmbedding(wmf);
    ASSERT_GE(drawing.size(), 4u);
    EXPECT_EQ(drawing[0].function, META_SETMAPMODE);
    EXPECT_EQ(drawing[0].W(0), MM_ANISOTROPIC);
    EXPECT_EQ(drawing[1].function, META_SETWINDOWORG);
    EXPECT_EQ(drawing[1].W(0), 0);
    EXPECT_EQ(drawing[1].W(1), 0);
    // The frame (0, 0, 2163, 1617) on a 1024 x 768 display of 271 x 203 mm: 81.73 x 61.18
    // pixels. The window names it in whole pixels, the size a reader gives a plain WMF, then
    // scales it to the grid of kGrid units a pixel: 1226 x 918 (x = 82 * 1226 / 82).
    EXPECT_EQ(drawing[2].function, META_SETWINDOWEXT);
    EXPECT_EQ(drawing[2].W(0), 61);
    EXPECT_EQ(drawing[2].W(1), 82);
    EXPECT_EQ(drawing[3].function, META_SCALEWINDOWEXT);
    // yDenom, yNum, xDenom, xNum
    EXPECT_EQ((std::vector<int>{drawing[3].W(0), drawing[3].W(1), drawing[3].W(2), drawing[3].W(3)}),
              (std::vector<int>{61, 918, 82, 1226}));
    // The EMF's records in their order, converted; its mapping records absorbed.
    std::vector<std::uint16_t> drawn;
    for (std::size_t i = 4; i < drawing.size(); ++i) {
        if (drawing[i].function != META_SAVEDC && drawing[i].function != META_RESTOREDC) {
            drawn.push_back(drawing[i].function);
        }
    }
    const std::vector<std::uint16_t> expected = {
        META_CREATEPENINDIRECT, META_SELECTOBJECT, META_RECTANGLE,    META_POLYLINE,
        META_CREATEPENINDIRECT, META_SELECTOBJECT, META_DELETEOBJECT, META_EOF};
    EXPECT_EQ(drawn, expected);
    // The rectangle covers the window: the picture's frame within one device unit.
    for (const auto& r : drawing) {
        if (r.function != META_RECTANGLE) continue;
        EXPECT_NEAR(r.W(3), 0, kGrid);
        EXPECT_NEAR(r.W(2), 0, kGrid);
        EXPECT_NEAR(r.W(1), 82 * kGrid, kGrid);
        EXPECT_NEAR(r.W(0), 61 * kGrid, kGrid);
    }
}

TEST(GetWinMetaFileBits, WmfHandleCallsTakeTheOutputAndGiveTheSameBytes) {
    const auto wmf = WinMetaFileBits(SamplePicture());
    HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
    ASSERT_NE(h, nullptr);
    const UINT n = GetMetaFileBitsEx(h, 0, nullptr);
    ASSERT_EQ(n, wmf.size());
    std::vector<std::uint8_t> back(n);
    EXPECT_EQ(GetMetaFileBitsEx(h, n, back.data()), n);
    EXPECT_EQ(back, wmf);
    DeleteMetaFile(h);
}

// A picture larger than 16 bits in reference units is scaled once; the window and the drawing
// share the scale, so the drawing still fills the window.
TEST(GetWinMetaFileBits, PicturesBeyondSixteenBitsAreScaledAsAWhole) {
    EmfBuilder b;
    // 20 m by 10 m: 75572 x 37833 pixels of the display.
    b.Frame(0, 0, 2000000, 1000000).Bounds(0, 0, 75571, 37832);
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 75572, 37833));
    b.Add(EMR_RECTANGLE, Payload().Rect(37786, 18916, 37787, 18917));
    const auto drawing = AfterEmbedding(WinMetaFileBits(b.Build()));
    ASSERT_GE(drawing.size(), 3u);
    const std::int16_t extX = drawing[2].W(1), extY = drawing[2].W(0);
    EXPECT_GE(extX, 32000);
    EXPECT_LE(extX, 32767);
    EXPECT_NEAR(double(extX) / extY, 2.0, 0.01);
    std::vector<const WmfRecord*> rects;
    for (const auto& r : drawing) {
        if (r.function == META_RECTANGLE) rects.push_back(&r);
    }
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NEAR(rects[0]->W(1), extX, 1);
    EXPECT_NEAR(rects[0]->W(0), extY, 1);
    EXPECT_NEAR(rects[1]->W(3), extX / 2, 1);  // the middle stays the middle: nothing wrapped
    EXPECT_NEAR(rects[1]->W(2), extY / 2, 1);
}

TEST(GetWinMetaFileBits, MapModesGiveTheirUnits) {
    struct Case {
        int mode;
        bool window;
        std::int16_t right,
            bottom;  // of a rectangle over the whole 10 x 5 mm frame (y may grow up)
    } cases[] = {
        // 37.79 x 18.92 pixels: on the fine grid where the WMF names its window, rounded to
        // whole pixels where it cannot.
        {MM_ANISOTROPIC, true, 567, 284}, {MM_ISOTROPIC, true, 567, 284},
        {MM_TEXT, false, 38, 19},         {MM_HIMETRIC, false, 1000, -500},
        {MM_LOMETRIC, false, 100, -50}, {MM_TWIPS, false, 567, -283},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EmfBuilder b;
        b.Frame(0, 0, 1000, 500).Bounds(0, 0, 37, 18);
        b.Add(EMR_SETMAPMODE, {MM_HIMETRIC});
        b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 1000, -500));
        const auto drawing = AfterEmbedding(WinMetaFileBits(b.Build(), c.mode));
        ASSERT_FALSE(drawing.empty());
        EXPECT_EQ(drawing[0].function, META_SETMAPMODE);
        EXPECT_EQ(drawing[0].W(0), c.mode);
        EXPECT_EQ(drawing.size() > 1 && drawing[1].function == META_SETWINDOWORG, c.window);
        for (const auto& r : drawing) {
            if (r.function != META_RECTANGLE) continue;
            EXPECT_NEAR(r.W(1), c.right, 1);
            EXPECT_NEAR(r.W(3), 0, 1);
            // Rectangles are written normalised: top is the smaller y.
            EXPECT_NEAR(r.W(2), std::min<int>(c.bottom, 0), 1);
            EXPECT_NEAR(r.W(0), std::max<int>(c.bottom, 0), 1);
        }
    }
}

TEST(GetWinMetaFileBits, EmbeddedRunFollowsThePublishedLayout) {
    // 20000 bytes of EMF: chunks of 8192, 8192 and 3616.
    std::vector<std::uint8_t> emf(20000);
    for (std::size_t i = 0; i < emf.size(); ++i) emf[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint64_t runBytes = kavo::wmf::EmbeddedRunBytes(emf.size());
    ASSERT_EQ(runBytes, 20000u + 3 * 44);
    // Poisoned, so that a byte the run leaves unwritten shows.
    std::vector<std::uint8_t> wmf(18 + runBytes + 6, 0xCD);
    std::fill(wmf.begin(), wmf.begin() + 18, 0);
    const std::uint16_t sum = kavo::wmf::WriteEmbeddedRun(wmf.data() + 18, emf.data(), emf.size());
    kavo::engine::Put32(&wmf[18 + runBytes], 3);
    kavo::engine::Put16(&wmf[18 + runBytes + 4], 0);  // META_EOF
    const auto records = kavo::test::WmfRecords(wmf);
    ASSERT_EQ(records.size(), 4u);
    const std::uint32_t chunks[] = {8192, 8192, 3616};
    std::uint32_t remaining = 20000, offset = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const WmfRecord& r = records[i];
        EXPECT_EQ(r.function, META_ESCAPE);
        EXPECT_EQ(r.params.size(), 38u + chunks[i]);
        EXPECT_EQ(Get16(&r.params[0]), MFCOMMENT);
        EXPECT_EQ(Get16(&r.params[2]), 34 + chunks[i]);
        EXPECT_EQ(Get32(&r.params[4]), 0x43464D57u);
        EXPECT_EQ(Get32(&r.params[8]), 1u);
        EXPECT_EQ(Get32(&r.params[12]), 0x00010000u);
        EXPECT_EQ(Get16(&r.params[16]), 0u);  // checksum
        EXPECT_EQ(Get32(&r.params[18]), 0u);  // flags
        EXPECT_EQ(Get32(&r.params[22]), 3u);
        EXPECT_EQ(Get32(&r.params[26]), chunks[i]);
        remaining -= chunks[i];
        EXPECT_EQ(Get32(&r.params[30]), remaining);
        EXPECT_EQ(Get32(&r.params[34]), 20000u);
        EXPECT_TRUE(std::equal(r.params.begin() + 38, r.params.end(), emf.begin() + offset));
        offset += chunks[i];
    }
    EXPECT_EQ(sum, kavo::wmf::WordSum(wmf.data() + 18, runBytes));

    // Nothing for an empty or odd-sized EMF.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{7}}) {
        EXPECT_EQ(kavo::wmf::EmbeddedRunBytes(bytes), 0u);
        std::vector<std::uint8_t> none(64, 0xCD);
        EXPECT_EQ(kavo::wmf::WriteEmbeddedRun(none.data(), emf.data(), bytes), 0);
        EXPECT_EQ(none, std::vector<std::uint8_t>(64, 0xCD));
    }
}

TEST(GetWinMetaFileBits, CopiesSumWhatTheyWrite) {
    // The checksum comes from the sums the copies answer: each must be the sum of the bytes it
    // wrote, for one short chunk or block, exactly one and two, and one word past them.
    for (std::size_t bytes : {std::size_t{2}, std::size_t{100}, std::size_t{8192},
                              std::size_t{16384}, std::size_t{16386}, std::size_t{32768},
                              std::size_t{40004}}) {
        SCOPED_TRACE(bytes);
        std::vector<std::uint8_t> emf(bytes);
        std::uint32_t x = 99;
        for (auto& b : emf) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        std::vector<std::uint8_t> run(kavo::wmf::EmbeddedRunBytes(bytes));
        const std::uint16_t sum = kavo::wmf::WriteEmbeddedRun(run.data(), emf.data(), bytes);
        EXPECT_EQ(sum, kavo::wmf::WordSum(run.data(), run.size()));
        // Through the cache and streaming, to every alignment of the output (an odd one cannot
        // stream and must still copy), with nothing written around the bytes.
        const std::uint16_t expected = kavo::wmf::WordSum(emf.data(), bytes);
        for (bool streaming : {false, true}) {
            for (std::size_t at = 0; at < 18; ++at) {
                SCOPED_TRACE(testing::Message() << "streaming " << streaming << " at " << at);
                std::vector<std::uint8_t> out(bytes + 64, 0xCD);
                EXPECT_EQ(kavo::wmf::CopyAndSum(out.data() + at, emf.data(), bytes, streaming),
                          expected);
                EXPECT_TRUE(std::equal(emf.begin(), emf.end(), out.begin() + at));
                EXPECT_EQ(std::count(out.begin(), out.end(), 0xCD) -
                              std::count(emf.begin(), emf.end(), 0xCD),
                          64);
            }
            std::vector<std::uint8_t> streamed(run.size());
            EXPECT_EQ(kavo::wmf::WriteEmbeddedRun(streamed.data(), emf.data(), bytes, streaming),
                      sum);
            EXPECT_EQ(streamed, run);
        }
    }
}

TEST(GetWinMetaFileBits, CopyOfAKeptFormIsTheOneBufferConversion) {
    // Enough records for a run of several chunks and a drawing of several copy blocks: the copy
    // that GetWinMetaFileBits writes from its kept form and the picture's bytes is the one-buffer
    // conversion byte for byte, checksum included, with and without an embedded copy.
    EmfBuilder b;
    b.Frame(0, 0, 2163, 1617).Bounds(0, 0, 99, 99);
    for (int i = 0; i < 3000; ++i) {
        b.Add(EMR_RECTANGLE, Payload().Rect(i % 90, i % 70, 10 + i % 90, 20 + i % 70));
        b.Add(EMR_LINETO, Payload().Pt(i % 99, (i * 7) % 99));
    }
    const auto emf = b.Build();
    ASSERT_GT(emf.size(), 3u * 8192);
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    ASSERT_NE(h, nullptr);
    for (int mode : {MM_ANISOTROPIC, MM_TEXT, MM_HIMETRIC}) {
        SCOPED_TRACE(mode);
        std::vector<std::uint8_t> whole;
        ASSERT_TRUE(kavo::wmfrec::ConvertEmfToWmf(emf.data(), emf.size(),
                                                  kavo::engine::DisplayMetrics(), mode, true,
                                                  &whole));
        EXPECT_GT(whole.size(), emf.size() + 2 * 16384);
        EXPECT_EQ(kavo::wmf::WordSum(whole.data(), whole.size()), 0);
        const UINT n = GetWinMetaFileBits(h, 0, nullptr, mode, nullptr);
        ASSERT_EQ(n, whole.size());
        std::vector<std::uint8_t> copy(n, 0xCD);
        ASSERT_EQ(GetWinMetaFileBits(h, n, copy.data(), mode, nullptr), n);
        EXPECT_EQ(copy, whole);

        kavo::engine::WmfForm plain;
        ASSERT_TRUE(kavo::wmfrec::ConvertEmfToWmf(emf.data(), emf.size(),
                                                  kavo::engine::DisplayMetrics(), mode, false,
                                                  &plain));
        EXPECT_EQ(plain.runBytes, 0u);
        std::vector<std::uint8_t> drawing(plain.Size(), 0xCD), alone;
        kavo::wmfrec::WriteWmf(plain, emf.data(), drawing.data());
        ASSERT_TRUE(kavo::wmfrec::ConvertEmfToWmf(emf.data(), emf.size(),
                                                  kavo::engine::DisplayMetrics(), mode, false,
                                                  &alone));
        EXPECT_EQ(drawing, alone);
    }
    DeleteEnhMetaFile(h);
}

}  // namespace

namespace {

// The drawing records of an EMF by kind, mapping records and objects left out: what a
// conversion each way must keep in order.
std::vector<char> DrawingKinds(const std::vector<std::uint8_t>& emf) {
    std::vector<char> kinds;
    std::size_t at = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t type = Get32(emf.data() + at), size = Get32(emf.data() + at + 4);
        if (size < 8 || at + size > emf.size()) break;
        switch (type) {
            case EMR_RECTANGLE:
                kinds.push_back('R');
                break;
            case EMR_ELLIPSE:
                kinds.push_back('E');
                break;
            case EMR_POLYLINE:
            case EMR_POLYLINE16:
            case EMR_POLYBEZIER:
            case EMR_POLYBEZIER16:
                kinds.push_back('L');
                break;  // curves come back flattened
            case EMR_EXTTEXTOUTA:
            case EMR_EXTTEXTOUTW:
                kinds.push_back('T');
                break;
            default:
                break;
        }
        at += size;
    }
    return kinds;
}

RECTL Frame(const std::vector<std::uint8_t>& emf) {
    return {static_cast<LONG>(Get32(&emf[24])), static_cast<LONG>(Get32(&emf[28])),
            static_cast<LONG>(Get32(&emf[32])), static_cast<LONG>(Get32(&emf[36]))};
}

std::vector<std::uint8_t> BytesOf(HENHMETAFILE h) {
    std::vector<std::uint8_t> b(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
    return b;
}

// EMF -> GetWinMetaFileBits -> SetWinMetaFileBits gives the EMF back byte for byte; the drawing
// alone (no embedded copy) comes back as the EMF's drawing records in their order, in a frame
// within one device unit of the original when the original size is asked for.
TEST(GetWinMetaFileBits, RoundTripsThroughSetWinMetaFileBits) {
    std::vector<std::uint8_t> picture;
    {
        EmfBuilder b;
        b.Frame(0, 0, 2163, 1617).Bounds(0, 0, 81, 60);
        b.Add(EMR_ELLIPSE, Payload().Rect(5, 5, 40, 30));
        b.Add(EMR_POLYLINE16, Payload().Rect(0, 0, 0, 0).U32(3).Pt16(1, 1).Pt16(50, 9).Pt16(7, 40));
        Payload text;
        text.Rect(0, 0, 0, 0).U32(GM_COMPATIBLE).F32(1).F32(1);
        text.Pt(10, 20).U32(2).U32(76).U32(0).Rect(0, 0, 0, 0).U32(0).Utf16(u"Hi");
        b.Add(EMR_EXTTEXTOUTW, text);
        b.Add(EMR_RECTANGLE, Payload().Rect(60, 40, 80, 59));
        picture = b.Build();
    }
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(picture.size()), picture.data());
    ASSERT_NE(h, nullptr);
    const auto emf = BytesOf(h);
    DeleteEnhMetaFile(h);
    const RECTL frame = Frame(emf);
    const METAFILEPICT size{MM_ANISOTROPIC, frame.right - frame.left, frame.bottom - frame.top,
                            nullptr};

    const auto wmf = WinMetaFileBits(emf);
    HENHMETAFILE back =
        SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(BytesOf(back), emf);
    DeleteEnhMetaFile(back);

    std::vector<std::uint8_t> drawing;
    ASSERT_TRUE(kavo::wmfrec::ConvertEmfToWmf(
        emf.data(), emf.size(), kavo::engine::DisplayMetrics(), MM_ANISOTROPIC, false, &drawing));
    HENHMETAFILE converted =
        SetWinMetaFileBits(static_cast<UINT>(drawing.size()), drawing.data(), nullptr, &size);
    ASSERT_NE(converted, nullptr);
    const auto again = BytesOf(converted);
    DeleteEnhMetaFile(converted);
    EXPECT_NE(again, emf);
    EXPECT_EQ(DrawingKinds(again), (std::vector<char>{'E', 'L', 'T', 'R'}));
    const kavo::engine::DeviceMetrics d = kavo::engine::DisplayMetrics();
    const double unitX = d.horzSize * 100.0 / d.horzRes, unitY = d.vertSize * 100.0 / d.vertRes;
    const RECTL f = Frame(again);
    EXPECT_LE(std::abs(f.left - frame.left), unitX);
    EXPECT_LE(std::abs(f.top - frame.top), unitY);
    EXPECT_LE(std::abs(f.right - frame.right), unitX);
    EXPECT_LE(std::abs(f.bottom - frame.bottom), unitY);
}

}  // namespace
