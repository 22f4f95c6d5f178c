// The device-context calls of the platform interface. Each drawing or state call becomes the EMF
// record the platform's recorder writes for it and goes to the DC's device: a recording writes
// it, the screen and memory DCs only keep the state it sets.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dib/dib.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/emf_player.h"
#include "platform/engine/emf_recorder.h"
#include "platform/engine/geometry.h"
#include "platform/engine/limits.h"
#include "platform/engine/objects.h"
#include "platform/engine/state_device.h"
#include "platform/gdi.h"
#include "platform/reserve_recording.h"

namespace kavo::engine {
namespace {

// The returned pointer shares ownership, so a DC stays alive for the rest of a call even after its
// handle is unregistered; CloseEnhMetaFile depends on that. An unknown handle yields null, which
// callers test before touching the device.
std::shared_ptr<DcObject> FindDc(HDC hdc) {
    return Find<DcObject>(HandleKind::Dc, hdc);
}

// Takes over the device and hands the DC to the handle table, whose handle is what the platform
// caller sees. The kind set here later decides which call may end the DC.
HDC RegisterDc(DcObject::Kind kind, std::unique_ptr<Device> device) {
    auto dc = std::make_shared<DcObject>();
    dc->kind = kind;
    dc->device = std::move(device);
    return reinterpret_cast<HDC>(RegisterHandle(HandleKind::Dc, std::move(dc)));
}

// A record of fixed size built on the stack.
template <std::size_t N>
struct Rec {
    // Zero-filled, so a field that no setter touches is written as 0.
    std::uint8_t b[N] = {};
    explicit Rec(std::uint32_t type) {
        // EMF records are counted in whole 32-bit words and start with type and size, hence a
        // multiple of 4 and at least 8 bytes.
        static_assert(N % 4 == 0 && N >= 8);
        Put32(b, type);
        Put32(b + 4, N);
    }
    // The offset counts from the start of the record, so the first payload field is at 8, and off
    // + 4 must not exceed N. Returning the record lets a call chain its fields and finish with To.
    Rec& At(std::size_t off, std::uint32_t v) {
        Put32(b + off, v);
        return *this;
    }
    Rec& AtS(std::size_t off, std::int32_t v) { return At(off, static_cast<std::uint32_t>(v)); }
    // Copies the float's bit pattern as it stands; passing the value through At would convert it
    // to an integer and lose the fraction.
    Rec& AtF(std::size_t off, float v) {
        std::memcpy(b + off, &v, 4);
        return *this;
    }
    void To(Device& d) { d.Emit(b, N); }
};

// Runs f on the DC's device and passes its result on, or returns FALSE when the handle has no DC
// or no device. The local pointer keeps the device alive until f returns.
template <class F>
BOOL WithDevice(HDC hdc, F&& f) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device) return FALSE;
    return f(*dc->device);
}

// Poly records: the 16-bit form when every point fits, as the platform writes them.
BOOL EmitPoly(HDC hdc, std::uint32_t type32, std::uint32_t type16, const POINT* apt,
              std::uint64_t cpt) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (!apt) return FALSE;
        // One point outside the 16-bit range makes the whole record use the 32-bit form, and the
        // scan stops there. With (10, 20) and (40000, 0) the second point decides it.
        bool small = true;
        for (std::uint64_t i = 0; i < cpt && small; ++i) {
            small = apt[i].x >= INT16_MIN && apt[i].x <= INT16_MAX && apt[i].y >= INT16_MIN &&
                    apt[i].y <= INT16_MAX;
        }
        // 28 bytes are type and size (8), bounds (16) and point count (4). Three points take 40
        // bytes in the 16-bit form and 52 in the 32-bit one. The sum is 64-bit, so a large count
        // cannot wrap past the limit check.
        const std::uint64_t size = 28 + cpt * (small ? 4 : 8);
        if (size > limits::kMaxMetafileBytes) return FALSE;
        ByteWriter w;
        w.reserve(static_cast<std::size_t>(size));
        w.U32(small ? type16 : type32);
        w.U32(static_cast<std::uint32_t>(size));
        w.Zeros(16);  // rclBounds: the recorder computes them
        w.U32(static_cast<std::uint32_t>(cpt));
        for (std::uint64_t i = 0; i < cpt; ++i) {
            if (small) {
                w.S16(static_cast<std::int16_t>(apt[i].x));
                w.S16(static_cast<std::int16_t>(apt[i].y));
            } else {
                w.S32(apt[i].x);
                w.S32(apt[i].y);
            }
        }
        d.Emit(w.data(), static_cast<std::uint32_t>(w.size()));
        return TRUE;
    });
}

