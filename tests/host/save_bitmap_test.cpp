// Saving bitmap pages: drawing the rows into a recording, the progress of the drawing, stops,
// and the pages that cannot be drawn.
#include <cmath>

#include "tests/host/save_support.h"

namespace kavo::test::save {
namespace {

std::uint8_t Pattern(std::uint32_t row, std::uint32_t i) {
    return static_cast<std::uint8_t>(row * 31 + i * 7 + 1);
}

// What the drawn 32-bit pixel of each depth must be, from the page's own bytes.
Bytes ExpectedRow(const ImagePage& page, std::uint32_t row) {
    const std::uint8_t* s =
        page.pixels + std::size_t(row) * RowStride(page.width, page.bitsPerPixel);
    Bytes out;
    auto put = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    for (std::uint32_t x = 0; x < page.width; ++x) {
        switch (page.bitsPerPixel) {
            case 1:
                put(page.palette[(s[x / 8] >> (7 - x % 8)) & 1]);
                break;
            case 4:
                put(page.palette[x % 2 ? s[x / 2] & 15 : s[x / 2] >> 4]);
                break;
            case 8:
                put(page.palette[s[x]]);
                break;
            case 24:
                out.insert(out.end(), {s[3 * x], s[3 * x + 1], s[3 * x + 2], 0xFF});
                break;
            case 32:
                out.insert(out.end(), s + 4 * x, s + 4 * x + 4);
                break;
            case 64:
                out.insert(out.end(), {s[8 * x + 1], s[8 * x + 3], s[8 * x + 5], s[8 * x + 7]});
                break;
        }
    }
    return out;
}

// The 32-bit rows that an EMF's bitmap records hold, in order: the rows drawn one call at a time
// go out as bands, each an unstretched EMR_STRETCHDIBITS (the record form that LibreOffice,
// Inkscape and emf2svg draw) of a top-down 32-bit bitmap starting on the row below the last.
std::vector<Bytes> DrawnRows(const Bytes& emf, std::uint32_t width) {
    std::vector<Bytes> rows;
    for (const EmfRecord& r : EmfRecords(emf)) {
        if (r.type != kEmrStretchDiBits) continue;
        const std::uint32_t at = r.offset;
        const std::uint32_t band = Le32(emf, at + 44);                               // cySrc
        EXPECT_EQ(LeS32(emf, at + 28), static_cast<std::int32_t>(rows.size()));  // yDest
        EXPECT_EQ(Le32(emf, at + 40), width);                                    // cxSrc
        EXPECT_EQ(Le32(emf, at + 68), 0x00CC0020u);                              // SRCCOPY
        EXPECT_EQ(Le32(emf, at + 72), width);  // cxDest and cyDest: not stretched
        EXPECT_EQ(Le32(emf, at + 76), band);
        const std::uint32_t bmi = at + Le32(emf, at + 48);
        EXPECT_EQ(LeS32(emf, bmi + 4), static_cast<std::int32_t>(width));
        EXPECT_EQ(LeS32(emf, bmi + 8), -static_cast<std::int32_t>(band));  // top-down
        EXPECT_EQ(Le16(emf, bmi + 14), 32);
        const std::uint32_t bitsAt = at + Le32(emf, at + 56);
        const std::uint32_t length = Le32(emf, at + 60);
        EXPECT_EQ(length, 4 * width * band);
        if (bitsAt + std::uint64_t{length} > emf.size() || length != 4 * width * band) break;
        for (std::uint32_t i = 0; i < band; ++i) {
            const auto row = emf.begin() + bitsAt + i * 4 * width;
            rows.emplace_back(row, row + 4 * width);
        }
    }
    return rows;
}

TEST_F(SaveTest, EveryDepthIsDrawnRowByRowWithItsPixelsUnchanged) {
    for (int bits : {1, 4, 8, 24, 32, 64}) {
        SCOPED_TRACE(testing::Message() << bits << " bits per pixel");
        host().io.pages.truncate(0);
        const ImagePage* page = AddBitmapPage(11, 3, bits, Pattern);
        Bytes emf;
        ASSERT_EQ(SaveToMemory(FORMAT_EMF, &emf, 300, 150), RCOK);
        EXPECT_EQ(EmfFrame(emf), (Frame{0, 0, 31 * 11, 31 * 3}));
        const std::vector<Bytes> rows = DrawnRows(emf, 11);
        ASSERT_EQ(rows.size(), 3u);
        for (std::uint32_t row = 0; row < 3; ++row) EXPECT_EQ(rows[row], ExpectedRow(*page, row));
        // Pels per meter from the save resolution: 300 and 150 dpi.
        for (const EmfRecord& r : EmfRecords(emf)) {
            if (r.type != kEmrStretchDiBits) continue;
            const std::uint32_t bmi = r.offset + Le32(emf, r.offset + 48);
            EXPECT_EQ(LeS32(emf, bmi + 24), 11811);
            EXPECT_EQ(LeS32(emf, bmi + 28), 5906);
        }
    }
}

// The saved picture loads again through LoadImageData and saves with the very same pixels: the
// record form survives the module's own reading.
TEST_F(SaveTest, ABitmapPageKeepsItsPixelsThroughLoadAndSaveAgain) {
    const ImagePage* page = AddBitmapPage(13, 4, 24, Pattern);
    Bytes first;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &first), RCOK);

