// NormalizeEnhMetaFile: a frame for every picture, and the page size the frame has at the load
// resolution.
#include "load/normalize.h"

#include <cmath>
#include <cstring>

#include "load/load_buffer.h"

namespace {

constexpr double kHimetricPerInch = 2540.0;
// Hundredths of a millimetre given to one device unit of the bounds when a frame is rebuilt.
constexpr std::int64_t kHimetricPerDeviceUnit = 31;
constexpr std::size_t kBoundsOffset = 8;
constexpr std::size_t kFrameOffset = 24;
constexpr std::size_t kRectsEnd = kFrameOffset + sizeof(RECTL);

bool NonEmpty(const RECTL& r) {
    return r.left < r.right && r.top < r.bottom;
}

bool ReadRects(HENHMETAFILE handle, RECTL& bounds, RECTL& frame) {
    const UINT bytes = GetEnhMetaFileHeader(handle, 0, nullptr);
    if (bytes < kRectsEnd) return false;
    LoadBuffer block(bytes);
    if (!block) return false;
    if (GetEnhMetaFileHeader(handle, bytes, reinterpret_cast<ENHMETAHEADER*>(block.data())) == 0) {
        return false;
    }
    std::memcpy(&bounds, block.data() + kBoundsOffset, sizeof bounds);
    std::memcpy(&frame, block.data() + kFrameOffset, sizeof frame);
    return true;
}

// The bounds in hundredths of a millimetre; false when a coordinate leaves 32 bits.
bool FrameFromBounds(const RECTL& bounds, RECTL& frame) {
    const LONG in[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    LONG out[4];
    for (int i = 0; i < 4; ++i) {
        const std::int64_t v = std::int64_t{in[i]} * kHimetricPerDeviceUnit;
        if (v < INT32_MIN || v > INT32_MAX) return false;
        out[i] = static_cast<LONG>(v);
    }
    frame = {out[0], out[1], out[2], out[3]};
    return true;
}

// Plays the picture into a new recording whose frame is the given one, at its own bounds, and
// replaces it. The old picture is gone either way; false leaves a null handle.
bool Rerecord(HENHMETAFILE& handle, const RECTL& bounds, const RECTL& frame) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    if (dc) PlayEnhMetaFile(dc, handle, &bounds);
    DeleteEnhMetaFile(handle);
    handle = dc ? CloseEnhMetaFile(dc) : nullptr;
    return handle != nullptr;
}

// One side of the page: extent x (resolution / 2540), truncated toward zero. False when the
// extent or the result leaves the non-negative 32-bit range, or the resolution is negative or
// not a number: such a page has no size the host's unsigned fields could hold.
bool PixelsOf(LONG low, LONG high, double resolution, std::int32_t& pixels) {
    const std::int64_t extent = std::int64_t{high} - low;
    if (extent > INT32_MAX) return false;
    if (!(resolution >= 0.0)) return false;
    const double value = static_cast<double>(extent) * (resolution / kHimetricPerInch);
    if (!(value < 2147483648.0)) return false;
    pixels = static_cast<std::int32_t>(value);
    return pixels >= 0;
}

}  // namespace

bool NormalizeEnhMetaFile(HENHMETAFILE& handle, glib::WMFLoad* options, PageSize& size) {
    if (!handle) return false;
    RECTL bounds, frame;
    if (!ReadRects(handle, bounds, frame)) return false;
    const LoadResolution resolution = ResolutionOf(options);
    if (!NonEmpty(frame)) {
        if (!NonEmpty(bounds)) return false;
        RECTL rebuilt;
        if (!FrameFromBounds(bounds, rebuilt)) return false;
        if (!Rerecord(handle, bounds, rebuilt)) return false;
        frame = rebuilt;
    }
    PageSize result;
    if (!PixelsOf(frame.left, frame.right, resolution.x, result.width)) return false;
    if (!PixelsOf(frame.top, frame.bottom, resolution.y, result.height)) return false;
    size = result;
    return true;
}
