// Every corpus EMF that SetEnhMetaFileBits reads plays into a new recording, the way the loader
// re-records a picture (frame = bounds x 31, played onto the bounds), and the recording reads
// again. With KAVO_ENGINE_RERECORD_DIR set, the recordings are also written there, for the
// independent readers of tests/scripts/uemf_recordings.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "tests/support/corpus.h"

namespace {

using kavo::engine::HandleKind;
using kavo::engine::LiveHandleCount;

std::string SafeName(std::string s) {
    for (char& c : s) {
        if (c == '/' || c == ' ') c = '_';
    }
    return s;
}

TEST(EnginePlayCorpus, EveryReadablePictureReRecordsIntoAReadablePicture) {
    const auto files = kavo::test::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const char* outDir = std::getenv("KAVO_ENGINE_RERECORD_DIR");
    const std::size_t emfsBefore = LiveHandleCount(HandleKind::EnhMetaFile);
    const std::size_t dcsBefore = LiveHandleCount(HandleKind::Dc);
    int played = 0;
    for (const auto& f : files) {
        if (f.kind != "emf") continue;
        SCOPED_TRACE(f.relative);
        const auto bytes = kavo::test::ReadFileBytes(f.path);
        HENHMETAFILE picture = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        if (!picture) continue;  // refusals are the reader's tier
        ENHMETAHEADER h{};
        ASSERT_GE(GetEnhMetaFileHeader(picture, sizeof h, &h), 88u);  // short headers too
        RECT rect = h.rclBounds;
        if (rect.right <= rect.left || rect.bottom <= rect.top) rect = {0, 0, 100, 100};
        const RECT frame{rect.left * 31, rect.top * 31, rect.right * 31, rect.bottom * 31};
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_TRUE(PlayEnhMetaFile(dc, picture, &rect));
        HENHMETAFILE again = CloseEnhMetaFile(dc);
        ASSERT_NE(again, nullptr);
        std::vector<std::uint8_t> out(GetEnhMetaFileBits(again, 0, nullptr));
        GetEnhMetaFileBits(again, static_cast<UINT>(out.size()), out.data());
        HENHMETAFILE reread = SetEnhMetaFileBits(static_cast<UINT>(out.size()), out.data());
        EXPECT_NE(reread, nullptr) << "the re-recording does not read back";
        if (outDir && *outDir) {
            const std::string path = std::string(outDir) + "/" + SafeName(f.relative) + ".emf";
            if (FILE* o = std::fopen(path.c_str(), "wb")) {
                std::fwrite(out.data(), 1, out.size(), o);
                std::fclose(o);
            }
        }
        DeleteEnhMetaFile(reread);
        DeleteEnhMetaFile(again);
        DeleteEnhMetaFile(picture);
        ++played;
    }
    EXPECT_GT(played, 0);
    EXPECT_EQ(LiveHandleCount(HandleKind::EnhMetaFile), emfsBefore);
    EXPECT_EQ(LiveHandleCount(HandleKind::Dc), dcsBefore);
}

}  // namespace