    TestHost loader;
    loader.UseMemorySource(first);
    glib::WMFLoad options;
    ASSERT_EQ(module.LoadImageData("", &loader.io, &options), RCOK);
    ASSERT_EQ(loader.io.pages.count, 1u);
    loader.UseMemorySink();
    glib::WMFSave save(FORMAT_EMF);
    ASSERT_EQ(module.SaveImageData("", &loader.io, &save), RCOK);
    const Bytes again = loader.SinkBytes();
    loader.ReleaseSink();

    const std::vector<Bytes> rows = DrawnRows(again, 13);
    ASSERT_EQ(rows.size(), 4u);
    for (std::uint32_t row = 0; row < 4; ++row) EXPECT_EQ(rows[row], ExpectedRow(*page, row));
}

TEST_F(SaveTest, DrawingA640By480PageReportsFourStepsBetweenTheFirstAndLast) {
    AddBitmapPage(640, 480, 24, Pattern);
    host().RecordProgress(0, 0x1234);
    Bytes emf;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &emf), RCOK);
    EXPECT_EQ(EmfFrame(emf), (Frame{0, 0, 19840, 14880}));

    const auto drawing = Reports("metafile creating...");
    EXPECT_EQ(Currents(drawing), (std::vector<std::int32_t>{-1, 1, 121, 241, 361, -2}));
    for (const auto& c : drawing) {
        EXPECT_EQ(c.total, 480u);
        EXPECT_EQ(c.hostValue, 0x1234u);
        EXPECT_TRUE(c.hostFlag);
    }
    // Then the writing, in ProgressStepCount(length) chunks of the bytes handed over.
    const auto saving = Reports("saving...");
    ASSERT_GE(saving.size(), 3u);
    EXPECT_EQ(saving.front().total, emf.size());
    const std::uint32_t steps = static_cast<std::uint32_t>(saving.size()) - 2;
    const auto k = static_cast<std::uint32_t>(std::sqrt(double(emf.size() - 90000)) * 0.009);
    EXPECT_EQ(steps, k);
    for (std::uint32_t i = 0; i < steps; ++i)
        EXPECT_EQ(saving[i + 1].current, static_cast<std::int32_t>(i * (emf.size() / k)));
    EXPECT_EQ(saving.back().current, -2);
    // The drawing comes first.
    EXPECT_EQ(host().ProgressCalls().front().message, "metafile creating...");
}

