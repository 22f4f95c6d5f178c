// Loading through the loaded module, as a host does: the page sizes of the worked examples, the
// placeable mapping on a known screen (the test build of the module), the page the module
// hands over, the page list, failures that must leave the list alone, and a load that runs out
// of memory at every allocation in turn.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boundary/image_page.h"
#include "foundation/errors.h"
#include "tests/support/emf_builder.h"
#include "tests/support/test_host.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

Bytes Emf(std::int32_t fl, std::int32_t ft, std::int32_t fr, std::int32_t fb, std::int32_t bl,
          std::int32_t bt, std::int32_t br, std::int32_t bb) {
    EmfBuilder b;
    b.Frame(fl, ft, fr, fb).Bounds(bl, bt, br, bb);
    b.Add(EMR_MOVETOEX, Payload().Pt(bl, bt));
    b.Add(EMR_LINETO, Payload().Pt(br, bb));
    return b.Build();
}

Bytes Drawing() {
    return WmfBuilder().SetWindowExt(1440, 720).Rectangle(0, 0, 1440, 720).Build();
}

// What a load answered and the page it appended, if any.
struct Outcome {
    std::uint32_t code = 0;
    std::uint32_t pagesAdded = 0;
    std::uint32_t width = 0, height = 0;
    double resolutionX = 0, resolutionY = 0;
};

void ExpectPage(const Outcome& out, std::uint32_t width, std::uint32_t height) {
    EXPECT_EQ(ResultCodeName(out.code), std::string("RCOK"));
    EXPECT_EQ(out.pagesAdded, 1u);
    EXPECT_EQ(out.width, width);
    EXPECT_EQ(out.height, height);
}

void ExpectNoPage(const Outcome& out, std::uint32_t code) {
    EXPECT_EQ(ResultCodeName(out.code), std::string(ResultCodeName(code)));
    EXPECT_EQ(out.pagesAdded, 0u);
}

// The tests run on the test build of the module (the same objects as the shipped one), whose
// hooks let a host give back the pictures of its pages and count the engine's live handles:
// every test ends with exactly the handles it started with.
class LoadImageDataTest : public ::testing::Test {
  protected:
    // The engine keeps its handle registry for the life of the module, and a module unloaded
    // after each test would lose it (the sanitizer build reports that as a leak of the engine's,
    // not of loading). A host loads a filter once; so do these tests.
    static void SetUpTestSuite() {
        static void* const pinned =
            dlopen(KAVO_TESTHOOKS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        (void)pinned;
    }
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        liveHandles_ = module.Function<unsigned long (*)(int)>("KavoTestLiveHandles");
        ASSERT_TRUE(liveHandles_);
        baseline_ = LiveHandles();
    }
    void TearDown() override {
        if (liveHandles_) {
            EXPECT_EQ(LiveHandles(), baseline_) << "handles were left behind";
        }
    }

    // Enhanced metafiles, Windows metafiles and DCs alive in the module's engine.
    std::vector<unsigned long> LiveHandles() const {
        if (!liveHandles_) return {};
        return {liveHandles_(1), liveHandles_(2), liveHandles_(3)};
    }

    // The host's own call of the platform library: the same engine as the module's.
    bool DeletePicture(HENHMETAFILE picture) const { return DeleteEnhMetaFile(picture) != 0; }

    // What a host does before it drops its pages: the pictures are its to delete.
    void ReleasePictures(TestHost& host) const {
        for (std::uint32_t i = 0; i < host.io.pages.count; ++i) {
            EXPECT_TRUE(DeletePicture(host.io.pages.data[i]->emf));
        }
        host.io.pages.truncate(0);
    }

    Outcome LoadInto(TestHost& host, const std::string& path, glib::BaseFormatDesc* options) const {
        const std::uint32_t before = host.io.pages.count;
        Outcome out;
        out.code = module.LoadImageData(path.c_str(), &host.io, options);
        out.pagesAdded = host.io.pages.count - before;
        if (out.pagesAdded) {
            const ImagePage* page = host.io.pages.data[host.io.pages.count - 1];
            out.width = page->width;
            out.height = page->height;
            out.resolutionX = page->resolutionX;
            out.resolutionY = page->resolutionY;
        }
        return out;
    }

    Outcome LoadFromMemory(const Bytes& bytes, glib::BaseFormatDesc* options = nullptr) const {
        TestHost host;
        host.UseMemorySource(bytes);
        const Outcome out = LoadInto(host, "", options);
        ReleasePictures(host);
        return out;
    }

