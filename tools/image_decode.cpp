/*
 * Turns the bytes of a PNG, BMP or PNM file into one uncompressed page. DecodeImage picks the
 * decoder from the leading bytes; each decoder checks its header, calls Shape to set the
 * dimensions and allocate zeroed rows, then fills palette and pixels in the page's layout.
 * Failures go through a reason string and a false result, and the image may by then be partly
 * filled, so callers must not use it after false.
 */
#include "tools/image_decode.h"

#include <cctype>
#include <csetjmp>
#include <cstring>

#ifdef KAVO_HAVE_PNG
#include <png.h>
#endif

#include "foundation/byte_order.h"

namespace kavo::tool {
namespace {

// Pages larger than this are refused before any allocation: 2^15 on a side keeps the pixel
// rows of the deepest page within a few GiB and inside what the placeable header can describe.
constexpr std::uint32_t kMaxSide = 1u << 15;

// Bytes per row, rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 units, 16 bytes.
std::uint32_t Stride(std::uint32_t width, int bits) {
    return static_cast<std::uint32_t>((std::uint64_t{width} * bits + 31) / 32 * 4);
}

bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
}

// The size limits are tested before the image is touched. The zero fill matters later: row padding
// stays zero, and the text bitmap path only sets bits.
bool Shape(DecodedImage* image, std::uint32_t w, std::uint32_t h, int bits, std::string* error) {
    if (w == 0 || h == 0) return Fail(error, "the image has no pixels");
    if (w > kMaxSide || h > kMaxSide) return Fail(error, "the image is larger than 32768 pixels");
    image->width = w;
    image->height = h;
    image->bitsPerPixel = bits;
    image->pixels.assign(std::size_t(Stride(w, bits)) * h, 0);
    return true;
}

// Maps a sample of 0..maxval to an opaque grey, rounded to nearest. With maxval 15, entry 7 is
// (1785 + 7) / 15 = 119, giving 0xFF777777. Entries above maxval are white. maxval must not be
// zero.
void GreyPalette(DecodedImage* image, unsigned maxval) {
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned g = i <= maxval ? (i * 255 + maxval / 2) / maxval : 255;
        image->palette[i] = 0xFF000000u | g * 0x010101u;
    }
}

using gen::Get16;
using gen::Get32;

// ---- BMP -------------------------------------------------------------------------------------

