/*
 * Builds a set of small metafiles in memory, with no input and no files involved. MakeSeeds sends
 * each drawing through Record, ToWmf, WithoutEscapes and ToApm in that order, each step working on
 * the bytes of the one before. An empty byte vector is the failure signal along that chain: once a
 * step yields one, the later forms of that drawing stay empty too, but their entries are still
 * listed. The drawing functions only issue calls on the DC they are given and leave opening and
 * closing it to Record.
 */
#include "fuzz/seeds.h"

#include <functional>

#include "foundation/placeable_header.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace kavo::fuzz {
namespace {

using kavo::engine::Get16;
using kavo::engine::Get32;
using kavo::engine::Put16;
using kavo::engine::Put32;

// The frame is in hundredths of a millimetre, so 5000 by 4000 is 50 by 40 mm. With no frame the
// picture's size follows from what is drawn.
Bytes Record(const std::function<void(HDC)>& draw, bool withFrame) {
    RECT frame{0, 0, 5000, 4000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, withFrame ? &frame : nullptr, nullptr);
    if (!dc) return {};
    draw(dc);
    // Closing consumes the DC, so no DeleteDC follows; from here on the picture handle is the
    // thing to free.
    HENHMETAFILE h = CloseEnhMetaFile(dc);
    if (!h) return {};
    // The first call only asks for the count and sizes the buffer; the second must return that
    // same count, or the result becomes empty.
    Bytes bytes(GetEnhMetaFileBits(h, 0, nullptr));
    if (bytes.empty() || GetEnhMetaFileBits(h, bytes.size(), bytes.data()) != bytes.size())
        bytes.clear();
    DeleteEnhMetaFile(h);
    return bytes;
}

Bytes ToWmf(const Bytes& emf) {
    HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
    if (!h) return {};
    HDC ref = CreateCompatibleDC(nullptr);
    Bytes wmf(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, ref));
    if (wmf.empty() ||
        GetWinMetaFileBits(h, wmf.size(), wmf.data(), MM_ANISOTROPIC, ref) != wmf.size())
        wmf.clear();
    DeleteDC(ref);
    DeleteEnhMetaFile(h);
    return wmf;
}

// The WMF without its META_ESCAPE records (the embedded EMF), with the header's sizes fixed.
Bytes WithoutEscapes(const Bytes& wmf) {
    if (wmf.size() < 18) return {};
    Bytes out(wmf.begin(), wmf.begin() + 18);
    std::uint32_t maxRecord = 0;
    for (std::size_t at = 18; at + 6 <= wmf.size();) {
        // Record sizes count 16-bit words. Doubling in 64 bits matters: 0x80000003 words would
        // wrap to 6 bytes in 32 bits and pass the check below.
        std::uint64_t bytes = std::uint64_t(Get32(&wmf[at])) * 2;
        // A record holds at least a 4-byte size and a 2-byte function, so every step advances by 6
        // or more and the loop ends.
        if (bytes < 6 || bytes > wmf.size() - at) return {};
        if (Get16(&wmf[at + 4]) != META_ESCAPE) {
            out.insert(out.end(), wmf.begin() + at, wmf.begin() + at + bytes);
            if (bytes / 2 > maxRecord) maxRecord = static_cast<std::uint32_t>(bytes / 2);
        }
        at += bytes;
    }
    // Both header fields are in words. They are written last because they depend on which records
    // were kept.
    Put32(&out[6], static_cast<std::uint32_t>(out.size() / 2));
    Put32(&out[12], maxRecord);
    return out;
}

// A placeable header (key, no handle, bounding box in units of 1440 to the inch, checksum) and
// the WMF behind it.
Bytes ToApm(const Bytes& wmf) {
    Bytes out(22, 0);
    Put32(&out[0], gen::kPlaceableKey);
    Put16(&out[10], 7200);  // right: five inches
    Put16(&out[12], 5760);  // bottom: four inches
    Put16(&out[14], 1440);
    // The checksum is made from the header's own bytes, so it must follow all the other fields.
    Put16(&out[20], gen::PlaceableChecksum(out.data()));
    out.insert(out.end(), wmf.begin(), wmf.end());
    return out;
}

