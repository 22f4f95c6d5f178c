// One walk over both record lists: for every type, a minimal sound record, and what each
// consumer makes of it (the checks, the dump, playback into a recording, conversion to the other
// format, the DC state), held against what the list's columns say. A type the list gains
// without a fixture here, or that a consumer leaves unhandled, fails this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/emf/emf_records.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/wmf/wmf_catalogue.h"
#include "tests/support/emf_builder.h"
#include "tests/support/wmf_builder.h"

namespace {

using kavo::engine::Get16;
using kavo::engine::Get32;
using kavo::engine::GetS32;
using kavo::test::EmfBuilder;
using kavo::test::Payload;
using kavo::test::WmfBuilder;
using Bytes = std::vector<std::uint8_t>;

// Values of the formats that the fixtures use.
constexpr std::uint32_t kPsSolid = 0, kPsGeometric = 0x10000, kBsSolid = 0;
constexpr std::uint32_t kTransparent = 1, kWinding = 2;
constexpr std::uint8_t kPtMoveTo = 6, kPtLineTo = 2;
constexpr std::uint32_t kTaUpdateCp = 1;

// ---- EMF fixtures -----------------------------------------------------------------------------

// A record laid out at the format's own offsets (type word at 0).
class Rec {
  public:
    explicit Rec(std::uint32_t size) : b_(size, 0) {}
    // Offsets count from the type word, so 8 is the first field after type and size. A write past
    // the end lengthens the record instead of failing, which lets a fixture start at the fixed
    // size and append its data.
    Rec& U32(std::uint32_t at, std::uint32_t v) {
        Grow(at + 4);
        kavo::engine::Put32(b_.data() + at, v);
        return *this;
    }
    Rec& S32(std::uint32_t at, std::int32_t v) { return U32(at, static_cast<std::uint32_t>(v)); }
    Rec& F32(std::uint32_t at, float v) {
        std::uint32_t w;
        // The float's bit pattern is stored, not its value converted to an integer: 1.0f becomes
        // 0x3F800000.
        std::memcpy(&w, &v, 4);
        return U32(at, w);
    }
    Rec& Put(std::uint32_t at, const Bytes& bytes) {
        Grow(at + static_cast<std::uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), b_.begin() + at);
        return *this;
    }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(b_.size()); }
    // What EmfBuilder takes: the bytes after the type and size words.
    Payload Body() const { return Payload().Bytes(Bytes(b_.begin() + 8, b_.end())).Align4(); }

  private:
    void Grow(std::uint32_t n) {
        if (b_.size() < n) b_.resize(n);
    }
    Bytes b_;
};

struct EmfRecord {
    std::uint32_t type;
    Payload body;
};

// The records that make the subject meaningful (an object it names, a path it ends, ...), then
// the subject itself.
struct EmfFixture {
    std::vector<EmfRecord> prefix;
    Payload subject;
};

// A 2 x 2 bitmap of 24 bits: header, then rows of 8 bytes.
Bytes SmallDib() {
    Bytes b = kavo::test::DibHeader(2, 2, 24);
    const Bytes bits = kavo::test::DibBits(2, 2, 24, 0x80);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}
// These must match what SmallDib builds, since WithDib writes them into the record without
// measuring the bitmap: a 40-byte header, then two rows of 6 bytes padded to 8.
constexpr std::uint32_t kDibHeaderBytes = 40, kDibBitsBytes = 16;

