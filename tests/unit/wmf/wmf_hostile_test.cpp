// Damaged copies of a picture that holds every kind of record: every truncation and a sweep of
// byte changes. Each must get an answer (a handle or null) without reading outside its bytes,
// which the sanitizer build checks; whatever converts must be a sound EMF.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/emf/emf_reader.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

Bytes Everything() {
    WmfBuilder b;
    b.SetMapMode(MM_ANISOTROPIC).SetWindowExt(100, 100).SetViewportExt(50, -50);
    b.CreatePen(0, 2, 0xFF).CreateBrush(2, 0xFF00, 3).CreateFont(-12, 204, "\xC0\xC1");
    b.CreatePalette({1, 2, 3}).CreateRectRegion(1, 2, 30, 40);
    b.SelectObject(0).SelectObject(1).SelectObject(2).SelectPalette(3).SelectClipRegion(4);
    b.Polygon({{1, 2}, {3, 4}, {5, 6}}).PolyPolygon({{{0, 0}, {1, 1}}, {{2, 2}}});
    b.TextOut(1, 2, "ab\xC0").ExtTextOut(3, 4, 6, {0, 0, 9, 9}, "xyz", {1, 2, 3});
    b.StretchDib(0, 0, 4, 4, 0, 0, 2, 2, MakeDib(2, 2, 8, 3));
    b.DibBitBlt(0, 0, 2, 2, 0, 0, MakeCoreDib(2, 2, 4));
    b.SetDibToDev(0, 0, 2, 2, 0, 0, 0, 2, MakeDib(2, 2, 24));
    b.BitBlt16(0, 0, 16, 2, 0, 0, 16, 2, 1, {1, 2, 3, 4});
    b.FillRegion(4, 1).Escape(MFCOMMENT, {'c', 0});
    b.DeleteObject(0).DeleteObject(4).RestoreDC(-1);
    return b.Build();
}

void Try(const std::uint8_t* data, std::size_t n) {
    // An exactly sized copy, so that a read past the end is a sanitizer report.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n ? n : 1]);
    if (n) std::memcpy(copy.get(), data, n);
    wmf::CheckWmf(copy.get(), n);
    METAFILEPICT mfp{MM_ISOTROPIC, 0, 0, nullptr};
    HENHMETAFILE h = SetWinMetaFileBits(UINT(n), copy.get(), nullptr, &mfp);
    if (h) {
        Bytes emf(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, UINT(emf.size()), emf.data());
        ASSERT_TRUE(emf::ValidateEmf(emf.data(), emf.size()));
        DeleteEnhMetaFile(h);
    }
}

TEST(WmfHostile, EveryTruncationAndByteChangeIsAnswered) {
    const Bytes good = Everything();
    const std::size_t live = engine::LiveHandleCount(engine::HandleKind::EnhMetaFile);
    for (std::size_t n = 0; n <= good.size(); ++n) Try(good.data(), n);
    Bytes b = good;
    for (std::size_t i = 0; i < b.size(); ++i) {
        for (std::uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::uint8_t old = b[i];
            b[i] = v;
            Try(b.data(), b.size());
            b[i] = old;
        }
    }
    EXPECT_EQ(engine::LiveHandleCount(engine::HandleKind::EnhMetaFile), live);
}

}  // namespace
}  // namespace kavo::test
