// Every finding of the fuzz campaigns and the hostile-input tier, as a named fixture: the bytes
// that show the fault, what they hit, and the documented answer pinned. Each fixture also goes
// through every fuzz target (whose promises include the re-validation of every output).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cairo.h>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "fuzz/target.h"
#include "platform/emf/emf_reader.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/hardening/wmf_bytes.h"

namespace kavo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Finding {
    const char* name;
    const char* hit;  // what the bytes hit before the fix
    Bytes bytes;
};

std::vector<Finding> EmfToWmfFindings() {
    std::vector<Finding> f;
    {
        // A picture with no frame gets one from its bounds; bounds near 2^31 device units give a
        // frame past 32 bits in hundredths of a millimetre.
        EmfBuilder b;
        b.Frame(0, 0, 0, 0).Bounds(0, 0, 2000000000, 2000000000);
        b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
        f.push_back({"frame-from-huge-bounds",
                     "emf_to_wmf.cpp: double to LONG conversion out of range (UBSan)", b.Build()});
    }
    {
        // A poly-polygon of one polygon of no points: the WMF record was filled from an empty
        // point list.
        EmfBuilder b;
        b.Add(EMR_POLYPOLYGON16, Payload().Rect(0, 0, 10, 10).U32(1).U32(0).U32(0));
        f.push_back({"poly-polygon-of-no-points",
                     "wmf_recorder.cpp PolyPoly: memcpy from a null pointer (UBSan)", b.Build()});
    }
    {
        // A blit from a bottom-up bitmap with a source y of -2^31: turning it into StretchDIB's
        // bottom-up y overflowed 32 bits.
        Payload p;
        p.Rect(0, 0, 2, 1).S32(0).S32(0).S32(2).S32(1).U32(0x00CC0020).S32(0).S32(-2147483647 - 1);
        p.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(DIB_RGB_COLORS);
        p.U32(100).U32(40).U32(140).U32(32).Bytes(DibHeader(2, 4, 32)).Bytes(DibBits(2, 4, 32));
        EmfBuilder b;
        b.Add(EMR_BITBLT, p);
        f.push_back({"blit-source-y-at-int-min",
                     "wmf_recorder.cpp Blt: signed overflow of height - ySrc (UBSan)", b.Build()});
    }
    {
        // A frame whose left edge is -2^31: the placement negated it in 32 bits.
        EmfBuilder b;
        b.Frame(-2147483647 - 1, 0, 100, 100);
        b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
        f.push_back({"frame-left-at-int-min", "emf_to_wmf.cpp PlaceWmf: negation of -2^31 (UBSan)",
                     b.Build()});
    }
    {
        // A clip region whose only rectangle has no height becomes a WMF region with no scans.
        EmfBuilder b;
        b.Add(EMR_EXTSELECTCLIPRGN, Payload()
                                        .U32(48)
                                        .U32(RGN_COPY)
                                        .U32(32)
                                        .U32(1)
                                        .U32(1)
                                        .U32(16)
                                        .Rect(0, 0, 10, 0)
                                        .Rect(0, 0, 10, 0));
        b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
        f.push_back({"clip-region-of-no-height",
                     "wmf_recorder.cpp WriteRegion: memcpy from a null pointer (UBSan)",
                     b.Build()});
    }
    return f;
}

// The documented answer for a sound EMF: GetWinMetaFileBits gives the count, then the bytes,
// and those bytes are a WMF that SetMetaFileBitsEx takes.
TEST(Findings, EmfToWmfConvertsWhatUsedToFault) {
    for (const auto& f : EmfToWmfFindings()) {
        HENHMETAFILE h = SetEnhMetaFileBits(f.bytes.size(), f.bytes.data());
        ASSERT_NE(h, nullptr) << f.name;
        HDC ref = CreateCompatibleDC(nullptr);
        const UINT n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, ref);
        ASSERT_GT(n, 0u) << f.name;
        Bytes wmf(n);
        ASSERT_EQ(GetWinMetaFileBits(h, n, wmf.data(), MM_ANISOTROPIC, ref), n) << f.name;
        HMETAFILE check = SetMetaFileBitsEx(n, wmf.data());
        EXPECT_NE(check, nullptr) << f.name;
        DeleteMetaFile(check);
        DeleteDC(ref);
        DeleteEnhMetaFile(h);
    }
}

