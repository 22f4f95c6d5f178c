// Bitmaps, brushes and the drawing calls of memory DCs: CreateDIBSection, CreateBitmap,
// CreateCompatibleBitmap, SelectObject, GetObject, GetDIBits, DeleteObject, CreateSolidBrush,
// GetStockObject, BitBlt, StretchBlt, PatBlt, FillRect, GetPixel and SetPixel.
//
// Selecting a bitmap into a memory DC gives the DC a raster device over the bitmap's pixels
// (raster_backend.h); from then on every call on the DC reaches the pixels as EMF records, as
// the calls of a recording reach its file. A bit-block transfer from another memory DC carries
// the source pixels in its record, as the platform records one.
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/geometry.h"
#include "platform/engine/limits.h"
#include "platform/engine/objects.h"
#include "platform/engine/raster_backend.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"

namespace kavo::engine {
namespace {

struct BitmapObject : HandleObject {
    int width = 0, height = 0, bitCount = 32;
    std::size_t stride = 0;
    bool bottomUp = false;
    bool dibSection = false;
    BITMAPINFOHEADER header{};
    std::vector<std::uint8_t> storage;

    std::mutex mutex;         // guards the two below
    bool selected = false;    // a bitmap is in at most one DC at a time
    Device* drawer = nullptr; // the device drawing into it, while selected