// An 8 x 8 monochrome bitmap: header, two colours, rows of 4 bytes.
Bytes MonoDib() {
    Bytes b = kavo::test::DibHeader(8, 8, 1, 2);
    const Bytes bits = kavo::test::DibBits(8, 8, 1, 0x55);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// Puts a bitmap after the record's fixed part and its offBmi, cbBmi, offBits, cbBits at `slot`.
Rec& WithDib(Rec& r, std::uint32_t slot, bool mono = false) {
    // The size is taken before the bitmap is put, so the bitmap lands at the end of the record.
    // For an 80-byte record the header goes to 80 and, being 40 bytes long, puts the bits at 120.
    // The fixed part must have its full length by then, or the bitmap would overlap it.
    const std::uint32_t at = r.Size();
    // The monochrome figures count the colour table with the header, 40 + 2 * 4 = 48, and eight
    // rows of 4 bytes, 32.
    const std::uint32_t header = mono ? 48 : kDibHeaderBytes, bits = mono ? 32 : kDibBitsBytes;
    r.Put(at, mono ? MonoDib() : SmallDib());
    r.U32(slot, at).U32(slot + 4, header);
    r.U32(slot + 8, at + header).U32(slot + 12, bits);
    return r;
}

Payload Box(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return Payload().Rect(l, t, r, b);
}

// A RGNDATA of one rectangle: dwSize, iType RDH_RECTANGLES, nCount, nRgnSize, rcBound, the
// rectangle.
Bytes RegionData() {
    return Payload()
        .U32(32)
        .U32(1)
        .U32(1)
        .U32(16)
        .Rect(10, 10, 40, 40)
        .Rect(10, 10, 40, 40)
        .bytes();
}

// Window and viewport extents take effect in the isotropic and anisotropic modes; under the
// default MM_TEXT the extent and scaling fixtures would change nothing and the mapping checks
// would fail.
const EmfRecord kAnisotropic{EMR_SETMAPMODE, {MM_ANISOTROPIC}};
// This and the other creating records below put their object in handle slot 1, because slot 0 of
// an EMF handle table belongs to the metafile itself. Fixtures that use an object therefore name
// handle 1.
const EmfRecord kPen{EMR_CREATEPEN, {1, kPsSolid, 2, 0, 0x0000FF}};
const EmfRecord kBrush{EMR_CREATEBRUSHINDIRECT, {1, kBsSolid, 0x00FF00, 0}};
const EmfRecord kPalette{EMR_CREATEPALETTE,
                         Payload().U32(1).U16(0x300).U16(2).U32(0xFF).U32(0xFF00)};
const EmfRecord kColorSpace{EMR_CREATECOLORSPACE, Payload().U32(1).Zeros(328)};
// Between this record and kEndPath a shape is collected into the path and not drawn, so path
// fixtures leave the drawing bounds empty until a fill or stroke.
const EmfRecord kBeginPath{EMR_BEGINPATH, {}};
const EmfRecord kPathShape{EMR_RECTANGLE, Box(10, 10, 40, 40)};
const EmfRecord kEndPath{EMR_ENDPATH, {}};

// Records whose content checker is the minimum size alone, by type.
const std::map<std::uint32_t, EmfFixture>& FixedFixtures() {
    // The values differ from what a new DC holds where a test looks for a change: MM_LOMETRIC
    // against MM_TEXT, an origin of 5, 5 against 0, 0, a transform that scales by 2. A record that
    // restated the default would look as if it had no effect. The map is built on the first call
    // and shared by both EMF tests.
    static const std::map<std::uint32_t, EmfFixture> f = {
        {EMR_SETWINDOWEXTEX, {{kAnisotropic}, {200, 200}}},
        {EMR_SETWINDOWORGEX, {{}, {5, 5}}},
        {EMR_SETVIEWPORTEXTEX, {{kAnisotropic}, {200, 200}}},
        {EMR_SETVIEWPORTORGEX, {{}, {5, 5}}},
        {EMR_SETBRUSHORGEX, {{}, {4, 4}}},
        {EMR_SETPIXELV, {{}, {20, 20, 0xFF}}},
        {EMR_SETMAPPERFLAGS, {{}, {1}}},
        {EMR_SETMAPMODE, {{}, {MM_LOMETRIC}}},
        {EMR_SETBKMODE, {{}, {kTransparent}}},
        {EMR_SETPOLYFILLMODE, {{}, {kWinding}}},
        {EMR_SETROP2, {{}, {1}}},
        {EMR_SETSTRETCHBLTMODE, {{}, {HALFTONE}}},
        {EMR_SETTEXTALIGN, {{}, {24}}},
        {EMR_SETCOLORADJUSTMENT, {{}, Payload().U16(24).Zeros(22)}},
        {EMR_SETTEXTCOLOR, {{}, {0xFF}}},
        {EMR_SETBKCOLOR, {{}, {0xFF00}}},
        {EMR_OFFSETCLIPRGN, {{}, {5, 5}}},
        {EMR_MOVETOEX, {{}, {10, 10}}},
        {EMR_SETMETARGN, {{}, {}}},
        {EMR_EXCLUDECLIPRECT, {{}, Box(10, 10, 20, 20)}},
        {EMR_INTERSECTCLIPRECT, {{}, Box(10, 10, 20, 20)}},
        {EMR_SCALEVIEWPORTEXTEX, {{kAnisotropic}, {2, 1, 2, 1}}},
        {EMR_SCALEWINDOWEXTEX, {{kAnisotropic}, {2, 1, 2, 1}}},
        {EMR_SAVEDC, {{}, {}}},
        {EMR_RESTOREDC, {{{EMR_SAVEDC, {}}}, Payload().S32(-1)}},
        {EMR_SETWORLDTRANSFORM, {{}, Payload().F32(2).F32(0).F32(0).F32(2).F32(0).F32(0)}},
        {EMR_MODIFYWORLDTRANSFORM,
         {{}, Payload().F32(2).F32(0).F32(0).F32(2).F32(0).F32(0).U32(MWT_LEFTMULTIPLY)}},
        {EMR_ANGLEARC, {{}, Payload().Pt(30, 30).U32(10).F32(0).F32(90)}},
        {EMR_ELLIPSE, {{}, Box(10, 10, 40, 30)}},
        {EMR_RECTANGLE, {{}, Box(10, 10, 40, 30)}},
        {EMR_ROUNDRECT, {{}, Box(10, 10, 40, 30).Pt(4, 4)}},
        {EMR_ARC, {{}, Box(10, 10, 40, 40).Pt(40, 25).Pt(25, 10)}},
        {EMR_CHORD, {{}, Box(10, 10, 40, 40).Pt(40, 25).Pt(25, 10)}},
        {EMR_PIE, {{}, Box(10, 10, 40, 40).Pt(40, 25).Pt(25, 10)}},
        {EMR_REALIZEPALETTE, {{kPalette, {EMR_SELECTPALETTE, {1}}}, {}}},
        {EMR_EXTFLOODFILL, {{}, {20, 20, 0xFF, 1}}},
        {EMR_LINETO, {{}, {40, 40}}},
        {EMR_ARCTO, {{}, Box(10, 10, 40, 40).Pt(40, 25).Pt(25, 10)}},
        {EMR_SETARCDIRECTION, {{}, {2}}},
        {EMR_SETMITERLIMIT, {{}, {10}}},
        {EMR_BEGINPATH, {{}, {}}},
        {EMR_ENDPATH, {{kBeginPath, kPathShape}, {}}},
        {EMR_CLOSEFIGURE,
         {{kBeginPath, {EMR_MOVETOEX, {10, 10}}, {EMR_LINETO, {40, 10}}, {EMR_LINETO, {40, 40}}},
          {}}},
        {EMR_FILLPATH, {{kBeginPath, kPathShape, kEndPath}, Box(0, 0, -1, -1)}},
        {EMR_STROKEANDFILLPATH, {{kBeginPath, kPathShape, kEndPath}, Box(0, 0, -1, -1)}},
        {EMR_STROKEPATH, {{kBeginPath, kPathShape, kEndPath}, Box(0, 0, -1, -1)}},
        {EMR_FLATTENPATH, {{kBeginPath, kPathShape, kEndPath}, {}}},
        {EMR_WIDENPATH, {{kBeginPath, kPathShape, kEndPath}, {}}},
        {EMR_SELECTCLIPPATH, {{kBeginPath, kPathShape, kEndPath}, {RGN_COPY}}},
        {EMR_ABORTPATH, {{kBeginPath, kPathShape}, {}}},
        {EMR_SETICMMODE, {{}, {2}}},
        {EMR_PIXELFORMAT, {{}, Payload().U16(40).U16(1).Zeros(36)}},
        {EMR_FORCEUFIMAPPING, {{}, {1, 2}}},
        {EMR_SETLAYOUT, {{}, {0}}},
        {EMR_SETTEXTJUSTIFICATION, {{}, {10, 1}}},
    };
    return f;
}

// Records of the shapes that address data, by type. Offsets are the format's.
EmfFixture ShapedFixture(const kavo::emf::RecordInfo& info) {
    using kavo::emf::Shape;
    // The meaning of p0, p1 and p2 depends on the shape: for the polygon shapes p0 is the size of
    // a point, for the text shapes the size of a character, and for the object shapes the offset
    // of the handle. A case cannot be copied to another shape without checking them.
    const std::uint32_t t = info.type;
    Rec r(info.minSize);
    std::vector<EmfRecord> prefix;
    switch (info.shape) {
        case Shape::Poly: {
            const bool wide = info.p0 == 8;
            const bool bezier = t == EMR_POLYBEZIER || t == EMR_POLYBEZIER16;
            const std::vector<std::pair<int, int>> pts = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
            // A Bezier curve needs a start point and three more for a segment, hence 4. The form
            // that continues from the current position needs just the three, so 3 serves it as
            // well as the line shapes.
            const std::uint32_t n = bezier ? 4 : 3;
            r.U32(24, n);
            for (std::uint32_t i = 0; i < n; ++i) {
                if (wide) {
                    r.S32(28 + 8 * i, pts[i].first).S32(32 + 8 * i, pts[i].second);
                } else {
                    // x goes into the low half and y into the high half: 40, 10 becomes
                    // 0x000A0028.
                    r.U32(28 + 4 * i, std::uint32_t(pts[i].first) | std::uint32_t(pts[i].second)
                                                                        << 16);
                }
            }
            break;
        }
        case Shape::PolyPoly: {
            const bool wide = info.p0 == 8;
            r.U32(24, 1).U32(28, 3).U32(32, 3);
            const int pts[3][2] = {{10, 10}, {40, 10}, {25, 40}};
            for (std::uint32_t i = 0; i < 3; ++i) {
                if (wide) {
                    r.S32(36 + 8 * i, pts[i][0]).S32(40 + 8 * i, pts[i][1]);
                } else {
                    r.U32(36 + 4 * i, std::uint32_t(pts[i][0]) | std::uint32_t(pts[i][1]) << 16);
                }
            }
            break;
        }
        case Shape::PolyDraw: {
            const bool wide = info.p0 == 8;
            r.U32(24, 3);
            const int pts[3][2] = {{10, 10}, {40, 10}, {25, 40}};
            // The offset is carried along, since the type bytes come right after the last point:
            // at 28 + 3 * 8 = 52 for wide points and 28 + 3 * 4 = 40 for narrow ones.
            std::uint32_t at = 28;
            for (const auto& p : pts) {
                if (wide) {
                    r.S32(at, p[0]).S32(at + 4, p[1]);
                    at += 8;
                } else {
                    r.U32(at, std::uint32_t(p[0]) | std::uint32_t(p[1]) << 16);
                    at += 4;
                }
            }
            r.Put(at, {kPtMoveTo, kPtLineTo, kPtLineTo, 0});
            break;
        }
        case Shape::ObjectCreate:
            r.U32(info.p0, 1);
            break;
        case Shape::ObjectUse: {
            r.U32(info.p0, 1);
            const bool palette =
                t == EMR_SELECTPALETTE || t == EMR_RESIZEPALETTE || t == EMR_COLORCORRECTPALETTE;
            const bool colorSpace = t == EMR_SETCOLORSPACE || t == EMR_DELETECOLORSPACE;
            // The object made first must be of the kind the record works on, and in slot 1, the
            // handle written above.
            prefix.push_back(palette ? kPalette : colorSpace ? kColorSpace : kPen);
            if (t == EMR_RESIZEPALETTE) r.U32(12, 4);
            if (t == EMR_COLORCORRECTPALETTE) r.U32(16, 1);
            break;
        }
        case Shape::CreatePalette:
            // The second word packs two 16-bit fields, the version 0x300 below and the entry count
            // 2 above: 0x00020300.
            r.U32(8, 1).U32(12, 0x300 | 2u << 16).U32(16, 0xFF).U32(20, 0xFF00);
            break;
        case Shape::PaletteEntries:
            prefix.push_back(kPalette);
            r.U32(8, 1).U32(12, 0).U32(16, 1).U32(20, 0xFF0000);
            break;
        case Shape::Comment:
            r.U32(8, 8).Put(12, {'k', 'a', 'v', 'o', 't', 'e', 's', 't'});
            break;
        case Shape::Region: {
            const Bytes rgn = RegionData();
            r.U32(info.p0, static_cast<std::uint32_t>(rgn.size())).Put(info.p2, rgn);
            // A zero p1 marks a region record without a brush; otherwise p1 is the offset of the
            // brush handle, and the brush has to exist before the record uses it.
            if (info.p1) {
                prefix.push_back(kBrush);
                r.U32(info.p1, 1);
            }
            if (t == EMR_FRAMERGN) r.U32(32, 1).U32(36, 1);
            if (t == EMR_EXTSELECTCLIPRGN) r.U32(12, RGN_COPY);
            break;
        }
        case Shape::Blt:
            if (t == EMR_STRETCHDIBITS) {
                r.S32(24, 10).S32(28, 10).U32(40, 2).U32(44, 2);
                r.U32(64, DIB_RGB_COLORS).U32(68, 0x00CC0020).U32(72, 20).U32(76, 20);
            } else if (t == EMR_PLGBLT) {
                // Three corners describe the target, upper left, upper right and lower left: 10,
                // 10, then 30, 10, then 10, 30, which makes a 20 x 20 square. The fourth corner
                // follows from them.
                r.S32(24, 10).S32(28, 10).S32(32, 30).S32(36, 10).S32(40, 10).S32(44, 30);
                r.U32(56, 2).U32(60, 2).F32(64, 1).F32(76, 1);
            } else {
                r.S32(24, 10).S32(28, 10).U32(32, 20).U32(36, 20);
                // For EMR_ALPHABLEND this word is a blend function and not a raster operation;
                // 0x00FF0000 puts 255 in the constant alpha byte. The two floats are the diagonal
                // of an identity transform for the source; left at zero it would map the source to
                // a single point.
                r.U32(40, t == EMR_ALPHABLEND ? 0x00FF0000u : 0x00CC0020u).F32(52, 1).F32(64, 1);
                // A record of 108 bytes or more has the source size at 100 and 104. EMR_MASKBLT is
                // long enough too but keeps the mask's position there, which stays at zero.
                if (info.minSize >= 108 && t != EMR_MASKBLT) r.U32(100, 2).U32(104, 2);
            }
            WithDib(r, info.p0);
            break;
        case Shape::SetDIBits:
            r.S32(24, 10).S32(28, 10).U32(40, 2).U32(44, 2).U32(72, 2);
            WithDib(r, 48);
            break;
        case Shape::DibBrush:
            r.U32(info.p0, 1).U32(12, DIB_RGB_COLORS);
            // p1 is where the four bitmap fields start. A monochrome brush gets the bitmap of one
            // bit per pixel, the other kind the one of 24 bits.
            WithDib(r, info.p1, t == EMR_CREATEMONOBRUSH);
            break;
        case Shape::ExtCreatePen:
            r.U32(8, 1).U32(28, kPsGeometric).U32(32, 2).U32(36, kBsSolid).U32(40, 0xFF);
            break;
        case Shape::Font:
            // The font description starts at 12, so its height is there, its weight at 28 and its
            // face name at 40. A negative height asks for the height of the characters and not of
            // the cell.
            r.U32(8, 1).S32(12, -12).S32(28, 400);
            r.Put(40, Payload().Utf16(u"Arial").bytes());
            break;
        case Shape::TextOut: {
            // Text that moves the current position, as the list says these records can.
            prefix.push_back({EMR_SETTEXTALIGN, {kTaUpdateCp}});
            const std::uint32_t chars = 2, bytes = chars * info.p0;
            r.U32(24, GM_COMPATIBLE).F32(28, 1).F32(32, 1);
            r.S32(36, 20).S32(40, 20).U32(44, chars).U32(48, 76).U32(52, 0);
            r.Put(76, info.p0 == 2 ? Payload().Utf16(u"Hi").bytes() : Bytes{'H', 'i', 0, 0});
            // The advance widths are 32-bit values and start at a multiple of 4: with 2 bytes of
            // text, (2 + 3) & ~3 is 4 and dx is 80; with 4 bytes it is 80 too.
            const std::uint32_t dx = 76 + ((bytes + 3) & ~3u);
            // One advance for each character, 8 units wide. With the alignment set in the prefix
            // they can move the current position, which the DC state test looks for.
            r.U32(72, dx).U32(dx, 8).U32(dx + 4, 8);
            break;
        }
        case Shape::PolyTextOut: {
            const std::uint32_t chars = 2, bytes = chars * info.p0;
            r.U32(24, GM_COMPATIBLE).F32(28, 1).F32(32, 1).U32(36, 1);
            r.S32(40, 20).S32(44, 20).U32(48, chars).U32(52, 80).U32(56, 0);
            r.Put(80, info.p0 == 2 ? Payload().Utf16(u"Hi").bytes() : Bytes{'H', 'i', 0, 0});
            const std::uint32_t dx = 80 + ((bytes + 3) & ~3u);
            r.U32(76, dx).U32(dx, 8).U32(dx + 4, 8);
            break;
        }
        case Shape::SmallTextOut:
            // This form carries no offset for its text: two one-byte characters sit at 36 directly
            // after the two scale factors, and zeros fill the word.
            r.S32(8, 20).S32(12, 20).U32(16, 2).U32(20, 0x0100 | 0x0200).U32(24, GM_COMPATIBLE);
            r.F32(28, 1).F32(32, 1).Put(36, {'H', 'i', 0, 0});
            break;
        case Shape::GradientFill:
            // Two TRIVERTEX (x, y, four 16-bit channels), one GRADIENT_RECT.
            r.U32(24, 2).U32(28, 1).U32(32, 0);
            // Each vertex takes 16 bytes, so the second starts at 52 and its channels at 60. The
            // word at 64 covers blue and alpha and sets blue to 0xFF00.
            r.S32(36, 10).S32(40, 10).S32(52, 40).S32(56, 40).U32(64, 0xFF00);
            r.U32(68, 0).U32(72, 1);
            break;
        case Shape::Blob:
            r.U32(info.p0, 4).Put(info.p2, {1, 2, 3, 4});
            if (info.role == kavo::emf::Role::Create) r.U32(8, 1);
            break;
        case Shape::Counted:
            // p0 locates the count, p1 is the size of one element and p2 the offset of the first;
            // one element of filler bytes is enough.
            r.U32(info.p0, 1).Put(info.p2, Bytes(info.p1, 7));
            break;
        case Shape::Header:
        case Shape::Eof:
        case Shape::Fixed:
            // FixtureFor answers fixed shapes from the table by type, so arriving here means that
            // the list gives a header or end shape to a type the tests do not skip. The switch has
            // no default label, which lets a compiler warn about a shape added to the enum.
            ADD_FAILURE() << info.name << ": no fixture for its shape";
            break;
    }
    return {prefix, r.Body()};
}

// ---- Reading results --------------------------------------------------------------------------

struct Frame {
    std::uint32_t type;
    std::size_t at;
    std::uint32_t size;
};

// The records of an EMF this test made or the engine wrote.
std::vector<Frame> EmfFrames(const Bytes& emf) {
    std::vector<Frame> out;
    std::size_t at = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t size = Get32(emf.data() + at + 4);
        // A size under 8 would not move past the record's own two words, and a size of 0 would
        // loop for ever. The walk stops at such a record, or at one that runs past the end, and
        // gives what came before.
        if (size < 8 || at + size > emf.size()) break;
        out.push_back({Get32(emf.data() + at), at, size});
        at += size;
    }
    return out;
}