bool DecodeBmp(const std::vector<std::uint8_t>& f, DecodedImage* image, std::string* error) {
    // The 14-byte file header and the smallest accepted info header; with these present, every
    // fixed offset read below is in bounds.
    if (f.size() < 14 + 40) return Fail(error, "the BMP file is truncated");
    const std::uint32_t offBits = Get32(&f[10]);
    const std::uint32_t headerSize = Get32(&f[14]);
    // The sum is done in 64 bits, so a huge header size cannot wrap round and pass.
    if (headerSize < 40 || 14ull + headerSize > f.size())
        return Fail(error, "unsupported BMP header");
    const std::int32_t w = static_cast<std::int32_t>(Get32(&f[18]));
    const std::int32_t h = static_cast<std::int32_t>(Get32(&f[22]));
    const int bits = Get16(&f[28]);
    const std::uint32_t compression = Get32(&f[30]);
    std::uint32_t colours = Get32(&f[46]);
    if (compression != 0) return Fail(error, "compressed BMP files are not supported");
    if (w <= 0 || h == 0 || h == INT32_MIN) return Fail(error, "the BMP size is invalid");
    // A negative height marks rows stored top first; its magnitude is the row count.
    const bool topDown = h < 0;
    const std::uint32_t height = static_cast<std::uint32_t>(topDown ? -std::int64_t(h) : h);
    const std::uint32_t width = static_cast<std::uint32_t>(w);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Fail(error, "BMP depth not supported (1, 4, 8, 24 or 32 bits)");
    if (width > kMaxSide || height > kMaxSide)
        return Fail(error, "the image is larger than 32768 pixels");
    const std::uint32_t stride = Stride(width, bits);
    // offBits is tested first so that the subtraction cannot wrap. The product needs 64 bits:
    // 32768 rows of 131072 bytes are exactly 2^32.
    if (!(offBits <= f.size() && std::uint64_t{stride} * height <= f.size() - offBits))
        return Fail(error, "the BMP pixels are truncated");
    // 4-bit rows become 8-bit rows: a page of 4 bits is drawn as well, but an 8-bit page keeps
    // the palette handling in one place.
    const int pageBits = bits == 4 ? 8 : bits;
    if (!Shape(image, width, height, pageBits, error)) return false;
    if (bits <= 8) {
        const std::uint32_t max = 1u << bits;
        // Zero means a full table, and a larger count is clamped to what the depth can index,
        // which also keeps the loop inside the 256 palette entries.
        if (colours == 0 || colours > max) colours = max;
        const std::uint64_t at = 14ull + headerSize;
        // The table follows the header and must end before the pixels. As offBits is already known
        // to lie within the file, this bounds the reads too.
        if (at + 4ull * colours > offBits) return Fail(error, "the BMP colour table is truncated");
        for (std::uint32_t i = 0; i < colours; ++i)
            image->palette[i] = Get32(&f[at + 4 * i]) | 0xFF000000u;
    }
    const std::uint32_t pageStride = Stride(width, pageBits);
    for (std::uint32_t r = 0; r < height; ++r) {
        // Pages are top-down, so a bottom-up file is read from its last row: with height 3, page
        // row 0 comes from file row 2.
        const std::uint8_t* s = &f[offBits + std::size_t(topDown ? r : height - 1 - r) * stride];
        std::uint8_t* d = &image->pixels[std::size_t(r) * pageStride];
        if (bits == 4) {
            // The left pixel is in the high half of the byte: 0x3A yields 3, then 10.
            for (std::uint32_t x = 0; x < width; ++x) d[x] = x & 1 ? s[x / 2] & 15 : s[x / 2] >> 4;
        } else {
            // Here the depth is unchanged, so file and page rows have the same stride, padding
            // included.
            std::memcpy(d, s, stride);
        }
    }
    return true;
}

// ---- PNM -------------------------------------------------------------------------------------