    PixelBuffer Buffer() {
        PixelBuffer b;
        b.bits = storage.data();
        b.width = width;
        b.height = height;
        b.bitCount = bitCount;
        b.stride = stride;
        b.bottomUp = bottomUp;
        return b;
    }
    // Makes the pixels current: what the DC's device drew is in `storage` afterwards.
    void Settle() {
        std::lock_guard<std::mutex> lock(mutex);
        if (drawer) drawer->Flush();
    }
    const std::uint8_t* Row(int y) const {
        return storage.data() + std::size_t(bottomUp ? height - 1 - y : y) * stride;
    }
    // 0x00RRGGBB of a pixel in top-down coordinates.
    std::uint32_t At(int x, int y) const {
        const std::uint8_t* p = Row(y) + std::size_t(x) * (bitCount / 8);
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
};

struct BrushObject : HandleObject {
    COLORREF color = 0;
    int stock = -1;  // a stock object's number (brushes, pens, fonts), or -1
};

// What a memory DC holds beyond its device's state.
struct Selection : HandleObject {
    std::shared_ptr<BitmapObject> bitmap;
    HGDIOBJ bitmapHandle = nullptr;
    ~Selection() override {
        if (!bitmap) return;
        std::lock_guard<std::mutex> lock(bitmap->mutex);
        bitmap->selected = false;
        bitmap->drawer = nullptr;
    }
};

std::shared_ptr<DcObject> FindDc(HDC hdc) {
    return Find<DcObject>(HandleKind::Dc, hdc);
}

std::shared_ptr<BitmapObject> FindBitmap(const void* h) {
    return Find<BitmapObject>(HandleKind::Bitmap, h);
}

std::shared_ptr<BrushObject> FindBrush(const void* h) {
    return Find<BrushObject>(HandleKind::Brush, h);
}

// The handle of stock object `number`, registered on first use and never released.
HGDIOBJ StockHandle(int number) {
    static std::mutex mutex;
    static HGDIOBJ handles[DC_PEN + 1] = {};
    if (number < 0 || number > DC_PEN || number == 9) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!handles[number]) {
        auto b = std::make_shared<BrushObject>();
        b->stock = number;
        handles[number] = reinterpret_cast<HGDIOBJ>(RegisterHandle(HandleKind::Brush, b));
    }
    return handles[number];
}

// The 1 x 1 bitmap a memory DC holds before the caller selects one.
HGDIOBJ DefaultBitmap() {
    static HGDIOBJ handle = [] {
        auto b = std::make_shared<BitmapObject>();
        b->width = b->height = 1;
        b->stride = 4;
        b->storage.assign(4, 0);
        return reinterpret_cast<HGDIOBJ>(RegisterHandle(HandleKind::Bitmap, b));
    }();
    return handle;
}

HBITMAP MakeBitmap(int width, int height, int bitCount, bool bottomUp, bool dib,
                   const BITMAPINFOHEADER* header) {
    if (width <= 0 || height <= 0 || width > limits::kMaxBitmapDimension ||
        height > limits::kMaxBitmapDimension || (bitCount != 24 && bitCount != 32)) {
        return nullptr;
    }
    auto b = std::make_shared<BitmapObject>();
    b->width = width;
    b->height = height;
    b->bitCount = bitCount;
    // DIB rows are padded to 32 bits; 32-bit rows need no padding either way.
    b->stride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
    const std::uint64_t bytes = std::uint64_t(b->stride) * std::uint64_t(height);
    if (bytes > limits::kMaxBitmapBytes) return nullptr;
    b->bottomUp = bottomUp;
    b->dibSection = dib;
    if (header) b->header = *header;
    try {
        b->storage.assign(std::size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return reinterpret_cast<HBITMAP>(RegisterHandle(HandleKind::Bitmap, std::move(b)));
}

// Finishes one call on a DC: a device drawing into a bitmap writes its pixels through.
void Done(DcObject& dc) {
    if (dc.device) dc.device->Flush();
}

Selection& SelectionOf(DcObject& dc) {
    if (!dc.selection) dc.selection = std::make_shared<Selection>();
    return static_cast<Selection&>(*dc.selection);
}

std::shared_ptr<BitmapObject> SelectedBitmap(DcObject& dc) {
    return dc.selection ? static_cast<Selection&>(*dc.selection).bitmap : nullptr;
}

// A record built in memory.
struct Record {
    std::vector<std::uint8_t> b;
    Record(std::uint32_t type, std::size_t size) : b(size, 0) {
        Put32(b.data(), type);
        Put32(b.data() + 4, std::uint32_t(size));
    }
    Record& U32(std::size_t at, std::uint32_t v) {
        Put32(b.data() + at, v);
        return *this;
    }
    Record& S32(std::size_t at, std::int32_t v) { return U32(at, std::uint32_t(v)); }
    void To(Device& d) { d.Emit(b.data(), std::uint32_t(b.size())); }
};

// EMR_BITBLT / EMR_STRETCHBLT: the destination, the operation, and (when `src` is given) the
// source pixels of (sx, sy, sw, sh) as a top-down 32-bit DIB of the record.
bool EmitBlt(Device& d, int x, int y, int w, int h, BitmapObject* src, int sx, int sy, int sw,
             int sh, DWORD rop, bool stretch, COLORREF srcBk) {
    std::uint64_t bits = 0;
    if (src) {
        if (sw <= 0 || sh <= 0) return false;
        bits = std::uint64_t(sw) * std::uint64_t(sh) * 4;
        if (bits > limits::kMaxRecordBytes) return false;
    }
    const std::size_t fixed = stretch ? 108 : 100;
    const std::size_t info = src ? 40 : 0;
    Record r(stretch ? EMR_STRETCHBLT : EMR_BITBLT, fixed + info + std::size_t(bits));
    r.S32(24, x).S32(28, y).S32(32, w).S32(36, h).U32(40, rop);
    const float one = 1.0f;
    std::memcpy(r.b.data() + 52, &one, 4);  // xformSrc: identity
    std::memcpy(r.b.data() + 64, &one, 4);
    r.U32(76, srcBk);
    if (src) {
        r.U32(80, DIB_RGB_COLORS).U32(84, std::uint32_t(fixed)).U32(88, 40);
        r.U32(92, std::uint32_t(fixed + info)).U32(96, std::uint32_t(bits));
        if (stretch) r.S32(100, sw).S32(104, sh);
        std::uint8_t* hdr = r.b.data() + fixed;
        Put32(hdr, 40);
        Put32(hdr + 4, std::uint32_t(sw));
        Put32(hdr + 8, std::uint32_t(-sh));  // top-down
        Put16(hdr + 12, 1);
        Put16(hdr + 14, 32);
        Put32(hdr + 20, std::uint32_t(bits));
        std::uint8_t* out = hdr + 40;
        for (int row = 0; row < sh; ++row) {
            for (int col = 0; col < sw; ++col, out += 4) {
                const int px = sx + col, py = sy + row;
                const std::uint32_t v =
                    px >= 0 && py >= 0 && px < src->width && py < src->height ? src->At(px, py) : 0;
                Put32(out, v);
            }
        }
    } else if (stretch) {
        r.S32(100, w).S32(104, h);
    }
    r.To(d);
    return true;
}

POINT ToDevice(Device& d, int x, int y) {
    double dx, dy;
    d.State().WorldToDevice().Apply(x, y, &dx, &dy);
    return {RoundToLong(dx), RoundToLong(dy)};
}

bool UsesSource(DWORD rop) {
    const unsigned i = (rop >> 16) & 0xFF;
    return ((i >> 2) & 0x33) != (i & 0x33);
}

BOOL Transfer(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
              int ySrc, int wSrc, int hSrc, DWORD rop, bool stretch) {
    auto dst = FindDc(hdcDest);
    if (!dst || !dst->device) return FALSE;
    if (!UsesSource(rop)) {
        const BOOL ok = EmitBlt(*dst->device, xDest, yDest, wDest, hDest, nullptr, 0, 0, 0, 0, rop,
                                false, 0)
                            ? TRUE
                            : FALSE;
        Done(*dst);
        return ok;
    }
    auto src = FindDc(hdcSrc);
    if (!src || !src->device) return FALSE;
    auto bitmap = SelectedBitmap(*src);
    if (!bitmap) return FALSE;
    bitmap->Settle();
    // The source rectangle in the source bitmap's pixels, made positive; a mirrored source
    // mirrors the destination instead.
    const POINT a = ToDevice(*src->device, xSrc, ySrc);
    const POINT b = ToDevice(*src->device, xSrc + wSrc, ySrc + hSrc);
    const int sx = std::min(a.x, b.x), sy = std::min(a.y, b.y);
    const int sw = std::abs(b.x - a.x), sh = std::abs(b.y - a.y);
    if ((b.x < a.x) != (wDest < 0)) {
        xDest += wDest;
        wDest = -wDest;
    }
    if ((b.y < a.y) != (hDest < 0)) {
        yDest += hDest;
        hDest = -hDest;
    }
    if (wDest < 0) {
        xDest += wDest;
        wDest = -wDest;
    }
    if (hDest < 0) {
        yDest += hDest;
        hDest = -hDest;
    }
    const BOOL ok = EmitBlt(*dst->device, xDest, yDest, wDest, hDest, bitmap.get(), sx, sy, sw, sh,
                            rop, stretch, src->device->State().Current().bkColor)
                        ? TRUE
                        : FALSE;
    Done(*dst);
    return ok;
}

void EmitSelect(Device& d, std::uint32_t index) {
    Record(EMR_SELECTOBJECT, 12).U32(8, index).To(d);
}

// Creates the brush in the device's table and answers its index, 0 when there is no room.
std::uint32_t EmitBrush(Device& d, COLORREF color) {
    const std::uint32_t index = d.AllocObjectIndex();
    if (index) Record(EMR_CREATEBRUSHINDIRECT, 24).U32(8, index).U32(12, 0).U32(16, color).To(d);
    return index;
}

}  // namespace
}  // namespace kavo::engine

using namespace kavo::engine;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset) {
    (void)offset;
    if (ppvBits) *ppvBits = nullptr;
    if (hdc && !FindDc(hdc)) return nullptr;
    if (!pbmi || hSection || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < 40 || h.biPlanes != 1) return nullptr;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32))
        return nullptr;
    if (h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
    HBITMAP bm = MakeBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount,
                            h.biHeight > 0, true, &h);
    if (bm && ppvBits) *ppvBits = FindBitmap(bm)->storage.data();
    return bm;
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    if (nPlanes != 1 || nBitCount != 32) return nullptr;
    HBITMAP bm = MakeBitmap(nWidth, nHeight, 32, false, false, nullptr);
    if (bm && lpBits) {
        auto b = FindBitmap(bm);
        std::memcpy(b->storage.data(), lpBits, b->storage.size());
    }
    return bm;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (!FindDc(hdc)) return nullptr;
    // Every DC of this platform is a 32-bit colour device, memory DCs included.
    return MakeBitmap(cx, cy, 32, false, false, nullptr);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<BrushObject>();
    b->color = color;
    return reinterpret_cast<HBRUSH>(RegisterHandle(HandleKind::Brush, std::move(b)));
}

