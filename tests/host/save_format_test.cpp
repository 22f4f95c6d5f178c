// Saving as EMF, WMF and APM: the placeable header, the frame of the call (options, targets,
// memory sinks, the empty page list), and round trips through LoadImageData.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/errors.h"
#include "tests/host/save_support.h"
#include "tests/support/emf_builder.h"

namespace kavo::test::save {
namespace {

std::uint8_t Grey(std::uint32_t row, std::uint32_t i) {
    return static_cast<std::uint8_t>((row + i) * 5);
}

TEST_F(SaveTest, ThePlaceableHeaderOfA640By480PageAt72Dpi) {
    AddBitmapPage(640, 480, 8, Grey);
    Bytes apm, wmf;
    ASSERT_EQ(SaveToMemory(FORMAT_APM, &apm), RCOK);
    ASSERT_EQ(SaveToMemory(FORMAT_WMF, &wmf), RCOK);
    const Bytes header{0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                       0x02, 0xE0, 0x01, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x39, 0x54};
    ASSERT_GT(apm.size(), 22u);
    EXPECT_EQ(Bytes(apm.begin(), apm.begin() + 22), header);
    // Behind it, the Windows metafile that a WMF save writes, but for its window: the WMF names
    // the page in whole pixels and scales that to its finer units (readers size a plain WMF by
    // its window record); behind a placeable header, which gives the size, the window is the
    // scaled one and the scaling is by one (Inkscape ignores the scaling). The records keep
    // their sizes and the words their sum, so the embedded EMF's checksum holds for both.
    const Bytes behind(apm.begin() + 22, apm.end());
    ASSERT_EQ(behind.size(), wmf.size());
    auto word = [](const Bytes& b, std::size_t at) {
        return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
    };
    std::uint16_t sumApm = 0, sumWmf = 0;
    for (std::size_t i = 0; i + 1 < wmf.size(); i += 2)
        sumApm += word(behind, i), sumWmf += word(wmf, i);
    EXPECT_EQ(sumApm, sumWmf);
    std::size_t at = 18, differing = 0;
    while (at + 6 <= wmf.size()) {
        const std::size_t bytes =
            (std::size_t(word(wmf, at)) | std::size_t(word(wmf, at + 2)) << 16) * 2;
        ASSERT_GE(bytes, 6u);
        ASSERT_LE(at + bytes, wmf.size());
        const std::uint16_t function = word(wmf, at + 4);
        if (function == 0x020C) {  // META_SETWINDOWEXT, then META_SCALEWINDOWEXT
            const std::size_t scale = at + bytes;
            ASSERT_EQ(word(wmf, scale + 4), 0x0410);
            EXPECT_EQ(word(behind, at + 6), word(wmf, scale + 8));          // y: yNum
            EXPECT_EQ(word(behind, at + 8), word(wmf, scale + 12));         // x: xNum
            EXPECT_EQ(word(behind, scale + 6), word(behind, scale + 8));    // y by one
            EXPECT_EQ(word(behind, scale + 10), word(behind, scale + 12));  // x by one
            differing += 2;
        } else if (function != 0x0410) {
            EXPECT_TRUE(std::equal(wmf.begin() + std::ptrdiff_t(at),
                                   wmf.begin() + std::ptrdiff_t(at + bytes),
                                   behind.begin() + std::ptrdiff_t(at)))
                << "record at " << at;
        }
        if (function == 0) break;
        at += bytes;
    }
    EXPECT_EQ(differing, 2u);
}

TEST_F(SaveTest, UnitsPerInchComeFromTheSaveResolution) {
    AddBitmapPage(64, 48, 24, Grey);
    const struct {
        double x, y;
        std::uint16_t unitsPerInch;
    } cases[] = {
        {0, 96, 96},     {0, 0, 72},      {-3, -1, 72},
        {300.7, 0, 300}, {150, 600, 150}, {65535.9, 0, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        Bytes apm;
        ASSERT_EQ(SaveToMemory(FORMAT_APM, &apm, c.x, c.y), RCOK);
        EXPECT_EQ(Le16(apm, 14), c.unitsPerInch);
        std::uint16_t sum = 0;
        for (int i = 0; i < 20; i += 2) sum ^= Le16(apm, i);
        EXPECT_EQ(Le16(apm, 20), sum);
    }
}

// The header's box is signed 16-bit and its units per inch unsigned 16-bit: a page or a
// resolution that does not fit would be cut to a header describing another picture.
TEST_F(SaveTest, APlaceableHeaderThatCannotHoldThePageIsRefused) {
    const struct {
        const char* what;
        std::uint32_t width, height;
        double resolution;
    } cases[] = {
        {"width 70000", 70000, 1, 72},
        {"height 32768", 1, 32768, 72},
        {"resolution 70000.5", 64, 48, 70000.5},
        {"resolution below one", 64, 48, 0.5},
        {"infinite resolution", 64, 48, INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().io.pages.truncate(0);
        ImagePage* page = AddBitmapPage(1, 1, 8);
        page->width = c.width;
        page->height = c.height;
        host().RecordProgress();
        Bytes out;
        EXPECT_EQ(SaveToMemory(FORMAT_APM, &out, c.resolution, 0), WERR);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(host().ProgressCalls().empty());  // refused before any drawing
    }
    // The largest page that fits is saved.
    host().io.pages.truncate(0);
    AddBitmapPage(32767, 2, 1);
    Bytes apm;
    ASSERT_EQ(SaveToMemory(FORMAT_APM, &apm), RCOK);
    EXPECT_EQ(Le16(apm, 10), 32767);
}

TEST_F(SaveTest, OtherFormatIdsWriteNothingAndSucceed) {
    AddBitmapPage(4, 4, 24, Grey);
    host().RecordProgress();
    Bytes out;
    EXPECT_EQ(SaveToMemory(0x80424D50, &out), RCOK);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Currents(Reports("saving...")), (std::vector<std::int32_t>{-1, -2}));
}

TEST_F(SaveTest, WrongOptionsAndEmptyPagesAreBadArgumentsAfterTheFileIsCreated) {
    AddBitmapPage(4, 4, 24, Grey);
    glib::WMFLoad notSave(FORMAT_EMF);
    glib::BaseFormatDesc base(FORMAT_EMF);
    for (glib::BaseFormatDesc* options : {static_cast<glib::BaseFormatDesc*>(&notSave), &base,
                                          static_cast<glib::BaseFormatDesc*>(nullptr)}) {
        const std::string path = WriteTempFile("bada.emf", Bytes(100, 0xAA));
        host().UseFile();
        EXPECT_EQ(module.SaveImageData(path.c_str(), &host().io, options), BADA);
        EXPECT_TRUE(ReadWholeFile(path).empty());  // created (truncated) and left empty
    }
    // A page with neither pixels nor a picture.
    host().io.pages.truncate(0);
    host().io.pages.append(new ImagePage(4, 4, nullptr, 72, 72));
    Bytes out;
    EXPECT_EQ(SaveToMemory(FORMAT_EMF, &out), BADA);
    // No HostIo at all.
    glib::WMFSave options(FORMAT_EMF);
    EXPECT_EQ(module.SaveImageData("", nullptr, &options), BADA);
}

TEST_F(SaveTest, ATargetThatCannotBeCreatedIsAWriteError) {
    AddBitmapPage(4, 4, 24, Grey);
    host().UseFile();
    host().RecordProgress();
    glib::WMFSave options(FORMAT_EMF);
    EXPECT_EQ(module.SaveImageData("/nonexistent-folder/x.emf", &host().io, &options), WERR);
    EXPECT_TRUE(host().ProgressCalls().empty());
}

TEST_F(SaveTest, AnEmptyPageListThrowsOutOfRangeAndLeavesTheFileEmpty) {
    const std::string path = WriteTempFile("empty-list.emf", Bytes(10, 1));
    host().UseFile();
    glib::WMFSave options(FORMAT_EMF);
    try {
        module.SaveImageData(path.c_str(), &host().io, &options);
        ADD_FAILURE() << "no exception";
    } catch (const gen::genlib_out_of_range& e) {
        EXPECT_EQ(e.index, 0u);
        EXPECT_EQ(e.count, 0u);
    }
    EXPECT_TRUE(ReadWholeFile(path).empty());
}

TEST_F(SaveTest, MemorySinksHandTheBufferAndItsLengthToTheHost) {
    AddBitmapPage(200, 100, 24, Grey);
    Bytes reference;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &reference), RCOK);
    const std::string path = WriteTempFile("file.emf", {});
    host().UseFile();
    glib::WMFSave options(FORMAT_EMF);
    ASSERT_EQ(module.SaveImageData(path.c_str(), &host().io, &options), RCOK);
    EXPECT_EQ(ReadWholeFile(path), reference);

