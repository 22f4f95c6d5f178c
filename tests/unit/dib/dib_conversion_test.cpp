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

// SetDIBitsToDevice takes the caller's colour table at the length its header declares: all of
// biClrUsed entries (the buffers are exact, so the sanitizer build sees a read past them).
TEST(DibConversion, SetDIBitsToDeviceRecordsTheDeclaredTable) {
    const struct {
        const char* name;
        std::uint16_t bitCount;
        std::uint32_t compression, clrUsed, tableBytes;
        int scans;  // recorded, 0: refused
    } cases[] = {
        {"4 bits, biClrUsed 20", 4, BI_RGB, 20, 80, 2},
        {"8 bits, biClrUsed 300", 8, BI_RGB, 300, 1200, 2},
        {"32-bit bit fields with a table of 2 after the masks", 32, BI_BITFIELDS, 2, 12 + 8, 2},
        {"biClrUsed above the engine's limit", 8, BI_RGB, (1u << 16) + 1, 0, 0},
        {"run-length bits", 8, BI_RLE8, 0, 1024, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes info(40 + c.tableBytes, 0);
        auto put = [&](std::size_t at, std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) info[at + i] = std::uint8_t(v >> (8 * i));
        };
        put(0, 40, 4);
        put(4, 4, 4);
        put(8, 2, 4);
        put(12, 1, 2);
        put(14, c.bitCount, 2);
        put(16, c.compression, 4);
        put(32, c.clrUsed, 4);
        const std::size_t stride = (4 * c.bitCount + 31) / 32 * 4;
        const Bytes bits(stride * 2, 0x21);
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(
            SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, bits.data(),
                              reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS),
            c.scans);
        HENHMETAFILE h = CloseEnhMetaFile(dc);
        ASSERT_NE(h, nullptr);
        const UINT n = GetEnhMetaFileBits(h, 0, nullptr);
        Bytes emf(n);
        GetEnhMetaFileBits(h, n, emf.data());
        DeleteEnhMetaFile(h);
        // What was recorded is an EMF the platform takes again.
        HENHMETAFILE again = SetEnhMetaFileBits(n, emf.data());
        EXPECT_NE(again, nullptr);
        // In device units the call is recorded as the unstretched EMR_STRETCHDIBITS, whose
        // header, table and bits sit where EMR_SETDIBITSTODEVICE's offsets say.
        EXPECT_EQ(CountRecords(again, EMR_STRETCHDIBITS), c.scans != 0 ? 1u : 0u);
        DeleteEnhMetaFile(again);
        for (std::size_t at = Get32(emf.data() + 4); at + 8 <= emf.size();) {
            const std::uint8_t* r = emf.data() + at;
            if (Get32(r) == EMR_STRETCHDIBITS) {
                EXPECT_EQ(Get32(r + 52), 40 + c.tableBytes);  // cbBmiSrc
                EXPECT_EQ(Bytes(r + Get32(r + 56), r + Get32(r + 56) + Get32(r + 60)), bits);
            }
            at += Get32(r + 4);
        }
    }
}

}  // namespace
