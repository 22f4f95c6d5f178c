/*
 * Resamples a rectangle of an uncompressed DIB into a picture and a mask that
 * BitmapWriter::WriteTurnedBitmap writes as two records. TurnBitmap checks the input, derives the
 * upright box and the pixel size, lays out both packed DIBs, then walks the output pixels and maps
 * each back into the source. PixelReader fetches the colour there, whatever the source depth,
 * using Channel for bit fields. The sampling is nearest pixel, without blending.
 */
#include "platform/wmf/bitmap_turn.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace kavo::wmfrec {
namespace {

using engine::Get16;
using engine::Get32;
using engine::Put16;
using engine::Put32;

// One channel of a bit-field pixel, widened to 8 bits.
std::uint8_t Channel(std::uint32_t v, std::uint32_t mask) {
    // An empty mask has to leave early: countr_zero would give 32, and shifting a 32-bit value by
    // 32 is undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t c = (v & mask) >> shift;
    // Wide channels keep their top 8 bits, which also keeps the shift by `bits` below under 32.
    if (bits >= 8) return static_cast<std::uint8_t>(c >> (bits - 8));
    const std::uint32_t top = (1u << bits) - 1;
    // Scales to the full range with rounding: 16 in a 5-bit channel gives (4080 + 15) / 31 = 132,
    // and 31 gives 255.
    return static_cast<std::uint8_t>((c * 255 + top / 2) / top);
}

// Reads the pixels of an uncompressed DIB as blue, green, red.
class PixelReader {
  public:
    explicit PixelReader(const dib::Dib& d) : d_(d) {
        // The masks either follow the header or, in headers of 52 bytes and more, sit inside it at
        // offset 40. If neither holds, the defaults for the depth apply.
        const std::uint8_t* masks = nullptr;
        if (d.compression == BI_BITFIELDS || d.compression == BI_ALPHABITFIELDS) {
            if (d.masksBytes >= 12)
                masks = d.bmi + d.headerSize;
            else if (d.headerSize >= 52)
                masks = d.bmi + 40;
        }
        if (masks) {
            red_ = Get32(masks), green_ = Get32(masks + 4), blue_ = Get32(masks + 8);
        } else if (d.bitCount == 16) {
            red_ = 0x7C00, green_ = 0x03E0, blue_ = 0x001F;
        } else {
            red_ = 0x00FF0000, green_ = 0x0000FF00, blue_ = 0x000000FF;
        }
    }

    // (x, row): the column and the stored row, both inside the bitmap.
    void Read(std::uint32_t x, std::uint32_t row, std::uint8_t bgr[3]) const {
        // `row` counts in memory order, so the caller has already allowed for bottom-up storage.
        // Nothing here checks x or row; TurnBitmap does so before the call.
        const std::uint8_t* line = d_.bits + d_.stride * row;
        switch (d_.bitCount) {
            case 1:
            case 4:
            case 8: {
                const unsigned per = 8 / d_.bitCount;
                const unsigned byte = line[x / per];
                // The leftmost pixel is in the highest bits: at 4 bits, x = 3 reads byte 1 with
                // shift 0, the low half.
                const unsigned shift = (per - 1 - x % per) * d_.bitCount;
                Entry((byte >> shift) & ((1u << d_.bitCount) - 1), bgr);
                return;
            }
            case 16:
                return Split(Get16(line + 2 * std::size_t(x)), bgr);
            case 24:
                std::copy_n(line + 3 * std::size_t(x), 3, bgr);
                return;
            default:
                return Split(Get32(line + 4 * std::size_t(x)), bgr);
        }
    }

  private:
    void Entry(std::uint32_t index, std::uint8_t bgr[3]) const {
        // An index past the colour table reads as black instead of reading beyond the table.
        if (index >= d_.tableColors || index >= d_.UsableColors()) {
            bgr[0] = bgr[1] = bgr[2] = 0;
            return;
        }
        // Entries begin with blue, green, red whether they are 3 or 4 bytes long; TurnBitmap has
        // refused shorter ones.
        std::copy_n(d_.bmi + d_.TableOffset() + std::size_t(index) * d_.entrySize, 3, bgr);
    }
    void Split(std::uint32_t v, std::uint8_t bgr[3]) const {
        bgr[0] = Channel(v, blue_), bgr[1] = Channel(v, green_), bgr[2] = Channel(v, red_);
    }

    // Held by reference, so the Dib and its bits must outlive the reader.
    const dib::Dib& d_;
    std::uint32_t red_, green_, blue_;
};

// A BITMAPINFOHEADER of a bottom-up bitmap.
void InfoHeader(std::uint8_t* p, std::int32_t w, std::int32_t h, std::uint16_t bitCount,
                std::uint32_t colors) {
    // Writes only the fields that are not zero, so `p` must point to 40 zeroed bytes; compression
    // then reads as BI_RGB.
    Put32(p, 40);
    Put32(p + 4, static_cast<std::uint32_t>(w));
    Put32(p + 8, static_cast<std::uint32_t>(h));
    Put16(p + 12, 1);
    Put16(p + 14, bitCount);
    Put32(p + 32, colors);
}

}  // namespace