Bytes EmfBytes(HENHMETAFILE h) {
    Bytes b(GetEnhMetaFileBits(h, 0, nullptr));
    if (!b.empty()) GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
    return b;
}

// What playing into a new recording gives.
Bytes Recording(const std::function<BOOL(HDC)>& play) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // A failed playback is reported but the recording is still closed, so that the DC and its
    // metafile are released.
    EXPECT_TRUE(play(dc));
    HENHMETAFILE rec = CloseEnhMetaFile(dc);
    const Bytes b = EmfBytes(rec);
    DeleteEnhMetaFile(rec);
    return b;
}

Bytes WmfForm(HENHMETAFILE h) {
    Bytes b(GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, nullptr));
    if (!b.empty()) {
        GetWinMetaFileBits(h, static_cast<UINT>(b.size()), b.data(), MM_ANISOTROPIC, nullptr);
    }
    return b;
}

// Whether the engine takes the bytes back as a sound EMF / WMF.
bool SoundEmf(const Bytes& b) {
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data());
    if (!h) return false;
    DeleteEnhMetaFile(h);
    return true;
}
bool SoundWmf(const Bytes& b) {
    HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(b.size()), b.data());
    if (!h) return false;
    DeleteMetaFile(h);
    return true;
}

// The EMF records other than the header and the comment that carries a converted WMF's own
// bytes: what a conversion made of the picture.
std::vector<Bytes> EmfContent(const Bytes& emf) {
    std::vector<Bytes> out;
    for (const Frame& f : EmfFrames(emf)) {
        const std::uint8_t* r = emf.data() + f.at;
        // The header's sizes and counts also cover the comment skipped below, so it could differ
        // between two files whose drawing records are equal.
        if (f.type == EMR_HEADER) continue;
        // The length is tested first, because the words at 12 and 16 are both there only when the
        // record has at least 20 bytes. The first says the comment is a public one, the second
        // which kind.
        if (f.type == EMR_GDICOMMENT && f.size >= 20 && Get32(r + 12) == GDICOMMENT_IDENTIFIER &&
            Get32(r + 16) == GDICOMMENT_WINDOWS_METAFILE) {
            continue;
        }
        out.emplace_back(r, r + f.size);
    }
    return out;
}

