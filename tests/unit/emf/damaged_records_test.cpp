// A picture with one damaged record (sound frame, content that fails its check) is taken as it
// was given, and every consumer passes over that record: playing it into a recording and
// converting it to a WMF give exactly what the same picture without the record gives.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/emf/emf_reader.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/wmf/emf_to_wmf.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/emf/record_payloads.h"

namespace kavo::emf {
namespace {

using test::EmfBuilder;
using test::Poke32;
using Bytes = std::vector<std::uint8_t>;

// A small drawing with `insert` adding records in its middle: after the brush is selected and
// before the shapes, so that a record wrongly played would change what follows.
Bytes Picture(const std::function<void(EmfBuilder&)>& insert) {
    EmfBuilder b;
    b.Handles(3);
    b.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x00FF00, 0});
    b.Add(EMR_SELECTOBJECT, {1});
    if (insert) insert(b);
    b.Add(EMR_RECTANGLE, Payload().Rect(1, 2, 30, 40));
    b.Add(EMR_POLYLINE16, Payload().Rect(0, 0, 10, 10).U32(2).Pt16(0, 0).Pt16(10, 10));
    return b.Build();
}

// The payload of a sound record with one word changed.
Payload Broken(const Payload& sound, std::uint32_t recordOffset, std::uint32_t value) {
    Bytes raw = sound.bytes();
    Poke32(raw, recordOffset - 8, value);
    return Payload().Bytes(raw);
}

Bytes BitsOf(HENHMETAFILE h) {
    Bytes out(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, out.size(), out.data());
    return out;
}

// The picture played into a new recording, as its bytes.
Bytes Replayed(HENHMETAFILE h) {
    RECT frame{0, 0, 2000, 2000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    RECT target{0, 0, 500, 500};
    EXPECT_TRUE(PlayEnhMetaFile(dc, h, &target));
    HENHMETAFILE out = CloseEnhMetaFile(dc);
    Bytes bytes = BitsOf(out);
    DeleteEnhMetaFile(out);
    return bytes;
}

// The WMF of GetWinMetaFileBits without its header and the comments that carry the EMF itself:
// the drawing.
Bytes WmfDrawing(HENHMETAFILE h) {
    Bytes wmf(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr));
    EXPECT_FALSE(wmf.empty());
    GetWinMetaFileBits(h, wmf.size(), wmf.data(), MM_ANISOTROPIC, nullptr);
    HMETAFILE mf = SetMetaFileBitsEx(wmf.size(), wmf.data());
    EXPECT_NE(mf, nullptr);
    DeleteMetaFile(mf);
    Bytes drawing;
    for (std::size_t at = 18; at + 6 <= wmf.size();) {
        const std::size_t size = 2 * std::size_t(test::Peek32(wmf, at));
        const std::uint16_t function = wmf[at + 4] | wmf[at + 5] << 8;
        if (size < 6 || at + size > wmf.size()) break;
        if (function != META_ESCAPE)
            drawing.insert(drawing.end(), wmf.begin() + at, wmf.begin() + at + size);
        at += size;
    }
    return drawing;
}

struct DamageCase {
    const char* name;
    std::function<void(EmfBuilder&)> insert;
};

