// Every WMF and APM of the corpus is validated, converted to EMF (an APM: the metafile behind
// its placeable header, and also played into a recording mapped from that header, as loading
// does), and the converted EMF is read again by SetEnhMetaFileBits. Files the manifest calls
// sound must convert; malformed ones may be refused, but nothing may crash or leak.
//
// With KAVO_WMF_OUT set to a folder, the converted EMFs are written there (the interoperability
// script hands them to independent readers).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"
#include "tests/support/corpus.h"

namespace kavo::test {
namespace {

std::vector<std::uint8_t> EmfBytes(HENHMETAFILE h) {
    std::vector<std::uint8_t> b(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, UINT(b.size()), b.data());
    return b;
}

void WriteOut(const std::string& relative, const char* suffix, const std::vector<std::uint8_t>& b) {
    const char* dir = std::getenv("KAVO_WMF_OUT");
    if (!dir || !*dir) return;
    std::string name = relative;
    for (char& c : name) {
        if (c == '/' || c == ' ') c = '_';
    }
    std::FILE* f = std::fopen((std::string(dir) + "/" + name + suffix + ".emf").c_str(), "wb");
    if (!f) return;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// The APM road: a recording of the picture's size, mapped from the placeable header.
HENHMETAFILE PlayPlaceable(const wmf::PlaceableHeader& h, HMETAFILE mf) {
    int units = h.inch ? h.inch : 72;
    HDC screen = GetDC(nullptr);
    int cx = MulDiv(h.right - h.left, GetDeviceCaps(screen, LOGPIXELSX), units);
    int cy = MulDiv(h.bottom - h.top, GetDeviceCaps(screen, LOGPIXELSY), units);
    RECT frame{0, 0, MulDiv(100 * cx, GetDeviceCaps(screen, HORZSIZE), GetDeviceCaps(screen, HORZRES)),
               MulDiv(100 * cy, GetDeviceCaps(screen, VERTSIZE), GetDeviceCaps(screen, VERTRES))};
    HDC rec = CreateEnhMetaFileA(screen, nullptr, &frame, nullptr);
    HENHMETAFILE out = nullptr;
    if (rec) {
        SetMapMode(rec, MM_ANISOTROPIC);
        SetWindowOrgEx(rec, h.left, h.top, nullptr);
        SetWindowExtEx(rec, h.right - h.left, h.bottom - h.top, nullptr);
        SetViewportOrgEx(rec, 0, 0, nullptr);
        SetViewportExtEx(rec, cx, cy, nullptr);
        bool played = PlayMetaFile(rec, mf);
        out = CloseEnhMetaFile(rec);
        if (!played && out) {
            DeleteEnhMetaFile(out);
            out = nullptr;
        }
    }
    ReleaseDC(nullptr, screen);
    return out;
}

TEST(WmfCorpus, EveryWmfAndApmConvertsAndReadsBack) {
    auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const std::size_t emfLive = engine::LiveHandleCount(engine::HandleKind::EnhMetaFile);
    const std::size_t wmfLive = engine::LiveHandleCount(engine::HandleKind::MetaFile);
    int seen = 0;
    for (const auto& f : files) {
        if (f.kind != "wmf" && f.kind != "apm") continue;
        ++seen;
        std::vector<std::uint8_t> bytes = ReadFileBytes(f.path);
        ASSERT_FALSE(bytes.empty()) << f.relative;
        const bool sound = f.malformed != "yes";
        wmf::PlaceableHeader ph;
        std::size_t skip = 0;
        if (f.kind == "apm") {
            ASSERT_TRUE(wmf::ReadPlaceableHeader(bytes.data(), bytes.size(), &ph)) << f.relative;
            skip = wmf::kPlaceableHeaderBytes;
        }
        const std::uint8_t* w = bytes.data() + skip;
        const UINT n = UINT(bytes.size() - skip);

        wmf::WmfCheck check = wmf::CheckWmf(w, n);
        if (sound) {
            EXPECT_TRUE(check.ok) << f.relative << ": " << check.fault.reason << " at "
                                  << check.fault.offset;
        }

        METAFILEPICT mfp{MM_ISOTROPIC, 0, 0, nullptr};
        HENHMETAFILE emf = SetWinMetaFileBits(n, w, nullptr, &mfp);
        if (sound) {
            EXPECT_NE(emf, nullptr) << f.relative;
        }
        if (emf) {
            std::vector<std::uint8_t> out = EmfBytes(emf);
            HENHMETAFILE again = SetEnhMetaFileBits(UINT(out.size()), out.data());
            EXPECT_NE(again, nullptr) << f.relative << ": the converted EMF is not read back";
            DeleteEnhMetaFile(again);
            WriteOut(f.relative, "", out);
            DeleteEnhMetaFile(emf);
        }

        HMETAFILE mf = SetMetaFileBitsEx(n, w);
        EXPECT_EQ(mf != nullptr, check.ok) << f.relative;
        if (mf && f.kind == "apm") {
            HENHMETAFILE played = PlayPlaceable(ph, mf);
            EXPECT_NE(played, nullptr) << f.relative;
            if (played) {
                std::vector<std::uint8_t> out = EmfBytes(played);
                HENHMETAFILE again = SetEnhMetaFileBits(UINT(out.size()), out.data());
                EXPECT_NE(again, nullptr) << f.relative << ": the played EMF is not read back";
                DeleteEnhMetaFile(again);
                WriteOut(f.relative, ".played", out);
                DeleteEnhMetaFile(played);
            }
        }
        if (mf) DeleteMetaFile(mf);
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(engine::LiveHandleCount(engine::HandleKind::EnhMetaFile), emfLive);
    EXPECT_EQ(engine::LiveHandleCount(engine::HandleKind::MetaFile), wmfLive);
}

}  // namespace
}  // namespace kavo::test
