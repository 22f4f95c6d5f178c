// SetWinMetaFileBits: the converted picture's records, its frame under each map mode, and the
// embedded enhanced metafile given back whole or not at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/emf/emf_reader.h"
#include "platform/engine/bytes.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_embedded_emf.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

struct Emf {
    Bytes bytes;
    ENHMETAHEADER header{};
    std::vector<std::uint32_t> types;  // after the header
    std::vector<std::size_t> offsets;
    std::uint32_t U32(std::size_t at) const { return engine::Get32(bytes.data() + at); }
    std::int32_t S32(std::size_t at) const { return engine::GetS32(bytes.data() + at); }
    std::size_t Find(std::uint32_t type) const {
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (types[i] == type) return offsets[i];
        }
        return 0;
    }
};

// Converts and reads the result back; the bytes must pass the EMF validation.
bool Convert(const Bytes& wmf, const METAFILEPICT* mfp, Emf* out, HDC ref = nullptr) {
    HENHMETAFILE h = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), ref, mfp);
    if (!h) return false;
    UINT n = GetEnhMetaFileBits(h, 0, nullptr);
    out->bytes.resize(n);
    GetEnhMetaFileBits(h, n, out->bytes.data());
    GetEnhMetaFileHeader(h, sizeof out->header, &out->header);
    DeleteEnhMetaFile(h);
    emf::Fault fault;
    EXPECT_TRUE(emf::ValidateEmf(out->bytes.data(), out->bytes.size(), &fault))
        << (fault.reason ? fault.reason : "");
    for (std::size_t at = out->header.nSize; at + 8 <= out->bytes.size();) {
        out->types.push_back(out->U32(at));
        out->offsets.push_back(at);
        std::uint32_t size = out->U32(at + 4);
        if (size < 8) break;
        at += size;
    }
    return true;
}

METAFILEPICT Pict(int mm, int x = 0, int y = 0) {
    return {mm, x, y, nullptr};
}

TEST(SetWinMetaFileBits, OpensWithTheOriginalBytesAndTheFitToTheDisplay) {
    Bytes wmf = WmfBuilder()
                    .SetMapMode(MM_ANISOTROPIC)
                    .SetWindowExt(1000, 500)
                    .Rectangle(0, 0, 1000, 500)
                    .Build();
    METAFILEPICT mfp = Pict(MM_ISOTROPIC);
    Emf e;
    ASSERT_TRUE(Convert(wmf, &mfp, &e));
    ASSERT_GE(e.types.size(), 6u);
    EXPECT_EQ(e.types[0], EMR_GDICOMMENT);
    std::size_t c = e.offsets[0];
    EXPECT_EQ(e.U32(c + 8), 24 + wmf.size());
    EXPECT_EQ(e.U32(c + 12), GDICOMMENT_IDENTIFIER);
    EXPECT_EQ(e.U32(c + 16), GDICOMMENT_WINDOWS_METAFILE);
    EXPECT_EQ(e.U32(c + 20) & 0xFFFF, 0x0300u);
    EXPECT_EQ(e.U32(c + 32), wmf.size());
    EXPECT_TRUE(std::equal(wmf.begin(), wmf.end(), e.bytes.begin() + c + 36));
    EXPECT_EQ(e.types[1], EMR_SETMAPMODE);
    EXPECT_EQ(e.U32(e.offsets[1] + 8), std::uint32_t(MM_ISOTROPIC));
    EXPECT_EQ(e.types[2], EMR_SETVIEWPORTEXTEX);
    EXPECT_EQ(e.S32(e.offsets[2] + 8), 1024);
    EXPECT_EQ(e.S32(e.offsets[2] + 12), 768);
    EXPECT_EQ(e.types[3], EMR_SETWINDOWEXTEX);
    EXPECT_EQ(e.types[4], EMR_SETMAPMODE);  // the WMF's own
    EXPECT_EQ(e.types[5], EMR_SETWINDOWEXTEX);
    EXPECT_NE(e.Find(EMR_RECTANGLE), 0u);
    EXPECT_EQ(e.types.back(), EMR_EOF);
}