// The WMF records after the header, without the comment escapes that carry an embedded EMF.
std::vector<Bytes> WmfContent(const Bytes& wmf) {
    std::vector<Bytes> out;
    // The header gives its own length in 16-bit words, normally 9, so the records start at 18.
    // Bytes shorter than a header start the walk at the end and give an empty list.
    std::size_t at = wmf.size() >= 18 ? Get16(wmf.data() + 2) * 2u : wmf.size();
    while (at + 6 <= wmf.size()) {
        // Record sizes also count 16-bit words: a META_LINETO of 5 words takes 10 bytes. A size
        // below 3 words could not hold the size and function fields and ends the walk.
        const std::size_t bytes = std::size_t(Get32(wmf.data() + at)) * 2;
        if (bytes < 6 || at + bytes > wmf.size()) break;
        // Escapes are left out by their function number, without a look at what they carry, so an
        // escape never counts as a record the conversion wrote.
        if (Get16(wmf.data() + at + 4) != META_ESCAPE) {
            out.emplace_back(wmf.begin() + at, wmf.begin() + at + bytes);
        }
        at += bytes;
    }
    return out;
}

// What the engine made of one EMF: its playback into a recording and its WMF form.
struct EmfOutcome {
    bool valid = false;
    std::string dump;
    Bytes played;
    bool playedSound = false;
    Bytes wmf;
    bool wmfSound = false;
};

// A private comment after the subject: where playback must have passed the subject on by.
constexpr std::uint32_t kProbeData = 0x65626F72;  // "robe"
// The record comes to 20 bytes: 12 for type, size and length, and 8 of data. CountBeforeProbe
// knows it by that size and by the word at 12, so a change here needs one there.
const EmfRecord kProbe{EMR_GDICOMMENT, Payload().U32(8).U32(kProbeData).U32(kProbeData)};