    for (SinkAllocator allocator :
         {SinkAllocator::kRuntime, SinkAllocator::kHost, SinkAllocator::kHostNoRealloc,
          SinkAllocator::kRuntimeIgnoringStrays}) {
        SCOPED_TRACE(static_cast<int>(allocator));
        HostAllocator() = {};
        // A small first buffer and small steps, so that the sink grows many times.
        host().UseMemorySink(allocator, 1000, 4096);
        ASSERT_EQ(module.SaveImageData("", &host().io, &options), RCOK);
        EXPECT_EQ(host().io.memSize, reference.size());
        EXPECT_EQ(host().SinkBytes(), reference);
        host().ReleaseSink();
        EXPECT_EQ(HostAllocator().strayCalls, 0);
        EXPECT_EQ(HostAllocator().live, 0);
        if (allocator == SinkAllocator::kHost) {
            EXPECT_GT(HostAllocator().reallocs, 0);
        }
    }
}

TEST_F(SaveTest, AFailedSinkGrowthIsAWriteError) {
    AddBitmapPage(200, 100, 24, Grey);
    glib::WMFSave options(FORMAT_EMF);
    host().UseMemorySink(SinkAllocator::kHost, 1000, 4096);
    FailHostAllocationAfter(1);  // the first buffer, then no growth
    EXPECT_EQ(module.SaveImageData("", &host().io, &options), WERR);
    FailHostAllocationAfter(-1);
    host().ReleaseSink();
}

// A simple picture: a filled rectangle in a 2646 x 2646 frame (one inch at 2540 per inch).
Bytes RectanglePicture() {
    EmfBuilder b;
    b.Add(EMR_RECTANGLE, Payload().Rect(10, 10, 90, 90));
    return b.Build();
}

// Saved pictures load again with the saved frame. Loading at 2540 dpi makes a page's size its
// frame in hundredths of a millimetre. The display is one of 96 dpi whose physical size agrees
// with it, so that the placeable loader's mapping through the screen loses only its rounding;
// that loader shows a placeable picture at twice its size (its screen-pixel doubling).
TEST_F(SaveTest, EverySavedFormatLoadsAgainWithTheSavedFrame) {
    module.SetDisplayMetrics(960, 960, 254, 254, 96, 96);
    const struct {
        std::uint32_t format;
        const char* name;
        double scale, tolerance;
    } formats[] = {
        {FORMAT_EMF, "EMF", 1, 0},
        {FORMAT_WMF, "WMF", 1, 31},
        {FORMAT_APM, "APM", 2, 2 * 2540.0 / 96 + 1},  // half a screen pixel, doubled
    };

    TestHost loader;
    loader.UseMemorySource(RectanglePicture());
    glib::WMFLoad at2540;
    at2540.resolutionX = at2540.resolutionY = 2540;
    ASSERT_EQ(module.LoadImageData("", &loader.io, &at2540), RCOK);
    ImagePage* picture = loader.io.pages.at(0);
    const double pw = picture->width, ph = picture->height;
    EXPECT_NEAR(pw, 2646, 1);

    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // A bitmap page: 0.31 mm a pixel in the recording; the placeable header says 640 x 480
        // units at 80 units per inch (8 x 6 inches).
        host().io.pages.truncate(0);
        AddBitmapPage(640, 480, 24, Grey);
        Bytes saved;
        ASSERT_EQ(SaveToMemory(f.format, &saved, 80, 80), RCOK);
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(LoadSize(saved, 2540, &w, &h), RCOK);
        const bool apm = f.format == FORMAT_APM;
        EXPECT_NEAR(w, apm ? 2 * 20320 : 19840, f.tolerance);
        EXPECT_NEAR(h, apm ? 2 * 15240 : 14880, f.tolerance);

        // The loaded picture, saved at the resolution it was loaded at.
        host().io.pages.truncate(0);
        host().io.pages.ownsElements = false;
        host().io.pages.append(picture);
        ASSERT_EQ(SaveToMemory(f.format, &saved, 2540, 2540), RCOK);
        host().io.pages.truncate(0);
        host().io.pages.ownsElements = true;
        ASSERT_EQ(LoadSize(saved, 2540, &w, &h), RCOK);
        EXPECT_NEAR(w, f.scale * pw, f.tolerance);
        EXPECT_NEAR(h, f.scale * ph, f.tolerance);
    }
    module.ResetDisplayMetrics();
}

}  // namespace
}  // namespace kavo::test::save