struct WmfFinding {
    Finding f;
    std::uint32_t emfType;  // the record the WMF record becomes
    bool kept;              // whether the picture keeps it (or it is dropped as inexpressible)
};

std::vector<WmfFinding> WmfToEmfFindings() {
    std::vector<WmfFinding> f;
    // ETO_PDY in a WMF text record: the EMF record announced x and y advance pairs but carried
    // one advance per character.
    f.push_back({{"text-with-eto-pdy",
                  "wmf_player.cpp Text: EMR_EXTTEXTOUTW with a spacing array short of its options",
                  WmfBytes().Record(META_EXTTEXTOUT, {10, 10, 2, 0x2000, 0x4241, 5, 6}).Build()},
                 EMR_EXTTEXTOUTW,
                 true});
    // A WMF bitmap may be wider than an EMF bitmap may be: 2^18 + 1 pixels, its bits all there.
    const std::uint32_t wide = 262145, stride = (wide + 31) / 32 * 4;
    std::vector<std::uint16_t> dib = {0x0020,        0x00CC,     0, 1, 1, 0, 0, 10, 10, 0, 0, 40, 0,
                                      wide & 0xFFFF, wide >> 16, 1, 0, 1, 1};
    dib.resize(dib.size() + 12 + 4, 0);  // the rest of the header, two palette entries
    dib.resize(dib.size() + stride / 2, 0xFFFF);
    f.push_back({{"bitmap-wider-than-the-limit",
                  "wmf_player.cpp: EMR_STRETCHDIBITS past the engine's bitmap limit written into "
                  "the picture, which then did not re-validate",
                  WmfBytes().Record(META_STRETCHDIB, dib).Build()},
                 EMR_STRETCHDIBITS,
                 false});
    // A WMF pattern brush of a JPEG bitmap that claims 10497 bits per pixel: the WMF checks take
    // it, the EMF checks (an encoded bitmap has a bit count of 0) do not.
    std::vector<std::uint16_t> brush = {5, 0, 40, 0, 8, 0, 8, 0, 1, 10497, BI_JPEG, 0, 32, 0};
    brush.resize(brush.size() + 8 + 4 + 16, 0);  // the rest of the header, 2 colours, bits
    f.push_back({{"jpeg-pattern-brush-of-10497-bits-per-pixel",
                  "wmf_player.cpp: EMR_CREATEDIBPATTERNBRUSHPT with a bitmap the EMF checks "
                  "refuse written into the picture",
                  WmfBytes()
                      .Record(META_DIBCREATEPATTERNBRUSH, brush)
                      .Record(META_SELECTOBJECT, {0})
                      .Record(META_RECTANGLE, {9, 9, 0, 0})
                      .Build()},
                 EMR_CREATEDIBPATTERNBRUSHPT,
                 false});
    return f;
}

// The documented answer: the WMF converts; what the picture holds passes the EMF checks, with a
// record that EMF cannot hold dropped and every other record kept.
TEST(Findings, WmfToEmfWritesOnlySoundRecords) {
    for (const auto& w : WmfToEmfFindings()) {
        METAFILEPICT pict{MM_ANISOTROPIC, 0, 0, nullptr};
        HENHMETAFILE h = SetWinMetaFileBits(w.f.bytes.size(), w.f.bytes.data(), nullptr, &pict);
        ASSERT_NE(h, nullptr) << w.f.name;
        Bytes emf(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, emf.size(), emf.data());
        DeleteEnhMetaFile(h);
        emf::EmfReader reader(emf.data(), emf.size());
        emf::Record rec;
        bool found = false;
        while (reader.Next(&rec)) found |= rec.type == w.emfType;
        EXPECT_TRUE(reader.Finished()) << w.f.name << ": " << reader.Fault().reason;
        EXPECT_EQ(found, w.kept) << w.f.name;
    }
}