EmfOutcome RunEmf(const Bytes& emf) {
    EmfOutcome o;
    // The dump runs before the load, and so also for bytes that the load refuses, so that a failed
    // assertion can print it.
    kavo::inspect::DumpMetafile(emf.data(), emf.size(), &o.dump);  // as `kavo dump`
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    o.valid = h != nullptr;
    if (!h) return o;
    const RECT rect{0, 0, 100, 100};
    o.played = Recording([&](HDC dc) { return PlayEnhMetaFile(dc, h, &rect); });
    o.playedSound = SoundEmf(o.played);
    o.wmf = WmfForm(h);
    o.wmfSound = !o.wmf.empty() && SoundWmf(o.wmf);
    DeleteEnhMetaFile(h);
    return o;
}

Bytes BuildEmf(const std::vector<EmfRecord>& records) {
    EmfBuilder b;
    // Four slots: 0 for the metafile, 1 for the fixture's object, the others spare. A fixture that
    // used slot 4 or higher would need more.
    b.Handles(4);
    for (const EmfRecord& r : records) b.Add(r.type, r.body);
    return b.Build();
}

// Records of `type` in the played picture before the probe comment.
int CountBeforeProbe(const Bytes& emf, std::uint32_t type) {
    // If the probe did not arrive, the count covers the whole file. A record that comes after the
    // probe is not counted, which is how the order is tested.
    int n = 0;
    for (const Frame& f : EmfFrames(emf)) {
        if (f.type == EMR_GDICOMMENT && f.size == 20 &&
            Get32(emf.data() + f.at + 12) == kProbeData) {
            break;
        }
        if (f.type == type) ++n;
    }
    return n;
}

// The bytes before from are left out of the comparison: 24 skips type, size and the bounds
// rectangle, 0 compares the whole record.
bool ContainsRecord(const Bytes& emf, const Bytes& record, std::size_t from) {
    for (const Frame& f : EmfFrames(emf)) {
        if (f.size != record.size()) continue;
        if (std::equal(record.begin() + from, record.end(), emf.begin() + f.at + from)) return true;
    }
    return false;
}

RECTL BoundsAt(const Bytes& emf, std::size_t at) {
    return {GetS32(emf.data() + at), GetS32(emf.data() + at + 4), GetS32(emf.data() + at + 8),
            GetS32(emf.data() + at + 12)};
}
// Bounds include their right and bottom edges, so equal edges still hold one pixel. The empty
// rectangle is 0, 0, -1, -1, as the path fixtures write it.
bool Empty(const RECTL& r) {
    return r.right < r.left || r.bottom < r.top;
}

// What follows an absorbed record to show its effect on the WMF: a rectangle, unless named here.
std::vector<EmfRecord> WitnessOf(std::uint32_t type) {
    const EmfRecord fill{EMR_FILLPATH, Box(0, 0, -1, -1)};
    switch (type) {
        // Both leave a finished path, and a fill shows it. Without EMR_ENDPATH the path is still
        // open and the fill has nothing to work on; without EMR_WIDENPATH it fills the plain shape
        // instead of the widened outline.
        case EMR_ENDPATH:
        case EMR_WIDENPATH:
            return {fill};
        // The figure is still in an open path, so the path must be ended before a stroke can show
        // the closing line.
        case EMR_CLOSEFIGURE:
            return {kEndPath, {EMR_STROKEPATH, Box(0, 0, -1, -1)}};
        case EMR_SETARCDIRECTION:
            return {{EMR_ARC, Box(10, 10, 40, 40).Pt(40, 25).Pt(25, 10)}};
        default:
            return {{EMR_RECTANGLE, Box(12, 12, 36, 30)}};
    }
}

Bytes WmfOfEmf(const Bytes& emf) {
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    const Bytes wmf = h ? WmfForm(h) : Bytes{};
    if (h) DeleteEnhMetaFile(h);
    return wmf;
}

// The fixture of a listed type: by type for the fixed-size records, by shape for the others.
bool FixtureFor(const kavo::emf::RecordInfo& info, EmfFixture* fx) {
    if (info.shape != kavo::emf::Shape::Fixed) {
        *fx = ShapedFixture(info);
        return true;
    }
    const auto it = FixedFixtures().find(info.type);
    if (it == FixedFixtures().end()) return false;
    *fx = it->second;
    return true;
}

TEST(RecordTable, EveryEmfRecordIsCheckedDumpedPlayedAndConverted) {
    using kavo::emf::InWmf;
    using kavo::emf::Role;
    for (const kavo::emf::RecordInfo& info : kavo::emf::kRecordTable) {
        if (!info.name) continue;
        SCOPED_TRACE(info.name);
        if (info.role == Role::Frame) continue;  // every fixture has them; checked below
        EmfFixture fx;
        if (!FixtureFor(info, &fx)) {
            ADD_FAILURE() << "no fixture";
            continue;
        }
        // The two files differ in the subject alone, so a difference between their outputs comes
        // from it.
        std::vector<EmfRecord> base = fx.prefix;
        std::vector<EmfRecord> with = fx.prefix;
        with.push_back({info.type, fx.subject});
        base.push_back(kProbe);
        with.push_back(kProbe);
        const Bytes subjectFile = BuildEmf(with);
        const EmfOutcome got = RunEmf(subjectFile);
        const EmfOutcome baseline = RunEmf(BuildEmf(base));
        // If the baseline is refused, the prefix does not stand by itself and the comparisons
        // below would mean nothing, so the whole walk ends.
        ASSERT_TRUE(baseline.valid);

        // The checks take it, the dump names it, and every output is sound again.
        ASSERT_TRUE(got.valid) << got.dump;
        // The space in front keeps the name from matching in the middle of a longer word.
        EXPECT_NE(got.dump.find(std::string(" ") + info.name), std::string::npos) << got.dump;
        for (const char* frame : {"EMR_HEADER", "EMR_EOF"}) {
            EXPECT_NE(got.dump.find(frame), std::string::npos) << got.dump;
        }
        EXPECT_TRUE(got.playedSound);
        EXPECT_TRUE(got.wmfSound);

        // Playback: a mapping is stated through the player's own world transforms; every
        // other record reaches the recording in its place, before what follows it.
        if (info.role == Role::Mapping) {
            EXPECT_TRUE(got.played != baseline.played) << "the mapping took no effect";
            // The player states its mapping in records of this same type, so their number says
            // nothing about whether the subject was passed on.
            if (info.type != EMR_SETWORLDTRANSFORM) {
                EXPECT_EQ(CountBeforeProbe(got.played, info.type), 0) << "passed on as it came";
            }
        } else {
            EXPECT_GT(CountBeforeProbe(got.played, info.type),
                      CountBeforeProbe(baseline.played, info.type))
                << "not played";
        }
        // What is passed on unchanged arrives unchanged, but for the bounds the recorder fills.
        const bool copied = info.role != Role::Mapping && info.role != Role::Create &&
                            info.role != Role::UseObject && info.role != Role::Region &&
                            info.role != Role::Restore;
        // The list ends in subject, probe and EMR_EOF, so the subject is third from the end: with
        // no prefix there are four frames and it is at index 1.
        const std::vector<Frame> frames = EmfFrames(subjectFile);
        const Frame& subject = frames[frames.size() - 3];  // before the probe and EMR_EOF
        const Bytes subjectBytes(subjectFile.begin() + subject.at,
                                 subjectFile.begin() + subject.at + subject.size);
        if (copied) {
            EXPECT_TRUE(
                ContainsRecord(got.played, subjectBytes, info.Has(kavo::emf::kBounds) ? 24 : 0))
                << "changed on the way";
        }
        // The recorder bounds what draws, in its header and in the record's own field.
        const bool draws = info.role == Role::Draw || info.Has(kavo::emf::kBounds);
        // Both directions are tested: a record that does not draw must leave the header bounds
        // empty. A prefix must therefore not draw by itself, which is why the path fixtures keep
        // their rectangle inside the path.
        EXPECT_EQ(!Empty(BoundsAt(got.played, 8)), draws) << "header bounds";
        if (info.Has(kavo::emf::kBounds)) {
            for (const Frame& f : EmfFrames(got.played)) {
                if (f.type == info.type) {
                    EXPECT_FALSE(Empty(BoundsAt(got.played, f.at + 8)));
                }
            }
        }

        // Conversion to WMF writes records of its own exactly for what the list says has them,
        // and what follows changes exactly for what the list says it does not drop.
        EXPECT_EQ(WmfContent(got.wmf) != WmfContent(baseline.wmf), info.inWmf == InWmf::Written)
            << "WMF conversion writes records the list does not say";
        // Besides written and dropped records there are absorbed ones, which write nothing by
        // themselves but change what a later record gives. That shows only with something after
        // them, so the witness records are added to both files and the results compared.
        std::vector<EmfRecord> witnessed = fx.prefix, unwitnessed = fx.prefix;
        witnessed.push_back({info.type, fx.subject});
        for (const EmfRecord& w : WitnessOf(info.type)) {
            witnessed.push_back(w);
            unwitnessed.push_back(w);
        }
        EXPECT_EQ(WmfContent(WmfOfEmf(BuildEmf(witnessed))) !=
                      WmfContent(WmfOfEmf(BuildEmf(unwitnessed))),
                  info.inWmf != InWmf::Dropped)
            << "WMF conversion takes effect where the list says it drops, or the reverse";
    }
}