void DrawBitmap(HDC dc) {
    std::uint8_t bits[4 * 4 * 4];
    // The product wraps at 256 (i = 7 gives 259, stored as 3); 37 is odd, so the 64 bytes all
    // differ.
    for (std::size_t i = 0; i < sizeof bits; ++i) bits[i] = static_cast<std::uint8_t>(i * 37);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 4;
    bmi.bmiHeader.biHeight = -4;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    SetDIBitsToDevice(dc, 10, 10, 4, 4, 0, 0, 0, 4, bits, &bmi, DIB_RGB_COLORS);
}

void DrawShapes(HDC dc) {
    const POINT poly[] = {{10, 10}, {200, 30}, {150, 180}, {20, 120}};
    const POINT bezier[] = {{0, 0},     {50, 200}, {150, -100}, {300, 100},
                            {350, 150}, {400, 0},  {500, 50}};
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 300, 250);
    Rectangle(dc, 20, 20, 120, 90);
    Ellipse(dc, 30, 40, 230, 140);
    Polyline(dc, poly, 4);
    Polygon(dc, poly, 4);
    PolyBezier(dc, bezier, 7);
}

void DrawMapped(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, -100, -50, nullptr);
    // The negative height flips y. Scales are 500/1000 = 0.5 and 400/-800 = -0.5, so logical (0,
    // 0) lands at x = 100 * 0.5 + 10 = 60 and y = 50 * -0.5 + 10 = -15.
    SetWindowExtEx(dc, 1000, -800, nullptr);
    SetViewportOrgEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 500, 400, nullptr);
    SaveDC(dc);
    // SetWorldTransform fails unless the advanced mode is set first.
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM rotate{0.8f, 0.6f, -0.6f, 0.8f, 40.0f, -20.0f};
    SetWorldTransform(dc, &rotate);
    Rectangle(dc, 0, 0, 400, 300);
    // Drops the rotation but keeps the mapping, which was set before SaveDC, so the ellipse is
    // mapped and unrotated.
    RestoreDC(dc, -1);
    Ellipse(dc, 100, 100, 600, 500);
}

void DrawComment(HDC dc) {
    std::uint8_t comment[28] = {};
    Put32(comment, EMFPLUS_SIGNATURE);
    Put16(comment + 4, 0x4001);  // an EMF+ header record
    // The record size leaves out the 4 signature bytes (24); the data size below also leaves out
    // the 12-byte record header (12).
    Put32(comment + 8, 28 - 4);
    Put32(comment + 12, 28 - 4 - 12);
    GdiComment(dc, sizeof comment, comment);
    Rectangle(dc, 0, 0, 50, 50);
}

}  // namespace

std::vector<SeedFile> MakeSeeds() {
    struct Drawing {
        const char* name;
        std::function<void(HDC)> draw;
        bool withFrame;
    };
    const Drawing drawings[] = {
        {"empty", [](HDC) {}, true},
        {"shapes", DrawShapes, true},
        {"shapes-noframe", DrawShapes, false},
        {"mapped", DrawMapped, true},
        {"bitmap", DrawBitmap, true},
        {"comment", DrawComment, true},
        {"all",
         [](HDC dc) {
             // The mapping stays in the DC afterwards, so the shapes and the bitmap are recorded
             // under it; another order gives another picture.
             DrawMapped(dc);
             DrawShapes(dc);
             DrawBitmap(dc);
             DrawComment(dc);
         },
         false},
    };
    std::vector<SeedFile> seeds;
    for (const Drawing& d : drawings) {
        const std::string name = d.name;
        const Bytes emf = Record(d.draw, d.withFrame);
        const Bytes wmf = emf.empty() ? Bytes{} : ToWmf(emf);
        const Bytes plain = wmf.empty() ? Bytes{} : WithoutEscapes(wmf);
        seeds.push_back({name + ".emf", "emf", emf});
        seeds.push_back({name + ".wmf", "wmf", wmf});
        seeds.push_back({name + "-plain.wmf", "wmf", plain});
        seeds.push_back({name + ".apm", "apm", plain.empty() ? Bytes{} : ToApm(plain)});
    }
    return seeds;
}

}  // namespace kavo::fuzz