// The longest bitmap header there is (BITMAPV5HEADER).
constexpr std::uint32_t kMaxDibHeader = 124;

}  // namespace
}  // namespace kavo::engine

using namespace kavo::engine;

HDC GetDC(HWND hWnd) {
    if (hWnd != nullptr) return nullptr;  // there are no windows
    // Each call registers a new DC with its own state, so two callers do not see each other's
    // settings.
    return RegisterDc(DcObject::Kind::Display, std::make_unique<StateDevice>(DisplayMetrics()));
}

int ReleaseDC(HWND hWnd, HDC hDC) {
    if (hWnd != nullptr) return 0;
    auto dc = FindDc(hDC);
    // Only handles from GetDC end here; memory and recording DCs are refused, just as DeleteDC
    // refuses a screen DC.
    if (!dc || dc->kind != DcObject::Kind::Display) return 0;
    return UnregisterHandle(HandleKind::Dc, reinterpret_cast<std::uintptr_t>(hDC)) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC hdc) {
    // A null reference DC means the screen's metrics are used.
    DeviceMetrics m = DisplayMetrics();
    if (hdc) {
        auto dc = FindDc(hdc);
        if (!dc || !dc->device) return nullptr;
        m = dc->device->Metrics();
    }
    // Set after the copy, because the reference DC's technology must not carry over: a memory DC
    // reports itself as a raster display whatever it was made from.
    m.technology = DT_RASDISPLAY;
    return RegisterDc(DcObject::Kind::Memory, std::make_unique<StateDevice>(m));
}

BOOL DeleteDC(HDC hdc) {
    auto dc = FindDc(hdc);
    // The screen DC is given back with ReleaseDC; a recording deleted here is discarded.
    if (!dc || dc->kind == DcObject::Kind::Display) return FALSE;
    return UnregisterHandle(HandleKind::Dc, reinterpret_cast<std::uintptr_t>(hdc)) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device) return 0;
    const DeviceMetrics& m = dc->device->Metrics();
    // A recording keeps the metrics of its reference device, so its technology is answered from
    // the DC's kind and the other values come from the metrics.
    const bool recording = dc->kind == DcObject::Kind::EnhRecording;
    switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return recording ? DT_METAFILE : m.technology;
        case HORZSIZE:
            return m.horzSize;
        case VERTSIZE:
            return m.vertSize;
        case HORZRES:
            return m.horzRes;
        case VERTRES:
            return m.vertRes;
        case BITSPIXEL:
            return m.bitsPixel;
        case PLANES:
            return m.planes;
        case NUMCOLORS:
            // Up to 8 bits per pixel the answer is a count, such as 2 for 1 bit or 256 for 8 bits;
            // deeper devices answer -1.
            return m.bitsPixel > 8 ? -1 : (1 << m.bitsPixel);
        case LOGPIXELSX:
            return m.logPixelsX;
        case LOGPIXELSY:
            return m.logPixelsY;
        default:
            return 0;
    }
}