    Outcome LoadFromFile(const std::string& name, const Bytes& bytes,
                         glib::BaseFormatDesc* options = nullptr) const {
        TestHost host;
        host.UseFile();
        const Outcome out = LoadInto(host, WriteTempFile(name, bytes), options);
        ReleasePictures(host);
        return out;
    }

    TestHooksModule module;

  private:
    unsigned long (*liveHandles_)(int) = nullptr;
    std::vector<unsigned long> baseline_;
};

TEST_F(LoadImageDataTest, WorkedPageSizes) {
    glib::WMFLoad at96;
    at96.resolutionX = at96.resolutionY = 96;
    glib::WMFLoad at0;
    at0.resolutionX = at0.resolutionY = 0;
    glib::WMFSave otherClass(FORMAT_EMF);  // must count as no options
    otherClass.resolutionX = otherClass.resolutionY = 300;
    const struct {
        const char* name;
        Bytes emf;
        glib::BaseFormatDesc* options;
        std::uint32_t width, height;
        double resolution;
    } cases[] = {
        {"frame 2540 x 5080", Emf(0, 0, 2540, 5080, 0, 0, 9, 9), nullptr, 72, 144, 72},
        {"1000 x 1000 at 96", Emf(0, 0, 1000, 1000, 0, 0, 9, 9), &at96, 37, 37, 96},
        {"frame from bounds", Emf(0, 0, 0, 0, 0, 0, 100, 50), nullptr, 87, 43, 72},
        {"resolution 0", Emf(0, 0, 2540, 5080, 0, 0, 9, 9), &at0, 0, 0, 0},
        {"options of another class", Emf(0, 0, 2540, 5080, 0, 0, 9, 9), &otherClass, 72, 144, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = LoadFromMemory(c.emf, c.options);
        ExpectPage(out, c.width, c.height);
        EXPECT_EQ(out.resolutionX, c.resolution);
        EXPECT_EQ(out.resolutionY, c.resolution);
    }
}

TEST_F(LoadImageDataTest, UnloadableDataAnswersBadiAndAddsNoPage) {
    const Bytes good = Emf(0, 0, 2540, 5080, 0, 0, 9, 9);
    Bytes trailing = good;
    trailing.insert(trailing.end(), 8, 0);
    Bytes ninetyNine(good.begin(), good.begin() + 99);
    Poke32(ninetyNine, 48, 99);
    Bytes shortApm = Placeable(Drawing(), 0, 0, 1440, 720, 1440);
    shortApm.resize(21);
    glib::WMFLoad negative;
    negative.resolutionX = -72;
    negative.resolutionY = 72;
    glib::WMFLoad huge;
    huge.resolutionX = huge.resolutionY = 1e300;
    const struct {
        const char* name;
        Bytes bytes;
        glib::BaseFormatDesc* options;
    } cases[] = {
        {"empty frame and bounds", Emf(0, 0, 0, 0, 0, 0, 0, 0), nullptr},
        {"99-byte EMF", ninetyNine, nullptr},
        {"EMF with trailing bytes", trailing, nullptr},
        {"not a metafile", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4'}, nullptr},
        {"APM shorter than its header", shortApm, nullptr},
        {"APM header and nothing else", Placeable({}, 0, 0, 10, 10, 1440), nullptr},
        {"bounds x 31 past 32 bits", Emf(0, 0, 0, 0, 0, 0, 80000000, 10), nullptr},
        {"negative resolution", good, &negative},
        {"page past 32 bits", good, &huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNoPage(LoadFromMemory(c.bytes, c.options), BADI);
    }
}

TEST_F(LoadImageDataTest, AMissingFileAnswersMiss) {
    TestHost host;
    host.UseFile();
    ExpectNoPage(LoadInto(host, "/nonexistent/kavo/picture.emf", nullptr), MISS);
}

TEST_F(LoadImageDataTest, AFileAndTheSameBytesInMemoryLoadAlike) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"load.emf", Emf(0, 0, 2540, 5080, 0, 0, 9, 9)},
        {"load_bounds.emf", Emf(0, 0, 0, 0, 0, 0, 100, 50)},
        {"load.wmf", Drawing()},
        {"load.apm", Placeable(Drawing(), 0, 0, 1440, 720, 1440)},
        {"load_bad.emf", Emf(0, 0, 0, 0, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome file = LoadFromFile(c.name, c.bytes);
        const Outcome memory = LoadFromMemory(c.bytes);
        EXPECT_EQ(file.code, memory.code);
        EXPECT_EQ(file.pagesAdded, memory.pagesAdded);
        EXPECT_EQ(file.width, memory.width);
        EXPECT_EQ(file.height, memory.height);
    }
}

TEST_F(LoadImageDataTest, ThePageHoldsThePictureAndOwnsNothing) {
    TestHost host;
    host.UseMemorySource(Emf(0, 0, 2540, 5080, 0, 0, 9, 9));
    ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
    ASSERT_EQ(host.io.pages.count, 1u);
    const ImagePage* page = host.io.pages.data[0];
    EXPECT_EQ(page->bitsPerPixel, 0);
    EXPECT_FALSE(page->ownsData);
    EXPECT_EQ(page->pixels, nullptr);
    EXPECT_NE(page->emf, nullptr);
    EXPECT_EQ(page->text.length(), 0u);
    EXPECT_EQ(page->text.capacity, 64u);
    EXPECT_EQ(page->bytes.capacity, 64u);
    EXPECT_EQ(page->hostByte0, 1);
    EXPECT_EQ(page->hostByte2, 1);
    EXPECT_EQ(page->hostWord1, 256u);
    EXPECT_EQ(page->hostWord3, -1);
    EXPECT_EQ(page->hostWord4, 10);

    // The host's list drops a page with the host's own copy of the class, which deletes
    // nothing: the picture stays the host's to give back.
    const std::vector<unsigned long> live = LiveHandles();
    HENHMETAFILE picture = page->emf;
    host.io.pages.truncate(0);
    EXPECT_EQ(LiveHandles(), live);
    EXPECT_TRUE(DeletePicture(picture));
}

TEST_F(LoadImageDataTest, AFullListGrowsByItsStepAndTheNewPageIsLast) {
    TestHost host;
    host.UseMemorySource(Emf(0, 0, 2540, 5080, 0, 0, 9, 9));
    ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
    ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
    SetCapacity(host.io.pages, 2);
    host.io.pages.growBy = 3;
    const ImagePage* first = host.io.pages.data[0];
    const ImagePage* second = host.io.pages.data[1];

    host.UseMemorySource(Emf(0, 0, 1270, 2540, 0, 0, 9, 9));
    ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
    EXPECT_EQ(host.io.pages.count, 3u);
    EXPECT_EQ(host.io.pages.capacity, 5u);
    EXPECT_EQ(host.io.pages.data[0], first);
    EXPECT_EQ(host.io.pages.data[1], second);
    EXPECT_EQ(host.io.pages.data[2]->width, 36u);
    EXPECT_EQ(host.io.pages.data[2]->height, 72u);
    ReleasePictures(host);
}

// A list that cannot take the page: the picture is deleted inside the module and the host hears
// of it as of a page that could not be made.
TEST_F(LoadImageDataTest, AListThatCannotGrowThrowsOutOfMemoryAndStaysAsItWas) {
    TestHost host;
    host.UseMemorySource(Emf(0, 0, 2540, 5080, 0, 0, 9, 9));
    ASSERT_EQ(module.LoadImageData("", &host.io, nullptr), RCOK);
    SetCapacity(host.io.pages, 1);
    host.io.pages.growBy = 0;
    EXPECT_THROW(module.LoadImageData("", &host.io, nullptr), gen::genlib_out_of_memory);
    EXPECT_EQ(host.io.pages.count, 1u);
    EXPECT_EQ(host.io.pages.capacity, 1u);
    ReleasePictures(host);
}

// The samples shipped with the project load from their files, as `kavo load` shows them.
TEST_F(LoadImageDataTest, TheShippedSamplesLoad) {
    for (const char* name : {"shapes.emf", "shapes.wmf", "shapes.apm"}) {
        SCOPED_TRACE(name);
        TestHost host;
        host.UseFile();
        const Outcome out =
            LoadInto(host, std::string(KAVO_SOURCE_DIR) + "/samples/" + name, nullptr);
        EXPECT_EQ(ResultCodeName(out.code), std::string("RCOK"));
        EXPECT_EQ(out.pagesAdded, 1u);
        EXPECT_GT(out.width, 0u);
        EXPECT_GT(out.height, 0u);
        ReleasePictures(host);
    }
}

// The screen of the worked placeable example.
class PlaceableOnKnownScreen : public LoadImageDataTest {
  protected:
    void SetUp() override {
        LoadImageDataTest::SetUp();
        module.SetDisplayMetrics(1280, 960, 320, 240, 96, 96);
    }
    void TearDown() override {
        if (module.loaded()) module.ResetDisplayMetrics();
        LoadImageDataTest::TearDown();
    }
};

TEST_F(PlaceableOnKnownScreen, PageSizesFromTheHeaderAndTheScreen) {
    const struct {
        const char* name;
        Bytes apm;
        std::uint32_t width, height;
    } cases[] = {
        {"worked example", Placeable(Drawing(), 0, 0, 1440, 720, 1440), 136, 68},
        {"units 0 read as 72", Placeable(Drawing(), 0, 0, 1440, 720, 0), 2721, 1360},
        {"cx 16383 doubled", Placeable(Drawing(), 0, 0, 16383, 96, 96), 23220, 136},
        {"cx 16384 not doubled", Placeable(Drawing(), 0, 0, 16384, 96, 96), 11610, 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPage(LoadFromMemory(c.apm), c.width, c.height);
    }
}

TEST_F(PlaceableOnKnownScreen, AWrongChecksumLoadsTheMetafileBehindTheHeader) {
    const Bytes good = Placeable(Drawing(), 0, 0, 1440, 720, 1440);
    const std::uint16_t checksum = PlaceableChecksum(good.data());
    const Outcome bad =
        LoadFromMemory(Placeable(Drawing(), 0, 0, 1440, 720, 1440, checksum ^ 0x8000));
    Bytes padded = Drawing();
    padded.insert(padded.end(), 4, 0);
    const Outcome plain = LoadFromMemory(padded);
    ExpectPage(bad, plain.width, plain.height);
    EXPECT_NE(bad.width, 136u);
}

// Every allocation of the module's gen storage failing in turn, from the read buffers to the
// page's text and bytes: each load either succeeds, or gives up with BADI or MISS, or (for the
// page itself) throws gen::genlib_out_of_memory; it never leaves a page half added.
TEST_F(PlaceableOnKnownScreen, RunningOutOfMemoryAnywhereLeavesTheListAlone) {
    for (const Bytes& input : {Emf(0, 0, 2540, 5080, 0, 0, 9, 9), Drawing(),
                               Placeable(Drawing(), 0, 0, 1440, 720, 1440)}) {
        int thrown = 0;
        bool loaded = false;
        for (long n = 0; n < 40 && !loaded; ++n) {
            SCOPED_TRACE(n);
            const std::vector<unsigned long> before = LiveHandles();
            TestHost host;
            host.UseMemorySource(input);
            module.FailAllocationAfter(n);
            std::optional<std::uint32_t> code;
            try {
                code = module.LoadImageData("", &host.io, nullptr);
            } catch (const gen::genlib_out_of_memory&) {
                ++thrown;
            }
            module.ResetAllocationFailure();
            loaded = code == RCOK;
            EXPECT_EQ(host.io.pages.count, loaded ? 1u : 0u);
            if (code && !loaded) {
                EXPECT_TRUE(*code == BADI || *code == MISS) << *code;
            }
            ReleasePictures(host);
            EXPECT_EQ(LiveHandles(), before) << "a failed load left handles behind";
        }
        EXPECT_TRUE(loaded);
        // The page's storage, its text and its bytes.
        EXPECT_EQ(thrown, 3);
    }
}

}  // namespace
}  // namespace kavo::test

namespace kavo::test {
namespace {

// The shipped module answers through the same export; it has no hooks to give pictures back
// with, so only answers that make none are asked of it here.
TEST(ShippedModuleLoad, AnswersMissAndBadiWithoutAddingPages) {
    LoadedModule shipped;
    ASSERT_TRUE(shipped.loaded()) << shipped.error();
    TestHost host;
    host.UseFile();
    EXPECT_EQ(shipped.LoadImageData("/nonexistent/kavo.wmf", &host.io, nullptr), MISS);
    host.UseMemorySource(Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0});
    EXPECT_EQ(shipped.LoadImageData("", &host.io, nullptr), BADI);
    EXPECT_EQ(host.io.pages.count, 0u);
}

}  // namespace
}  // namespace kavo::test