HGDIOBJ GetStockObject(int i) {
    return StockHandle(i);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device || !h) return nullptr;
    if (auto brush = FindBrush(h)) {
        Device& d = *dc->device;
        const std::uint32_t previous = d.State().Current().brush;
        if (brush->stock >= 0) {
            EmitSelect(d, ENHMETA_STOCK_OBJECT | std::uint32_t(brush->stock));
        } else {
            const std::uint32_t index = EmitBrush(d, brush->color);
            if (!index) return nullptr;
            EmitSelect(d, index);
        }
        // A brush this call created for an earlier selection goes with it.
        if (!(previous & ENHMETA_STOCK_OBJECT)) Record(EMR_DELETEOBJECT, 12).U32(8, previous).To(d);
        return StockHandle(WHITE_BRUSH);
    }
    auto bitmap = FindBitmap(h);
    if (!bitmap || dc->kind != DcObject::Kind::Memory) return nullptr;
    Selection& sel = SelectionOf(*dc);
    if (sel.bitmap == bitmap) return h;
    {
        std::lock_guard<std::mutex> lock(bitmap->mutex);
        if (bitmap->selected) return nullptr;
        bitmap->selected = true;
    }
    HGDIOBJ previous = sel.bitmapHandle ? sel.bitmapHandle : DefaultBitmap();
    const DeviceMetrics metrics = dc->device->Metrics();
    // The DC starts drawing into the new bitmap with a new device (the old one, if it drew into
    // the previous bitmap, writes it through as it goes).
    std::unique_ptr<Device> device;
    if (RasterFactory factory = FindRasterFactory()) device = factory(bitmap->Buffer(), metrics);
    if (sel.bitmap) {
        std::lock_guard<std::mutex> lock(sel.bitmap->mutex);
        sel.bitmap->selected = false;
        sel.bitmap->drawer = nullptr;
    }
    if (device) dc->device = std::move(device);
    {
        std::lock_guard<std::mutex> lock(bitmap->mutex);
        bitmap->drawer = dc->device.get();
    }
    sel.bitmap = bitmap;
    sel.bitmapHandle = h;
    return previous;
}