int SetMapMode(HDC hdc, int iMode) {
    auto dc = FindDc(hdc);
    // The valid modes start at 1, so a return of 0 can only mean failure.
    if (!dc || !dc->device || iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
    // Read before the record is emitted, since emitting it is what changes the mode.
    const int previous = dc->device->State().MapMode();
    Rec<12>(EMR_SETMAPMODE).AtS(8, iMode).To(*dc->device);
    return previous;
}

int GetMapMode(HDC hdc) {
    auto dc = FindDc(hdc);
    return dc && dc->device ? dc->device->State().MapMode() : 0;
}

namespace {
// Shared by the calls whose record is two signed values. The record type also selects which old
// pair is reported, and a type without a case in the switch would report 0, 0.
BOOL SetPair(HDC hdc, std::uint32_t type, int x, int y, bool extent, void* previous) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        // A zero extent would leave the mapping with a zero divisor or collapse it to nothing. The
        // refusal comes before the old pair is written, so the caller's output is untouched.
        if (extent && (x == 0 || y == 0)) return FALSE;
        const DcState& s = d.State();
        // The old pair has to be copied out before the new record is emitted at the end, because
        // that record replaces it in the state.
        if (previous) {
            LONG px = 0, py = 0;
            switch (type) {
                case EMR_SETWINDOWORGEX:
                    px = s.WindowOrg().x, py = s.WindowOrg().y;
                    break;
                case EMR_SETVIEWPORTORGEX:
                    px = s.ViewportOrg().x, py = s.ViewportOrg().y;
                    break;
                case EMR_SETWINDOWEXTEX:
                    px = s.WindowExt().cx, py = s.WindowExt().cy;
                    break;
                case EMR_SETVIEWPORTEXTEX:
                    px = s.ViewportExt().cx, py = s.ViewportExt().cy;
                    break;
                case EMR_MOVETOEX:
                    px = s.CurrentPosition().x, py = s.CurrentPosition().y;
                    break;
            }
            // POINT and SIZE are both two LONG members in a row, which is why one untyped pointer
            // serves for either.
            LONG* out = static_cast<LONG*>(previous);
            out[0] = px;
            out[1] = py;
        }
        Rec<16>(type).AtS(8, x).AtS(12, y).To(d);
        return TRUE;
    });
}
}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    return SetPair(hdc, EMR_SETWINDOWORGEX, x, y, false, lppt);
}
// Passing true for the extent flag makes SetPair refuse a zero width or height; the origin calls
// pass false, as 0 is an ordinary origin.
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz) {
    return SetPair(hdc, EMR_SETWINDOWEXTEX, x, y, true, lpsz);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    return SetPair(hdc, EMR_SETVIEWPORTORGEX, x, y, false, lppt);
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz) {
    return SetPair(hdc, EMR_SETVIEWPORTEXTEX, x, y, true, lpsz);
}

// Like the three getters after it, this reads the state the setters' records have built up and
// emits nothing.
BOOL GetWindowOrgEx(HDC hdc, POINT* p) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (!p) return FALSE;
        *p = d.State().WindowOrg();
        return TRUE;
    });
}
BOOL GetWindowExtEx(HDC hdc, SIZE* p) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (!p) return FALSE;
        *p = d.State().WindowExt();
        return TRUE;
    });
}
BOOL GetViewportOrgEx(HDC hdc, POINT* p) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (!p) return FALSE;
        *p = d.State().ViewportOrg();
        return TRUE;
    });
}
BOOL GetViewportExtEx(HDC hdc, SIZE* p) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (!p) return FALSE;
        *p = d.State().ViewportExt();
        return TRUE;
    });
}

int SetGraphicsMode(HDC hdc, int iMode) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device) return 0;
    const int previous = dc->device->State().GraphicsMode();
    // Unlike the other setters here, this one asks the device directly instead of emitting a
    // record. If the device refuses the mode, the result is 0 and not the previous mode.
    return dc->device->SetGraphicsMode(iMode) ? previous : 0;
}

namespace {
// Needed besides the determinant tests: a NaN determinant does not compare equal to 0, so such a
// matrix would pass them.
bool FiniteXform(const XFORM& x) {
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
           std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}
}  // namespace

BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        // A world transform needs the advanced graphics mode, so SetGraphicsMode has to be called
        // first.
        if (!lpxf || d.State().GraphicsMode() != GM_ADVANCED || !FiniteXform(*lpxf)) return FALSE;
        // A singular matrix flattens the plane and has no inverse. For example, eM11 = 2, eM12 =
        // 4, eM21 = 1, eM22 = 2 gives 2 * 2 - 4 * 1 = 0 and is refused.
        if (Affine::FromXform(*lpxf).Determinant() == 0) return FALSE;
        Rec<32>(EMR_SETWORLDTRANSFORM)
            .AtF(8, lpxf->eM11)
            .AtF(12, lpxf->eM12)
            .AtF(16, lpxf->eM21)
            .AtF(20, lpxf->eM22)
            .AtF(24, lpxf->eDx)
            .AtF(28, lpxf->eDy)
            .To(d);
        return TRUE;
    });
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (d.State().GraphicsMode() != GM_ADVANCED) return FALSE;
        if (mode < MWT_IDENTITY || mode > MWT_SET) return FALSE;
        // Stays the identity for MWT_IDENTITY, where lpxf is not read and may be null.
        XFORM x{1, 0, 0, 1, 0, 0};
        if (mode != MWT_IDENTITY) {
            if (!lpxf || !FiniteXform(*lpxf)) return FALSE;
            x = *lpxf;
        }
        const Affine a = Affine::FromXform(x);
        const Affine world = d.State().Current().world;
        // Left multiplication applies the new matrix before the current one, right multiplication
        // after it. If the world doubles x and the new matrix adds 10, then x = 3 becomes 26 with
        // left and 16 with right. The two remaining modes replace the world outright.
        const Affine next = mode == MWT_LEFTMULTIPLY    ? a.Then(world)
                            : mode == MWT_RIGHTMULTIPLY ? world.Then(a)
                                                        : a;
        // The combined matrix is computed only for this test. The record carries the caller's
        // matrix and the mode, so whoever reads it does the multiplication itself.
        if (next.Determinant() == 0) return FALSE;
        Rec<36>(EMR_MODIFYWORLDTRANSFORM)
            .AtF(8, x.eM11)
            .AtF(12, x.eM12)
            .AtF(16, x.eM21)
            .AtF(20, x.eM22)
            .AtF(24, x.eDx)
            .AtF(28, x.eDy)
            .At(32, mode)
            .To(d);
        return TRUE;
    });
}

BOOL GetWorldTransform(HDC hdc, XFORM* lpxf) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (!lpxf) return FALSE;
        *lpxf = d.State().Current().world.ToXform();
        return TRUE;
    });
}

int SaveDC(HDC hdc) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device) return 0;
    Rec<8>(EMR_SAVEDC).To(*dc->device);
    // Read after the record is emitted, so that the depth includes the level just saved. RestoreDC
    // accepts this number as a level.
    return dc->device->State().SaveDepth();
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        // Checked up front, because the level is not tested again here once the record goes out.
        if (!d.State().CanRestore(nSavedDC)) return FALSE;
        // The record says how many levels to go up, whichever way the caller named the level.
        const int depth = d.State().SaveDepth();
        // A negative level is already relative and passes through. At depth 3, level 1 becomes -(3
        // - 1 + 1) = -3 and undoes all three saves, while level 3 becomes -1.
        const int relative = nSavedDC < 0 ? nSavedDC : -(depth - nSavedDC + 1);
        Rec<12>(EMR_RESTOREDC).AtS(8, relative).To(d);
        return TRUE;
    });
}

int SetStretchBltMode(HDC hdc, int mode) {
    auto dc = FindDc(hdc);
    // Valid modes begin at 1 here too, which leaves 0 free to signal failure.
    if (!dc || !dc->device || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = dc->device->State().Current().stretchBltMode;
    Rec<12>(EMR_SETSTRETCHBLTMODE).AtS(8, mode).To(*dc->device);
    return previous;
}

BOOL LPtoDP(HDC hdc, POINT* lppt, int c) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        // A count of 0 succeeds even with a null array; a negative count fails.
        if (c < 0 || (c > 0 && !lppt)) return FALSE;
        // Fetched once, so every point of the call goes through the same combined mapping.
        const Affine m = d.State().WorldToDevice();
        for (int i = 0; i < c; ++i) {
            double x, y;
            m.Apply(lppt[i].x, lppt[i].y, &x, &y);
            // The points are converted in place. Both results are computed before the point is
            // overwritten, since each may depend on both the old x and y.
            lppt[i] = {RoundToLong(x), RoundToLong(y)};
        }
        return TRUE;
    });
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt) {
    return SetPair(hdc, EMR_MOVETOEX, x, y, false, lppt);
}

