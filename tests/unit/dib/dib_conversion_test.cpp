// Bitmaps through the platform calls: an EMF bitmap record whose colour count exceeds what its
// bit depth can index is accepted and keeps its bitmap through EMF to WMF and back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dib/dib.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

namespace {

using kavo::engine::Get16;
using kavo::engine::Get32;
using kavo::test::DibBits;
using kavo::test::DibHeader;
using kavo::test::EmfBuilder;
using kavo::test::Payload;
using Bytes = std::vector<std::uint8_t>;

// A 4 x 2, 4-bit EMR_STRETCHDIBITS whose header says biClrUsed = `clrUsed` and whose cbBmi holds
// `stored` colour entries (entry i is grey level 16 * i).
Bytes FourBitPicture(std::uint32_t clrUsed, std::uint32_t stored, Bytes* bits) {
    Bytes header = DibHeader(4, 2, 4, stored);
    kavo::engine::Put32(header.data() + 32, clrUsed);
    for (std::uint32_t i = 0; i < stored; ++i) {
        for (int c = 0; c < 3; ++c) header[40 + 4 * i + c] = static_cast<std::uint8_t>(16 * i);
    }
    *bits = DibBits(4, 2, 4, 0x1F);
    Payload p;
    p.Rect(0, 0, 3, 1).S32(0).S32(0).S32(0).S32(0).S32(4).S32(2);
    p.U32(80).U32(static_cast<std::uint32_t>(header.size()));
    p.U32(80 + static_cast<std::uint32_t>(header.size()));
    p.U32(static_cast<std::uint32_t>(bits->size()));
    p.U32(DIB_RGB_COLORS).U32(SRCCOPY).S32(4).S32(2);
    p.Bytes(header).Bytes(*bits);
    EmfBuilder b;
    b.Add(EMR_STRETCHDIBITS, p);
    return b.Build();
}

// The parameters of each META_STRETCHDIB after the 18-byte header.
std::vector<Bytes> StretchDibs(const Bytes& wmf) {
    std::vector<Bytes> out;
    std::size_t at = 18;
    while (at + 6 <= wmf.size()) {
        const std::uint64_t bytes = std::uint64_t(Get32(wmf.data() + at)) * 2;
        if (bytes < 6 || at + bytes > wmf.size()) break;
        if (Get16(wmf.data() + at + 4) == META_STRETCHDIB) {
            out.emplace_back(wmf.begin() + at + 6, wmf.begin() + at + bytes);
        }
        at += bytes;
    }
    return out;
}

std::uint32_t CountRecords(HENHMETAFILE h, std::uint32_t type) {
    const UINT n = GetEnhMetaFileBits(h, 0, nullptr);
    Bytes emf(n);
    GetEnhMetaFileBits(h, n, emf.data());
    std::uint32_t count = 0;
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        const std::uint32_t size = Get32(emf.data() + at + 4);
        if (size < 8) break;
        count += Get32(emf.data() + at) == type;
        at += size;
    }
    return count;
}

