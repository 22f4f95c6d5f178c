// The named limits at work: a file whose declared sizes exceed what its bytes back, or exceed a
// limit, is refused without the allocation those sizes ask for; a file that is sound but built
// to make the engine work (deep SaveDC stacks, long curves, a region selected again and again)
// converts within the output bound and within memory a small multiple of its size.
#include "platform/engine/limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/emf/emf_reader.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/hardening/allocation_probe.h"
#include "tests/unit/hardening/wmf_bytes.h"

namespace kavo::test {
namespace {

namespace limits = engine::limits;
using Bytes = std::vector<std::uint8_t>;

// The allocation a call may make for an input of `n` bytes: a few copies of it and a fixed base.
std::size_t AllowedBytes(std::size_t n) {
    return 4 * n + (64u << 10);
}

// An EMR_STRETCHDIBITS whose bitmap header and bits are `bmi` and `bits` as given, so that the
// header may declare what the bits do not hold.
Payload StretchDib(const Bytes& bmi, const Bytes& bits, std::uint32_t offBitsDelta = 0) {
    const std::uint32_t offBmi = 80, offBits = offBmi + static_cast<std::uint32_t>(bmi.size());
    Payload p;
    p.Rect(0, 0, 10, 10).S32(0).S32(0).S32(0).S32(0).S32(1).S32(1);
    p.U32(offBmi).U32(static_cast<std::uint32_t>(bmi.size()));
    p.U32(offBits + offBitsDelta).U32(static_cast<std::uint32_t>(bits.size()));
    p.U32(DIB_RGB_COLORS).U32(0x00CC0020).S32(10).S32(10);
    return p.Bytes(bmi).Bytes(bits);
}

Bytes Emf(const std::function<void(EmfBuilder&)>& add) {
    EmfBuilder b;
    add(b);
    return b.Build();
}

struct DeclaredCase {
    const char* name;
    Bytes bytes;
};

// Frame faults: the file is refused.
std::vector<DeclaredCase> RefusedEmfs() {
    return {
        // The platform's own reader hangs on this one.
        {"record of size 0", Emf([](EmfBuilder& b) { b.Add(EMR_SAVEDC, {}, 0); })},
        {"record of 2^32-4 bytes", Emf([](EmfBuilder& b) { b.Add(EMR_SAVEDC, {}, 0xFFFFFFFC); })},
    };
}

// Content faults: the file is taken and the record is skipped, without the allocation the
// record declares.
std::vector<DeclaredCase> SkippedRecordEmfs() {
    const std::uint32_t wide = static_cast<std::uint32_t>(limits::kMaxBitmapDimension) + 1;
    return {
        {"point count far past the record", Emf([](EmfBuilder& b) {
             b.Add(EMR_POLYGON16,
                   Payload().Rect(0, 0, 9, 9).U32(0x3FFFFFFF).Pt16(0, 0).Pt16(9, 0).Pt16(0, 9));
         })},
        {"point count that overflows 32 bits as bytes", Emf([](EmfBuilder& b) {
             b.Add(EMR_POLYLINE, Payload().Rect(0, 0, 9, 9).U32(0x20000001).Pt(0, 0).Pt(9, 9));
         })},
        {"polygon count far past the record", Emf([](EmfBuilder& b) {
             b.Add(EMR_POLYPOLYGON16, Payload()
                                          .Rect(0, 0, 9, 9)
                                          .U32(0x40000000)
                                          .U32(3)
                                          .U32(3)
                                          .Pt16(0, 0)
                                          .Pt16(9, 0)
                                          .Pt16(0, 9));
         })},
        {"bitmap of 2^31 x 2^31 pixels with 16 bytes of bits", Emf([](EmfBuilder& b) {
             b.Add(EMR_STRETCHDIBITS,
                   StretchDib(DibHeader(0x7FFFFFFF, 0x7FFFFFFF, 32), Bytes(16, 0xAB)));
         })},
        {"bitmap wider than the dimension limit, its bits all there", Emf([&](EmfBuilder& b) {
             b.Add(EMR_STRETCHDIBITS, StretchDib(DibHeader(wide, 1, 1), DibBits(wide, 1, 1)));
         })},
        // The platform's own reader crashes on this one.
        {"bits offset past its record", Emf([](EmfBuilder& b) {
             b.Add(EMR_STRETCHDIBITS, StretchDib(DibHeader(2, 2, 32), DibBits(2, 2, 32), 4096));
         })},
        {"bits size that wraps the record size", Emf([](EmfBuilder& b) {
             Bytes bmi = DibHeader(2, 2, 32), bits = DibBits(2, 2, 32);
             Payload p = StretchDib(bmi, bits);
             Bytes raw = p.bytes();
             Poke32(raw, 60 - 8, 0xFFFFFFF0u);  // cbBitsSrc
             b.Add(EMR_STRETCHDIBITS, Payload().Bytes(raw));
         })},
    };
}

TEST(HostileDeclaredSizes, EmfRefusedOrSkippedWithoutTheAllocation) {
    auto run = [](const DeclaredCase& c, bool taken) {
        SCOPED_TRACE(c.name);
        HENHMETAFILE h = nullptr, played = nullptr;
        Bytes bits, wmf;
        AllocationReport r = ProbeAllocations([&] {
            h = SetEnhMetaFileBits(c.bytes.size(), c.bytes.data());
            if (!h) return;
            bits.resize(GetEnhMetaFileBits(h, 0, nullptr));
            GetEnhMetaFileBits(h, bits.size(), bits.data());
            wmf.resize(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr));
            GetWinMetaFileBits(h, wmf.size(), wmf.data(), MM_ANISOTROPIC, nullptr);
            RECT frame{0, 0, 1000, 1000};
            HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
            PlayEnhMetaFile(dc, h, &frame);
            played = CloseEnhMetaFile(dc);
        });
        EXPECT_EQ(h != nullptr, taken);
        EXPECT_LE(r.largest, AllowedBytes(c.bytes.size()));
        if (!h) return;
        // The picture keeps the damaged record; what is made from it leaves the record out.
        EXPECT_EQ(bits, c.bytes);
        ASSERT_FALSE(wmf.empty());
        HMETAFILE mf = SetMetaFileBitsEx(wmf.size(), wmf.data());
        EXPECT_NE(mf, nullptr);
        DeleteMetaFile(mf);
        ASSERT_NE(played, nullptr);
        Bytes out(GetEnhMetaFileBits(played, 0, nullptr));
        GetEnhMetaFileBits(played, out.size(), out.data());
        emf::SkipList skipped;
        EXPECT_TRUE(emf::ValidateEmf(out.data(), out.size(), nullptr, nullptr, &skipped));
        EXPECT_TRUE(skipped.empty());
        DeleteEnhMetaFile(played);
        DeleteEnhMetaFile(h);
    };
    for (const auto& c : RefusedEmfs()) run(c, false);
    for (const auto& c : SkippedRecordEmfs()) run(c, true);
}

// A region of `scans` scans of `pairs` spans each, as META_CREATEREGION parameters.
std::vector<std::uint16_t> Region(int scans, int pairs) {
    std::vector<std::uint16_t> w;
    const int scanWords = 3 + 2 * pairs + 1;
    const int bytes = 22 + 2 * scanWords * scans;
    w.insert(w.end(),
             {0, 6, 0, 0, static_cast<std::uint16_t>(bytes), static_cast<std::uint16_t>(scans),
              static_cast<std::uint16_t>(2 * pairs), 0, 0, static_cast<std::uint16_t>(4 * pairs),
              static_cast<std::uint16_t>(scans)});
    for (int s = 0; s < scans; ++s) {
        w.insert(w.end(), {static_cast<std::uint16_t>(2 * pairs), static_cast<std::uint16_t>(s),
                           static_cast<std::uint16_t>(s + 1)});
        for (int p = 0; p < pairs; ++p)
            w.insert(w.end(),
                     {static_cast<std::uint16_t>(4 * p), static_cast<std::uint16_t>(4 * p + 2)});
        w.push_back(static_cast<std::uint16_t>(2 * pairs));
    }
    return w;
}

// Frame faults: the file is refused.
std::vector<DeclaredCase> RefusedWmfs() {
    auto withFirstSize = [](std::uint8_t byte) {
        Bytes b = WmfBytes().Record(META_SAVEDC, {}).Build();
        b[18] = b[19] = b[20] = b[21] = byte;
        return b;
    };
    return {
        {"record of size 0", withFirstSize(0)},
        {"record of 2^32-1 words", withFirstSize(0xFF)},
    };
}

// Content faults: the file is taken and the record is skipped (the WMF reader's documented
// tolerance), without the allocation the record declares.
std::vector<DeclaredCase> SkippedRecordWmfs() {
    return {
        {"polygon count past the record",
         WmfBytes().Record(META_POLYGON, {0x7FFF, 0, 0, 10, 0, 0, 10}).Build()},
        {"poly-polygon counts past the record",
         WmfBytes().Record(META_POLYPOLYGON, {2, 0x7FFF, 0x7FFF, 0, 0, 10, 0, 0, 10}).Build()},
        {"bitmap of 32767 x 32767 pixels with 20 bytes of bits",
         WmfBytes()
             .Record(META_STRETCHDIB, {0x0020, 0x00CC, 0, 1, 1,  0, 0, 10, 10, 0, 0, 40, 0, 0x7FFF,
                                       0,      0x7FFF, 0, 1, 32, 0, 0, 0,  0,  0, 0, 0,  0, 0,
                                       0,      0,      0, 0, 0,  0, 0, 0,  0,  0, 0, 0})
             .Build()},
    };
}

TEST(HostileDeclaredSizes, WmfRefusedOrSkippedWithoutTheAllocation) {
    METAFILEPICT pict{MM_ISOTROPIC, 0, 0, nullptr};
    auto run = [&](const DeclaredCase& c, bool taken) {
        HMETAFILE h = nullptr;
        HENHMETAFILE converted = nullptr;
        AllocationReport r = ProbeAllocations([&] {
            h = SetMetaFileBitsEx(c.bytes.size(), c.bytes.data());
            converted = SetWinMetaFileBits(c.bytes.size(), c.bytes.data(), nullptr, &pict);
        });
        EXPECT_EQ(h != nullptr, taken) << c.name;
        EXPECT_EQ(converted != nullptr, taken) << c.name;
        if (converted) {
            // What is left of the picture is sound.
            Bytes emf(GetEnhMetaFileBits(converted, 0, nullptr));
            GetEnhMetaFileBits(converted, emf.size(), emf.data());
            HENHMETAFILE again = SetEnhMetaFileBits(emf.size(), emf.data());
            EXPECT_NE(again, nullptr) << c.name;
            DeleteEnhMetaFile(again);
        }
        if (h) DeleteMetaFile(h);
        if (converted) DeleteEnhMetaFile(converted);
        EXPECT_LE(r.largest, AllowedBytes(c.bytes.size())) << c.name;
    };
    for (const auto& c : RefusedWmfs()) run(c, false);
    for (const auto& c : SkippedRecordWmfs()) run(c, true);
}

// Sound files built to make a conversion work hard.
struct WorkCase {
    const char* name;
    Bytes bytes;
    bool wmf;
    // False where the conversion may instead fail at the output bound (a region selected again
    // and again must be written out at every use in EMF, which has no region objects).
    bool mustConvert = true;
};

std::vector<WorkCase> HardWork() {
    std::vector<WorkCase> cases;
    cases.push_back({"100000 nested SaveDC", Emf([](EmfBuilder& b) {
                         // As raw bytes: adding 100000 records one by one is slow in the
                         // builder, and nRecords may disagree with the records.
                         Bytes saves;
                         for (int i = 0; i < 100000; ++i)
                             saves.insert(saves.end(), {EMR_SAVEDC, 0, 0, 0, 8, 0, 0, 0});
                         b.Raw(saves);
                         b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 50, 50));
                     }),
                     false});
    cases.push_back({"a bezier of 30001 points spanning the 32-bit plane", Emf([](EmfBuilder& b) {
                         Payload p;
                         p.Rect(-2000000000, -2000000000, 2000000000, 2000000000).U32(30001);
                         for (int i = 0; i < 30001; ++i)
                             p.Pt(i % 2 ? 2000000000 : -2000000000,
                                  (i * 7919) % 2 ? -1999999999 : 1999999999);
                         b.Add(EMR_POLYBEZIER, p);
                     }),
                     false});
    cases.push_back({"a world transform that magnifies 10^6 times, then a long curve",
                     Emf([](EmfBuilder& b) {
                         b.Add(EMR_SETWORLDTRANSFORM,
                               Payload().F32(1e6f).F32(0).F32(0).F32(1e6f).F32(0).F32(0));
                         Payload p;
                         p.Rect(0, 0, 100, 100).U32(3001);
                         for (int i = 0; i < 3001; ++i) p.Pt16(i % 100, (i * 37) % 100);
                         b.Add(EMR_POLYBEZIER16, p);
                     }),
                     false});
    cases.push_back(
        {"40000 nested META_SAVEDC",
         WmfBytes().Repeat(40000, META_SAVEDC, {}).Record(META_RECTANGLE, {9, 9, 0, 0}).Build(),
         true});
    cases.push_back({"a region of 2000 spans selected 20000 times",
                     WmfBytes()
                         .Record(META_CREATEREGION, Region(40, 50))
                         .Repeat(20000, META_SELECTCLIPREGION, {0})
                         .Record(META_RECTANGLE, {9, 9, 0, 0})
                         .Build(),
                     true, false});
    return cases;
}

