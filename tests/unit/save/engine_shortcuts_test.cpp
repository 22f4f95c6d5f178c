// The two engine shortcuts that the save path relies on for speed must never change a result:
// a recording that reserves its room writes the same bytes as one that grows, and the
// Windows-metafile form that GetWinMetaFileBits keeps from the count is used only by a copy
// that asks for the very same conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/reserve_recording.h"

namespace {

// A small picture: a rectangle and two rows of a 32-bit bitmap, as the save driver draws them.
// `reserve`: bytes reserved before drawing (0: none asked for).
HENHMETAFILE Picture(std::uint64_t reserve) {
    const RECT frame{0, 0, 31 * 4, 31 * 2};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    if (!dc) return nullptr;
    if (reserve) {
        EXPECT_TRUE(kavo::engine::ReserveRecording(dc, reserve));
    }
    Rectangle(dc, 0, 0, 3, 2);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    const std::uint32_t rows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (UINT row = 0; row < 2; ++row) {
        EXPECT_EQ(
            SetDIBitsToDevice(dc, 0, row, 4, 1, 0, row, row, 1, rows[row], &info, DIB_RGB_COLORS),
            1);
    }
    return CloseEnhMetaFile(dc);
}

std::vector<std::uint8_t> EmfBytes(HENHMETAFILE emf) {
    std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    EXPECT_EQ(GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data()), bytes.size());
    return bytes;
}

// GetWinMetaFileBits' copy, into a buffer of exactly the size that `size` says.
std::vector<std::uint8_t> WmfCopy(HENHMETAFILE emf, UINT size, int mapMode, HDC reference) {
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(GetWinMetaFileBits(emf, size, bytes.data(), mapMode, reference), size);
    return bytes;
}

// The conversion made from scratch on a picture that never kept one.
std::vector<std::uint8_t> FreshWmf(int mapMode, HDC reference) {
    HENHMETAFILE emf = Picture(0);
    const UINT n = GetWinMetaFileBits(emf, 0, nullptr, mapMode, reference);
    std::vector<std::uint8_t> bytes = WmfCopy(emf, n, mapMode, reference);
    DeleteEnhMetaFile(emf);
    return bytes;
}

TEST(ReserveRecording, SameBytesWhateverIsReserved) {
    HENHMETAFILE grown = Picture(0);
    ASSERT_NE(grown, nullptr);
    const std::vector<std::uint8_t> expected = EmfBytes(grown);
    DeleteEnhMetaFile(grown);
    // Too little, about right, and far more than a metafile can hold: only the room differs.
    for (std::uint64_t reserve : {std::uint64_t{8}, std::uint64_t{4096}, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(reserve);
        HENHMETAFILE reserved = Picture(reserve);
        ASSERT_NE(reserved, nullptr);
        EXPECT_EQ(EmfBytes(reserved), expected);
        DeleteEnhMetaFile(reserved);
    }
}

TEST(ReserveRecording, RefusesWhatIsNotAnOpenRecording) {
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(kavo::engine::ReserveRecording(memory, 4096));
    DeleteDC(memory);
    EXPECT_FALSE(kavo::engine::ReserveRecording(nullptr, 4096));
    EXPECT_FALSE(kavo::engine::ReserveRecording(memory, 4096));  // deleted: a stale handle

    const RECT frame{0, 0, 100, 100};
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HENHMETAFILE closed = CloseEnhMetaFile(recording);
    EXPECT_FALSE(kavo::engine::ReserveRecording(recording, 4096));
    DeleteEnhMetaFile(closed);
}

class KeptWinForm : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = CreateCompatibleDC(nullptr);
        kavo::engine::DeviceMetrics other;
        other.horzRes = 2048;
        other.vertRes = 1536;
        other.horzSize = 271;
        other.vertSize = 203;
        kavo::engine::SetDisplayMetricsForTesting(&other);
        other_ = CreateCompatibleDC(nullptr);
        kavo::engine::SetDisplayMetricsForTesting(nullptr);
        ASSERT_NE(display_, nullptr);
        ASSERT_NE(other_, nullptr);
    }
    void TearDown() override {
        DeleteDC(display_);
        DeleteDC(other_);
    }
    HDC display_ = nullptr, other_ = nullptr;
};

