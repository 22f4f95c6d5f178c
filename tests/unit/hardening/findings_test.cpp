// Every finding of the fuzz campaigns and the hostile-input tier, as a named fixture: the bytes
// that show the fault, what they hit, and the documented answer pinned. Each fixture also goes
// through every fuzz target (whose promises include the re-validation of every output).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/target.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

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

TEST(Findings, EveryFixtureKeepsEveryTargetsPromises) {
    for (const auto& f : EmfToWmfFindings())
        for (int i = 0; i < fuzz::TargetCount(); ++i)
            fuzz::TargetAt(i).run(f.bytes.data(), f.bytes.size());
}

}  // namespace
}  // namespace kavo::test