struct FrameCase {
    const char* name;
    std::function<void(WmfBuilder&)> mapping;  // the WMF's own mapping records
    std::vector<int> rect;                     // drawn
    METAFILEPICT mfp;
    std::vector<int> bounds;  // device pixels, hand-computed; empty: frame given instead
    std::vector<int> frame;   // hundredths of a millimetre when given exactly
};

// The display is 1024 x 768 pixels of 271 x 203 mm. A frame from bounds is the bounds in
// hundredths of a millimetre: x * 27100 / 1024, y * 20300 / 768, truncated.
TEST(SetWinMetaFileBits, FramesFollowTheMapModeAndExtents) {
    auto window = [](int ox, int oy, int ex, int ey) {
        return [=](WmfBuilder& b) { b.SetWindowOrg(ox, oy).SetWindowExt(ex, ey); };
    };
    const FrameCase cases[] = {
        // Anisotropic fit: the window (1000 x 500) fills the 1024 x 768 display.
        {"anisotropic fit",
         window(0, 0, 1000, 500),
         {0, 0, 1000, 500},
         Pict(MM_ANISOTROPIC),
         {0, 0, 1022, 766},
         {}},
        // Isotropic fit keeps the aspect ratio: 1.024 pixels per unit both ways.
        {"isotropic fit",
         window(0, 0, 1000, 500),
         {0, 0, 1000, 500},
         Pict(MM_ISOTROPIC),
         {0, 0, 1022, 510},
         {}},
        {"window origin",
         window(100, 200, 1000, 500),
         {100, 200, 1100, 700},
         Pict(MM_ANISOTROPIC),
         {0, 0, 1022, 766},
         {}},
        // A negative extent flips the picture; it still fills the surface. The box is recorded
        // one unit in at its logical bottom, which is the device's top after the flip.
        {"negative extent",
         window(0, 500, 1000, -500),
         {0, 0, 1000, 500},
         Pict(MM_ANISOTROPIC),
         {0, 2, 1022, 767},
         {}},
        {"half the window drawn",
         window(0, 0, 1000, 1000),
         {0, 0, 500, 250},
         Pict(MM_ANISOTROPIC),
         {0, 0, 510, 190},
         {}},
        {"given size",
         window(0, 0, 1000, 500),
         {0, 0, 1000, 500},
         Pict(MM_ANISOTROPIC, 5000, 2500),
         {},
         {0, 0, 5000, 2500}},
        {"given size, negative",
         window(0, 0, 1000, 500),
         {0, 0, 1000, 500},
         Pict(MM_ISOTROPIC, -4000, -3000),
         {},
         {0, 0, 4000, 3000}},
        {"one extent zero fits",
         window(0, 0, 1000, 500),
         {0, 0, 1000, 500},
         Pict(MM_ANISOTROPIC, 5000, 0),
         {0, 0, 1022, 766},
         {}},
        {"text mode", [](WmfBuilder&) {}, {10, 20, 110, 70}, Pict(MM_TEXT), {10, 20, 107, 67}, {}},
        // Drawing past the window is not part of the picture a reader shows: the bounds stop
        // at the surface the window fills.
        {"drawn past the window",
         window(0, 0, 1000, 1000),
         {500, 500, 3000, 2000},
         Pict(MM_ANISOTROPIC),
         {512, 384, 1023, 767},
         {}},
        // A picture drawn wholly outside its window keeps the bounds of its drawing.
        {"drawn only outside the window",
         window(0, 0, 1000, 1000),
         {2000, 2000, 3000, 3000},
         Pict(MM_ANISOTROPIC),
         {2048, 1536, 3070, 2302},
         {}},
    };
    for (const auto& c : cases) {
        WmfBuilder b;
        c.mapping(b);
        b.Rectangle(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        Emf e;
        ASSERT_TRUE(Convert(b.Build(), &c.mfp, &e)) << c.name;
        const RECTL& f = e.header.rclFrame;
        const RECTL& bd = e.header.rclBounds;
        if (!c.frame.empty()) {
            EXPECT_EQ(f.left, c.frame[0]) << c.name;
            EXPECT_EQ(f.top, c.frame[1]) << c.name;
            EXPECT_EQ(f.right, c.frame[2]) << c.name;
            EXPECT_EQ(f.bottom, c.frame[3]) << c.name;
            continue;
        }
        EXPECT_NEAR(bd.left, c.bounds[0], 1) << c.name;
        EXPECT_NEAR(bd.top, c.bounds[1], 1) << c.name;
        EXPECT_NEAR(bd.right, c.bounds[2], 1) << c.name;
        EXPECT_NEAR(bd.bottom, c.bounds[3], 1) << c.name;
        EXPECT_EQ(f.left, bd.left * 27100 / 1024) << c.name;
        EXPECT_EQ(f.right, bd.right * 27100 / 1024) << c.name;
        EXPECT_EQ(f.bottom, bd.bottom * 20300 / 768) << c.name;
    }
}

TEST(SetWinMetaFileBits, MetricModesGiveTheirPhysicalSize) {
    // 1000 x 500 tenths of a millimetre is 100 x 50 mm, whatever the display.
    Bytes wmf = WmfBuilder().Rectangle(0, 0, 1000, -500).Build();
    METAFILEPICT mfp = Pict(MM_LOMETRIC);
    Emf e;
    ASSERT_TRUE(Convert(wmf, &mfp, &e));
    EXPECT_NEAR(e.header.rclFrame.right - e.header.rclFrame.left, 10000, 60);
    EXPECT_NEAR(e.header.rclFrame.bottom - e.header.rclFrame.top, 5000, 60);
}

TEST(SetWinMetaFileBits, UsesTheReferenceDevicesMetrics) {
    engine::DeviceMetrics m;
    m.horzRes = 2000;
    m.vertRes = 1000;
    m.horzSize = 400;
    m.vertSize = 200;
    engine::SetDisplayMetricsForTesting(&m);
    HDC ref = CreateCompatibleDC(nullptr);
    engine::SetDisplayMetricsForTesting(nullptr);
    ASSERT_NE(ref, nullptr);
    Bytes wmf = WmfBuilder().SetWindowExt(100, 100).Rectangle(0, 0, 100, 100).Build();
    METAFILEPICT mfp = Pict(MM_ANISOTROPIC);
    Emf e;
    ASSERT_TRUE(Convert(wmf, &mfp, &e, ref));
    EXPECT_EQ(e.header.szlDevice.cx, 2000);
    EXPECT_NEAR(e.header.rclBounds.right, 1979, 1);  // 99 units of 20 pixels
    DeleteDC(ref);
}

// The advances of the EMR_EXTTEXTOUTW of a conversion, and its options.
std::vector<std::int32_t> Advances(const Emf& e, std::uint32_t* options) {
    const std::size_t at = e.Find(EMR_EXTTEXTOUTW);
    EXPECT_NE(at, 0u);
    std::vector<std::int32_t> dx;
    if (at == 0) return dx;
    *options = e.U32(at + 52);
    const std::uint32_t n = e.U32(at + 44), off = e.U32(at + 72);
    const std::uint32_t values = *options & 0x2000 ? 2 * n : n;
    if (off == 0 || at + off + 4 * std::size_t(values) > e.bytes.size()) {
        ADD_FAILURE() << "no advances in the text record";
        return dx;
    }
    for (std::uint32_t i = 0; i < values; ++i) dx.push_back(e.S32(at + off + 4 * i));
    return dx;
}

// META_EXTTEXTOUT with ETO_PDY carries an x and a y offset per character; the conversion read
// the pairs as plain advances (x, y, x, y as four advances) and dropped the flag.
TEST(SetWinMetaFileBits, TextWithVerticalOffsetsKeepsItsPairs) {
    constexpr int kEtoPdy = 0x2000;
    WmfBuilder b;
    b.ExtTextOut(10, 20, kEtoPdy, {}, "ab", {7, -3, 9, 4});
    Emf e;
    const METAFILEPICT mfp = Pict(MM_ANISOTROPIC);
    ASSERT_TRUE(Convert(b.Build(), &mfp, &e));
    std::uint32_t options = 0;
    EXPECT_EQ(Advances(e, &options), (std::vector<std::int32_t>{7, -3, 9, 4}));
    EXPECT_EQ(options & kEtoPdy, std::uint32_t(kEtoPdy));

    // A record too short for the pairs: plain advances, without the flag.
    WmfBuilder plain;
    plain.ExtTextOut(10, 20, kEtoPdy, {}, "ab", {7, 9});
    Emf shorter;
    ASSERT_TRUE(Convert(plain.Build(), &mfp, &shorter));
    EXPECT_EQ(Advances(shorter, &options), (std::vector<std::int32_t>{7, 9}));
    EXPECT_EQ(options & kEtoPdy, 0u);
}

// libUEMF (and Inkscape with it) refuses a whole EMF that carries EMR_SETTEXTJUSTIFICATION, which
// the conversion wrote for every META_SETTEXTJUSTIFICATION, zeros included. The justification
// is applied to the advances the conversion writes instead: its extra space spread over the
// break characters.
TEST(SetWinMetaFileBits, TextJustificationWidensTheBreaksInsteadOfARecord) {
    auto advances = [](int extra, int breaks) {
        WmfBuilder b;
        b.CreateFont(-100, 0, "Arial").SelectObject(0);
        b.Words(META_SETTEXTJUSTIFICATION, {breaks, extra});
        b.TextOut(0, 0, "a b c");
        Emf e;
        const METAFILEPICT mfp = Pict(MM_ANISOTROPIC);
        EXPECT_TRUE(Convert(b.Build(), &mfp, &e));
        EXPECT_EQ(e.Find(EMR_SETTEXTJUSTIFICATION), 0u);
        std::uint32_t options = 0;
        return Advances(e, &options);
    };
    const auto plain = advances(0, 0), justified = advances(21, 2);
    ASSERT_EQ(plain.size(), 5u);
    ASSERT_EQ(justified.size(), 5u);
    // The breaks take 11 and 10 more (the first the remainder); the letters are unchanged.
    const std::vector<std::int32_t> more = {0, 11, 0, 10, 0};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(justified[i] - plain[i], more[i]) << i;
}

TEST(SetWinMetaFileBits, RefusesWhatIsNoPicture) {
    Bytes wmf = WmfBuilder().Rectangle(0, 0, 1, 1).Build();
    METAFILEPICT mfp = Pict(MM_ISOTROPIC);
    EXPECT_EQ(SetWinMetaFileBits(0, wmf.data(), nullptr, &mfp), nullptr);
    EXPECT_EQ(SetWinMetaFileBits(UINT(wmf.size()), nullptr, nullptr, &mfp), nullptr);
    Bytes broken = WmfBuilder().WithSize(0, META_RECTANGLE, {}).Build();
    EXPECT_EQ(SetWinMetaFileBits(UINT(broken.size()), broken.data(), nullptr, &mfp), nullptr);
    EXPECT_EQ(SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), reinterpret_cast<HDC>(0x77), &mfp),
              nullptr);
    for (int mm : {0, 9, -1}) {
        METAFILEPICT bad = Pict(mm);
        EXPECT_EQ(SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, &bad), nullptr) << mm;
    }
    HENHMETAFILE h = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, nullptr);
    EXPECT_NE(h, nullptr);  // no METAFILEPICT: anisotropic, fitted
    DeleteEnhMetaFile(h);
}