BOOL DeleteObject(HGDIOBJ ho) {
    if (!ho) return FALSE;
    if (auto brush = FindBrush(ho)) {
        if (brush->stock >= 0) return TRUE;  // stock objects are never deleted
        return UnregisterHandle(HandleKind::Brush, reinterpret_cast<std::uintptr_t>(ho)) ? TRUE
                                                                                       : FALSE;
    }
    auto bitmap = FindBitmap(ho);
    if (!bitmap || ho == DefaultBitmap()) return FALSE;
    {
        std::lock_guard<std::mutex> lock(bitmap->mutex);
        if (bitmap->selected) return FALSE;  // as the platform: not while a DC holds it
    }
    return UnregisterHandle(HandleKind::Bitmap, reinterpret_cast<std::uintptr_t>(ho)) ? TRUE
                                                                                     : FALSE;
}

int GetObject(HGDIOBJ h, int c, void* pv) {
    auto bitmap = FindBitmap(h);
    if (!bitmap) return 0;
    const bool dib = bitmap->dibSection && c >= int(sizeof(DIBSECTION));
    const int size = dib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    if (!pv) return bitmap->dibSection ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    if (c < int(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height;
    bm.bmWidthBytes = LONG(bitmap->stride);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(bitmap->bitCount);
    bm.bmBits = bitmap->dibSection ? bitmap->storage.data() : nullptr;
    if (!dib) {
        std::memcpy(pv, &bm, sizeof bm);
        return size;
    }
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = bitmap->header;
    ds.dsBmih.biSizeImage = DWORD(bitmap->storage.size());
    std::memcpy(pv, &ds, sizeof ds);
    return size;
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi,
              UINT usage) {
    if (!FindDc(hdc) || !lpbmi || usage != DIB_RGB_COLORS) return 0;
    auto bitmap = FindBitmap(hbm);
    if (!bitmap) return 0;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (h.biSize < 40) return 0;
    if (!lpvBits) {
        // The caller asks what the bitmap is: its size and its own depth, bottom-up.
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bitmap->bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(bitmap->stride * std::size_t(bitmap->height));
        return 1;
    }
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB) return 0;
    if (h.biWidth != bitmap->width) return 0;
    const bool topDown = h.biHeight < 0;
    bitmap->Settle();
    const std::size_t stride = ((std::size_t(bitmap->width) * h.biBitCount + 31) / 32) * 4;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(start) + cLines, bitmap->height);
    if (start >= end) return 0;
    auto* out = static_cast<std::uint8_t*>(lpvBits);
    int copied = 0;
    // Scan line n counts from the bottom of a bottom-up DIB and from the top of a top-down one.
    for (std::uint64_t scan = start; scan < end; ++scan, ++copied) {
        const int y = topDown ? int(scan) : bitmap->height - 1 - int(scan);
        std::uint8_t* row = out + std::size_t(scan - start) * stride;
        for (int x = 0; x < bitmap->width; ++x) {
            const std::uint32_t v = bitmap->At(x, y);
            std::uint8_t* p = row + std::size_t(x) * (h.biBitCount / 8);
            p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16);
            if (h.biBitCount == 32) p[3] = 0;
        }
    }
    return copied;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return Transfer(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, false);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop) {
    return Transfer(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, true);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    if (UsesSource(rop)) return FALSE;
    return Transfer(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, false);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    auto dc = FindDc(hDC);
    auto brush = FindBrush(hbr);
    if (!dc || !dc->device || !lprc || !brush) return 0;
    Device& d = *dc->device;
    const std::uint32_t previous = d.State().Current().brush;
    std::uint32_t temporary = 0;
    if (brush->stock >= 0) {
        EmitSelect(d, ENHMETA_STOCK_OBJECT | std::uint32_t(brush->stock));
    } else {
        temporary = EmitBrush(d, brush->color);
        if (!temporary) return 0;
        EmitSelect(d, temporary);
    }
    // FillRect paints the rectangle as given, right and bottom edges excluded, whatever the
    // DC's raster operation.
    EmitBlt(d, lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top, nullptr,
            0, 0, 0, 0, PATCOPY, false, 0);
    EmitSelect(d, previous);
    if (temporary) Record(EMR_DELETEOBJECT, 12).U32(8, temporary).To(d);
    Done(*dc);
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device) return CLR_INVALID;
    Record(EMR_SETPIXELV, 20).S32(8, x).S32(12, y).U32(16, color & 0xFFFFFF).To(*dc->device);
    Done(*dc);
    return GetPixel(hdc, x, y);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device) return CLR_INVALID;
    auto bitmap = SelectedBitmap(*dc);
    if (!bitmap) return CLR_INVALID;
    bitmap->Settle();
    const POINT p = ToDevice(*dc->device, x, y);
    if (p.x < 0 || p.y < 0 || p.x >= bitmap->width || p.y >= bitmap->height) return CLR_INVALID;
    const std::uint32_t v = bitmap->At(p.x, p.y);
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}
