// LoadPlaceableMetaFile: a Windows metafile behind the 22-byte placeable header, played into a
// recording mapped from the header's bounding box and the screen's metrics. A header that does
// not hold (wrong checksum), or a metafile that cannot be played that way, falls back to the
// plain conversion of the metafile behind the header.
#include <cstring>

#include "foundation/placeable_header.h"
#include "load/load_buffer.h"
#include "load/loaders.h"
#include "load/normalize.h"
#include "load/win_meta_pict.h"

namespace {

constexpr std::uint32_t kPlaceableHeader = gen::kPlaceableHeaderBytes;
// The file is read to this offset of the buffer, so that the metafile behind the header starts
// 4-aligned (2 + 22 = 24).
constexpr std::size_t kLead = 2;
// Zero bytes after the file's last byte, handed over with the metafile.
constexpr std::uint32_t kTrail = 4;
constexpr int kDefaultUnitsPerInch = 72;
// Up to this size in screen pixels the picture is recorded at twice its size.
constexpr int kDoublingLimit = 16383;
constexpr std::int64_t kHimetricPerMillimetre = 100;

using gen::Get16;
using gen::GetS16;

struct Placement {
    int left, top, right, bottom;
    int units;
};

Placement PlacementOf(const unsigned char* header) {
    Placement p{GetS16(header + 6), GetS16(header + 8), GetS16(header + 10), GetS16(header + 12),
                Get16(header + 14)};
    if (p.units == 0) p.units = kDefaultUnitsPerInch;
    return p;
}

// The screen DC, released on every path.
class ScreenDc {
  public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    HDC get() const { return dc_; }

  private:
    HDC dc_;
};

// A Windows metafile handle, deleted on every path.
class WinMetaFile {
  public:
    WinMetaFile(const BYTE* bytes, UINT count) : handle_(SetMetaFileBitsEx(count, bytes)) {}
    WinMetaFile(const WinMetaFile&) = delete;
    WinMetaFile& operator=(const WinMetaFile&) = delete;
    ~WinMetaFile() {
        if (handle_) DeleteMetaFile(handle_);
    }
    HMETAFILE get() const { return handle_; }

  private:
    HMETAFILE handle_;
};

// 100 x pixels x millimetres / pixels-per-screen, when it fits a coordinate.
bool HimetricOf(int pixels, int millimetres, int resolution, LONG& out) {
    const std::int64_t scaled = std::int64_t{pixels} * kHimetricPerMillimetre;
    if (scaled < INT32_MIN || scaled > INT32_MAX) return false;
    out = MulDiv(static_cast<int>(scaled), millimetres, resolution);
    return true;
}

enum class Outcome { kPlayed, kFallback };

// Steps that may send the load to the fallback answer kFallback with nothing left to release;
// once the recording stands, the outcome is kPlayed with whatever picture resulted (null when
// playing failed).
Outcome PlayPlaceable(const unsigned char* file, const BYTE* wmf, UINT wmfBytes,
                      HENHMETAFILE& result) {
    result = nullptr;
    if (!gen::PlaceableChecksumHolds(file)) return Outcome::kFallback;
    WinMetaFile metafile(wmf, wmfBytes);
    if (!metafile.get()) return Outcome::kFallback;
    ScreenDc screen;
    if (!screen.get()) return Outcome::kFallback;

    const Placement p = PlacementOf(file);
    const int logX = GetDeviceCaps(screen.get(), LOGPIXELSX);
    const int logY = GetDeviceCaps(screen.get(), LOGPIXELSY);
    const int horzSize = GetDeviceCaps(screen.get(), HORZSIZE);
    const int vertSize = GetDeviceCaps(screen.get(), VERTSIZE);
    const int horzRes = GetDeviceCaps(screen.get(), HORZRES);
    const int vertRes = GetDeviceCaps(screen.get(), VERTRES);

    // Screen pixels of the picture. Differences of 16-bit coordinates always fit an int.
    int cx = MulDiv(p.right - p.left, logX, p.units);
    int cy = MulDiv(p.bottom - p.top, logY, p.units);
    if (cx <= kDoublingLimit && cy <= kDoublingLimit) {
        cx *= 2;
        cy *= 2;
    }

    RECT frame{0, 0, 0, 0};
    if (!HimetricOf(cx, horzSize, horzRes, frame.right) ||
        !HimetricOf(cy, vertSize, vertRes, frame.bottom)) {
        return Outcome::kFallback;
    }
    HDC dc = CreateEnhMetaFileA(screen.get(), nullptr, &frame, nullptr);
    if (!dc) return Outcome::kFallback;

    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, p.left, p.top, nullptr);
    SetWindowExtEx(dc, p.right - p.left, p.bottom - p.top, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, cx, cy, nullptr);
    const bool played = PlayMetaFile(dc, metafile.get()) != FALSE;
    HENHMETAFILE recorded = CloseEnhMetaFile(dc);
    if (played) {
        result = recorded;
    } else if (recorded) {
        DeleteEnhMetaFile(recorded);
    }
    return Outcome::kPlayed;
}

}  // namespace

HENHMETAFILE LoadPlaceableMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size) {
    HENHMETAFILE result = nullptr;
    try {
        const std::uint32_t total = stream->Size();
        // Without a whole header there is neither a checksum to test nor a metafile behind it.
        if (total < kPlaceableHeader) throw 0;
        LoadBuffer buffer(std::size_t{total} + kLead + kTrail);
        if (!buffer) throw 0;
        unsigned char* file = buffer.data() + kLead;
        std::memset(file + total, 0, kTrail);
        if (stream->Read(file, total, 1) != 1) throw 0;

        const BYTE* wmf = file + kPlaceableHeader;
        const UINT wmfBytes = total - kPlaceableHeader + kTrail;
        if (PlayPlaceable(file, wmf, wmfBytes, result) == Outcome::kFallback) {
            return ConvertWinMetaFile(wmf, wmfBytes, options, size);
        }
        if (result && !NormalizeEnhMetaFile(result, options, size)) {
            if (result) DeleteEnhMetaFile(result);
            result = nullptr;
        }
    } catch (...) {
        if (result) DeleteEnhMetaFile(result);
        return nullptr;
    }
    return result;
}
