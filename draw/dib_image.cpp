/*
 * Decodes a bitmap, given as a header block and a block of pixel data, into 32-bit colours with
 * the top row first. DecodeDib has ReadShape check and describe the layout, passes PNG data to
 * Cairo, and otherwise limits the image size before allocating, reads the colour table and decodes
 * run-length codes or plain rows. Both of those decoders store through PutPixel, which turns
 * bottom-up rows over. Data that stops early still gives an image, in which the pixels it never
 * reached keep their initial fill.
 */
#include "draw/dib_image.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "draw/draw_limits.h"
#include "platform/engine/bytes.h"
#include "platform/dib/dib.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

namespace kavo::draw {
namespace {

using engine::FitsIn;
using engine::Get16;
using engine::Get32;
using engine::GetS16;
using engine::GetS32;

// What the drawing needs of a DIB, read through the platform's DIB rules (platform/dib), so that
// a bitmap is drawn exactly when the engine's checks accept it.
struct Shape {
    // 64-bit, so that products such as y * width + x do not overflow an int.
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t headerSize = 0;
    std::uint32_t tableAt = 0;       // offset of the colour table from the header
    std::uint32_t entrySize = 4;     // 4, 3 (core), 2 (palette indices)
    std::uint32_t tableColors = 0;   // entries there
    std::uint32_t masks[4] = {0, 0, 0, 0};  // r, g, b, a
};

bool ReadShape(const std::uint8_t* info, std::uint32_t infoSize, const std::uint8_t* bits,
               std::uint32_t bitsSize, std::uint32_t usage, std::uint32_t scans, Shape* s) {
    dib::Dib d;
    // A nonzero result is a refusal, and nothing has been written to the shape yet.
    if (dib::ReadSplit(info, infoSize, bits, bitsSize, usage, scans, &d)) return false;
    s->width = d.width;
    s->height = d.rows;
    s->topDown = d.TopDown();
    s->bitCount = d.bitCount;
    s->compression = d.compression;
    s->headerSize = d.headerSize;
    s->tableAt = d.TableOffset();
    s->entrySize = d.entrySize;
    s->tableColors = d.tableColors;
    // Bit-field masks: after a 40-byte header, or inside the longer ones at the same place.
    if (d.bitCount == 16 || d.bitCount == 32) {
        if (d.compression == BI_BITFIELDS || d.compression == 6 /* BI_ALPHABITFIELDS */) {
            // If the masks do not fit in the header block they stay zero, and a zero mask makes
            // its channel read as 0.
            if (FitsIn(40, 12, infoSize)) {
                s->masks[0] = Get32(info + 40);
                s->masks[1] = Get32(info + 44);
                s->masks[2] = Get32(info + 48);
            }
            // The alpha mask is read only where the header is long enough or 16 mask bytes are
            // present; otherwise these four bytes are something else. A zero here makes DecodeDib
            // take alpha from the top byte of a 32-bit pixel.
            if ((d.headerSize >= 56 || d.masksBytes >= 16) && FitsIn(52, 4, infoSize))
                s->masks[3] = Get32(info + 52);
        } else if (d.bitCount == 16) {
            // Five bits per channel, with the top bit of the word unused.
            s->masks[0] = 0x7C00, s->masks[1] = 0x03E0, s->masks[2] = 0x001F;
        } else {
            s->masks[0] = 0xFF0000, s->masks[1] = 0xFF00, s->masks[2] = 0xFF;
        }
    }
    if (s->width <= 0 || s->height <= 0) return false;
    return true;
}

// All 256 entries are filled whatever the count, so an 8-bit pixel can index the table without a
// check.
struct Rgb {
    std::uint32_t table[256];
    std::uint32_t count = 0;
};

constexpr std::uint32_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The colour table: RGBQUADs (RGBTRIPLEs after a core header) or 16-bit indices into the
// selected palette. Entries the file does not hold are black.
void ReadTable(const std::uint8_t* info, std::uint32_t size, const Shape& s, const PaletteLookup& pal,
               Rgb* t) {
    for (std::uint32_t i = 0; i < 256; ++i) t->table[i] = Opaque(0, 0, 0);
    const std::uint32_t n = std::min<std::uint32_t>(s.tableColors, 256);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t at = s.tableAt + std::uint64_t(i) * s.entrySize;
        // A table cut short ends the loop, and the remaining entries keep the black set above.
        if (s.entrySize == 0 || !FitsIn(at, s.entrySize, size)) break;
        const std::uint8_t* e = info + at;
        if (s.entrySize == 2) {
            const std::uint32_t index = Get16(e);
            // Palette entries hold red in the low byte, the reverse of the output: 0x000000FF
            // becomes 0xFFFF0000. With no palette, or an index past its end, the colour is black.
            const std::uint32_t c = pal.entries && index < pal.count ? pal.entries[index] : 0;
            t->table[i] = Opaque(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        } else {
            // Stored as blue, green, red. The same three reads serve 3- and 4-byte entries, as the
            // fourth byte is ignored.
            t->table[i] = Opaque(e[2], e[1], e[0]);
        }
    }
    t->count = n;
}

// Where the lowest set bit of a mask lies and how many bits it spans, for bit-field pixels.
struct Field {
    unsigned shift = 0, bits = 0;
    std::uint32_t mask = 0;
    explicit Field(std::uint32_t m) : mask(m) {
        // A zero mask has no lowest bit, so the search below would run past the end of the word.
        // For 0x07E0 it finds shift 5 and 6 bits.
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    std::uint32_t Get(std::uint32_t v) const {
        if (!bits) return 0;
        const std::uint32_t x = (v & mask) >> shift;
        // Wide fields keep their top eight bits: 1023 in a 10-bit field gives 255.
        if (bits >= 8) return x >> (bits - 8);
        // Widening repeats the top bits, so that full scale stays full scale.
        std::uint32_t r = 0;
        // A 5-bit 16 is repeated once to 10 bits, 16 * 32 + 16 = 528, and the shift by 2 below
        // leaves 132. In the same way 31 becomes 1023 and then 255.
        for (int have = 0; have < 8; have += int(bits)) r = (r << bits) | x;
        return (r >> ((((8 + bits - 1) / bits) * bits) - 8)) & 0xFF;
    }
};

// Cairo stores colours already multiplied by alpha; this divides it out again, rounding to
// nearest. With alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128. Zero alpha returns
// early, as there is nothing to divide by.
std::uint32_t Unpremultiply(std::uint32_t v) {
    const std::uint32_t a = v >> 24;
    if (a == 255 || a == 0) return v;
    auto c = [&](unsigned shift) { return std::min(255u, (((v >> shift) & 0xFF) * 255 + a / 2) / a); };
    return (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
}

// Takes the row in file order: in a bottom-up image of 4 rows, row 0 lands at y = 3. There is no
// range check here, so callers must keep x and row inside the image.
void PutPixel(DibImage* out, const Shape& s, std::int64_t x, std::int64_t row, std::uint32_t v) {
    const std::int64_t y = s.topDown ? row : s.height - 1 - row;
    out->pixels[std::size_t(y * s.width + x)] = v;
}

bool DecodeRle(const std::uint8_t* bits, std::uint32_t size, const Shape& s, const Rgb& t,
               DibImage* out) {
    const bool four = s.compression == BI_RLE4;
    std::int64_t x = 0, row = 0;
    std::uint32_t at = 0;
    auto put = [&](std::uint32_t index) {
        // Pixels past the right edge are dropped, but x still advances: a long run does not wrap,
        // and only an end-of-line code starts the next row.
        if (x < s.width && row < s.height) PutPixel(out, s, x, row, t.table[index & 0xFF]);
        ++x;
    };
    while (at + 2 <= size && row < s.height) {
        const std::uint32_t count = bits[at], value = bits[at + 1];
        at += 2;
        if (count > 0) {
            // Four-bit runs alternate the two halves of the byte, high half first: count 5 with
            // value 0x1A paints 1, A, 1, A, 1.
            for (std::uint32_t i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (at + 2 > size) break;
            // A delta only moves right and onward in file order; the pixels it jumps over keep
            // their initial zero.
            x += bits[at];
            row += bits[at + 1];
            at += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            // Five 4-bit pixels take 3 bytes, and the cursor then moves 4 to stay on an even
            // boundary. A run whose bytes are not all there is not painted at all, and decoding
            // stops with the earlier pixels kept.
            const std::uint32_t bytes = four ? (value + 1) / 2 : value;
            if (!FitsIn(at, bytes, size)) break;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint8_t b = bits[at + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            at += (bytes + 1) & ~1u;
        }
    }
    return true;
}

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* cur = static_cast<std::pair<const std::uint8_t*, std::uint32_t>*>(closure);
    // Cairo expects exactly the length it asked for, so a request past the end is an error and not
    // a short read.
    if (length > cur->second) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cur->first, length);
    cur->first += length;
    cur->second -= length;
    return CAIRO_STATUS_SUCCESS;
}

bool DecodePng(const std::uint8_t* bits, std::uint32_t size, DibImage* out) {
    std::pair<const std::uint8_t*, std::uint32_t> cur{bits, size};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPng, &cur);
    const bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(png);
        const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
        const int stride = cairo_image_surface_get_stride(png);
        const bool alpha = cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32;
        // The size comes from the PNG itself; the bitmap header's width and height are not used.
        out->width = w;
        out->height = h;
        out->hasAlpha = alpha;
        out->pixels.resize(std::size_t(w) * h);
        const unsigned char* d = cairo_image_surface_get_data(png);
        for (int y = 0; y < h; ++y) {
            std::memcpy(&out->pixels[std::size_t(y) * w], d + std::size_t(y) * stride,
                        std::size_t(w) * 4);
            for (int x = 0; x < w; ++x) {
                std::uint32_t& v = out->pixels[std::size_t(y) * w + x];
                v = alpha ? Unpremultiply(v) : (v | 0xFF000000u);
            }
        }
    }
    cairo_surface_destroy(png);
    return ok && out->width > 0;
}

}  // namespace

bool DecodeDib(const std::uint8_t* info, std::uint32_t infoSize, const std::uint8_t* bits,
               std::uint32_t bitsSize, std::uint32_t usage, const PaletteLookup& palette,
               DibImage* out, std::uint32_t scans) {
    *out = DibImage{};
    if (!info) return false;
    // With a size of zero, the bounds checks below keep a null pointer from being read.
    if (!bits) bitsSize = 0;
    Shape s;
    if (!ReadShape(info, infoSize, bits, bitsSize, usage, scans, &s)) return false;
    if (s.compression == BI_PNG) return DecodePng(bits, bitsSize, out);

    const std::uint64_t pixels = std::uint64_t(s.width) * std::uint64_t(s.height);
    const bool rle = s.compression == BI_RLE8 || s.compression == BI_RLE4;
    std::uint64_t stride = 0;
    if (rle) {
        // A run of two bytes paints at most 255 pixels: an image larger than that many times
        // its data is mostly rows the data never reaches.
        if (pixels > std::uint64_t(bitsSize) * 128 + 65536) return false;
    } else {
        if (s.compression != BI_RGB && s.compression != BI_BITFIELDS && s.compression != 6)
            return false;
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 128, or
        // 16 bytes. The data must hold at least one whole row.
        stride = ((std::uint64_t(s.width) * s.bitCount + 31) / 32) * 4;
        if (bitsSize < stride) return false;
    }
    // Has to come before the arrays are sized, since width and height are taken from the input. It
    // also keeps both within an int for the casts below.
    if (pixels > kMaxDecodedPixels) return false;

    Rgb table;
    ReadTable(info, infoSize, s, palette, &table);
    out->width = int(s.width);
    out->height = int(s.height);
    out->monochrome = s.bitCount == 1 && !rle;
    out->bottomUp = !s.topDown;
    out->pixels.assign(std::size_t(pixels), 0);
    // The raw bits are kept beside the colours, because the colours cannot tell 0 from 1 when both
    // table entries are the same.
    if (out->monochrome) out->bits.assign(std::size_t(pixels), 0);
    if (rle) return DecodeRle(bits, bitsSize, s, table, out);

    const Field fr(s.masks[0]), fg(s.masks[1]), fb(s.masks[2]), fa(s.masks[3]);
    // Only whole rows are read. In a bottom-up image the missing ones are at the top of the
    // picture.
    const std::uint64_t rows = std::min<std::uint64_t>(s.height, bitsSize / stride);
    bool anyAlpha = false;
    for (std::uint64_t row = 0; row < rows; ++row) {
        const std::uint8_t* p = bits + row * stride;
        for (std::int64_t x = 0; x < s.width; ++x) {
            std::uint32_t v;
            switch (s.bitCount) {
                case 1: {
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by
                    // 5.
                    const unsigned bit = (p[x / 8] >> (7 - x % 8)) & 1;
                    const std::int64_t y = s.topDown ? row : s.height - 1 - row;
                    out->bits[std::size_t(y * s.width + x)] = std::uint8_t(bit);
                    v = table.table[bit];
                    break;
                }
                case 4:
                    v = table.table[(p[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F];
                    break;
                case 8:
                    v = table.table[p[x]];
                    break;
                case 16: {
                    const std::uint32_t w = Get16(p + x * 2);
                    v = Opaque(fr.Get(w), fg.Get(w), fb.Get(w));
                    break;
                }
                case 24:
                    v = Opaque(p[x * 3 + 2], p[x * 3 + 1], p[x * 3]);
                    break;
                default: {
                    const std::uint32_t w = Get32(p + x * 4);
                    // Alpha is stored beside the colours without being multiplied into them, and
                    // one nonzero value anywhere makes it count for the whole image.
                    const std::uint32_t a = s.masks[3] ? fa.Get(w) : (w >> 24);
                    anyAlpha = anyAlpha || a != 0;
                    v = (a << 24) | (fr.Get(w) << 16) | (fg.Get(w) << 8) | fb.Get(w);
                    break;
                }
            }
            PutPixel(out, s, x, std::int64_t(row), v);
        }
    }
    if (s.bitCount == 32) {
        // Alpha counts only when some pixel has it; otherwise the fourth byte is padding.
        out->hasAlpha = anyAlpha;
        if (!anyAlpha)
            for (auto& v : out->pixels) v |= 0xFF000000u;
    }
    return true;
}

}  // namespace kavo::draw
