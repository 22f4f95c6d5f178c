/*
 * Assembles the bytes of a Windows metafile in memory. The drawing and object methods lay out
 * their parameters and pass them, directly or through Words, to Params, which frames the record,
 * appends it to body_ and lets Note update the running totals. Build then puts a header made from
 * those totals in front of the body and an end record behind it. WithSize and Raw bypass Note, so
 * that a fixture can hold damaged records. The free functions make bitmaps to pass into the
 * records and wrap a finished file in a placeable header.
 */
#include "tests/support/wmf_builder.h"

#include <algorithm>

#include "platform/gdi.h"

namespace kavo::test {

// Takes an int so that negative coordinates can be passed: the low 16 bits are stored in two's
// complement, -2 as FE FF. Larger values are cut without notice.
void Put16(Bytes& b, int v) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

namespace {

// The records that take a slot in the object table. A creating record missing from this list would
// leave the header's object count too small.
bool CreatesObject(std::uint16_t f) {
    switch (f) {
        case META_CREATEPENINDIRECT:
        case META_CREATEBRUSHINDIRECT:
        case META_CREATEFONTINDIRECT:
        case META_CREATEPALETTE:
        case META_CREATEREGION:
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH:
            return true;
        default:
            return false;
    }
}

Bytes WordsToBytes(std::initializer_list<int> words) {
    Bytes b;
    for (int w : words) Put16(b, w);
    return b;
}

}  // namespace

// Keeps the totals for the header. A record is three words (a 32-bit size and a 16-bit function)
// plus its parameters, so 4 parameter bytes make 5 words.
void WmfBuilder::Note(std::uint16_t function, const Bytes& params) {
    ++records_;
    maxRecord_ = std::max<std::uint32_t>(maxRecord_, std::uint32_t(3 + (params.size() + 1) / 2));
    if (CreatesObject(function)) {
        // A new object takes the lowest free slot, and the table grows only when none is free.
        // Create, create, delete 0, create therefore ends with two slots, not three.
        auto free = std::find(slots_.begin(), slots_.end(), false);
        if (free == slots_.end()) {
            slots_.push_back(true);
        } else {
            *free = true;
        }
        maxSlots_ = std::max(maxSlots_, slots_.size());
    } else if (function == META_DELETEOBJECT && params.size() >= 2) {
        // The index is read back from the little-endian parameter bytes. One beyond the table
        // changes nothing here, though the record is still written.
        std::size_t i = params[0] | (params[1] << 8);
        if (i < slots_.size()) slots_[i] = false;
    }
}

// The size field counts 16-bit words, so odd parameters get a zero byte first: 3 bytes become 4,
// and the size is 3 + 2 = 5.
WmfBuilder& WmfBuilder::Params(std::uint16_t function, const Bytes& params) {
    Bytes p = params;
    if (p.size() % 2) p.push_back(0);
    Put32(body_, std::uint32_t(3 + p.size() / 2));
    Put16(body_, function);
    body_.insert(body_.end(), p.begin(), p.end());
    Note(function, p);
    return *this;
}

WmfBuilder& WmfBuilder::Words(std::uint16_t function, std::initializer_list<int> words) {
    return Params(function, WordsToBytes(words));
}

WmfBuilder& WmfBuilder::Words(std::uint16_t function, const std::vector<std::uint16_t>& words) {
    Bytes b;
    for (int w : words) Put16(b, w);
    return Params(function, b);
}

// Adds neither padding nor a call of Note. The record counts in RecordCount, but not towards the
// largest record or the object slots, even if its function creates an object. Odd parameters leave
// the next record at an odd offset.
WmfBuilder& WmfBuilder::WithSize(std::uint32_t sizeWords, std::uint16_t function,
                                 const Bytes& params) {
    Put32(body_, sizeWords);
    Put16(body_, function);
    body_.insert(body_.end(), params.begin(), params.end());
    ++records_;
    return *this;
}

// These bytes do not count as a record, but they do enlarge the file size that Build computes.
WmfBuilder& WmfBuilder::Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

WmfBuilder& WmfBuilder::SetMapMode(int mode) {
    return Words(META_SETMAPMODE, {mode});
}
// The file holds y before x: SetWindowOrg(10, 20) stores 20, then 10. The other origin, extent and
// offset records do the same.
WmfBuilder& WmfBuilder::SetWindowOrg(int x, int y) {
    return Words(META_SETWINDOWORG, {y, x});
}
WmfBuilder& WmfBuilder::SetWindowExt(int x, int y) {
    return Words(META_SETWINDOWEXT, {y, x});
}
WmfBuilder& WmfBuilder::SetViewportOrg(int x, int y) {
    return Words(META_SETVIEWPORTORG, {y, x});
}
WmfBuilder& WmfBuilder::SetViewportExt(int x, int y) {
    return Words(META_SETVIEWPORTEXT, {y, x});
}
WmfBuilder& WmfBuilder::OffsetWindowOrg(int dx, int dy) {
    return Words(META_OFFSETWINDOWORG, {dy, dx});
}
WmfBuilder& WmfBuilder::SetBkMode(int mode) {
    return Words(META_SETBKMODE, {mode});
}
WmfBuilder& WmfBuilder::SetTextAlign(int align) {
    return Words(META_SETTEXTALIGN, {align});
}
// The 32-bit colour goes out low word first: 0x00332211 becomes 0x2211, then 0x0033.
WmfBuilder& WmfBuilder::SetTextColor(std::uint32_t c) {
    return Words(META_SETTEXTCOLOR, {int(c & 0xFFFF), int(c >> 16)});
}
WmfBuilder& WmfBuilder::SetBkColor(std::uint32_t c) {
    return Words(META_SETBKCOLOR, {int(c & 0xFFFF), int(c >> 16)});
}
WmfBuilder& WmfBuilder::SaveDC() {
    return Params(META_SAVEDC, {});
}
WmfBuilder& WmfBuilder::RestoreDC(int level) {
    return Words(META_RESTOREDC, {level});
}

// The pen's width is a point in the file; the zero is its y.
WmfBuilder& WmfBuilder::CreatePen(int style, int width, std::uint32_t color) {
    return Words(META_CREATEPENINDIRECT, {style, width, 0, int(color & 0xFFFF), int(color >> 16)});
}

WmfBuilder& WmfBuilder::CreateBrush(int style, std::uint32_t color, int hatch) {
    return Words(META_CREATEBRUSHINDIRECT, {style, int(color & 0xFFFF), int(color >> 16), hatch});
}

// Width, italic and pitch keep the defaults of WmfFont; the other overload sets them.
WmfBuilder& WmfBuilder::CreateFont(int height, int charset, const std::string& face, int weight,
                                   int escapement) {
    return CreateFont(WmfFont{.height = height,
                              .escapement = escapement,
                              .weight = weight,
                              .charset = charset,
                              .face = face});
}

// The fields are 18 bytes and the face name is a fixed 32, so the parameters are 50 bytes and the
// record 28 words, however short the name is.
WmfBuilder& WmfBuilder::CreateFont(const WmfFont& font) {
    Bytes b;
    Put16(b, font.height);
    Put16(b, font.width);
    Put16(b, font.escapement);  // escapement
    Put16(b, font.escapement);  // orientation
    Put16(b, font.weight);
    b.push_back(font.italic ? 1 : 0);
    b.push_back(0);  // underline
    b.push_back(0);  // strike out
    b.push_back(std::uint8_t(font.charset));
    b.push_back(0);  // out precision
    b.push_back(0);  // clip precision
    b.push_back(0);  // quality
    b.push_back(std::uint8_t(font.pitchAndFamily));
    Bytes name(32, 0);
    // At most 31 characters are copied, so the last byte stays zero and ends the name.
    std::copy_n(font.face.begin(), std::min<std::size_t>(font.face.size(), 31), name.begin());
    b.insert(b.end(), name.begin(), name.end());
    return Params(META_CREATEFONTINDIRECT, b);
}

// An entry is stored low byte first, so red is its lowest byte, followed by green, blue and the
// flags.
WmfBuilder& WmfBuilder::CreatePalette(const std::vector<std::uint32_t>& entries) {
    Bytes b;
    Put16(b, 0x0300);
    Put16(b, int(entries.size()));
    for (std::uint32_t e : entries) Put32(b, e);
    return Params(META_CREATEPALETTE, b);
}

WmfBuilder& WmfBuilder::CreateRectRegion(int left, int top, int right, int bottom) {
    Bytes b;
    Put16(b, 0);           // nextInChain
    Put16(b, 6);           // ObjectType
    Put32(b, 0);           // ObjectCount
    Put16(b, 22 + 8 + 6);  // RegionSize (header + one scan)
    Put16(b, 1);           // ScanCount
    Put16(b, 2);           // maxScan
    Put16(b, left);
    Put16(b, top);
    Put16(b, right);
    Put16(b, bottom);
    // Counts the x values that follow, left and right, not pairs of them; Count2 repeats the
    // number after them.
    Put16(b, 2);  // Count
    Put16(b, top);
    Put16(b, bottom);
    Put16(b, left);
    Put16(b, right);
    Put16(b, 2);  // Count2
    return Params(META_CREATEREGION, b);
}

// The index is a table slot, not a creation number: after DeleteObject(0) the next object created
// is 0 again. It is not checked, so a fixture can select an object that does not exist.
WmfBuilder& WmfBuilder::SelectObject(int i) {
    return Words(META_SELECTOBJECT, {i});
}
WmfBuilder& WmfBuilder::DeleteObject(int i) {
    return Words(META_DELETEOBJECT, {i});
}
WmfBuilder& WmfBuilder::SelectPalette(int i) {
    return Words(META_SELECTPALETTE, {i});
}
WmfBuilder& WmfBuilder::SelectClipRegion(int i) {
    return Words(META_SELECTCLIPREGION, {i});
}
WmfBuilder& WmfBuilder::FillRegion(int region, int brush) {
    return Words(META_FILLREGION, {brush, region});
}

WmfBuilder& WmfBuilder::MoveTo(int x, int y) {
    return Words(META_MOVETO, {y, x});
}
WmfBuilder& WmfBuilder::LineTo(int x, int y) {
    return Words(META_LINETO, {y, x});
}
// The corners go out backwards: Rectangle(1, 2, 3, 4) stores 4, 3, 2, 1.
WmfBuilder& WmfBuilder::Rectangle(int l, int t, int r, int b) {
    return Words(META_RECTANGLE, {b, r, t, l});
}
WmfBuilder& WmfBuilder::Ellipse(int l, int t, int r, int b) {
    return Words(META_ELLIPSE, {b, r, t, l});
}
WmfBuilder& WmfBuilder::RoundRect(int l, int t, int r, int b, int w, int h) {
    return Words(META_ROUNDRECT, {h, w, b, r, t, l});
}
// The arc, pie and chord records share this layout: end point, start point, then the box, each
// with y before x. The function code is not checked.
WmfBuilder& WmfBuilder::ArcLike(std::uint16_t f, int l, int t, int r, int b, int xs, int ys, int xe,
                                int ye) {
    return Words(f, {ye, xe, ys, xs, b, r, t, l});
}

// Points are stored x before y, unlike the single coordinates of the other records. The first
// point is not repeated at the end.
WmfBuilder& WmfBuilder::Polygon(const std::vector<WmfPoint>& pts) {
    Bytes b;
    Put16(b, int(pts.size()));
    for (auto p : pts) {
        Put16(b, p.x);
        Put16(b, p.y);
    }
    return Params(META_POLYGON, b);
}

WmfBuilder& WmfBuilder::Polyline(const std::vector<WmfPoint>& pts) {
    Bytes b;
    Put16(b, int(pts.size()));
    for (auto p : pts) {
        Put16(b, p.x);
        Put16(b, p.y);
    }
    return Params(META_POLYLINE, b);
}

// The point counts of all polygons come before the first point. Two triangles give 2, 3, 3 and
// twelve coordinates: 15 words, so a record of 18.
WmfBuilder& WmfBuilder::PolyPolygon(const std::vector<std::vector<WmfPoint>>& polys) {
    Bytes b;
    Put16(b, int(polys.size()));
    for (const auto& poly : polys) Put16(b, int(poly.size()));
    for (const auto& poly : polys) {
        for (auto p : poly) {
            Put16(b, p.x);
            Put16(b, p.y);
        }
    }
    return Params(META_POLYPOLYGON, b);
}

WmfBuilder& WmfBuilder::SetPixel(int x, int y, std::uint32_t c) {
    return Words(META_SETPIXEL, {int(c & 0xFFFF), int(c >> 16), y, x});
}
WmfBuilder& WmfBuilder::IntersectClipRect(int l, int t, int r, int b) {
    return Words(META_INTERSECTCLIPRECT, {b, r, t, l});
}
WmfBuilder& WmfBuilder::ExcludeClipRect(int l, int t, int r, int b) {
    return Words(META_EXCLUDECLIPRECT, {b, r, t, l});
}
// The raster operation is split like a colour, low word first: 0x00F00021 becomes 0x0021, 0x00F0.
WmfBuilder& WmfBuilder::PatBlt(int x, int y, int w, int h, std::uint32_t rop) {
    return Words(META_PATBLT, {int(rop & 0xFFFF), int(rop >> 16), h, w, y, x});
}

// The count is the text's own length, without the padding byte that keeps y and x on a word
// boundary. "ABC" gives 3, four text bytes, y and x: 10 bytes, so a record of 8 words.
WmfBuilder& WmfBuilder::TextOut(int x, int y, const std::string& text) {
    Bytes b;
    Put16(b, int(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    if (b.size() % 2) b.push_back(0);
    Put16(b, y);
    Put16(b, x);
    return Params(META_TEXTOUT, b);
}

// Rect is written as given, in the order left, top, right, bottom, and is not checked against the
// options. If the two disagree, a reader looks for the text in the wrong place.
WmfBuilder& WmfBuilder::ExtTextOut(int x, int y, int options, const std::vector<int>& rect,
                                   const std::string& text, const std::vector<int>& dx) {
    Bytes b;
    Put16(b, y);
    Put16(b, x);
    Put16(b, int(text.size()));
    Put16(b, options);
    for (int v : rect) Put16(b, v);
    b.insert(b.end(), text.begin(), text.end());
    // Four words and the rectangle's words precede the text, so only its length can make the size
    // odd; the padding aligns the dx values.
    if (b.size() % 2) b.push_back(0);
    for (int d : dx) Put16(b, d);
    return Params(META_EXTTEXTOUT, b);
}

// Eleven words come before the bitmap, with usage right after the raster operation.
WmfBuilder& WmfBuilder::StretchDib(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                                   const Bytes& dib, std::uint32_t rop, int usage) {
    Bytes b =
        WordsToBytes({int(rop & 0xFFFF), int(rop >> 16), usage, hs, ws, ys, xs, hd, wd, yd, xd});
    b.insert(b.end(), dib.begin(), dib.end());
    return Params(META_STRETCHDIB, b);
}

// Differs from StretchDib in having no usage word, so the bitmap starts after ten words.
WmfBuilder& WmfBuilder::DibStretchBlt(int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                                      int hs, const Bytes& dib, std::uint32_t rop) {
    Bytes b = WordsToBytes({int(rop & 0xFFFF), int(rop >> 16), hs, ws, ys, xs, hd, wd, yd, xd});
    b.insert(b.end(), dib.begin(), dib.end());
    return Params(META_DIBSTRETCHBLT, b);
}

// There is no separate source size: w and h serve for both sides.
WmfBuilder& WmfBuilder::DibBitBlt(int xd, int yd, int w, int h, int xs, int ys, const Bytes& dib,
                                  std::uint32_t rop) {
    Bytes b = WordsToBytes({int(rop & 0xFFFF), int(rop >> 16), ys, xs, h, w, yd, xd});
    b.insert(b.end(), dib.begin(), dib.end());
    return Params(META_DIBBITBLT, b);
}

// Has no raster operation; usage comes first, then the scan count and the first scan.
WmfBuilder& WmfBuilder::SetDibToDev(int xd, int yd, int w, int h, int xs, int ys, int startScan,
                                    int scans, const Bytes& dib, int usage) {
    Bytes b = WordsToBytes({usage, scans, startScan, ys, xs, h, w, yd, xd});
    b.insert(b.end(), dib.begin(), dib.end());
    return Params(META_SETDIBTODEV, b);
}

WmfBuilder& WmfBuilder::BitBlt16(int xd, int yd, int w, int h, int xs, int ys, int bmWidth,
                                 int bmHeight, int bitsPixel, const Bytes& bits, std::uint32_t rop,
                                 int widthBytes) {
    // Rows are padded to 16 bits, not to 32 as in a DIB: 17 pixels at 1 bit give (17 + 15) / 16 *
    // 2 = 4 bytes. The bits are not adjusted to this, so the caller must supply rows of that
    // length.
    if (widthBytes < 0) widthBytes = ((bmWidth * bitsPixel + 15) / 16) * 2;
    Bytes b = WordsToBytes({int(rop & 0xFFFF), int(rop >> 16), ys, xs, h, w, yd, xd});
    Put16(b, 0);  // Type
    Put16(b, bmWidth);
    Put16(b, bmHeight);
    Put16(b, widthBytes);
    // One plane; this and the depth are single bytes, which completes the 10-byte bitmap header.
    b.push_back(1);
    b.push_back(std::uint8_t(bitsPixel));
    b.insert(b.end(), bits.begin(), bits.end());
    return Params(META_BITBLT, b);
}

// The byte count is that of the data alone. Three bytes are stored with a count of 3, and Params
// adds the padding byte.
WmfBuilder& WmfBuilder::Escape(int function, const Bytes& data) {
    Bytes b;
    Put16(b, function);
    Put16(b, int(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return Params(META_ESCAPE, b);
}

// Leaves the builder unchanged, so one builder can give several variants of a file or take more
// records afterwards.
Bytes WmfBuilder::Build(const WmfHeaderOverrides& o) const {
    Bytes out;
    Put16(out, o.type.value_or(1));
    Put16(out, o.headerSize.value_or(9));
    Put16(out, o.version.value_or(0x0300));
    // Header 18 bytes, end record 6. A lone SaveDC gives 18 + 6 + 6 = 30 bytes, so a size of 15
    // words. An odd body, possible through Raw or WithSize, is rounded down.
    std::size_t bytes = 18 + body_.size() + (o.omitEof ? 0 : 6);
    Put32(out, o.sizeWords.value_or(std::uint32_t(bytes / 2)));
    // The most slots the table ever needed, not the number of objects created.
    Put16(out, o.noObjects.value_or(std::uint16_t(maxSlots_)));
    // Starts at 3, the size of the end record, so it also holds for a file with no other records.
    Put32(out, o.maxRecord.value_or(maxRecord_));
    Put16(out, 0);  // mtNoParameters
    out.insert(out.end(), body_.begin(), body_.end());
    if (!o.omitEof) {
        Put32(out, 3);
        Put16(out, META_EOF);
    }
    return out;
}

Bytes MakeDib(int width, int height, int bitCount, int tableEntries) {
    int entries = bitCount <= 8 ? (1 << bitCount) : 0;
    // A given count replaces the default at any depth, so a 24-bit bitmap can carry a table too.
    if (tableEntries >= 0) entries = tableEntries;
    Bytes b;
    Put32(b, 40);
    Put32(b, std::uint32_t(width));
    Put32(b, std::uint32_t(height));
    Put16(b, 1);
    Put16(b, bitCount);
    Put32(b, BI_RGB);
    // Rows are padded to 32 bits: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12 bytes.
    std::uint32_t stride = ((std::uint32_t(width) * bitCount + 31) / 32) * 4;
    // The header keeps the negative height that marks a top-down bitmap; the sizes need its
    // magnitude.
    std::uint32_t rows = std::uint32_t(height < 0 ? -height : height);
    Put32(b, stride * rows);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, tableEntries >= 0 ? std::uint32_t(tableEntries) : 0);
    Put32(b, 0);
    for (int i = 0; i < entries; ++i) {
        // An even ramp from 0 to 255, in steps of 17 for 16 entries. A single entry is 0, which
        // avoids dividing by zero.
        std::uint8_t v = std::uint8_t(entries > 1 ? i * 255 / (entries - 1) : 0);
        b.insert(b.end(), {v, std::uint8_t(255 - v), v, 0});
    }
    // Gives 11, 48, 85 and so on, cut to 8 bits. As 37 is odd, the pattern repeats only after 256
    // bytes. Row padding is filled as well.
    for (std::uint32_t i = 0; i < stride * rows; ++i) b.push_back(std::uint8_t(i * 37 + 11));
    return b;
}

// This header has 16-bit sizes and no field for the number of colours, so the table is the full
// one, with 3-byte entries. The height must not be negative: it is used as an unsigned row count.
Bytes MakeCoreDib(int width, int height, int bitCount) {
    Bytes b;
    Put32(b, 12);
    Put16(b, width);
    Put16(b, height);
    Put16(b, 1);
    Put16(b, bitCount);
    int entries = bitCount <= 8 ? (1 << bitCount) : 0;
    for (int i = 0; i < entries; ++i) {
        std::uint8_t v = std::uint8_t(entries > 1 ? i * 255 / (entries - 1) : 0);
        b.insert(b.end(), {v, v, v});
    }
    std::uint32_t stride = ((std::uint32_t(width) * bitCount + 31) / 32) * 4;
    for (std::uint32_t i = 0; i < stride * std::uint32_t(height); ++i) b.push_back(std::uint8_t(i));
    return b;
}

// The metafile is appended unchanged and not examined, so a broken one can be wrapped too.
Bytes Placeable(const Bytes& wmf, int left, int top, int right, int bottom, int inch,
                std::optional<std::uint16_t> checksum) {
    Bytes b;
    Put32(b, gen::kPlaceableKey);
    Put16(b, 0);
    Put16(b, left);
    Put16(b, top);
    Put16(b, right);
    Put16(b, bottom);
    Put16(b, inch);
    Put32(b, 0);
    // Must come after the other fields: the checksum is computed from the 20 bytes already in b.
    // It is computed even when an override replaces it.
    Put16(b, checksum.value_or(PlaceableChecksum(b.data())));
    b.insert(b.end(), wmf.begin(), wmf.end());
    return b;
}

}  // namespace kavo::test
