// One process that holds the shipped module and calls the platform library itself, as the kavo
// tool and a host that draws do: the picture of a page the module loaded is a live handle of the
// platform calls here (one engine, one registry), and values that name no live object of the
// kind asked for are refused without harm to the objects that do exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/image_page.h"
#include "tests/support/emf_builder.h"
#include "tests/support/test_host.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

Bytes SmallEmf() {
    EmfBuilder b;
    b.Frame(0, 0, 2000, 1000).Bounds(0, 0, 75, 37);
    b.Add(EMR_MOVETOEX, Payload().Pt(0, 0));
    b.Add(EMR_LINETO, Payload().Pt(75, 37));
    return b.Build();
}

HENHMETAFILE AsEmf(std::uintptr_t v) {
    return reinterpret_cast<HENHMETAFILE>(v);
}
std::uintptr_t Value(const void* h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

// Every enhanced-metafile call refuses `h` and so leaves no trace.
void ExpectEnhMetaFileRefused(HENHMETAFILE h, const std::string& what) {
    SCOPED_TRACE(what);
    ENHMETAHEADER header{};
    EXPECT_EQ(GetEnhMetaFileHeader(h, sizeof header, &header), 0u);
    EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), 0u);
    EXPECT_EQ(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u);
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(PlayEnhMetaFile(dc, h, nullptr));
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    EXPECT_FALSE(DeleteEnhMetaFile(h));
}

class ModuleAndPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        TestHost host;
        host.UseMemorySource(SmallEmf());
        ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
        ASSERT_EQ(host.io.pages.count, 1u);
        ImagePage* page = host.io.pages.data[0];
        ASSERT_FALSE(page->ownsData);
        picture = page->emf;
        host.io.pages.truncate(0);  // the picture stays the host's to delete
    }
    void TearDown() override {
        if (picture) {
            EXPECT_TRUE(DeleteEnhMetaFile(picture));
        }
    }

    LoadedModule module;  // the shipped module
    HENHMETAFILE picture = nullptr;
};

// The platform calls that each module resolves are the ones this process calls: one engine, not
// a copy per module (the test build of the module included, which is loaded beside it here).
TEST(OneEngine, EveryLoadedModuleResolvesThisProcesssPlatformCalls) {
    LoadedModule shipped;
    TestHooksModule hooks;
    ASSERT_TRUE(shipped.loaded()) << shipped.error();
    ASSERT_TRUE(hooks.loaded()) << hooks.error();
    const struct {
        const char* name;
        void* here;
    } calls[] = {
        {"SetEnhMetaFileBits", reinterpret_cast<void*>(&SetEnhMetaFileBits)},
        {"DeleteEnhMetaFile", reinterpret_cast<void*>(&DeleteEnhMetaFile)},
        {"GetDC", reinterpret_cast<void*>(&GetDC)},
    };
    for (const auto& call : calls) {
        EXPECT_EQ(shipped.Symbol(call.name), call.here) << call.name;
        EXPECT_EQ(hooks.Symbol(call.name), call.here) << call.name;
    }
}

TEST_F(ModuleAndPlatform, ThePageOfALoadIsALivePictureOfThePlatformCalls) {
    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(picture, sizeof header, &header), sizeof header);
    EXPECT_EQ(header.iType, EMR_HEADER);
    EXPECT_EQ(header.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(header.rclFrame.right, 2000);
    EXPECT_EQ(header.rclFrame.bottom, 1000);

    const UINT size = GetEnhMetaFileBits(picture, 0, nullptr);
    ASSERT_EQ(size, header.nBytes);
    std::vector<BYTE> bits(size);
    ASSERT_EQ(GetEnhMetaFileBits(picture, size, bits.data()), size);
    HENHMETAFILE copy = SetEnhMetaFileBits(size, bits.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, picture);

    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(PlayEnhMetaFile(dc, picture, &header.rclBounds));
    HENHMETAFILE replayed = CloseEnhMetaFile(dc);
    ASSERT_NE(replayed, nullptr);
    EXPECT_GT(GetWinMetaFileBits(picture, 0, nullptr, MM_ANISOTROPIC, nullptr), 0u);

    EXPECT_TRUE(DeleteEnhMetaFile(replayed));
    EXPECT_TRUE(DeleteEnhMetaFile(copy));
}