BOOL LineTo(HDC hdc, int x, int y) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        // The record holds only the end point; the line starts at the current position, which
        // MoveToEx or an earlier drawing call left in the state.
        Rec<16>(EMR_LINETO).AtS(8, x).AtS(12, y).To(d);
        return TRUE;
    });
}

namespace {
// Rectangle and Ellipse differ only in record type. The edges are written in the order given,
// without swapping a left that lies beyond the right.
BOOL BoxCall(HDC hdc, std::uint32_t type, int l, int t, int r, int b) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        Rec<24>(type).AtS(8, l).AtS(12, t).AtS(16, r).AtS(20, b).To(d);
        return TRUE;
    });
}
}  // namespace

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return BoxCall(hdc, EMR_RECTANGLE, left, top, right, bottom);
}
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return BoxCall(hdc, EMR_ELLIPSE, left, top, right, bottom);
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    // Also turns away negative counts, which the cast to an unsigned 64-bit value would make
    // enormous.
    if (cpt < 2) return FALSE;
    return EmitPoly(hdc, EMR_POLYLINE, EMR_POLYLINE16, apt, static_cast<std::uint64_t>(cpt));
}
BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    if (cpt < 2) return FALSE;
    return EmitPoly(hdc, EMR_POLYGON, EMR_POLYGON16, apt, static_cast<std::uint64_t>(cpt));
}
BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
    // A chain of curves has one start point plus three per curve: 4, 7, 10 and so on, while 6 is
    // refused since 5 % 3 is 2. The lower bound is needed as well: cpt is unsigned, so 0 - 1 wraps
    // to a multiple of 3 and would pass, as would a single point.
    if (cpt < 4 || (cpt - 1) % 3 != 0) return FALSE;
    return EmitPoly(hdc, EMR_POLYBEZIER, EMR_POLYBEZIER16, apt, cpt);
}

BOOL GdiComment(HDC hdc, UINT nSize, const BYTE* lpData) {
    return WithDevice(hdc, [&](Device& d) -> BOOL {
        if (nSize > 0 && !lpData) return FALSE;
        // 12 bytes are type, size and data length; the rest rounds up to a whole 32-bit word. Five
        // data bytes give (12 + 5 + 3) / 4 * 4 = 20. Widening nSize first keeps a length near its
        // maximum from wrapping.
        const std::uint64_t size = (12 + std::uint64_t(nSize) + 3) / 4 * 4;
        if (size > limits::kMaxMetafileBytes) return FALSE;
        ByteWriter w;
        w.reserve(static_cast<std::size_t>(size));
        w.U32(EMR_GDICOMMENT);
        w.U32(static_cast<std::uint32_t>(size));
        // The unpadded length, so a reader can tell the data from the padding after it.
        w.U32(nSize);
        w.Append(lpData, nSize);
        // Pads the buffer to the size already written into the header.
        w.Align(4);
        d.Emit(w.data(), static_cast<std::uint32_t>(w.size()));
        return TRUE;
    });
}

