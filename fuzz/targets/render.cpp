// Drawing: the input played into a small DIB section of a memory DC through the platform's
// calls (PlayEnhMetaFile onto a rectangle, or PlayMetaFile under a mapping), and drawn by the
// drawing library into a canvas in smooth mode; every handle is given back.
#include <cstring>

#include "draw/bitmap_device.h"
#include "draw/picture.h"
#include "draw/render_file.h"
#include "fuzz/target.h"
#include "platform/engine/bytes.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

#include <cairo.h>

using namespace kavo::fuzz;
namespace limits = kavo::engine::limits;

// At least four bytes are needed because the first 32-bit value decides between EMF and WMF. Both
// ways draw into the same DIB section, and only input the platform calls took goes on to the
// drawing library.
KAVO_FUZZ_TARGET(render) {
    if (size > limits::kMaxMetafileBytes || size < 4) return Verdict::Refused;
    // The comma expression runs the registration once per process, on the first input that gets
    // this far, and before handles are counted.
    static const bool registered = (kavo::draw::RegisterWithPlatform(), true);
    (void)registered;
    const HandleCounts before = HandleCounts::Now();
    Choices choose(data, size);
    const int w = choose.Range(1, 64), h = choose.Range(1, 64);

    HDC dc = CreateCompatibleDC(nullptr);
    KAVO_FUZZ_CHECK(dc != nullptr, "a memory DC");
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A positive height stores rows bottom-up, a negative one top-down, so both layouts get drawn
    // into.
    bi.bmiHeader.biHeight = (choose.Next() & 1) ? h : -h;
    bi.bmiHeader.biPlanes = 1;
    // Rows are padded to 4 bytes, which shows at 24 bits: a width of 3 needs 9 bytes and takes 12.
    bi.bmiHeader.biBitCount = (choose.Next() & 1) ? 32 : 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    KAVO_FUZZ_CHECK(dib != nullptr && bits != nullptr, "a DIB section");
    // The previous bitmap is kept so that the section can be deselected before it is deleted.
    HGDIOBJ old = SelectObject(dc, dib);
    KAVO_FUZZ_CHECK(old != nullptr, "the section selected");

    bool accepted = false;
    const LONG coords[] = {0, 1, -1, 16, -16, 64, 32767, -32768, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    if (kavo::engine::Get32(data) == EMR_HEADER) {
        HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
        if (emf) {
            accepted = true;
            RECT r{0, 0, w, h};
            // About one run in four swaps the fitting rectangle for extreme corners; the others
            // draw over the whole section.
            if (choose.Next() % 4 == 0)
                r = {choose.Pick(coords), choose.Pick(coords), choose.Pick(coords), choose.Pick(coords)};
            PlayEnhMetaFile(dc, emf, &r);
            KAVO_FUZZ_CHECK(DeleteEnhMetaFile(emf), "delete the picture");
        }
    } else {
        // SetMetaFileBitsEx wants the WMF without its placeable header. Input of exactly 22 bytes
        // is passed whole, so the call never gets a size of 0.
        const std::size_t skip = kavo::engine::Get32(data) == 0x9AC6CDD7 && size > 22 ? 22 : 0;
        HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(size - skip), data + skip);
        if (wmf) {
            accepted = true;
            SetMapMode(dc, choose.Range(MM_TEXT, MM_ANISOTROPIC));
            SetWindowExtEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
            SetViewportExtEx(dc, w, h, nullptr);
            PlayMetaFile(dc, wmf);
            KAVO_FUZZ_CHECK(DeleteMetaFile(wmf), "delete the picture");
        }
    }
    // Back to pixels as logical units (a Windows metafile leaves its mapping in the DC).
    SetMapMode(dc, MM_TEXT);
    // MM_TEXT resets the extents but not the origins. With an origin left shifted, (0, 0) could
    // fall outside the bitmap and GetPixel would answer CLR_INVALID.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    const COLORREF probe = GetPixel(dc, 0, 0);
    KAVO_FUZZ_CHECK(probe != CLR_INVALID, "the section's pixels read back");
    // SelectObject returns what was selected until now, so this also proves that playback left the
    // section in place.
    KAVO_FUZZ_CHECK(SelectObject(dc, old) == dib, "the section given back");
    KAVO_FUZZ_CHECK(DeleteObject(dib), "delete the section");
    KAVO_FUZZ_CHECK(DeleteDC(dc), "delete the DC");

    // The same input through the drawing library's own path, anti-aliased.
    if (accepted) {
        // This path gets the whole input, placeable header included. OpenPicture may decline it
        // without failing the target, but once it opens, a canvas of at most 64 by 64 must come
        // back.
        kavo::draw::Picture picture;
        std::string why;
        if (kavo::draw::OpenPicture(std::vector<std::uint8_t>(data, data + size), &picture, &why)) {
            kavo::draw::RenderSettings s;
            s.width = w;
            s.height = h;
            bool played = false;
            cairo_surface_t* img = kavo::draw::RenderToImage(picture, s, &played);
            KAVO_FUZZ_CHECK(img != nullptr, "a small canvas");
            cairo_surface_destroy(img);
        }
    }
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return accepted ? Verdict::Accepted : Verdict::Refused;
}