// All checks come before the first write to `out`, so a false return leaves it as it was.
bool TurnBitmap(const dib::Dib& dib, std::int32_t xSrc, std::int32_t ySrc, std::int32_t cxSrc,
                std::int32_t cySrc, PointD corner, PointD xEdge, PointD yEdge,
                double unitsPerPixel, TurnedBitmap* out) {
    if (!dib.Uncompressed() || dib.bits == nullptr || cxSrc == 0 || cySrc == 0) return false;
    if (dib.bitCount <= 8 && dib.entrySize < 3) return false;  // palette indices: no colours
    // The signed area of the parallelogram, by which s and t are divided below. Near zero the
    // edges are parallel and have no inverse; a negative value is a mirrored picture and works.
    const double det = xEdge.x * yEdge.y - xEdge.y * yEdge.x;
    if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
    const double xs[4] = {corner.x, corner.x + xEdge.x, corner.x + yEdge.x,
                          corner.x + xEdge.x + yEdge.x};
    const double ys[4] = {corner.y, corner.y + xEdge.y, corner.y + yEdge.y,
                          corner.y + xEdge.y + yEdge.y};
    // Rounded outwards to whole units, so the box covers all four corners.
    const double x0 = std::floor(*std::min_element(xs, xs + 4));
    const double x1 = std::ceil(*std::max_element(xs, xs + 4));
    const double y0 = std::floor(*std::min_element(ys, ys + 4));
    const double y1 = std::ceil(*std::max_element(ys, ys + 4));
    const double bw = x1 - x0, bh = y1 - y0;
    // The negated form also rejects NaN, since every comparison with it is false.
    if (!(bw >= 1 && bh >= 1) || x0 < -32768 || y0 < -32768 || x1 > 32767 || y1 > 32767) {
        return false;
    }
    // One sample per pixel of the reference device, fewer when the box would pass the bound.
    if (!(unitsPerPixel > 0) || !std::isfinite(unitsPerPixel)) return false;
    // Pixels per output unit. A 4000 by 2000 box at 16 units per pixel gives 250 by 125; a 3000 by
    // 2000 box at 1 unit is reduced by the square root, about 0.591, to 1774 by 1183.
    const double k =
        std::min(1.0 / unitsPerPixel, std::sqrt(double(kMaxTurnedPixels) / (bw * bh)));
    const auto w = static_cast<std::int32_t>(std::max(1.0, std::ceil(bw * k)));
    const auto h = static_cast<std::int32_t>(std::max(1.0, std::ceil(bh * k)));
    // DIB rows are padded to 4 bytes: 5 pixels take 16 bytes here, and 33 mask pixels take 8.
    const std::uint32_t pictureStride = (std::uint32_t(w) * 3 + 3) & ~3u;
    const std::uint32_t maskStride = ((std::uint32_t(w) + 31) / 32) * 4;
    out->box[0] = static_cast<std::int32_t>(x0), out->box[1] = static_cast<std::int32_t>(y0);
    out->box[2] = static_cast<std::int32_t>(bw), out->box[3] = static_cast<std::int32_t>(bh);
    out->width = w, out->height = h;
    // The zero fill is part of the result: picture pixels left alone are black, and mask bits left
    // alone mean inside. The offsets 40 and 48 (header plus two colours) are repeated in
    // WriteTurnedBitmap.
    out->picture.assign(40 + std::size_t(pictureStride) * h, 0);
    out->mask.assign(48 + std::size_t(maskStride) * h, 0);
    InfoHeader(out->picture.data(), w, h, 24, 0);
    InfoHeader(out->mask.data(), w, h, 1, 2);
    const std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
    std::copy_n(white, 4, out->mask.data() + 44);  // entry 0 black, entry 1 white

    const PixelReader reader(dib);
    // Taken from the rounded-up w and h, so the samples span the box exactly.
    const double sx = bw / w, sy = bh / h;
    for (std::int32_t v = 0; v < h; ++v) {
        // Bottom-up: the first stored row is the box's bottom one.
        std::uint8_t* pic = out->picture.data() + 40 + std::size_t(pictureStride) * (h - 1 - v);
        std::uint8_t* msk = out->mask.data() + 48 + std::size_t(maskStride) * (h - 1 - v);
        // Sampled at the pixel's centre and measured from the corner, where s and t are 0.
        const double py = y0 + (v + 0.5) * sy - corner.y;
        for (std::int32_t u = 0; u < w; ++u) {
            const double px = x0 + (u + 0.5) * sx - corner.x;
            // Where the output point lies across the edges: (s, t) in [0, 1) inside.
            const double s = (px * yEdge.y - py * yEdge.x) / det;
            // Both solve s * xEdge + t * yEdge = (px, py). For a quarter turn with xEdge (0, 10)
            // and yEdge (-10, 0), det is 100 and the point (-2.5, 7.5) gives s = 0.75, t = 0.25.
            const double t = (xEdge.x * py - xEdge.y * px) / det;
            bool inside = s >= 0 && s < 1 && t >= 0 && t < 1;
            std::int64_t col = 0, row = 0;
            if (inside) {
                col = xSrc + static_cast<std::int64_t>(std::floor(s * cxSrc));
                // With ySrc 0, cySrc 4 and t = 0.25, down is 1: row 1 of a top-down bitmap, row 2
                // of a bottom-up one.
                const auto down = static_cast<std::int64_t>(std::floor(t * cySrc));
                // The destination's top shows the source rectangle's top: the last rows of
                // a bottom-up bitmap.
                row = dib.TopDown() ? ySrc + down : std::int64_t{ySrc} + cySrc - 1 - down;
                // The source rectangle may reach past the bitmap; such points count as outside, so
                // the destination shows through there.
                inside = col >= 0 && col < dib.width && row >= 0 && row < std::int64_t{dib.rows};
            }
            if (!inside) {
                // The leftmost pixel is the highest bit: u = 10 sets 0x20 in byte 1.
                msk[u / 8] |= static_cast<std::uint8_t>(0x80 >> (u % 8));
                continue;
            }
            reader.Read(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row),
                        pic + 3 * std::size_t(u));
        }
    }
    return true;
}

}  // namespace kavo::wmfrec