// Records exactly the scan lines the caller handed over. The record is made self-contained: its
// bitmap header describes only those lines (the source rectangle rebased onto them, first scan
// line 0), so that a reader never looks for rows that are not there.
//
// The record's form is kavo's choice. Where logical units are device pixels (no scaling in the
// DC's mapping) and the source rectangle lies within the lines given, the call is written as the
// unstretched EMR_STRETCHDIBITS it is equal to: LibreOffice, Inkscape (libUEMF) and emf2svg
// draw that record and skip EMR_SETDIBITSTODEVICE, which only the platform's own player draws.
// Elsewhere the device-pixel size has no logical equivalent that every reader rounds alike, so
// the call keeps its own record.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                      UINT ColorUse) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->device || !lpvBits || !lpbmi) return 0;
    if (ColorUse != DIB_RGB_COLORS && ColorUse != DIB_PAL_COLORS) return 0;
    const BITMAPINFOHEADER& bh = lpbmi->bmiHeader;
    // The caller's BITMAPINFO has no length: its header is taken at the size it gives itself
    // (an info header of any kind) and its colour table at the length the header declares.
    if (bh.biSize < 40 || bh.biSize > kMaxDibHeader) return 0;
    kavo::dib::Dib d;
    // ReadHeader signals failure with a non-null result. Only uncompressed bitmaps go on, because
    // the byte count below is lines times stride.
    if (kavo::dib::ReadHeader(reinterpret_cast<const std::uint8_t*>(lpbmi), bh.biSize, ColorUse,
                              &d) != nullptr ||
        !d.Uncompressed() || d.declaredColors > limits::kMaxDibColors) {
        return 0;
    }
    // This also keeps the subtraction on the next line from wrapping.
    if (StartScan >= d.rows || cLines == 0) return 0;
    // Rows beyond the bitmap's end are dropped: with 100 rows, StartScan 90 and cLines 20, 10
    // lines are recorded.
    const std::uint64_t lines = std::min<std::uint64_t>(cLines, d.rows - StartScan);
    const std::uint64_t info = d.TableOffset() + d.declaredColors * d.entrySize;
    // This many bytes are read from lpvBits, so the caller's buffer must hold every recorded line
    // at full stride.
    const std::uint64_t bits = lines * d.stride;
    // The source row counted from the first line handed over. With StartScan 90, ySrc 95 becomes
    // 5, while ySrc 80 becomes -10 and rules out the stretched form below.
    const std::int64_t ySrcInLines = std::int64_t(ySrc) - StartScan;

    const Affine toDevice = dc->device->State().WorldToDevice();
    // Only the scaling and rotation terms matter; a shifted origin still maps one unit to one
    // pixel.
    const bool unscaled = toDevice.m11 == 1 && toDevice.m12 == 0 && toDevice.m21 == 0 &&
                          toDevice.m22 == 1;
    // The sums are 64-bit so that a huge width or height cannot wrap into range. The 0x7FFFFFFF
    // bounds are there because EMR_STRETCHDIBITS stores its extents as signed values.
    const bool withinLines = xSrc >= 0 && ySrcInLines >= 0 && d.width > 0 &&
                             std::uint64_t(xSrc) + w <= std::uint64_t(d.width) &&
                             std::uint64_t(ySrcInLines) + h <= lines && w <= 0x7FFFFFFF &&
                             h <= 0x7FFFFFFF;
    const bool stretch = unscaled && withinLines;
    // The two records share their first 68 bytes. The stretched form then adds a raster operation
    // and a destination size (12 bytes), the other a first scan line and a line count (8 bytes).
    const std::uint32_t fixed = stretch ? 80 : 76;
    const std::uint64_t size = fixed + info + bits;
    if (bits > limits::kMaxBitmapBytes || size > limits::kMaxMetafileBytes) return 0;

    ByteWriter rec;
    rec.reserve(static_cast<std::size_t>(size));
    rec.U32(stretch ? EMR_STRETCHDIBITS : EMR_SETDIBITSTODEVICE);
    rec.U32(static_cast<std::uint32_t>(size));
    rec.Zeros(16);  // rclBounds: the recorder computes them
    rec.S32(xDest);
    rec.S32(yDest);
    rec.S32(xSrc);
    rec.S32(static_cast<std::int32_t>(ySrcInLines));
    rec.U32(w);
    rec.U32(h);
    // Offsets count from the start of the record: the header follows the fixed part, and the bits
    // follow the header and its table. In the stretched form with 40 bytes of header and no table
    // they are 80 and 120.
    rec.U32(fixed);
    rec.U32(static_cast<std::uint32_t>(info));
    rec.U32(static_cast<std::uint32_t>(fixed + info));
    rec.U32(static_cast<std::uint32_t>(bits));
    rec.U32(ColorUse);
    if (stretch) {
        rec.U32(SRCCOPY);
        rec.U32(w);  // cxDest and cyDest: the source's own size, one pixel to one unit
        rec.U32(h);
    } else {
        // The first scan line is 0 because the source row was already rebased onto the recorded
        // lines.
        rec.U32(0);
        rec.U32(static_cast<std::uint32_t>(lines));
    }
    // Marks where the copied header begins, so that its fields can be patched in the recording
    // while the caller's BITMAPINFO stays unchanged.
    const std::size_t at = rec.size();
    rec.Append(lpbmi, static_cast<std::size_t>(info));
    // The header now speaks of the recorded lines only, in the caller's row order.
    const LONG recordedHeight = static_cast<LONG>(bh.biHeight < 0 ? -std::int64_t(lines) : lines);
    // Offset 8 is biHeight. The sign gives the row order, negative meaning top-down, so 10
    // recorded lines become -10 or 10 to match the caller's header.
    std::memcpy(rec.data() + at + 8, &recordedHeight, 4);
    rec.Patch32(at + 20, static_cast<std::uint32_t>(bits));  // biSizeImage
    rec.Append(lpvBits, static_cast<std::size_t>(bits));
    dc->device->Emit(rec.data(), static_cast<std::uint32_t>(rec.size()));
    // The number of lines recorded, which is less than cLines when the bitmap ended first.
    return static_cast<int>(lines);
}