// The DC state follows a record's mapping and current position exactly as its columns say.
TEST(RecordTable, DcStateFollowsMappingAndPositionAsListed) {
    using kavo::engine::Affine;
    for (const kavo::emf::RecordInfo& info : kavo::emf::kRecordTable) {
        if (!info.name || info.role == kavo::emf::Role::Frame) continue;
        SCOPED_TRACE(info.name);
        EmfFixture fx;
        if (!FixtureFor(info, &fx)) continue;  // the walk above fails for it
        std::vector<EmfRecord> records = fx.prefix;
        records.push_back({info.type, fx.subject});
        const Bytes emf = BuildEmf(records);
        const std::vector<Frame> frames = EmfFrames(emf);

        kavo::engine::DcState state(kavo::engine::DisplayMetrics());
        // The loop starts after the header and stops before the subject: with five frames it
        // applies 1 and 2, and the subject is 3. This brings the state to where the subject finds
        // it, so the values read next show the effect of the subject alone.
        for (std::size_t i = 1; i + 2 < frames.size(); ++i) {
            state.Apply(emf.data() + frames[i].at, frames[i].size);
        }
        const POINTL before = state.CurrentPosition();
        const Affine mapping = state.WorldToDevice();
        const Frame& subject = frames[frames.size() - 2];  // before EMR_EOF
        state.Apply(emf.data() + subject.at, subject.size);
        const POINTL after = state.CurrentPosition();
        const Affine now = state.WorldToDevice();

        // The comparison works in both directions, and a move to where the position already is
        // would count as no move. Fixtures of records that move it therefore have to end away from
        // the start.
        EXPECT_EQ(before.x != after.x || before.y != after.y, info.Has(kavo::emf::kMovesPosition))
            << "current position";
        const bool remapped = mapping.m11 != now.m11 || mapping.m12 != now.m12 ||
                              mapping.m21 != now.m21 || mapping.m22 != now.m22 ||
                              mapping.dx != now.dx || mapping.dy != now.dy;
        EXPECT_EQ(remapped, info.role == kavo::emf::Role::Mapping) << "mapping";
    }
}

// ---- WMF fixtures -----------------------------------------------------------------------------

using WmfStep = std::function<void(WmfBuilder&)>;

struct WmfFixture {
    WmfStep prefix;  // null: none
    WmfStep subject;
};

void WmfPen(WmfBuilder& b) {
    // Objects take the lowest free index, counted from 0, in the order they are created. The
    // subjects below rely on that: a lone pen or region is 0, and a brush made after a region is
    // 1.
    b.CreatePen(0, 2, 0xFF);
}
void WmfRegion(WmfBuilder& b) {
    b.CreateRectRegion(10, 10, 40, 40);
}
void WmfRegionAndBrush(WmfBuilder& b) {
    b.CreateRectRegion(10, 10, 40, 40).CreateBrush(0, 0xFF00);
}
void WmfSelectedPalette(WmfBuilder& b) {
    // Selecting matters, because the subjects that use this prefix name no palette and work on the
    // selected one.
    b.CreatePalette({0xFF, 0xFF00}).SelectPalette(0);
}
void WmfAnisotropic(WmfBuilder& b) {
    b.SetMapMode(MM_ANISOTROPIC);
}
WmfStep Words(WORD function, std::initializer_list<int> words) {
    // The words are copied into a vector, because the storage behind an initializer list ends with
    // the call while the step runs later. Each is cut to 16 bits.
    const std::vector<std::uint16_t> w(words.begin(), words.end());
    return [function, w](WmfBuilder& b) { b.Words(function, w); };
}

// A Bitmap16 of 8 x 8 at one bit per pixel, as META_BITBLT and META_STRETCHBLT carry it.
Bytes Bitmap16() {
    // The header takes 10 bytes and the eight rows 2 bytes each, 26 in all. Fixtures below cut or
    // insert at offset 10, so they depend on this header length.
    Bytes b;
    kavo::test::Put16(b, 0);  // bmType
    kavo::test::Put16(b, 8);
    kavo::test::Put16(b, 8);
    kavo::test::Put16(b, 2);  // bmWidthBytes
    b.push_back(1);           // bmPlanes
    b.push_back(1);           // bmBitsPixel
    b.insert(b.end(), 16, 0x55);
    return b;
}