// ---- The embedded enhanced metafile ----------------------------------------------------------

Bytes SmallEmf() {
    RECT frame{0, 0, 2000, 1000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 10, 10, 200, 100);
    Ellipse(dc, 20, 20, 90, 60);
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    Bytes b(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, UINT(b.size()), b.data());
    DeleteEnhMetaFile(h);
    return b;
}

struct Embedding {
    std::uint32_t chunk = 64;
    std::function<void(Bytes& comment, std::uint32_t index)> spoil = nullptr;  // each chunk
    bool fixChecksum = true;
    std::int32_t checksumDelta = 0;
    bool dropLast = false;
    bool gapBetween = false;
    bool frameFaultAtEnd = false;  // a last record that runs past the end of the file
};

// A WMF that carries `emf` the way the published layout describes, followed by a drawing.
Bytes Embed(const Bytes& emf, const Embedding& how) {
    WmfBuilder b;
    std::uint32_t count = std::uint32_t((emf.size() + how.chunk - 1) / how.chunk);
    std::uint32_t done = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t n = std::min<std::uint32_t>(how.chunk, std::uint32_t(emf.size()) - done);
        Bytes c;
        Put32(c, WMFC_SIGNATURE);
        Put32(c, 1);
        Put32(c, 0x00010000);
        Put16(c, 0);  // checksum, set below
        Put32(c, 0);  // flags
        Put32(c, count);
        Put32(c, n);
        Put32(c, std::uint32_t(emf.size()) - done - n);
        Put32(c, std::uint32_t(emf.size()));
        c.insert(c.end(), emf.begin() + done, emf.begin() + done + n);
        if (how.spoil) how.spoil(c, i);
        done += n;
        if (how.dropLast && i + 1 == count) break;
        b.Escape(MFCOMMENT, c);
        if (how.gapBetween && i == 0) b.SetBkMode(1);
    }
    b.SetMapMode(MM_ANISOTROPIC).SetWindowExt(200, 100).Rectangle(0, 0, 200, 100);
    if (how.frameFaultAtEnd) b.WithSize(1000, META_RECTANGLE, {});
    Bytes wmf = b.Build();
    if (how.fixChecksum) {
        // The first comment's checksum makes the 16-bit word sum of the whole file 0.
        std::size_t at = 18 + 10 + 12;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i + 1 < wmf.size(); i += 2) sum += engine::Get16(wmf.data() + i);
        engine::Put16(wmf.data() + at,
                      std::uint16_t(0x10000u - (sum & 0xFFFF) + std::uint32_t(how.checksumDelta)));
    }
    return wmf;
}

