#include "platform/wmf/bitmap_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dib/dib.h"
#include "platform/emf/emf_records.h"
#include "platform/gdi.h"
#include "platform/wmf/bitmap_turn.h"
#include "platform/wmf/round16.h"

namespace kavo::wmfrec {

using engine::FitsIn;
using engine::Get32;
using engine::GetS32;
using engine::Put16;
using engine::Put32;

namespace {

// The pixels all turned bitmaps of one picture may be resampled into (about a second's work).
constexpr std::uint64_t kTurnedPixelBudget = std::uint64_t{1} << 26;
constexpr std::uint32_t GRADIENT_FILL_RECT_H_MODE = 0;
constexpr std::uint32_t GRADIENT_FILL_TRIANGLE_MODE = 2;
// Gradient work is bounded whatever a record declares: meshes read, samples per rectangle,
// and how finely a triangle is cut (its pieces grow with the square of it).
constexpr std::uint32_t kMaxGradientMeshes = 4096;
constexpr int kMaxGradientSamples = 4096;
constexpr int kMaxGradientSplit = 64;

bool UsesSource(std::uint32_t rop) {
    return (((rop >> 2) ^ rop) & 0x00330000) != 0;
}

}  // namespace

BitmapWriter::BitmapWriter(RecordWriter& out, const OutputMapping& map, ObjectCache& objects,
                           const engine::DcState& state, const PathFigures& path)
    : out_(out), map_(map), objects_(objects), state_(state), path_(path) {}

// META_STRETCHDIB with the DIB of the record: the header and colour table as a reader takes them,
// then exactly the bits of the bitmap's shape. `rows`, when not 0, is how many scan lines the
// bits hold (SetDIBitsToDevice's partial bands): the copy's header then says so.
bool BitmapWriter::WriteStretchDib(const std::int16_t dest[4], std::int32_t xSrc, std::int32_t ySrc,
                                  std::int32_t cxSrc, std::int32_t cySrc, std::uint32_t rop,
                                  std::uint32_t usage, const std::uint8_t* r, std::uint32_t size,
                                  std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                                  std::uint32_t cbBits, std::int32_t rows, bool blendOverWhite) {
    if (path_.Open()) return false;
    if (!FitsIn(offBmi, cbBmi, size) || !FitsIn(offBits, cbBits, size)) return false;
    dib::Dib dib;
    const std::uint32_t scans = rows != 0 ? static_cast<std::uint32_t>(rows) : dib::kAllRows;
    if (dib::ReadSplit(r + offBmi, cbBmi, r + offBits, cbBits, usage, scans, &dib)) return false;
    // The reading checked that the bits hold the rows.
    const std::uint64_t height = rows != 0 ? static_cast<std::uint64_t>(rows) : dib.rows;
    std::uint64_t bits = cbBits;
    if (dib.Uncompressed()) {
        bits = dib.stride * height;
    } else if (rows != 0 || cbBits == 0) {
        return false;
    }
    if (rows != 0 && dib.Core()) return false;
    dib::PackedInfo info;
    if (!dib::PlanPackedInfo(dib, &info)) return false;
    const std::size_t params = 22 + info.bytes + bits + (bits & 1);
    std::uint8_t* p = out_.Record(META_STRETCHDIB, params);
    if (p == nullptr) return false;
    Put32(p, rop);
    Put16(p + 4, static_cast<std::uint16_t>(usage));
    Put16(p + 6, static_cast<std::uint16_t>(S16(cySrc)));
    Put16(p + 8, static_cast<std::uint16_t>(S16(cxSrc)));
    Put16(p + 10, static_cast<std::uint16_t>(S16(ySrc)));
    Put16(p + 12, static_cast<std::uint16_t>(S16(xSrc)));
    Put16(p + 14, static_cast<std::uint16_t>(dest[3]));
    Put16(p + 16, static_cast<std::uint16_t>(dest[2]));
    Put16(p + 18, static_cast<std::uint16_t>(dest[1]));
    Put16(p + 20, static_cast<std::uint16_t>(dest[0]));
    std::uint8_t* h = p + 22;
    dib::WritePackedInfo(dib, info, h);
    if (rows != 0) {
        engine::Put32(h + 8, static_cast<std::uint32_t>(dib.height < 0 ? -rows : rows));
        engine::Put32(h + 20, 0);  // biSizeImage: the copy holds fewer rows than declared
    }
    std::uint8_t* b = h + info.bytes;
    // Bit fields with the standard masks lay the pixels out as BI_RGB does (alpha on top).
    const bool standardFields =
        dib.compression == BI_BITFIELDS && cbBmi >= 52 && Get32(r + offBmi + 40) == 0x00FF0000 &&
        Get32(r + offBmi + 44) == 0x0000FF00 && Get32(r + offBmi + 48) == 0x000000FF;
    if (blendOverWhite && dib.bitCount == 32 && (dib.compression == BI_RGB || standardFields) &&
        !dib.Core()) {
        // Premultiplied alpha drawn over white: what the picture shows on a blank page.
        const std::uint8_t* s = r + offBits;
        for (std::uint64_t i = 0; i + 3 < bits; i += 4) {
            const unsigned a = s[i + 3];
            for (int c = 0; c < 3; ++c)
                b[i + c] = static_cast<std::uint8_t>(std::min(255u, s[i + c] + 255u - a));
            b[i + 3] = 0;
        }
    } else {
        std::memcpy(b, r + offBits, bits);
    }
    return true;
}

// The raster operation `rop` over the destination box (x, y, width, height in output units)
// with the selected brush.
void BitmapWriter::PatBlt(std::uint32_t rop, const std::int16_t dest[4]) {
    // The operation that leaves the destination as it is (0xAA): a record without effect, which
    // some readers paint as a fill with the brush.
    if (((rop >> 16) & 0xFF) == 0xAA) return;
    objects_.EnsureBrush();
    if (std::uint8_t* p = out_.Record(META_PATBLT, 12)) {
        Put32(p, rop);
        Put16(p + 4, static_cast<std::uint16_t>(dest[3]));
        Put16(p + 6, static_cast<std::uint16_t>(dest[2]));
        Put16(p + 8, static_cast<std::uint16_t>(dest[1]));
        Put16(p + 10, static_cast<std::uint16_t>(dest[0]));
    }
}

void BitmapWriter::StretchDiBits(const std::uint8_t* r, std::uint32_t size) {
    if (size < 80) return;
    const emf::DiBitsView v(r, size);
    std::int16_t dest[4];
    map_.MapDest(v.Dest().x, v.Dest().y, v.DestSize().cx, v.DestSize().cy, dest);
    const emf::BitmapView::DibFields f = v.SourceFields();
    if (f.cbBmi == 0) {
        // No bitmap: only the raster operation on the destination.
        const std::uint32_t rop = v.Rop();
        if (UsesSource(rop)) return;
        PatBlt(rop, dest);
        return;
    }
    if (WriteTurnedBitmap(v.Dest().x, v.Dest().y, v.DestSize().cx, v.DestSize().cy,
                          v.SrcOrigin().x, v.SrcOrigin().y, v.SrcSize().cx, v.SrcSize().cy,
                          v.Rop(), v.SourceUsage(), r, size, f.offBmi, f.cbBmi, f.offBits,
                          f.cbBits)) {
        return;
    }
    WriteStretchDib(dest, v.SrcOrigin().x, v.SrcOrigin().y, v.SrcSize().cx, v.SrcSize().cy, v.Rop(),
                    v.SourceUsage(), r, size, f.offBmi, f.cbBmi, f.offBits, f.cbBits, 0, false);
}

bool BitmapWriter::WriteTurnedBitmap(double x, double y, double cx, double cy, std::int32_t xSrc,
                                    std::int32_t ySrc, std::int32_t cxSrc, std::int32_t cySrc,
                                    std::uint32_t rop, std::uint32_t usage,
                                    const std::uint8_t* r, std::uint32_t size,
                                    std::uint32_t offBmi, std::uint32_t cbBmi,
                                    std::uint32_t offBits, std::uint32_t cbBits) {
    if (map_.AxisAligned() || path_.Open() || rop != SRCCOPY || usage != DIB_RGB_COLORS) return false;
    // Resampling costs each record up to kMaxTurnedPixels whatever its bitmap: a bounded share
    // of a picture's records can have it, and the rest keep their upright box.
    if (turnedPixels_ >= kTurnedPixelBudget) return false;
    if (!FitsIn(offBmi, cbBmi, size) || !FitsIn(offBits, cbBits, size)) return false;
    dib::Dib dib;
    if (dib::ReadSplit(r + offBmi, cbBmi, r + offBits, cbBits, usage, dib::kAllRows, &dib)) {
        return false;
    }
    const PointD a = map_.MapD(x, y), b = map_.MapD(x + cx, y), c = map_.MapD(x, y + cy);
    TurnedBitmap t;
    if (!TurnBitmap(dib, xSrc, ySrc, cxSrc, cySrc, a, {b.x - a.x, b.y - a.y},
                    {c.x - a.x, c.y - a.y}, map_.Grid().UnitsPerPixel(), &t)) {
        return false;
    }
    turnedPixels_ += std::uint64_t(t.width) * std::uint64_t(t.height);
    const std::int16_t dest[4] = {map_.Clamp16(t.box[0]), map_.Clamp16(t.box[1]), map_.Clamp16(t.box[2]),
                                  map_.Clamp16(t.box[3])};
    const auto maskBytes = static_cast<std::uint32_t>(t.mask.size());
    const auto pictureBytes = static_cast<std::uint32_t>(t.picture.size());
    // The mask keeps the destination outside the picture and blackens it inside; the picture,
    // black outside, is then added into it.
    return WriteStretchDib(dest, 0, 0, t.width, t.height, SRCAND, DIB_RGB_COLORS, t.mask.data(),
                           maskBytes, 0, 48, 48, maskBytes - 48, 0, false) &&
           WriteStretchDib(dest, 0, 0, t.width, t.height, SRCPAINT, DIB_RGB_COLORS,
                           t.picture.data(), pictureBytes, 0, 40, 40, pictureBytes - 40, 0, false);
}

// SetDIBitsToDevice places the bitmap at a logical point but draws it pixel for pixel: its size
// is in device units, mapped to output units by toOutput alone. Its bits may hold only a band of
// the scan lines (iStartScan, cScans), counted from the bottom of a bottom-up bitmap and from the
// top of a top-down one, like the source y.
void BitmapWriter::SetDiBitsToDevice(const std::uint8_t* r, std::uint32_t size) {
    if (size < 76) return;
    const emf::DiBitsView v(r, size);
    const std::int32_t xSrc = v.SrcOrigin().x, ySrc = v.SrcOrigin().y;
    const std::int32_t cx = v.SrcSize().cx, cy = v.SrcSize().cy;
    const auto [offBmi, cbBmi, offBits, cbBits] = v.SourceFields();
    const std::uint32_t usage = v.SourceUsage();
    const std::int64_t start = v.StartScan(), scans = v.Scans();
    if (cx <= 0 || cy <= 0 || scans == 0 || !FitsIn(offBmi, cbBmi, size)) return;
    dib::Dib dib;
    if (dib::ReadHeader(r + offBmi, cbBmi, usage, &dib)) return;
    const std::int64_t height = dib.rows;
    const std::int64_t band = std::min<std::int64_t>(scans, height);
    // The rows drawn: the source rows that the band holds.
    const std::int64_t lo = std::max<std::int64_t>(ySrc, start);
    const std::int64_t hi = std::min<std::int64_t>(std::int64_t(ySrc) + cy, start + band);
    if (lo >= hi) return;
    const bool topDown = dib.height < 0;
    // Offset of the first drawn row below the destination's top edge, in bitmap rows.
    const std::int64_t fromTop = topDown ? lo - ySrc : (std::int64_t(ySrc) + cy) - hi;
    double ox, oy;
    map_.ToOutput().ApplyLinear(cx, double(hi - lo), &ox, &oy);
    double fx, fy;
    map_.ToOutput().ApplyLinear(0, double(fromTop), &fx, &fy);
    const PointD at = map_.MapD(v.Dest().x, v.Dest().y);
    const std::int16_t dest[4] = {map_.Clamp16(at.x), map_.Clamp16(at.y + fy), map_.Clamp16(ox),
                                  map_.Clamp16(oy)};
    const bool whole = start == 0 && band == height;
    WriteStretchDib(dest, xSrc, static_cast<std::int32_t>(lo - start), cx,
                    static_cast<std::int32_t>(hi - lo), SRCCOPY, usage, r, size, offBmi, cbBmi,
                    offBits, cbBits, whole ? 0 : static_cast<std::int32_t>(band), false);
}

void BitmapWriter::Blt(std::uint32_t type, const std::uint8_t* r, std::uint32_t size) {
    if (size < 100) return;
    const emf::BltView v(r, size);
    std::int16_t dest[4];
    map_.MapDest(v.Dest().x, v.Dest().y, v.DestSize().cx, v.DestSize().cy, dest);
    std::uint32_t rop = v.Rop();
    const emf::BitmapView::DibFields f = v.SourceFields();
    const std::uint32_t cbBmi = f.cbBmi;
    std::int32_t cxSrc = v.DestSize().cx, cySrc = v.DestSize().cy;
    bool blend = false;
    switch (type) {
        case EMR_STRETCHBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            if (size < 108) return;
            cxSrc = v.SrcSize().cx, cySrc = v.SrcSize().cy;
            break;
        case EMR_MASKBLT:
            if (size < 128) return;
            // The mask is dropped; the foreground operation draws the source everywhere.
            rop &= 0x00FFFFFF;
            break;
        default:
            break;
    }
    if (type == EMR_ALPHABLEND || type == EMR_TRANSPARENTBLT) {
        // WMF has no blending: an opaque copy, per-pixel alpha composed over white.
        blend = type == EMR_ALPHABLEND && (v.AlphaFormat() & 0x01) != 0;
        rop = SRCCOPY;
    }
    // A raster operation that reads no source paints the destination with the brush alone,
    // whatever bitmap the record carries: in WMF that is META_PATBLT with the selected brush.
    const bool patternOnly = !UsesSource(rop) && (type == EMR_BITBLT || type == EMR_STRETCHBLT);
    if (cbBmi == 0 || patternOnly) {
        if (!patternOnly || path_.Open()) return;
        PatBlt(rop, dest);
        return;
    }
    // A bottom-up DIB's source y of a blit counts from its top edge, StretchDIB's from the
    // bottom.
    const std::int32_t xSrc = v.SrcOrigin().x;
    std::int32_t ySrc = v.SrcOrigin().y;
    dib::Dib dib;
    if (!FitsIn(f.offBmi, cbBmi, size) ||
        dib::ReadHeader(r + f.offBmi, cbBmi, v.SourceUsage(), &dib)) {
        return;
    }
    if (dib.height > 0) {
        // In 64 bits: a file's source y and height may be anywhere in 32 bits.
        ySrc = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            std::int64_t{dib.height} - ySrc - cySrc, INT32_MIN, INT32_MAX));
    }
    // A blend is stretched by its own rule, whatever the DC's stretch mode says: a reader's
    // BLACKONWHITE default would darken a shrunk picture.
    const int mode = state_.Current().stretchBltMode;
    const bool ownMode = type == EMR_ALPHABLEND && mode != COLORONCOLOR;
    if (!blend && WriteTurnedBitmap(v.Dest().x, v.Dest().y, v.DestSize().cx, v.DestSize().cy,
                                    xSrc, ySrc, cxSrc, cySrc, rop, v.SourceUsage(), r, size,
                                    f.offBmi, cbBmi, f.offBits, f.cbBits)) {
        return;
    }
    if (ownMode) out_.Record16(META_SETSTRETCHBLTMODE, COLORONCOLOR);
    WriteStretchDib(dest, xSrc, ySrc, cxSrc, cySrc, rop, v.SourceUsage(), r, size, f.offBmi, cbBmi,
                    f.offBits, f.cbBits, 0, blend);
    if (ownMode) out_.Record16(META_SETSTRETCHBLTMODE, static_cast<std::uint16_t>(mode));
}