TEST(HostileWork, ConversionsStayWithinTheOutputBoundAndMemory) {
    for (const auto& c : HardWork()) {
        const std::size_t n = c.bytes.size();
        // Memory: the input, the output (which may grow to its bound) and the growth of the
        // buffer that holds it.
        const std::size_t memoryBound = 3 * limits::MaxConvertedBytes(n);
        std::size_t out = 0;
        bool accepted = false;
        AllocationReport r = ProbeAllocations([&] {
            HENHMETAFILE emf = nullptr;
            if (c.wmf) {
                METAFILEPICT pict{MM_ANISOTROPIC, 0, 0, nullptr};
                emf = SetWinMetaFileBits(n, c.bytes.data(), nullptr, &pict);
                out = emf ? GetEnhMetaFileBits(emf, 0, nullptr) : 0;
            } else {
                emf = SetEnhMetaFileBits(n, c.bytes.data());
                HDC ref = CreateCompatibleDC(nullptr);
                out = emf ? GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, ref) : 0;
                DeleteDC(ref);
            }
            accepted = emf != nullptr;
            if (emf) DeleteEnhMetaFile(emf);
        });
        if (c.mustConvert) {
            EXPECT_TRUE(accepted) << c.name;
        }
        EXPECT_LE(out, limits::MaxConvertedBytes(n)) << c.name;
        EXPECT_LE(r.peak, memoryBound) << c.name << ": peak " << r.peak << " for " << n;
    }
}

}  // namespace
}  // namespace kavo::test
