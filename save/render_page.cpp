#include "save/render_page.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "pixel/scanline_converter.h"
#include "platform/reserve_recording.h"
#include "save/progress.h"

namespace kavo::save {
namespace {

// An open recording is closed and its picture deleted unless the caller took the picture.
class Recording {
  public:
    explicit Recording(const RECT& frame)
        : dc_(CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr)) {}
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording() {
        if (dc_) DeleteEnhMetaFile(CloseEnhMetaFile(dc_));
    }
    HDC dc() const { return dc_; }
    HENHMETAFILE Close() {
        HDC dc = dc_;
        dc_ = nullptr;
        return CloseEnhMetaFile(dc);
    }

  private:
    HDC dc_;
};

constexpr std::int64_t kMaxFrameUnits = std::numeric_limits<LONG>::max();

bool DrawableDepth(std::int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32 || bits == 64;
}

}  // namespace

PageFit CheckBitmapPage(const ImagePage& page) {
    if (!DrawableDepth(page.bitsPerPixel)) return PageFit::kDepth;
    // Every one of these is a 32-bit quantity on the way: the frame's edges, the pixel count
    // that sets the progress steps, and the strides of the rows read and drawn.
    const std::int64_t w = page.width, h = page.height;
    if (31 * w > kMaxFrameUnits || 31 * h > kMaxFrameUnits) return PageFit::kSize;
    if (w * h > 0xFFFFFFFFll) return PageFit::kSize;
    if (pixel::RowStride(page.bitsPerPixel, static_cast<std::int32_t>(w), true) < 0 ||
        pixel::RowStride(32, static_cast<std::int32_t>(w), true) < 0) {
        return PageFit::kSize;
    }
    return PageFit::kDrawable;
}

std::int32_t PelsPerMeter(double resolution, double other) {
    const double dpi = resolution > 0 ? resolution : other > 0 ? other : 72.0;
    const double ppm = std::round(dpi / 0.0254);
    return ppm < 2147483647.0 ? static_cast<std::int32_t>(ppm) : 2147483647;
}

std::uint32_t RowsPerStep(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t pixels = width * height;  // checked to fit by CheckBitmapPage
    const std::uint32_t steps = ProgressStepCount(pixels);
    return steps && width ? (pixels / steps) / width : 0;
}

HENHMETAFILE RenderBitmapPage(const ImagePage& page, HostIo* io,
                              const glib::BaseFormatDesc& options) {
    if (CheckBitmapPage(page) != PageFit::kDrawable) return nullptr;
    const auto width = static_cast<std::int32_t>(page.width);
    const auto height = static_cast<std::int32_t>(page.height);

    Recording recording(RECT{0, 0, 31 * width, 31 * height});
    if (!recording.dc()) return nullptr;

    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows run top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biXPelsPerMeter = PelsPerMeter(options.resolutionX, options.resolutionY);
    info.bmiHeader.biYPelsPerMeter = PelsPerMeter(options.resolutionY, options.resolutionX);
    SetStretchBltMode(recording.dc(), COLORONCOLOR);
    // One EMR_SETDIBITSTODEVICE per row: its fixed part, the bitmap header and the 32-bit row.
    // Known up front, so the recording's output is had in one piece rather than by doublings,
    // each of which copies all the rows drawn so far.
    constexpr std::uint64_t kRowRecordOverhead = 76 + sizeof(BITMAPINFOHEADER);
    kavo::engine::ReserveRecording(
        recording.dc(),
        std::uint64_t{page.height} *
            (kRowRecordOverhead + static_cast<std::uint64_t>(pixel::RowStride(32, width, true))));

    const std::uint32_t rowsPerStep =
        io->progressCallback ? RowsPerStep(page.width, page.height) : 0;
    ProgressRecord record(page.height, io->progressData, "metafile creating...");
    if (rowsPerStep) io->progressCallback(&record);

    bool stopped = false;
    {
        pixel::ScanlineConverter converter(page.pixels, width, height, page.bitsPerPixel,
                                           page.palette, 32, false, false, true, true, 1);
        for (std::int32_t row = 0; row < height; ++row) {
            if (rowsPerStep && static_cast<std::uint32_t>(row) % rowsPerStep == 0) {
                record.current = row + 1;
                if (!io->progressCallback(&record)) {
                    stopped = true;
                    break;
                }
            }
            const std::uint8_t* bits = converter.ConvertRow(row);
            // A row the platform does not draw is a picture without it: fail rather than save
            // a page with rows missing.
            if (!bits ||
                SetDIBitsToDevice(recording.dc(), 0, row, page.width, 1, 0, row,
                                  static_cast<UINT>(row), 1, bits, &info, DIB_RGB_COLORS) != 1) {
                stopped = true;
                break;
            }
        }
    }
    if (rowsPerStep) {
        record.current = -2;
        io->progressCallback(&record);
    }

    HENHMETAFILE picture = recording.Close();
    if (stopped && picture) {
        DeleteEnhMetaFile(picture);
        return nullptr;
    }
    return picture;
}

}  // namespace kavo::save
