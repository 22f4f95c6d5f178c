#include "pixel/scanline_converter.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "foundation/allocation.h"
#include "foundation/errors.h"
#include "pixel/colour.h"

namespace kavo::pixel {
namespace {

// Each writer puts one colour value into its layout, and turns a pixel of its layout into grey
// in place; the loops below are instantiated per writer so that both inline.
struct Put555 {
    static constexpr int kBytes = 2;
    static void Write(std::uint8_t* p, ColourValue c) { WriteColour16(p, PackColour555(c)); }
    static void Grey(std::uint8_t* p) {
        WriteColour16(p, GreyWord555(static_cast<std::uint16_t>(p[0] | p[1] << 8)));
    }
};
struct Put565 {
    static constexpr int kBytes = 2;
    static void Write(std::uint8_t* p, ColourValue c) { WriteColour16(p, PackColour565(c)); }
    static void Grey(std::uint8_t* p) {
        WriteColour16(p, GreyWord565(static_cast<std::uint16_t>(p[0] | p[1] << 8)));
    }
};
struct Put24 {
    static constexpr int kBytes = 3;
    static void Write(std::uint8_t* p, ColourValue c) { WriteColour24(p, c); }
    static void Grey(std::uint8_t* p) { GreyBytes3(p); }
};
struct Put32 {
    static constexpr int kBytes = 4;
    static void Write(std::uint8_t* p, ColourValue c) { WriteColour32(p, c); }
    static void Grey(std::uint8_t* p) { GreyBytes3(p); }
};
struct Put48 {
    static constexpr int kBytes = 6;
    static void Write(std::uint8_t* p, ColourValue c) { ExpandColour48(p, c); }
    static void Grey(std::uint8_t* p) { GreyChannels3(p); }
};
struct Put64 {
    static constexpr int kBytes = 8;
    static void Write(std::uint8_t* p, ColourValue c) { ExpandColour64(p, c); }
    static void Grey(std::uint8_t* p) { GreyChannels3(p); }
};

// A 24-bit source has no alpha; it counts as opaque (255 in a 32-bit pixel, 0xFFFF in a 64-bit
// one). The 16-, 24- and 48-bit layouts drop alpha, so the constant changes nothing there.
constexpr ColourValue kOpaque = 0xFF000000u;

// The two colours of a 1-bit source that has no palette: black and white, both opaque.
constexpr std::uint32_t kBlackAndWhite[2] = {0xFF000000u, 0xFFFFFFFFu};

template <class Put, bool Grey>
inline void Emit(std::uint8_t* p, ColourValue c) {
    Put::Write(p, c);
    if constexpr (Grey) Put::Grey(p);
}

// The colour loops: one pass over the row, one colour function per pixel, the palette read by
// direct index. The grey step, when asked for, runs on each pixel right after it is written.
template <class Put, bool Grey>
void FromIndices1(const std::uint8_t* s, std::int32_t width, const std::uint32_t* pal,
                  std::uint8_t* d) {
    for (std::int32_t i = 0; i < width; ++i, d += Put::kBytes) {
        const unsigned bit = (s[i >> 3] >> (7 - (i & 7))) & 1u;
        Emit<Put, Grey>(d, pal[bit]);
    }
}

template <class Put, bool Grey>
void FromIndices4(const std::uint8_t* s, std::int32_t width, const std::uint32_t* pal,
                  std::uint8_t* d) {
    for (std::int32_t i = 0; i < width; ++i, d += Put::kBytes) {
        const unsigned b = s[i >> 1];
        Emit<Put, Grey>(d, pal[(i & 1) ? (b & 0x0Fu) : (b >> 4)]);
    }
}

template <class Put, bool Grey>
void FromIndices8(const std::uint8_t* s, std::int32_t width, const std::uint32_t* pal,
                  std::uint8_t* d) {
    for (std::int32_t i = 0; i < width; ++i, d += Put::kBytes) Emit<Put, Grey>(d, pal[s[i]]);
}

template <class Put, bool Grey, ColourValue (*Read)(const std::uint8_t*), int kSourceBytes,
          ColourValue kOr>
void FromDirect(const std::uint8_t* s, std::int32_t width, std::uint8_t* d) {
    for (std::int32_t i = 0; i < width; ++i, s += kSourceBytes, d += Put::kBytes)
        Emit<Put, Grey>(d, Read(s) | kOr);
}

// 24 -> 32 bits is the conversion every saved bitmap page of 24 bits goes through. Where the
// processor has byte shuffles (SSSE3, checked once at run time), sixteen pixels are read as
// exactly three 16-byte blocks and written as four; the rest of the row, and machines without
// the shuffle, take four pixels as three little-endian words. Neither reads past the row.
void Expand24To32Words(const std::uint8_t* s, std::int32_t width, std::uint8_t* d) {
    std::int32_t i = 0;
    for (; i + 4 <= width; i += 4, s += 12, d += 16) {
        std::uint32_t w[3];
        std::memcpy(w, s, 12);
        const std::uint32_t out[4] = {
            w[0] | kOpaque,
            (w[0] >> 24) | (w[1] << 8) | kOpaque,
            (w[1] >> 16) | (w[2] << 16) | kOpaque,
            (w[2] >> 8) | kOpaque,
        };
        std::memcpy(d, out, 16);
    }
    for (; i < width; ++i, s += 3, d += 4) WriteColour32(d, ReadColour24(s) | kOpaque);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void Expand24To32Shuffle(const std::uint8_t* s, std::int32_t width,
                                                          std::uint8_t* d) {
    // Bytes 0-11 of a block hold four pixels; -1 fills the alpha byte with 0, then ORed to 255.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
    std::int32_t i = 0;
    for (; i + 16 <= width; i += 16, s += 48, d += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i p0 = a;
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);
        const __m128i p3 = _mm_srli_si128(c, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_or_si128(_mm_shuffle_epi8(p0, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                         _mm_or_si128(_mm_shuffle_epi8(p1, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                         _mm_or_si128(_mm_shuffle_epi8(p2, spread), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48),
                         _mm_or_si128(_mm_shuffle_epi8(p3, spread), alpha));
    }
    Expand24To32Words(s, width - i, d);
}

void Expand24To32(const std::uint8_t* s, std::int32_t width, std::uint8_t* d) {
    static const bool hasShuffle = __builtin_cpu_supports("ssse3");
    hasShuffle ? Expand24To32Shuffle(s, width, d) : Expand24To32Words(s, width, d);
}
#else
void Expand24To32(const std::uint8_t* s, std::int32_t width, std::uint8_t* d) {
    Expand24To32Words(s, width, d);
}
#endif

template <class Put, bool Grey>
void ConvertTo(const ScanlineConverter& c, const std::uint8_t* s, std::uint8_t* d) {
    const std::int32_t w = c.width;
    const bool rev = c.reverseColourOrder;
    switch (c.sourceBits) {
        case 1:
            return FromIndices1<Put, Grey>(s, w, c.palette ? c.palette : kBlackAndWhite, d);
        case 4:
            return FromIndices4<Put, Grey>(s, w, c.palette, d);
        case 8:
            return FromIndices8<Put, Grey>(s, w, c.palette, d);
        case 24:
            if constexpr (Put::kBytes == 3 && !Grey) {
                if (!rev) return static_cast<void>(std::memcpy(d, s, std::size_t(w) * 3));
            }
            if constexpr (Put::kBytes == 4 && !Grey) {
                if (!rev) return Expand24To32(s, w, d);
            }
            return rev ? FromDirect<Put, Grey, ReadColour24Reversed, 3, kOpaque>(s, w, d)
                       : FromDirect<Put, Grey, ReadColour24, 3, kOpaque>(s, w, d);
        case 32:
            if constexpr (Put::kBytes == 4 && !Grey) {
                if (!rev) return static_cast<void>(std::memcpy(d, s, std::size_t(w) * 4));
            }
            return rev ? FromDirect<Put, Grey, ReadColour32Reversed, 4, 0>(s, w, d)
                       : FromDirect<Put, Grey, ReadColour32, 4, 0>(s, w, d);
        case 64:
            // Unreversed 64 -> 64 keeps the full 16-bit channels; with the reversed order every
            // channel is narrowed and widened again, as for any other pair.
            if constexpr (Put::kBytes == 8) {
                if (!rev) {
                    std::memcpy(d, s, std::size_t(w) * 8);
                    if constexpr (Grey) GreyRow64(d, w);
                    return;
                }
            }
            return rev ? FromDirect<Put, Grey, ReduceColour64Reversed, 8, 0>(s, w, d)
                       : FromDirect<Put, Grey, ReduceColour64, 8, 0>(s, w, d);
        default:
            // Unwritten; the grey step still runs over what the buffer holds.
            if constexpr (Grey) {
                for (std::int32_t i = 0; i < w; ++i, d += Put::kBytes) Put::Grey(d);
            }
            return;
    }
}

template <class Put>
void ConvertTo(const ScanlineConverter& c, const std::uint8_t* s, std::uint8_t* d) {
    c.greyscale ? ConvertTo<Put, true>(c, s, d) : ConvertTo<Put, false>(c, s, d);
}

bool ReadsPaletteForDirect(std::int32_t sourceBits, std::int32_t destBits) {
    const bool direct =
        destBits == 16 || destBits == 24 || destBits == 32 || destBits == 48 || destBits == 64;
    return direct && (sourceBits == 4 || sourceBits == 8);
}

}  // namespace

std::int64_t RowStride(std::int32_t bits, std::int32_t width, bool aligned) {
    if (bits < 0 || width < 0) return -1;
    const std::uint64_t rowBits = std::uint64_t(bits) * std::uint64_t(width);
    const std::uint64_t stride =
        aligned ? ((rowBits + 31) >> 3) & ~std::uint64_t{3} : (rowBits + 7) >> 3;
    return stride <= 0xFFFFFFFFu ? static_cast<std::int64_t>(stride) : -1;
}

ScanlineConverter::ScanlineConverter(const std::uint8_t* source_, std::int32_t width_,
                                     std::int32_t height_, std::int32_t sourceBits_,
                                     const std::uint32_t* palette_, std::int32_t destBits_,
                                     bool reverseColourOrder_, bool greyscale_, bool sourceAligned,
                                     bool destAligned, std::int32_t bufferRows_)
    : palette(palette_),
      source(source_),
      width(width_),
      height(height_),
      sourceBits(sourceBits_),
      destBits(destBits_),
      bufferRows(bufferRows_),
      reverseColourOrder(reverseColourOrder_),
      greyscale(greyscale_) {
    if (destBits <= 8 && sourceBits > 8) throw 0;
    if (destBits == kDestBits565) {
        destBits = 16;
        dest565 = true;
    }
    // Negative sizes would turn the stride arithmetic into huge unsigned values, and a buffer
    // of no rows could not take the row every call writes.
    if (width < 0 || height < 0 || sourceBits < 0 || destBits < 0 || bufferRows < 1) throw 0;
    if (!palette && ReadsPaletteForDirect(sourceBits, destBits)) throw 0;

    const std::int64_t ss = RowStride(sourceBits, width, sourceAligned);
    const std::int64_t ds = RowStride(destBits, width, destAligned);
    if (ss < 0 || ds < 0) throw 0;
    sourceStride = static_cast<std::uint32_t>(ss);
    destStride = static_cast<std::uint32_t>(ds);

    const std::uint64_t bytes = std::uint64_t(destStride) * std::uint64_t(bufferRows);
    if (bytes > 0xFFFFFFFFu) throw 0;
    // At least one byte, so that a zero-width converter still has a buffer to hand back.
    const std::size_t n = bytes ? static_cast<std::size_t>(bytes) : 1;
    rowBuffer = static_cast<std::uint8_t*>(gen::allocate(n));
    if (!rowBuffer) throw gen::genlib_out_of_memory();
    // Cleared once, so that an unwritten row is defined and the grey step over it reads zeros.
    std::memset(rowBuffer, 0, n);
}

ScanlineConverter::~ScanlineConverter() {
    gen::deallocate(rowBuffer);
}

std::uint8_t* ScanlineConverter::ConvertRow(std::int32_t row) {
    if (row < 0 || row >= height) return nullptr;
    const std::uint8_t* s = source + std::size_t(row) * sourceStride;
    std::uint8_t* d = rowBuffer;

    if (sourceBits == destBits && sourceBits < 8) {
        std::memcpy(d, s, sourceStride < destStride ? sourceStride : destStride);
        return d;
    }
    switch (destBits) {
        case 1:
            ToOneBit(s, d);
            break;
        case 4:
            ToFourBits(s, d);
            break;
        case 8:
            ToEightBits(s, d);
            break;
        case 16:
        case 24:
        case 32:
        case 48:
        case 64:
            ToDirect(s, d);
            break;
        default:
            break;
    }
    return d;
}

// Each source value is shifted into place and cut to a byte, but not masked to its lowest bit:
// an index of 3 sets two neighbouring bits, as the packing has always done.
void ScanlineConverter::ToOneBit(const std::uint8_t* s, std::uint8_t* d) const {
    if (sourceBits == 8) {
        const std::int32_t groups = width / 8;
        for (std::int32_t g = 0; g < groups; ++g, s += 8) {
            unsigned out = 0;
            for (int k = 0; k < 8; ++k) out |= (unsigned{s[k]} << (7 - k)) & 0xFFu;
            *d++ = static_cast<std::uint8_t>(out);
        }
        const std::int32_t rest = width % 8;
        if (rest) {
            unsigned out = 0;
            for (int k = 0; k < rest; ++k) out |= (unsigned{s[k]} << (7 - k)) & 0xFFu;
            *d = static_cast<std::uint8_t>(out);
        }
    } else if (sourceBits == 4) {
        // The nibbles stand for the bytes that the 4 -> 8 rule would give.
        unsigned out = 0;
        for (std::int32_t i = 0; i < width; ++i) {
            const unsigned b = s[i >> 1];
            const unsigned v = (i & 1) ? (b & 0x0Fu) : (b >> 4);
            out |= (v << (7 - (i & 7))) & 0xFFu;
            if ((i & 7) == 7) {
                *d++ = static_cast<std::uint8_t>(out);
                out = 0;
            }
        }
        if (width & 7) *d = static_cast<std::uint8_t>(out);
    }
}

void ScanlineConverter::ToFourBits(const std::uint8_t* s, std::uint8_t* d) const {
    const std::int32_t pairs = width / 2;
    if (sourceBits == 8) {
        for (std::int32_t p = 0; p < pairs; ++p, s += 2)
            *d++ = static_cast<std::uint8_t>(((s[0] << 4) & 0xFF) | s[1]);
        if (width & 1) *d = static_cast<std::uint8_t>((s[0] << 4) & 0xFF);
    } else if (sourceBits == 1) {
        auto bit = [s](std::int32_t i) { return (s[i >> 3] >> (7 - (i & 7))) & 1; };
        for (std::int32_t p = 0; p < pairs; ++p)
            *d++ = static_cast<std::uint8_t>((bit(2 * p) ? 0x10 : 0) | (bit(2 * p + 1) ? 1 : 0));
        if (width & 1) *d = bit(width - 1) ? 0x10 : 0;
    }
}

void ScanlineConverter::ToEightBits(const std::uint8_t* s, std::uint8_t* d) const {
    switch (sourceBits) {
        case 1:
            for (std::int32_t i = 0; i < width; ++i) d[i] = (s[i >> 3] >> (7 - (i & 7))) & 1;
            break;
        case 4:
            for (std::int32_t i = 0; i < width; ++i)
                d[i] = (i & 1) ? (s[i >> 1] & 0x0F) : (s[i >> 1] >> 4);
            break;
        case 8:
            std::memcpy(d, s, sourceStride < destStride ? sourceStride : destStride);
            break;
        default:
            return;
    }
    // The palette step needs a palette; without one the indices stay as they are.
    if (greyscale && mapIndicesToGrey && palette) {
        for (std::int32_t i = 0; i < width; ++i) d[i] = static_cast<std::uint8_t>(palette[d[i]]);
    }
}

void ScanlineConverter::ToDirect(const std::uint8_t* s, std::uint8_t* d) const {
    switch (destBits) {
        case 16:
            return dest565 ? ConvertTo<Put565>(*this, s, d) : ConvertTo<Put555>(*this, s, d);
        case 24:
            return ConvertTo<Put24>(*this, s, d);
        case 32:
            return ConvertTo<Put32>(*this, s, d);
        case 48:
            return ConvertTo<Put48>(*this, s, d);
        case 64:
            return ConvertTo<Put64>(*this, s, d);
        default:
            return;
    }
}

}  // namespace kavo::pixel