const std::map<WORD, WmfFixture>& WmfFixtures() {
    // The steps capture the bitmap by value, since they live in a static map and outlast this
    // local.
    const Bytes dib = kavo::test::MakeDib(2, 2, 24);
    // Words are given in the order of the file, which for coordinates is the reverse of the call's
    // arguments: META_MOVETO stores y, then x. In the same way the 1, 10 of
    // META_SETTEXTJUSTIFICATION means one break and 10 units of extra space. A colour takes two
    // words, the low one first.
    static const std::map<WORD, WmfFixture> f = {
        {META_REALIZEPALETTE, {WmfSelectedPalette, Words(META_REALIZEPALETTE, {})}},
        {META_SETPALENTRIES, {WmfSelectedPalette, Words(META_SETPALENTRIES, {0, 1, 0xFF, 0})}},
        {META_SETBKMODE, {nullptr, Words(META_SETBKMODE, {1})}},
        {META_SETMAPMODE, {nullptr, Words(META_SETMAPMODE, {MM_LOMETRIC})}},
        {META_SETROP2, {nullptr, Words(META_SETROP2, {1})}},
        {META_SETRELABS, {nullptr, Words(META_SETRELABS, {})}},
        {META_SETPOLYFILLMODE, {nullptr, Words(META_SETPOLYFILLMODE, {2})}},
        {META_SETSTRETCHBLTMODE, {nullptr, Words(META_SETSTRETCHBLTMODE, {3})}},
        {META_SETTEXTCHAREXTRA, {nullptr, Words(META_SETTEXTCHAREXTRA, {2})}},
        {META_RESTOREDC, {[](WmfBuilder& b) { b.SaveDC(); }, Words(META_RESTOREDC, {0xFFFF})}},
        {META_INVERTREGION, {WmfRegion, Words(META_INVERTREGION, {0})}},
        {META_PAINTREGION, {WmfRegion, Words(META_PAINTREGION, {0})}},
        {META_SELECTCLIPREGION, {WmfRegion, Words(META_SELECTCLIPREGION, {0})}},
        {META_SELECTOBJECT, {WmfPen, Words(META_SELECTOBJECT, {0})}},
        {META_SETTEXTALIGN, {nullptr, Words(META_SETTEXTALIGN, {24})}},
        {META_RESIZEPALETTE, {WmfSelectedPalette, Words(META_RESIZEPALETTE, {4})}},
        {META_DIBCREATEPATTERNBRUSH,
         {nullptr,
          [dib](WmfBuilder& b) {
              Bytes p = {5, 0, 0, 0};  // BS_DIBPATTERN, DIB_RGB_COLORS
              p.insert(p.end(), dib.begin(), dib.end());
              b.Params(META_DIBCREATEPATTERNBRUSH, p);
          }}},
        {META_SETLAYOUT, {nullptr, Words(META_SETLAYOUT, {0, 0})}},
        {META_DELETEOBJECT, {WmfPen, Words(META_DELETEOBJECT, {0})}},
        {META_CREATEPATTERNBRUSH,
         {nullptr,
          [](WmfBuilder& b) {
              Bytes p = Bitmap16();
              // Twenty-two bytes go in after the 10-byte header, so the pixel rows start at 32.
              p.insert(p.begin() + 10, 22, 0);  // the bits pointer and the reserved bytes
              b.Params(META_CREATEPATTERNBRUSH, p);
          }}},
        {META_SETBKCOLOR, {nullptr, Words(META_SETBKCOLOR, {0xFF00, 0})}},
        {META_SETTEXTCOLOR, {nullptr, Words(META_SETTEXTCOLOR, {0xFF, 0})}},
        {META_SETTEXTJUSTIFICATION, {nullptr, Words(META_SETTEXTJUSTIFICATION, {1, 10})}},
        {META_SETWINDOWORG, {nullptr, Words(META_SETWINDOWORG, {5, 5})}},
        {META_SETWINDOWEXT, {WmfAnisotropic, Words(META_SETWINDOWEXT, {200, 200})}},
        {META_SETVIEWPORTORG, {nullptr, Words(META_SETVIEWPORTORG, {5, 5})}},
        {META_SETVIEWPORTEXT, {WmfAnisotropic, Words(META_SETVIEWPORTEXT, {200, 200})}},
        {META_OFFSETWINDOWORG, {nullptr, Words(META_OFFSETWINDOWORG, {5, 5})}},
        {META_OFFSETVIEWPORTORG, {nullptr, Words(META_OFFSETVIEWPORTORG, {5, 5})}},
        {META_LINETO, {nullptr, Words(META_LINETO, {40, 40})}},
        {META_MOVETO, {nullptr, Words(META_MOVETO, {10, 10})}},
        {META_OFFSETCLIPRGN, {nullptr, Words(META_OFFSETCLIPRGN, {5, 5})}},
        {META_FILLREGION, {WmfRegionAndBrush, Words(META_FILLREGION, {1, 0})}},
        {META_SETMAPPERFLAGS, {nullptr, Words(META_SETMAPPERFLAGS, {1, 0})}},
        {META_SELECTPALETTE,
         {[](WmfBuilder& b) { b.CreatePalette({0xFF}); }, Words(META_SELECTPALETTE, {0})}},
        {META_CREATEPENINDIRECT, {nullptr, WmfPen}},
        {META_CREATEFONTINDIRECT, {nullptr, [](WmfBuilder& b) { b.CreateFont(-12, 0, "Arial"); }}},
        {META_CREATEBRUSHINDIRECT, {nullptr, [](WmfBuilder& b) { b.CreateBrush(0, 0xFF); }}},
        {META_POLYGON, {nullptr, [](WmfBuilder& b) { b.Polygon({{10, 10}, {40, 10}, {25, 40}}); }}},
        {META_POLYLINE, {nullptr, [](WmfBuilder& b) { b.Polyline({{10, 10}, {40, 10}, {25, 40}}); }}},
        {META_SCALEWINDOWEXT, {WmfAnisotropic, Words(META_SCALEWINDOWEXT, {1, 2, 1, 2})}},
        {META_SCALEVIEWPORTEXT, {WmfAnisotropic, Words(META_SCALEVIEWPORTEXT, {1, 2, 1, 2})}},
        {META_EXCLUDECLIPRECT, {nullptr, [](WmfBuilder& b) { b.ExcludeClipRect(10, 10, 20, 20); }}},
        {META_INTERSECTCLIPRECT,
         {nullptr, [](WmfBuilder& b) { b.IntersectClipRect(10, 10, 20, 20); }}},
        {META_ELLIPSE, {nullptr, [](WmfBuilder& b) { b.Ellipse(10, 10, 40, 30); }}},
        {META_FLOODFILL, {nullptr, Words(META_FLOODFILL, {0xFF, 0, 20, 20})}},
        {META_RECTANGLE, {nullptr, [](WmfBuilder& b) { b.Rectangle(10, 10, 40, 30); }}},
        {META_SETPIXEL, {nullptr, [](WmfBuilder& b) { b.SetPixel(20, 20, 0xFF); }}},
        {META_FRAMEREGION, {WmfRegionAndBrush, Words(META_FRAMEREGION, {1, 1, 1, 0})}},
        {META_ANIMATEPALETTE, {WmfSelectedPalette, Words(META_ANIMATEPALETTE, {0, 1, 0xFF, 0})}},
        {META_TEXTOUT, {nullptr, [](WmfBuilder& b) { b.TextOut(20, 20, "Hi"); }}},
        {META_POLYPOLYGON,
         {nullptr,
          [](WmfBuilder& b) {
              b.PolyPolygon({{{10, 10}, {40, 10}, {25, 40}}, {{50, 50}, {60, 50}, {55, 60}}});
          }}},
        {META_EXTFLOODFILL, {nullptr, Words(META_EXTFLOODFILL, {1, 0xFF, 0, 20, 20})}},
        {META_ROUNDRECT, {nullptr, [](WmfBuilder& b) { b.RoundRect(10, 10, 40, 30, 4, 4); }}},
        {META_PATBLT, {nullptr, [](WmfBuilder& b) { b.PatBlt(10, 10, 20, 20, 0x00F00021); }}},
        {META_ESCAPE,
         {nullptr, [](WmfBuilder& b) { b.Escape(MFCOMMENT, {'k', 'a', 'v', 'o', 't', 'e', 's', 't'}); }}},
        {META_CREATEREGION, {nullptr, WmfRegion}},
        {META_ARC,
         {nullptr, [](WmfBuilder& b) { b.ArcLike(META_ARC, 10, 10, 40, 40, 40, 25, 25, 10); }}},
        {META_PIE,
         {nullptr, [](WmfBuilder& b) { b.ArcLike(META_PIE, 10, 10, 40, 40, 40, 25, 25, 10); }}},
        {META_CHORD,
         {nullptr, [](WmfBuilder& b) { b.ArcLike(META_CHORD, 10, 10, 40, 40, 40, 25, 25, 10); }}},
        {META_BITBLT,
         {nullptr,
          [](WmfBuilder& b) {
              const Bytes bm = Bitmap16();
              // The builder is given the dimensions one by one, so just the pixel rows from offset
              // 10 are passed.
              b.BitBlt16(10, 10, 8, 8, 0, 0, 8, 8, 1, Bytes(bm.begin() + 10, bm.end()));
          }}},
        {META_DIBBITBLT,
         {nullptr, [dib](WmfBuilder& b) { b.DibBitBlt(10, 10, 2, 2, 0, 0, dib); }}},
        {META_EXTTEXTOUT, {nullptr, [](WmfBuilder& b) { b.ExtTextOut(20, 20, 0, {}, "Hi"); }}},
        {META_STRETCHBLT,
         {nullptr,
          [](WmfBuilder& b) {
              // rop, source height, width, y, x, destination height, width, y, x, the bitmap.
              Bytes p;
              // The raster operation 0x00CC0020 is split with the low word first. The 8 x 8 source
              // is drawn at 16 x 16, so this is a real stretch.
              for (int w : {0x0020, 0x00CC, 8, 8, 0, 0, 16, 16, 10, 10}) kavo::test::Put16(p, w);
              const Bytes bm = Bitmap16();
              p.insert(p.end(), bm.begin(), bm.end());
              b.Params(META_STRETCHBLT, p);
          }}},
        {META_DIBSTRETCHBLT,
         {nullptr, [dib](WmfBuilder& b) { b.DibStretchBlt(10, 10, 20, 20, 0, 0, 2, 2, dib); }}},
        {META_SETDIBTODEV,
         {nullptr, [dib](WmfBuilder& b) { b.SetDibToDev(10, 10, 2, 2, 0, 0, 0, 2, dib); }}},
        {META_STRETCHDIB,
         {nullptr, [dib](WmfBuilder& b) { b.StretchDib(10, 10, 20, 20, 0, 0, 2, 2, dib); }}},
        {META_SAVEDC, {nullptr, Words(META_SAVEDC, {})}},
        {META_CREATEPALETTE, {nullptr, [](WmfBuilder& b) { b.CreatePalette({0xFF, 0xFF00}); }}},
    };
    return f;
}