void BitmapWriter::FillGradient(const std::uint8_t* r, std::uint32_t size) {
    if (path_.Open()) return;
    GradientFill g;
    if (!ReadGradientFill(r, size, kMaxGradientMeshes, &g)) return;
    if (g.mode == GRADIENT_FILL_TRIANGLE_MODE) {
        FillGradientTriangles(g);
        return;
    }
    const bool across = g.mode == GRADIENT_FILL_RECT_H_MODE;
    for (std::size_t i = 0; i + 1 < g.meshes.size(); i += 2) {
        const GradientVertex &a = g.vertices[g.meshes[i]], &b = g.vertices[g.meshes[i + 1]];
        const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const double cx = std::fabs(b.x - a.x), cy = std::fabs(b.y - a.y);
        if (cx == 0 || cy == 0) continue;
        std::int16_t dest[4];
        map_.MapDest(x0, y0, cx, cy, dest);
        // One sample per pixel along the gradient. A bottom-up column's first row is drawn at
        // the bottom, so a vertical gradient is sampled from the lower vertex up.
        const int pitch = map_.Grid().Pitch();
        const int n = std::clamp((std::abs(across ? dest[2] : dest[3]) + pitch - 1) / pitch, 1,
                                 kMaxGradientSamples);
        const GradientVertex& from = across ? (a.x <= b.x ? a : b) : (a.y <= b.y ? b : a);
        const GradientVertex& to = &from == &a ? b : a;
        GradientSamples(from, to, n, gradientBgr_);
        const std::int32_t w = across ? n : 1, h = across ? 1 : n;
        const std::uint32_t stride = (std::uint32_t(w) * 3 + 3) & ~3u;
        gradientDib_.assign(40 + std::size_t(stride) * h, 0);
        std::uint8_t* bmi = gradientDib_.data();
        Put32(bmi, 40);
        Put32(bmi + 4, static_cast<std::uint32_t>(w));
        Put32(bmi + 8, static_cast<std::uint32_t>(h));
        Put16(bmi + 12, 1);
        Put16(bmi + 14, 24);
        for (int k = 0; k < n; ++k) {
            std::uint8_t* px = bmi + 40 + (across ? std::size_t(k) * 3 : std::size_t(k) * stride);
            std::memcpy(px, &gradientBgr_[std::size_t(k) * 3], 3);
        }
        const auto bytes = static_cast<std::uint32_t>(gradientDib_.size());
        WriteStretchDib(dest, 0, 0, w, h, SRCCOPY, DIB_RGB_COLORS, bmi, bytes, 0, 40, 40,
                        bytes - 40, 0, false);
    }
}