TEST(SetWinMetaFileBits, GivesBackACompleteEmbeddedEmfByteForByte) {
    Bytes emf = SmallEmf();
    ASSERT_GT(emf.size(), 128u);  // three chunks of 64 at least
    for (std::uint32_t chunk : {64u, 8192u}) {
        Embedding how;
        how.chunk = chunk;
        Bytes wmf = Embed(emf, how);
        METAFILEPICT mfp = Pict(MM_ISOTROPIC);
        Emf e;
        ASSERT_TRUE(Convert(wmf, &mfp, &e)) << chunk;
        EXPECT_EQ(e.bytes, emf) << chunk;
    }
}

TEST(SetWinMetaFileBits, AnyInconsistencyInTheEmbeddingConvertsTheDrawing) {
    Bytes emf = SmallEmf();
    auto field = [](std::size_t at, std::uint32_t v, int only = -1) {
        return [=](Bytes& c, std::uint32_t i) {
            if (only < 0 || int(i) == only) engine::Put32(c.data() + at, v);
        };
    };
    const struct {
        const char* name;
        Embedding how;
    } cases[] = {
        {"checksum off by one", {.checksumDelta = 1}},
        {"no checksum", {.fixChecksum = false, .checksumDelta = 0}},
        {"last chunk missing", {.dropLast = true}},
        {"comment type 2", {.spoil = field(4, 2)}},
        {"version 2", {.spoil = field(8, 0x00020000)}},
        {"flags set", {.spoil = field(14, 1)}},
        {"record count differs in chunk 1", {.spoil = field(18, 99, 1)}},
        {"remaining bytes wrong in chunk 0", {.spoil = field(26, 5, 0)}},
        {"total size differs in chunk 2", {.spoil = field(30, 12, 2)}},
        {"current size larger than its data", {.spoil = field(22, 65, 0)}},
        {"a record between the chunks", {.gapBetween = true}},
    };
    for (const auto& c : cases) {
        Bytes wmf = Embed(emf, c.how);
        METAFILEPICT mfp = Pict(MM_ISOTROPIC);
        Emf e;
        ASSERT_TRUE(Convert(wmf, &mfp, &e)) << c.name;
        EXPECT_NE(e.bytes, emf) << c.name;
        ASSERT_FALSE(e.types.empty()) << c.name;
        EXPECT_EQ(e.types[0], EMR_GDICOMMENT) << c.name;
        EXPECT_EQ(e.U32(e.offsets[0] + 16), GDICOMMENT_WINDOWS_METAFILE) << c.name;
        EXPECT_NE(e.Find(EMR_RECTANGLE), 0u) << c.name;
    }
}