// The square (20, 20)-(40, 40) of a 100-unit picture made the clip path under a world transform
// that scales by `scale`, then a black fill of the whole picture under the identity.
Bytes ClipPathThenFill(float scale) {
    EmfBuilder b;
    b.Add(EMR_SELECTOBJECT, Payload().U32(0x80000000u | BLACK_BRUSH));
    b.Add(EMR_SETWORLDTRANSFORM, Payload().F32(scale).F32(0).F32(0).F32(scale).F32(0).F32(0));
    b.Add(EMR_BEGINPATH);
    b.Add(EMR_RECTANGLE, Payload().Rect(20, 20, 40, 40));
    b.Add(EMR_ENDPATH);
    b.Add(EMR_SELECTCLIPPATH, Payload().U32(RGN_COPY));
    b.Add(EMR_SETWORLDTRANSFORM, Payload().F32(1).F32(0).F32(0).F32(1).F32(0).F32(0));
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 100, 100));
    return b.Build();
}

std::vector<Finding> DrawingFindings() {
    // Scaled by 10^20 the clip path lies wholly right of and below the canvas, near 5e20 device
    // pixels: its bounds were clamped at one end only and reached an int cast.
    return {{"clip-path-wholly-off-the-canvas",
             "clip_region.cpp RegionOfPath: 5.1e20 converted to int (UBSan float-cast-overflow)",
             ClipPathThenFill(1e20f)}};
}

// The documented answer: the fill shows only inside the clip, and a clip wholly off the canvas
// leaves the canvas blank; the control case shows the same fill does draw when the clip is on it.
TEST(Findings, DrawingAClipPathOffTheCanvasClipsEverything) {
    const struct {
        float scale;
        bool inside;  // whether the clip holds the canvas's (19, 19), so the fill shows there
    } cases[] = {{1.0f, true}, {1e20f, false}, {-1e20f, false}, {1e9f, false}};
    for (const auto& c : cases) {
        draw::Picture picture;
        std::string why;
        ASSERT_TRUE(draw::OpenPicture(ClipPathThenFill(c.scale), &picture, &why)) << why;
        draw::RenderSettings s;
        s.width = s.height = 64;
        bool played = false;
        cairo_surface_t* img = draw::RenderToImage(picture, s, &played);
        ASSERT_NE(img, nullptr) << c.scale;
        EXPECT_TRUE(played) << c.scale;
        cairo_surface_flush(img);
        const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(img));
        const int stride = cairo_image_surface_get_stride(img) / 4;
        // 64 pixels for the picture's 100 units: the clip is the pixels 12.8 to 25.6.
        EXPECT_EQ(px[19 * stride + 19] & 0xFFFFFF, c.inside ? 0u : 0xFFFFFFu) << c.scale;
        EXPECT_EQ(px[40 * stride + 40] & 0xFFFFFF, 0xFFFFFFu) << c.scale << ": outside the clip";
        cairo_surface_destroy(img);
    }
}

TEST(Findings, EveryFixtureKeepsEveryTargetsPromises) {
    std::vector<Finding> all = EmfToWmfFindings();
    for (const auto& w : WmfToEmfFindings()) all.push_back(w.f);
    for (const auto& f : DrawingFindings()) all.push_back(f);
    for (const auto& f : all)
        for (int i = 0; i < fuzz::TargetCount(); ++i)
            fuzz::TargetAt(i).run(f.bytes.data(), f.bytes.size());
}

}  // namespace
}  // namespace kavo::test