TEST_F(KeptWinForm, CopyAfterCountGivesTheConversionItAsksFor) {
    // The fixtures must differ, or the cases below could not tell a stale form from a fresh one.
    ASSERT_NE(FreshWmf(MM_ANISOTROPIC, display_), FreshWmf(MM_TEXT, display_));
    ASSERT_NE(FreshWmf(MM_ANISOTROPIC, display_), FreshWmf(MM_ANISOTROPIC, other_));

    // The reference DC of each call: a memory DC of the display, none (the display too), or a
    // memory DC of another display.
    enum Ref { kDisplay, kNone, kOther };
    struct Case {
        const char* what;
        int countMode;
        Ref countRef;
        int copyMode;
        Ref copyRef;
    };
    const Case cases[] = {
        {"same conversion", MM_ANISOTROPIC, kDisplay, MM_ANISOTROPIC, kDisplay},
        {"same metrics, one DC given and one not", MM_ANISOTROPIC, kNone, MM_ANISOTROPIC, kDisplay},
        {"other map mode", MM_ANISOTROPIC, kDisplay, MM_TEXT, kDisplay},
        {"other reference metrics", MM_ANISOTROPIC, kDisplay, MM_ANISOTROPIC, kOther},
    };
    auto dc = [&](Ref r) { return r == kDisplay ? display_ : r == kOther ? other_ : nullptr; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HENHMETAFILE emf = Picture(0);
        HDC countDc = dc(c.countRef), copyDc = dc(c.copyRef);
        ASSERT_NE(GetWinMetaFileBits(emf, 0, nullptr, c.countMode, countDc), 0u);
        const std::vector<std::uint8_t> expected = FreshWmf(c.copyMode, copyDc);
        EXPECT_EQ(WmfCopy(emf, static_cast<UINT>(expected.size()), c.copyMode, copyDc), expected);
        // A second copy, after the kept form was taken, converts again to the same bytes.
        EXPECT_EQ(WmfCopy(emf, static_cast<UINT>(expected.size()), c.copyMode, copyDc), expected);
        DeleteEnhMetaFile(emf);
    }
}

TEST_F(KeptWinForm, ShortBufferGetsNothingAndTheNextCopyStillWorks) {
    const std::vector<std::uint8_t> expected = FreshWmf(MM_ANISOTROPIC, display_);
    HENHMETAFILE emf = Picture(0);
    const UINT n = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, display_);
    ASSERT_EQ(n, expected.size());
    std::vector<std::uint8_t> shortBuffer(n - 1, 0xAB);
    EXPECT_EQ(GetWinMetaFileBits(emf, n - 1, shortBuffer.data(), MM_ANISOTROPIC, display_), 0u);
    EXPECT_EQ(shortBuffer, std::vector<std::uint8_t>(n - 1, 0xAB));
    EXPECT_EQ(WmfCopy(emf, n, MM_ANISOTROPIC, display_), expected);
    DeleteEnhMetaFile(emf);
}

TEST_F(KeptWinForm, CountsForTwoConversionsThenCopiesOfEach) {
    const std::vector<std::uint8_t> text = FreshWmf(MM_TEXT, display_);
    const std::vector<std::uint8_t> aniso = FreshWmf(MM_ANISOTROPIC, display_);
    HENHMETAFILE emf = Picture(0);
    EXPECT_EQ(GetWinMetaFileBits(emf, 0, nullptr, MM_TEXT, display_), text.size());
    EXPECT_EQ(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, display_), aniso.size());
    EXPECT_EQ(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, display_), aniso.size());
    EXPECT_EQ(WmfCopy(emf, static_cast<UINT>(text.size()), MM_TEXT, display_), text);
    EXPECT_EQ(WmfCopy(emf, static_cast<UINT>(aniso.size()), MM_ANISOTROPIC, display_), aniso);
    DeleteEnhMetaFile(emf);
}

TEST_F(KeptWinForm, DeletedPictureTakesItsKeptFormAlong) {
    HENHMETAFILE emf = Picture(0);
    ASSERT_NE(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, display_), 0u);
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    // The handle is gone with its form: neither a count nor a copy answers for it.
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, display_), 0u);
    EXPECT_EQ(GetWinMetaFileBits(emf, 4096, buffer.data(), MM_ANISOTROPIC, display_), 0u);
}

}  // namespace