// Each triangle as pieces of one colour, filled without an outline in brushes of their own; the
// DC's pen and brush are selected again after.
void BitmapWriter::FillGradientTriangles(const GradientFill& g) {
    const ObjectCache::Selection before = objects_.Selected();
    bool penOff = false;
    std::int32_t brush = -1;
    std::uint32_t brushColour = 0;
    for (std::size_t i = 0; i + 2 < g.meshes.size(); i += 3) {
        GradientVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = g.vertices[g.meshes[i + std::size_t(k)]];
            const PointD p = map_.MapD(v[k].x, v[k].y);
            v[k].x = p.x, v[k].y = p.y;
        }
        SplitGradientTriangle(v, kMaxGradientSplit, gradientPieces_, map_.Grid().UnitsPerPixel());
        for (const GradientPiece& piece : gradientPieces_) {
            if (!penOff) {
                objects_.SelectStock(NULL_PEN);
                penOff = true;
            }
            if (brush < 0 || piece.colour != brushColour) {
                const std::int32_t slot = objects_.AllocSlot();
                if (slot < 0) break;
                if (std::uint8_t* p = out_.Record(META_CREATEBRUSHINDIRECT, 8)) {
                    Put16(p, 0);  // BS_SOLID
                    Put32(p + 2, piece.colour);
                    Put16(p + 6, 0);
                }
                out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(slot));
                if (brush >= 0) {
                    out_.Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(brush));
                    objects_.FreeSlot(brush);
                }
                brush = slot, brushColour = piece.colour;
            }
            std::int16_t xy[6];
            for (int k = 0; k < 3; ++k) {
                xy[2 * k] = map_.Clamp16(piece.corner[k].x);
                xy[2 * k + 1] = map_.Clamp16(piece.corner[k].y);
            }
            out_.Polygon16(xy, 3);
        }
    }
    if (penOff) objects_.Select(before.pen);
    if (brush >= 0) {
        objects_.Select(before.brush);
        out_.Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(brush));
        objects_.FreeSlot(brush);
    }
}

}  // namespace kavo::wmfrec