struct PnmReader {
    // A cursor over the file's text part, starting just after the two-byte magic. DecodePnm uses
    // it for the header, for text samples, and as the position of binary samples.
    const std::vector<std::uint8_t>& f;
    std::size_t at = 2;
    // Skips whitespace and # comments, then reads an unsigned decimal. It stops on the byte after
    // the last digit without consuming it. False when no digit follows or the value exceeds 32
    // bits.
    bool Number(std::uint32_t* v) {
        for (;;) {
            while (at < f.size() && std::isspace(f[at])) ++at;
            if (at < f.size() && f[at] == '#') {
                while (at < f.size() && f[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= f.size() || !std::isdigit(f[at])) return false;
        std::uint64_t n = 0;
        while (at < f.size() && std::isdigit(f[at])) {
            n = n * 10 + (f[at++] - '0');
            // Tested after each digit, so the 64-bit accumulator cannot overflow however long the
            // digit run is.
            if (n > 0xFFFFFFFFu) return false;
        }
        *v = static_cast<std::uint32_t>(n);
        return true;
    }
};

bool DecodePnm(const std::vector<std::uint8_t>& f, DecodedImage* image, std::string* error) {
    const char kind = static_cast<char>(f[1]);
    PnmReader in{f};
    std::uint32_t w, h, maxval = 1;
    if (!in.Number(&w) || !in.Number(&h)) return Fail(error, "the PNM header is damaged");
    // Kinds 1 to 3 are text and 4 to 6 binary, each in the order bitmap, grey, colour.
    const bool bitmap = kind == '1' || kind == '4';
    const bool grey = kind == '2' || kind == '5';
    const bool binary = kind >= '4';
    // Bitmaps have no maximum in their header, so theirs stays 1 and nothing is read.
    if (!bitmap && (!in.Number(&maxval) || maxval == 0 || maxval > 65535))
        return Fail(error, "the PNM maximum value is invalid");
    if (binary) ++in.at;  // the one whitespace byte before the samples
    const bool wide = maxval > 255;
    // Samples over 255 take the 64-bit page format even for grey, which is then spread over the
    // colour channels.
    const int bits = bitmap ? 1 : wide ? 64 : grey ? 8 : 24;
    if (!Shape(image, w, h, bits, error)) return false;
    const std::uint32_t stride = Stride(w, bits);
    const int samples = grey || bitmap ? 1 : 3;
    // Binary bitmap rows are padded to whole bytes: 10 pixels take 2 bytes. Other samples take one
    // byte, or two when maxval exceeds 255. At the size limit the total passes 2^32, hence 64
    // bits.
    const std::uint64_t need = bitmap && binary ? std::uint64_t{(w + 7) / 8} * h
                                                : std::uint64_t{w} * h * samples * (wide ? 2 : 1);
    // If the header ended the file, skipping the separator has put the cursor one past the end;
    // the first test catches that before the subtraction can wrap.
    if (binary && (in.at > f.size() || need > f.size() - in.at))
        return Fail(error, "the PNM pixels are truncated");
    if (bitmap) {
        image->palette[0] = 0xFFFFFFFFu;  // 0 is white in a PBM
        image->palette[1] = 0xFF000000u;
    } else if (grey && !wide) {
        GreyPalette(image, maxval);
    }
    // Fetches the next sample and refuses one above maxval. The binary branch has no end check
    // because the size test above covered all samples; text is checked by Number as it goes.
    // Two-byte samples have the high byte first.
    auto sample = [&](std::uint32_t* v) {
        if (!binary) return in.Number(v) && *v <= maxval;
        *v = wide ? (f[in.at] << 8 | f[in.at + 1]) : f[in.at];
        in.at += wide ? 2 : 1;
        return *v <= maxval;
    };
    for (std::uint32_t r = 0; r < h; ++r) {
        std::uint8_t* d = &image->pixels[std::size_t(r) * stride];
        if (bitmap && binary) {
            // File rows are byte-padded and page rows padded to 4 bytes, so rows are copied
            // singly.
            std::memcpy(d, &f[in.at], (w + 7) / 8);
            in.at += (w + 7) / 8;
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t c[3];
            for (int k = 0; k < samples; ++k)
                if (!sample(&c[k])) return Fail(error, "the PNM pixels are damaged or truncated");
            if (bitmap) {
                if (c[0] > 1) return Fail(error, "the PNM pixels are damaged");
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                if (c[0]) d[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else if (grey && !wide) {
                // The raw sample is the palette index; GreyPalette has already done the scaling.
                d[x] = static_cast<std::uint8_t>(c[0]);
            } else if (!wide) {
                // Rounds to nearest: with maxval 100, a sample of 50 becomes (12750 + 50) / 100 =
                // 128. The three stores below also reverse the file's red, green, blue order.
                const auto scale = [&](std::uint32_t v) {
                    return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
                };
                d[3 * x] = scale(c[2]);
                d[3 * x + 1] = scale(c[1]);
                d[3 * x + 2] = scale(c[0]);
            } else {
                if (grey) c[1] = c[2] = c[0];
                // Using maxval as the fourth channel makes alpha scale to 65535, fully opaque.
                const std::uint32_t ch[4] = {c[2], c[1], c[0], maxval};
                for (int k = 0; k < 4; ++k) {
                    // With maxval 1023, a sample of 512 becomes 32800, or 0x8020, stored as 0x20
                    // then 0x80.
                    const std::uint32_t v = static_cast<std::uint32_t>(
                        (std::uint64_t{ch[k]} * 65535 + maxval / 2) / maxval);
                    d[8 * x + 2 * k] = static_cast<std::uint8_t>(v);
                    d[8 * x + 2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
        }
    }
    return true;
}

// ---- PNG -------------------------------------------------------------------------------------

#ifdef KAVO_HAVE_PNG
struct PngSource {
    const std::vector<std::uint8_t>* file;
    std::size_t at;
};

// libpng's read callback over the file in memory. It must deliver exactly n bytes or not return;
// png_error jumps to the setjmp in DecodePng. The position never passes the file's end, so the
// subtraction holds.
void ReadPng(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->file->size() - src->at) png_error(png, "truncated");
    std::memcpy(out, src->file->data() + src->at, n);
    src->at += n;
}

bool DecodePng(const std::vector<std::uint8_t>& f, DecodedImage* image, std::string* error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return Fail(error, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Fail(error, "out of memory");
    }
    PngSource src{&f, 0};
    std::vector<png_bytep> rows;
    // libpng errors after this point land here, including those raised by ReadPng, and the read
    // structures are released once for all of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Fail(error, "the PNG file is damaged");
    }
    png_set_read_fn(png, &src, ReadPng);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    int bits;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        // Unpacks 1, 2 and 4-bit indices to one per byte, matching the 8-bit page.
        png_set_packing(png);
        bits = 8;
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(png, info, &pal, &n);
        png_bytep alpha = nullptr;
        int na = 0;
        png_get_tRNS(png, info, &alpha, &na, nullptr);
        for (int i = 0; i < n && i < 256; ++i) {
            // The transparency table may be shorter than the palette; entries beyond it are
            // opaque.
            const std::uint32_t a = i < na ? alpha[i] : 0xFF;
            image->palette[i] = a << 24 | pal[i].red << 16 | pal[i].green << 8 | pal[i].blue;
        }
    } else if (type == PNG_COLOR_TYPE_GRAY && depth <= 8 &&
               !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_expand_gray_1_2_4_to_8(png);
        bits = 8;
        // The samples are already expanded to 0..255, so the ramp is the identity.
        GreyPalette(image, 255);
    } else {
        // Direct colour: 8-bit channels become 24 or 32 bits, 16-bit channels 64 bits.
        png_set_expand(png);
        // Grey reaches this branch when it has alpha, a transparent colour or 16 bits, and must
        // become three channels.
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
        if (depth == 16) {
            // PNG stores 16-bit samples high byte first; the page wants them low byte first.
            png_set_swap(png);
            // The 64-bit page always has a fourth channel, so an image without alpha gets an
            // opaque one.
            if (!alpha) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
            bits = 64;
        } else {
            bits = alpha ? 32 : 24;
        }
    }
    png_set_interlace_handling(png);
    // Must follow all the transformation calls: the row size queried next reflects them only after
    // this update.
    png_read_update_info(png, info);
    // libpng writes rows straight into the page, so a row longer than the stride would run into
    // the next one or past the buffer.
    if (!Shape(image, w, h, bits, error) || png_get_rowbytes(png, info) > Stride(w, bits)) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Shape sets its own reason, and DecodeImage cleared the string beforehand, so empty means
        // that the row check failed.
        if (error->empty()) *error = "unexpected PNG row layout";
        return false;
    }
    rows.resize(h);
    // These pointers reach into pixels, which must not be resized until reading is finished.
    for (png_uint_32 r = 0; r < h; ++r) rows[r] = &image->pixels[std::size_t(r) * Stride(w, bits)];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
#endif

bool IsPng(const std::vector<std::uint8_t>& f) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return f.size() >= 8 && std::memcmp(f.data(), sig, 8) == 0;
}
bool IsBmp(const std::vector<std::uint8_t>& f) {
    return f.size() >= 2 && f[0] == 'B' && f[1] == 'M';
}
// Requiring whitespace after the magic keeps arbitrary text starting with P1 to P6 out, and
// guarantees DecodePnm its kind byte.
bool IsPnm(const std::vector<std::uint8_t>& f) {
    return f.size() >= 3 && f[0] == 'P' && f[1] >= '1' && f[1] <= '6' && std::isspace(f[2]);
}

}  // namespace

// Tests only the leading bytes, so a true result does not promise that DecodeImage succeeds; a PNG
// is recognised even in a build that cannot decode it.
bool LooksLikeImage(const std::vector<std::uint8_t>& file) {
    return IsPng(file) || IsBmp(file) || IsPnm(file);
}

bool DecodeImage(const std::vector<std::uint8_t>& file, DecodedImage* image, std::string* error) {
    error->clear();
    if (IsBmp(file)) return DecodeBmp(file, image, error);
    if (IsPnm(file)) return DecodePnm(file, image, error);
    if (IsPng(file)) {
#ifdef KAVO_HAVE_PNG
        return DecodePng(file, image, error);
#else
        return Fail(error, "this kavo was built without PNG support");
#endif
    }
    return Fail(error, "not a PNG, BMP or PNM image");
}

}  // namespace kavo::tool