// The frames are checked while the records play: a frame fault after the drawing, or after a
// complete embedded EMF, still gives no picture at all.
TEST(SetWinMetaFileBits, AFrameFaultAnywhereGivesNoPicture) {
    Bytes drawing = WmfBuilder().Rectangle(0, 0, 10, 10).WithSize(1000, META_RECTANGLE, {}).Build();
    Embedding how;
    how.frameFaultAtEnd = true;
    Bytes embedded = Embed(SmallEmf(), how);
    wmf::EmbeddedEmf found;
    ASSERT_TRUE(wmf::FindEmbeddedEmf(embedded.data(), embedded.size(), &found));
    for (const Bytes* wmf : {&drawing, &embedded}) {
        for (int mm : {MM_ISOTROPIC, MM_TEXT}) {
            METAFILEPICT mfp = Pict(mm);
            EXPECT_EQ(SetWinMetaFileBits(UINT(wmf->size()), wmf->data(), nullptr, &mfp), nullptr);
        }
    }
}

TEST(SetWinMetaFileBits, AnEmbeddedEmfThatIsNoEmfConvertsTheDrawing) {
    Bytes notEmf(300, 0x41);
    Bytes wmf = Embed(notEmf, {});
    Emf e;
    ASSERT_TRUE(Convert(wmf, nullptr, &e));
    EXPECT_EQ(e.types[0], EMR_GDICOMMENT);
    EXPECT_NE(e.Find(EMR_RECTANGLE), 0u);
}

}  // namespace
}  // namespace kavo::test