TEST(DamagedRecords, AreKeptInTheBitsAndLeftOutOfEveryPlayback) {
    const DamageCase cases[] = {
        {"point count past the record",
         [](EmfBuilder& b) {
             b.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000).Pt16(0, 0));
         }},
        {"bitmap header of 7 bits per pixel",
         [](EmfBuilder& b) { b.Add(EMR_STRETCHDIBITS, StretchDibits(7)); }},
        {"bits offset past the record",
         [](EmfBuilder& b) {
             b.Add(EMR_STRETCHDIBITS, Broken(StretchDibits(24), 56, 0x7FFFFFF0));
         }},
        {"text longer than the record",
         [](EmfBuilder& b) { b.Add(EMR_EXTTEXTOUTW, Broken(ExtTextOutW(), 44, 0x80000003)); }},
        {"a stock object that does not exist",
         [](EmfBuilder& b) { b.Add(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | 0x33}); }},
        {"a pen created at index 0 and selected",
         [](EmfBuilder& b) {
             b.Add(EMR_CREATEPEN, Payload{0, 0, 5, 0, 0x0000FF});
             b.Add(EMR_SELECTOBJECT, {0});
         }},
        {"clip region whose rectangles exceed its data",
         [](EmfBuilder& b) {
             b.Add(EMR_EXTSELECTCLIPRGN, Payload()
                                             .U32(48)
                                             .U32(RGN_COPY)
                                             .U32(32)
                                             .U32(1)
                                             .U32(9)
                                             .U32(16)
                                             .Rect(0, 0, 9, 9)
                                             .Rect(0, 0, 9, 9));
         }},
        {"a rectangle smaller than its fixed part", [](EmfBuilder& b) { b.Add(EMR_RECTANGLE); }},
    };
    const Bytes clean = Picture(nullptr);
    HENHMETAFILE reference = SetEnhMetaFileBits(clean.size(), clean.data());
    ASSERT_NE(reference, nullptr);
    const Bytes replayedClean = Replayed(reference);
    const Bytes wmfClean = WmfDrawing(reference);
    SkipList skipped;
    std::vector<std::uint8_t> drawingClean;
    ASSERT_TRUE(wmfrec::ConvertEmfToWmf(clean.data(), clean.size(), engine::DisplayMetrics(),
                                        MM_ANISOTROPIC, false, &drawingClean));
    DeleteEnhMetaFile(reference);

    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes damaged = Picture(c.insert);
        ASSERT_TRUE(ValidateEmf(damaged.data(), damaged.size(), nullptr, nullptr, &skipped));
        EXPECT_FALSE(skipped.empty());
        HENHMETAFILE h = SetEnhMetaFileBits(damaged.size(), damaged.data());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(BitsOf(h), damaged);
        EXPECT_EQ(Replayed(h), replayedClean);
        EXPECT_EQ(WmfDrawing(h), wmfClean);
        std::vector<std::uint8_t> drawing;
        ASSERT_TRUE(wmfrec::ConvertEmfToWmf(damaged.data(), damaged.size(),
                                            engine::DisplayMetrics(), MM_ANISOTROPIC, false,
                                            &drawing, skipped));
        EXPECT_EQ(drawing, drawingClean);
        DeleteEnhMetaFile(h);
    }
}

// A print-spool EMF goes back to the default colour space with stock object 20, outside the
// published table: a sound record, played as it is.
TEST(DamagedRecords, DefaultColourSpaceOfPrintSpoolFilesIsSound) {
    const Bytes spool = Picture([](EmfBuilder& b) {
        b.Add(EMR_SETICMMODE, {2});  // ICM_ON
        b.Add(EMR_SETCOLORSPACE, {ENHMETA_STOCK_OBJECT | kStockDefaultColorSpace});
    });
    SkipList skipped{1};
    ASSERT_TRUE(ValidateEmf(spool.data(), spool.size(), nullptr, nullptr, &skipped));
    EXPECT_TRUE(skipped.empty());
    HENHMETAFILE h = SetEnhMetaFileBits(spool.size(), spool.data());
    ASSERT_NE(h, nullptr);
    const Bytes replayed = Replayed(h);
    EmfReader reader(replayed.data(), replayed.size());
    int colourSpaces = 0, rectangles = 0;
    for (Record r; reader.Next(&r);) {
        EXPECT_EQ(r.skip, nullptr);
        if (r.type == EMR_SETCOLORSPACE) {
            ++colourSpaces;
            EXPECT_EQ(test::Peek32(replayed, r.offset + 8),
                      ENHMETA_STOCK_OBJECT | kStockDefaultColorSpace);
        }
        if (r.type == EMR_RECTANGLE) ++rectangles;
    }
    EXPECT_TRUE(reader.Finished());
    EXPECT_EQ(colourSpaces, 1);
    EXPECT_EQ(rectangles, 1);
    EXPECT_FALSE(WmfDrawing(h).empty());
    DeleteEnhMetaFile(h);

    // Any other colour-space stock number names nothing: that record alone is skipped.
    const Bytes other = Picture([](EmfBuilder& b) {
        b.Add(EMR_SETCOLORSPACE, {ENHMETA_STOCK_OBJECT | (kStockDefaultColorSpace + 1)});
    });
    ASSERT_TRUE(ValidateEmf(other.data(), other.size(), nullptr, nullptr, &skipped));
    EXPECT_EQ(skipped.size(), 1u);
}

}  // namespace
}  // namespace kavo::emf