// The fault this guards against: SetEnhMetaFileBits took the 20-colour bitmap and
// GetWinMetaFileBits then dropped it without a word, while the 16-colour one converted.
TEST(DibConversion, AFourBitBitmapWithTwentyColoursKeepsItsBitmapInTheWmf) {
    const struct {
        const char* name;
        std::uint32_t clrUsed, stored;
    } cases[] = {
        {"biClrUsed 16, 16 stored", 16, 16},
        {"biClrUsed 20, 16 stored", 20, 16},
        {"biClrUsed 20, 20 stored", 20, 20},
        {"biClrUsed 0, 16 stored", 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bits;
        const Bytes emf = FourBitPicture(c.clrUsed, c.stored, &bits);
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
        ASSERT_NE(h, nullptr);
        const UINT n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr);
        Bytes wmf(n);
        ASSERT_EQ(GetWinMetaFileBits(h, n, wmf.data(), MM_ANISOTROPIC, nullptr), n);
        DeleteEnhMetaFile(h);

        const auto dibs = StretchDibs(wmf);
        ASSERT_EQ(dibs.size(), 1u);
        const Bytes& r = dibs[0];
        // The copy's header accounts for the table it carries: 16 entries, the bits after them.
        kavo::dib::Dib d;
        ASSERT_EQ(kavo::dib::ReadPacked(r.data() + 22, r.size() - 22, DIB_RGB_COLORS,
                                        kavo::dib::kAllRows, &d),
                  nullptr);
        EXPECT_EQ(d.tableColors, 16u);
        EXPECT_EQ(Get32(r.data() + 22 + 32) == 0 ? 16u : Get32(r.data() + 22 + 32), 16u);
        EXPECT_EQ(Bytes(d.bmi + 40 + 4 * 15, d.bmi + 40 + 4 * 16), (Bytes{240, 240, 240, 0}));
        EXPECT_EQ(Bytes(d.bits, d.bits + d.bitsBytes), bits);

        // The WMF is sound, and converts back to an EMF with the bitmap.
        HMETAFILE m = SetMetaFileBitsEx(n, wmf.data());
        EXPECT_NE(m, nullptr);
        DeleteMetaFile(m);
        HENHMETAFILE back = SetWinMetaFileBits(n, wmf.data(), nullptr, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(CountRecords(back, EMR_STRETCHDIBITS), 1u);
        DeleteEnhMetaFile(back);
    }
}

// A WMF bitmap whose table holds more entries than its depth indexes is read with its bits after
// the whole table, so the EMF made from it carries the same bits.
TEST(DibConversion, AWmfTableLongerThanTheDepthIndexesIsSkippedWhole) {
    Bytes bits;
    const Bytes emf = FourBitPicture(20, 20, &bits);
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    ASSERT_NE(h, nullptr);
    // Write the WMF by hand from the EMF record's DIB, all 20 entries kept.
    const std::uint32_t rec = Get32(emf.data() + 4);  // the EMF header's size
    const std::uint8_t* dib = emf.data() + rec + 80;
    const std::uint32_t dibBytes = 40 + 80 + static_cast<std::uint32_t>(bits.size());
    Bytes wmf = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto put16 = [&](std::uint16_t v) {
        wmf.push_back(std::uint8_t(v));
        wmf.push_back(std::uint8_t(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(std::uint16_t(v));
        put16(std::uint16_t(v >> 16));
    };
    put32((6 + 22 + dibBytes) / 2);
    put16(META_STRETCHDIB);
    put32(SRCCOPY);
    for (std::uint16_t w : {0, 2, 4, 0, 0, 2, 4, 0, 0}) put16(w);  // usage, src, dest
    wmf.insert(wmf.end(), dib, dib + dibBytes);
    put32(3);
    put16(META_EOF);
    kavo::engine::Put32(wmf.data() + 6, static_cast<std::uint32_t>(wmf.size() / 2));
    kavo::engine::Put32(wmf.data() + 12, (6 + 22 + dibBytes) / 2);
    DeleteEnhMetaFile(h);

    HENHMETAFILE back =
        SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    const UINT n = GetEnhMetaFileBits(back, 0, nullptr);
    Bytes out(n);
    GetEnhMetaFileBits(back, n, out.data());
    DeleteEnhMetaFile(back);
    bool found = false;
    for (std::size_t at = 0; at + 8 <= out.size();) {
        const std::uint32_t size = Get32(out.data() + at + 4);
        if (size < 8) break;
        if (Get32(out.data() + at) == EMR_STRETCHDIBITS) {
            found = true;
            const std::uint8_t* r = out.data() + at;
            EXPECT_EQ(Get32(r + 52), 120u);  // cbBmi: the header and all 20 entries
            EXPECT_EQ(Bytes(r + Get32(r + 56), r + Get32(r + 56) + Get32(r + 60)), bits);
        }
        at += size;
    }
    EXPECT_TRUE(found);
}

}  // namespace