// What the engine made of one WMF: its playback into a recording, its EMF form, and that
// form's WMF form again.
struct WmfOutcome {
    bool valid = false;
    std::string dump;
    Bytes played;
    Bytes emf;
    bool roundTripSound = false;
};

WmfOutcome RunWmf(const Bytes& wmf) {
    WmfOutcome o;
    kavo::inspect::DumpMetafile(wmf.data(), wmf.size(), &o.dump);
    HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
    o.valid = h != nullptr;
    if (!h) return o;
    o.played = Recording([&](HDC dc) { return PlayMetaFile(dc, h); });
    // The conversion starts again from the bytes, so the handle used for playback can go before
    // it.
    DeleteMetaFile(h);

    HENHMETAFILE emf =
        SetWinMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data(), nullptr, nullptr);
    if (!emf) return o;
    o.emf = EmfBytes(emf);
    const Bytes back = WmfForm(emf);
    o.roundTripSound = !back.empty() && SoundWmf(back);
    DeleteEnhMetaFile(emf);
    return o;
}

TEST(RecordTable, EveryWmfRecordIsCheckedDumpedPlayedAndConverted) {
    using kavo::wmf::InEmf;
    std::size_t count = 0;
    const kavo::wmf::RecordInfo* records = kavo::wmf::Records(&count);
    // An empty list would let the loop below pass without a single check.
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        const kavo::wmf::RecordInfo& info = records[i];
        SCOPED_TRACE(info.name);
        if (info.role == kavo::wmf::Role::Frame) continue;  // every fixture ends with it
        const auto it = WmfFixtures().find(info.function);
        if (it == WmfFixtures().end()) {
            ADD_FAILURE() << "no fixture";
            continue;
        }
        WmfBuilder with, base;
        // Calling an empty std::function throws, so a missing prefix is skipped.
        if (it->second.prefix) {
            it->second.prefix(with);
            it->second.prefix(base);
        }
        it->second.subject(with);
        // Build is called here and again after the witness is added, so it must leave the records
        // in the builder.
        const WmfOutcome got = RunWmf(with.Build());
        const WmfOutcome baseline = RunWmf(base.Build());
        ASSERT_TRUE(baseline.valid);

        ASSERT_TRUE(got.valid) << got.dump;
        EXPECT_NE(got.dump.find(std::string(" ") + info.name), std::string::npos) << got.dump;
        EXPECT_NE(got.dump.find("META_EOF"), std::string::npos) << got.dump;
        EXPECT_TRUE(SoundEmf(got.played));
        EXPECT_TRUE(SoundEmf(got.emf));
        EXPECT_TRUE(got.roundTripSound);

        // Playback and conversion write EMF records of their own exactly for what the list says
        // has them, and what follows changes exactly for what the list says it does not drop.
        const bool written = info.inEmf == InEmf::Written;
        EXPECT_EQ(EmfContent(got.played) != EmfContent(baseline.played), written) << "playback";
        EXPECT_EQ(EmfContent(got.emf) != EmfContent(baseline.emf), written) << "conversion";
        // A justification is seen in the spacing of the text drawn after it.
        const WmfStep witness = info.function == META_CREATEREGION ? Words(META_PAINTREGION, {0})
                                : info.function == META_SETTEXTJUSTIFICATION
                                    ? [](WmfBuilder& b) { b.TextOut(12, 12, "a b"); }
                                    : [](WmfBuilder& b) { b.Rectangle(12, 12, 36, 30); };
        // The witness goes into both files, after the subject where there is one. For
        // META_CREATEREGION it paints object 0, which exists just in the file with the subject;
        // for a justification the text "a b" has a space that can be widened.
        witness(with);
        witness(base);
        EXPECT_EQ(EmfContent(RunWmf(with.Build()).emf) != EmfContent(RunWmf(base.Build()).emf),
                  info.inEmf != InEmf::Dropped)
            << "takes effect where the list says it is dropped, or the reverse";
    }
}

}  // namespace