namespace kavo::test {
namespace {

// What loading a placeable metafile does: the WMF is played into a recording whose mapping puts
// the placeable bounding box (0, 0, 1440, 720 at 1440 units per inch) onto 192 x 96 pixels.
TEST(PlayMetaFile, IntoARecordingFollowsItsMapping) {
    Bytes wmf = WmfBuilder()
                    .SetWindowOrg(0, 0)
                    .SetWindowExt(1440, 720)
                    .CreateBrush(0, 0xFF)
                    .SelectObject(0)
                    .Rectangle(0, 0, 1440, 720)
                    .Rectangle(720, 360, 1440, 720)
                    .Build();
    HMETAFILE mf = SetMetaFileBitsEx(UINT(wmf.size()), wmf.data());
    ASSERT_NE(mf, nullptr);
    RECT frame{0, 0, 5080, 2540};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 1440, 720, nullptr);
    SetViewportOrgEx(rec, 0, 0, nullptr);
    SetViewportExtEx(rec, 192, 96, nullptr);
    EXPECT_TRUE(PlayMetaFile(rec, mf));
    HENHMETAFILE h = CloseEnhMetaFile(rec);
    ASSERT_NE(h, nullptr);
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(h, sizeof header, &header);
    EXPECT_EQ(header.rclFrame.right, 5080);
    EXPECT_EQ(header.rclFrame.bottom, 2540);
    EXPECT_EQ(header.rclBounds.left, 0);
    EXPECT_EQ(header.rclBounds.top, 0);
    EXPECT_NEAR(header.rclBounds.right, 191, 1);
    EXPECT_NEAR(header.rclBounds.bottom, 95, 1);
    Bytes emf(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, UINT(emf.size()), emf.data());
    EXPECT_TRUE(emf::ValidateEmf(emf.data(), emf.size()));
    DeleteEnhMetaFile(h);
    DeleteMetaFile(mf);
}

}  // namespace
}  // namespace kavo::test
