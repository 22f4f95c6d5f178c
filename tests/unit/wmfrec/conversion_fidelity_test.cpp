// EMF records whose WMF form drew differently from the EMF: each case is a small picture built
// here with the records that showed the difference, converted through GetWinMetaFileBits as a
// caller converts it, and the WMF's own records (after the embedded copy) read back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/bytes.h"
#include "tests/unit/wmfrec/wmf_reading.h"

namespace {

using kavo::test::AfterEmbedding;
using kavo::test::DibBits;
using kavo::test::DibHeader;
using kavo::test::EmfBuilder;
using kavo::test::Payload;
using kavo::test::WinMetaFileBits;
using kavo::test::WmfRecord;

constexpr std::uint32_t kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kBlackness = 0x00000042,
                        kDstInvert = 0x00550009, kSrcCopy = 0x00CC0020;

// The default picture of EmfBuilder is drawn for the default display, so its logical units are
// the WMF's units one to one.
std::vector<WmfRecord> Drawing(EmfBuilder& b) { return AfterEmbedding(WinMetaFileBits(b.Build())); }

const WmfRecord* First(const std::vector<WmfRecord>& records, std::uint16_t function) {
    for (const WmfRecord& r : records) {
        if (r.function == function) return &r;
    }
    return nullptr;
}

// EMR_BITBLT (stretch false) or EMR_STRETCHBLT at (10, 20) sized 30 x 40, with a 2 x 2 24-bit
// source bitmap when `withBitmap`.
Payload Blit(bool stretch, std::uint32_t rop, bool withBitmap) {
    const std::uint32_t fixed = stretch ? 108 : 100;
    const auto header = DibHeader(2, 2, 24), bits = DibBits(2, 2, 24, 0x80);
    Payload p;
    p.Rect(10, 20, 39, 59).S32(10).S32(20).S32(30).S32(40).U32(rop).S32(0).S32(0);
    p.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0);
    if (withBitmap) {
        const auto cbBmi = static_cast<std::uint32_t>(header.size());
        p.U32(fixed).U32(cbBmi).U32(fixed + cbBmi).U32(static_cast<std::uint32_t>(bits.size()));
    } else {
        p.U32(0).U32(0).U32(0).U32(0);
    }
    if (stretch) p.S32(2).S32(2);
    if (withBitmap) p.Bytes(header).Bytes(bits);
    return p;
}

// A blit whose raster operation reads no source paints with the brush alone: the WMF form is
// META_PATBLT with the selected brush, for EMR_STRETCHBLT as for EMR_BITBLT and whether or not
// the record carries a bitmap (it used to be dropped, or drawn as the bitmap).
TEST(EmfToWmfFidelity, BlitsWithoutASourceBecomePatternBlits) {
    struct Case {
        const char* name;
        bool stretch;
        std::uint32_t rop;
        bool withBitmap;
    } cases[] = {
        {"BITBLT PATCOPY, no bitmap", false, kPatCopy, false},
        {"STRETCHBLT PATCOPY, no bitmap", true, kPatCopy, false},
        {"STRETCHBLT PATINVERT with a bitmap", true, kPatInvert, true},
        {"BITBLT BLACKNESS with a bitmap", false, kBlackness, true},
        {"STRETCHBLT DSTINVERT, no bitmap", true, kDstInvert, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder b;
        b.Handles(2);
        b.Add(EMR_CREATEBRUSHINDIRECT, Payload().U32(1).U32(0).U32(0x0000FF00).U32(0));
        b.Add(EMR_SELECTOBJECT, {1});
        b.Add(c.stretch ? EMR_STRETCHBLT : EMR_BITBLT, Blit(c.stretch, c.rop, c.withBitmap));
        const auto d = Drawing(b);
        EXPECT_EQ(First(d, META_STRETCHDIB), nullptr);
        const WmfRecord* brush = First(d, META_CREATEBRUSHINDIRECT);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->U32(2), 0x0000FF00u);  // the brush selected is the one painted with
        ASSERT_NE(First(d, META_PATBLT), nullptr);
        const WmfRecord& pat = *First(d, META_PATBLT);
        EXPECT_LT(brush, &pat);
        EXPECT_EQ(pat.U32(0), c.rop);
        // height, width, y, x
        EXPECT_EQ((std::vector<int>{pat.W(2), pat.W(3), pat.W(4), pat.W(5)}),
                  (std::vector<int>{40, 30, 20, 10}));
    }
}

TEST(EmfToWmfFidelity, BlitsThatReadTheirSourceStayBitmaps) {
    EmfBuilder b;
    b.Add(EMR_STRETCHBLT, Blit(true, kSrcCopy, true));
    const auto d = Drawing(b);
    EXPECT_EQ(First(d, META_PATBLT), nullptr);
    const WmfRecord* dib = First(d, META_STRETCHDIB);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->U32(0), kSrcCopy);
}

}  // namespace
