// Every corpus EMF that SetEnhMetaFileBits reads converts to WMF and back: the WMF is taken by
// SetMetaFileBitsEx, gives the same bytes back, and SetWinMetaFileBits gives the EMF back byte
// for byte; the drawing alone converts back in the EMF's frame. Run in the
// sanitizer build, this is also the crash, leak and out-of-bounds check of the conversion.
//
// With KAVO_EMF2WMF_OUT set to a folder, Emf2WmfExport writes the conversions there for the
// interoperability script (tests/scripts/interop_emf2wmf.sh): NAME.wmf as GetWinMetaFileBits
// gives it and NAME.drawing.wmf without the embedded copy, so that readers draw its own records;
// LIST.tsv names each EMF with its two WMFs and whether the drawing draws anything.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/emf/emf_reader.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/wmf/emf_to_wmf.h"
#include "tests/support/corpus.h"

namespace {

using kavo::test::CorpusFiles;

// Whether a WMF draws anything: libwmf measures a picture by what it draws and refuses one that
// draws nothing (an EMF whose content is all EMF+ comments converts to such a WMF).
bool DrawsSomething(const std::vector<std::uint8_t>& wmf) {
    std::size_t at = 18;
    while (at + 6 <= wmf.size()) {
        const std::size_t bytes = std::size_t(wmf[at] | wmf[at + 1] << 8 | wmf[at + 2] << 16) * 2;
        if (bytes < 6 || at + bytes > wmf.size()) return false;
        switch (wmf[at + 4] | wmf[at + 5] << 8) {
            case META_POLYLINE:
            case META_POLYGON:
            case META_POLYPOLYGON:
            case META_LINETO:
            case META_RECTANGLE:
            case META_ROUNDRECT:
            case META_ELLIPSE:
            case META_ARC:
            case META_PIE:
            case META_CHORD:
            case META_EXTTEXTOUT:
            case META_STRETCHDIB:
            case META_PATBLT:
            case META_SETPIXEL:
            case META_FILLREGION:
            case META_FRAMEREGION:
            case META_PAINTREGION:
                return true;
            default:
                break;
        }
        at += bytes;
    }
    return false;
}

RECTL FrameOf(const std::vector<std::uint8_t>& emf) {
    auto at = [&](std::size_t i) {
        return static_cast<LONG>(emf[i] | emf[i + 1] << 8 | emf[i + 2] << 16 | emf[i + 3] << 24);
    };
    return {at(24), at(28), at(32), at(36)};
}

std::vector<std::uint8_t> BytesOf(HENHMETAFILE h) {
    std::vector<std::uint8_t> b(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
    return b;
}

std::vector<std::uint8_t> ToWmf(HENHMETAFILE h) {
    const UINT n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr);
    std::vector<std::uint8_t> wmf(n);
    if (n != 0 && GetWinMetaFileBits(h, n, wmf.data(), MM_ANISOTROPIC, nullptr) != n) wmf.clear();
    return wmf;
}

TEST(Emf2WmfCorpus, EveryReadableEmfConvertsAndComesBack) {
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int converted = 0;
    for (const auto& f : files) {
        if (f.kind != "emf") continue;
        const auto bytes = kavo::test::ReadFileBytes(f.path);
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        if (h == nullptr) continue;
        SCOPED_TRACE(f.relative);
        std::vector<std::uint8_t> emf(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, static_cast<UINT>(emf.size()), emf.data());
        kavo::emf::SkipList skipped;
        kavo::emf::ValidateEmf(emf.data(), emf.size(), nullptr, nullptr, &skipped);
        const auto wmf = ToWmf(h);
        DeleteEnhMetaFile(h);
        ASSERT_FALSE(wmf.empty());
        ++converted;

        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
        ASSERT_NE(mf, nullptr);
        std::vector<std::uint8_t> back(GetMetaFileBitsEx(mf, 0, nullptr));
        GetMetaFileBitsEx(mf, static_cast<UINT>(back.size()), back.data());
        DeleteMetaFile(mf);
        EXPECT_EQ(back, wmf);

        // SetWinMetaFileBits finds the embedded copy and gives the EMF back, byte for byte.
        const RECTL frame = FrameOf(emf);
        const METAFILEPICT size{MM_ANISOTROPIC, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr};
        HENHMETAFILE original =
            SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, &size);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(BytesOf(original), emf);
        DeleteEnhMetaFile(original);

        // The drawing alone is a WMF the handle calls take too, and converts back to an EMF in
        // the original's frame, within one device unit.
        std::vector<std::uint8_t> drawing;
        ASSERT_TRUE(kavo::wmfrec::ConvertEmfToWmf(emf.data(), emf.size(),
                                                  kavo::engine::DisplayMetrics(), MM_ANISOTROPIC,
                                                  false, &drawing, skipped));
        HMETAFILE d = SetMetaFileBitsEx(static_cast<UINT>(drawing.size()), drawing.data());
        EXPECT_NE(d, nullptr);
        DeleteMetaFile(d);
        if (frame.right > frame.left && frame.bottom > frame.top) {
            HENHMETAFILE converted = SetWinMetaFileBits(static_cast<UINT>(drawing.size()),
                                                        drawing.data(), nullptr, &size);
            ASSERT_NE(converted, nullptr);
            const RECTL f = FrameOf(BytesOf(converted));
            DeleteEnhMetaFile(converted);
            const kavo::engine::DeviceMetrics m = kavo::engine::DisplayMetrics();
            const double ux = m.horzSize * 100.0 / m.horzRes, uy = m.vertSize * 100.0 / m.vertRes;
            EXPECT_LE(std::abs(double(f.right - f.left) - (frame.right - frame.left)), ux);
            EXPECT_LE(std::abs(double(f.bottom - f.top) - (frame.bottom - frame.top)), uy);
        }
    }
    EXPECT_GT(converted, 100);
}