TEST_F(ModuleAndPlatform, StaleAndForgedValuesAreRefused) {
    HENHMETAFILE stale = picture;
    ASSERT_TRUE(DeleteEnhMetaFile(picture));
    picture = nullptr;
    ExpectEnhMetaFileRefused(stale, "deleted");

    // A live picture to forge values around: neighbours of its value, the small integers and the
    // fixed base that an engine numbering from a constant would give out, an address.
    ASSERT_NO_FATAL_FAILURE(SetUp());
    const std::uintptr_t live = Value(picture);
    int local = 0;
    const struct {
        std::uintptr_t value;
        const char* what;
    } forged[] = {
        {1, "1"},
        {16, "16"},
        {0x4B560010, "a constant base plus one step"},
        {live + 1, "live + 1"},
        {live - 8, "live - 8"},
        {live + 16 * 1000, "a value not given out yet"},
        {~std::uintptr_t{0}, "all bits set"},
        {Value(&local), "an address"},
    };
    for (const auto& f : forged) ExpectEnhMetaFileRefused(AsEmf(f.value), f.what);

    // The refusals touched nothing: the live picture still answers.
    ENHMETAHEADER header{};
    EXPECT_EQ(GetEnhMetaFileHeader(picture, sizeof header, &header), sizeof header);
}

TEST_F(ModuleAndPlatform, AHandleOfAnotherKindIsRefusedAndSurvives) {
    const Bytes wmf = WmfBuilder().SetWindowExt(100, 50).Rectangle(0, 0, 100, 50).Build();
    HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
    ASSERT_NE(metafile, nullptr);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, nullptr);

    // Windows metafile and DCs where an enhanced metafile is asked for.
    ExpectEnhMetaFileRefused(reinterpret_cast<HENHMETAFILE>(metafile), "HMETAFILE");
    ExpectEnhMetaFileRefused(reinterpret_cast<HENHMETAFILE>(screen), "HDC of the screen");
    ExpectEnhMetaFileRefused(reinterpret_cast<HENHMETAFILE>(recording), "HDC of a recording");

    // The module's picture where a Windows metafile or a DC is asked for.
    HMETAFILE pictureAsMetafile = reinterpret_cast<HMETAFILE>(picture);
    HDC pictureAsDc = reinterpret_cast<HDC>(picture);
    EXPECT_EQ(GetMetaFileBitsEx(pictureAsMetafile, 0, nullptr), 0u);
    EXPECT_FALSE(PlayMetaFile(recording, pictureAsMetafile));
    EXPECT_FALSE(DeleteMetaFile(pictureAsMetafile));
    EXPECT_EQ(GetDeviceCaps(pictureAsDc, HORZRES), 0);
    EXPECT_FALSE(PlayEnhMetaFile(pictureAsDc, picture, nullptr));
    EXPECT_EQ(CloseEnhMetaFile(pictureAsDc), nullptr);
    EXPECT_FALSE(DeleteDC(pictureAsDc));
    // A Windows metafile where a DC is asked for.
    EXPECT_FALSE(PlayEnhMetaFile(reinterpret_cast<HDC>(metafile), picture, nullptr));

    // Each object is still what it was.
    ENHMETAHEADER header{};
    EXPECT_EQ(GetEnhMetaFileHeader(picture, sizeof header, &header), sizeof header);
    EXPECT_EQ(GetMetaFileBitsEx(metafile, 0, nullptr), wmf.size());
    EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
    EXPECT_TRUE(PlayMetaFile(recording, metafile));
    HENHMETAFILE recorded = CloseEnhMetaFile(recording);
    EXPECT_NE(recorded, nullptr);

    EXPECT_TRUE(DeleteEnhMetaFile(recorded));
    EXPECT_TRUE(DeleteMetaFile(metafile));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

}  // namespace
}  // namespace kavo::test