TEST_F(SaveTest, SmallPagesAndHostsWithoutACallbackGetNoDrawingReports) {
    AddBitmapPage(300, 300, 8, Pattern);  // 90000 pixels: no steps
    host().RecordProgress();
    Bytes out;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &out), RCOK);
    EXPECT_TRUE(Reports("metafile creating...").empty());
    ASSERT_FALSE(Reports("saving...").empty());
    EXPECT_EQ(host().ProgressCalls().front().current, -1);
    EXPECT_EQ(host().ProgressCalls().front().message, "saving...");

    host().io.progressCallback = nullptr;
    host().io.pages.truncate(0);
    AddBitmapPage(640, 480, 24, Pattern);
    const std::size_t before = host().ProgressCalls().size();
    ASSERT_EQ(SaveToMemory(FORMAT_WMF, &out), RCOK);
    EXPECT_EQ(host().ProgressCalls().size(), before);
}

TEST_F(SaveTest, AStopDuringTheDrawingEndsTheSaveWithIerrAndWritesNothing) {
    AddBitmapPage(640, 480, 24, Pattern);
    host().RecordProgress(2);  // -1, then the step before row 0 answers false
    Bytes out;
    EXPECT_EQ(SaveToMemory(FORMAT_EMF, &out), IERR);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Currents(host().ProgressCalls()), (std::vector<std::int32_t>{-1, 1, -2}));
    EXPECT_TRUE(Reports("saving...").empty());
}

TEST_F(SaveTest, PagesThatCannotBeDrawnAreRefusedWithIerr) {
    const struct {
        const char* what;
        std::uint32_t width, height;
        int bits;
    } cases[] = {
        {"16 bits per pixel", 4, 4, 16},
        {"48 bits per pixel", 4, 4, 48},
        {"2 bits per pixel", 4, 4, 2},
        {"no depth", 4, 4, 0},
        // 31 x width passes the frame's 32-bit edge; width x height passes 32 bits. Neither page
        // has the pixels its size claims, so reading any row would leave the block.
        {"frame wider than 32 bits", 70000000, 1, 1},
        {"frame taller than 32 bits", 1, 70000000, 1},
        {"more pixels than 32 bits count", 65536, 65536, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().io.pages.truncate(0);
        ImagePage* page = AddBitmapPage(1, 1, 8);
        page->width = c.width;
        page->height = c.height;
        page->bitsPerPixel = c.bits;
        Bytes out;
        EXPECT_EQ(SaveToMemory(FORMAT_EMF, &out), IERR);
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(SaveTest, APageWithBothPixelsAndAPictureIsSavedFromThePicture) {
    // A picture: a saved and reloaded 2 x 2 bitmap page.
    AddBitmapPage(2, 2, 24, Pattern);
    Bytes first;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &first), RCOK);
    TestHost loader;
    loader.UseMemorySource(first);
    ASSERT_EQ(module.LoadImageData("", &loader.io, nullptr), RCOK);
    ImagePage* loaded = loader.io.pages.at(0);
    ASSERT_NE(loaded->emf, nullptr);
    Bytes fromPicture;
    {
        host().io.pages.truncate(0);
        host().io.pages.append(loaded);
        loader.io.pages.count = 0;  // the page moves to this host's list
        ASSERT_EQ(SaveToMemory(FORMAT_EMF, &fromPicture), RCOK);
    }
    // The same page with pixels of another shape: the bytes do not change, nothing is drawn.
    std::vector<std::uint8_t> pixels(64 * 64 * 4, 0x77);
    loaded->pixels = pixels.data();
    loaded->bitsPerPixel = 32;
    host().RecordProgress();
    Bytes both;
    ASSERT_EQ(SaveToMemory(FORMAT_EMF, &both), RCOK);
    loaded->pixels = nullptr;
    EXPECT_EQ(both, fromPicture);
    EXPECT_TRUE(Reports("metafile creating...").empty());
}

}  // namespace
}  // namespace kavo::test::save