TEST(Emf2WmfExport, WritesConvertedFilesForTheInteroperabilityScript) {
    const char* out = std::getenv("KAVO_EMF2WMF_OUT");
    if (out == nullptr || *out == 0) GTEST_SKIP() << "KAVO_EMF2WMF_OUT not set";
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    auto write = [](const std::string& path, const std::vector<std::uint8_t>& b) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    };
    std::FILE* list = std::fopen((std::string(out) + "/LIST.tsv").c_str(), "w");
    ASSERT_NE(list, nullptr);
    for (const auto& f : files) {
        if (f.kind != "emf") continue;
        const auto bytes = kavo::test::ReadFileBytes(f.path);
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        if (h == nullptr) continue;
        std::vector<std::uint8_t> emf(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, static_cast<UINT>(emf.size()), emf.data());
        kavo::emf::SkipList skipped;
        kavo::emf::ValidateEmf(emf.data(), emf.size(), nullptr, nullptr, &skipped);
        const auto wmf = ToWmf(h);
        DeleteEnhMetaFile(h);
        std::vector<std::uint8_t> drawing;
        if (wmf.empty() ||
            !kavo::wmfrec::ConvertEmfToWmf(emf.data(), emf.size(), kavo::engine::DisplayMetrics(),
                                           MM_ANISOTROPIC, false, &drawing, skipped)) {
            ADD_FAILURE() << f.relative;
            continue;
        }
        std::string name = f.relative;
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        const std::string base = std::string(out) + "/" + name;
        write(base + ".wmf", wmf);
        write(base + ".drawing.wmf", drawing);
        std::fprintf(list, "%s\t%s\t%s\t%s\n", f.path.c_str(), (base + ".wmf").c_str(),
                     (base + ".drawing.wmf").c_str(), DrawsSomething(drawing) ? "drawn" : "empty");
    }
    std::fclose(list);
}

}  // namespace