HDC CreateEnhMetaFileA(HDC hdcRef, const char* lpFilename, const RECT* lprc, const char* lpDesc) {
    (void)lpDesc;                               // the description is not recorded
    if (lpFilename != nullptr) return nullptr;  // recordings live in memory only
    DeviceMetrics m = DisplayMetrics();
    if (hdcRef) {
        auto ref = FindDc(hdcRef);
        if (!ref || !ref->device) return nullptr;
        // The reference DC is used for its metrics only, so it can be released while the recording
        // goes on.
        m = ref->device->Metrics();
    }
    return RegisterDc(DcObject::Kind::EnhRecording, EmfRecorder::Create(m, lprc));
}

BOOL KavoReserveRecording(HDC hdc, std::uint64_t bytes) {
    auto dc = FindDc(hdc);
    if (!dc || dc->kind != DcObject::Kind::EnhRecording || !dc->device) return FALSE;
    // The cast relies on the kind test above: CreateEnhMetaFileA registers its EmfRecorder under
    // EnhRecording.
    static_cast<EmfRecorder&>(*dc->device).Reserve(bytes);
    return TRUE;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    auto dc = FindDc(hdc);
    if (!dc || dc->kind != DcObject::Kind::EnhRecording) return nullptr;
    // The handle is given up before the recording is finished, so it is no longer valid whatever
    // comes of it. The local pointer keeps the recorder alive for Finish.
    if (!UnregisterHandle(HandleKind::Dc, reinterpret_cast<std::uintptr_t>(hdc))) return nullptr;
    auto picture = std::make_shared<EnhMetaFileObject>();
    picture->bytes = static_cast<EmfRecorder&>(*dc->device).Finish();
    // An empty result means there is no picture to hand out. The recording DC is gone by then, so
    // the caller cannot retry the close.
    if (picture->bytes.empty()) return nullptr;
    return reinterpret_cast<HENHMETAFILE>(RegisterHandle(HandleKind::EnhMetaFile, picture));
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect) {
    if (!lprect) return FALSE;
    auto dc = FindDc(hdc);
    auto picture = Find<EnhMetaFileObject>(HandleKind::EnhMetaFile, hmf);
    if (!dc || !dc->device || !picture) return FALSE;
    // A reference and not a copy; the local picture pointer keeps the bytes alive during playback.
    const std::vector<std::uint8_t>& b = picture->bytes;
    // The records are replayed onto the target's device, with a placement computed from the
    // picture's own bytes and the caller's rectangle. When the target is itself a recording, they
    // go to its recorder.
    const bool played = PlayEnhRecords(b.data(), b.size(), picture->skipped, *dc->device,
                                       PlacementForRect(b.data(), b.size(), *lprect));
    // Done even when playback failed, so that whatever was drawn up to then reaches the target.
    dc->device->Flush();  // a bitmap drawn into holds the picture now
    return played ? TRUE : FALSE;
}
