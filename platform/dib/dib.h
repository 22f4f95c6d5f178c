// Device-independent bitmaps: the one reading of a DIB's header, colour table and bits that every
// reader, player, recorder and DC call of the engine uses.
//
// A DIB is met in two layouts. Packed: the header, its colour table and the bits follow each
// other (the WMF bitmap records, a BITMAPINFO handed to a DC call); the bits are found by
// walking past the table. Split: the header and table in one range, the bits in another (the EMF
// bitmap records, with their offBmi/cbBmi and offBits/cbBits fields).
//
// The rules, for both layouts:
//   - the header kind is told by its size: BITMAPCOREHEADER (12), BITMAPINFOHEADER (40), the
//     V2 and V3 headers with their masks inside (52, 56), BITMAPV4HEADER (108), BITMAPV5HEADER
//     (124). A size between these, or above 124, holds the fields of the kind below it and more
//     that are not read; a size from 13 to 39 is no header;
//   - a core header's width and height are unsigned 16-bit, so it is always bottom-up; an info
//     header's negative height makes a top-down bitmap;
//   - planes must be 1; bit counts are 1, 4, 8, 16, 24, 32, and 0 only with BI_JPEG or BI_PNG;
//   - BI_RGB and BI_CMYK take any of those bit counts but 0; BI_RLE8 (and BI_CMYKRLE8) only 8,
//     BI_RLE4 (and BI_CMYKRLE4) only 4, and run-length bitmaps are bottom-up; BI_BITFIELDS and
//     BI_ALPHABITFIELDS only 16 and 32, with their three or four masks after a 40-byte header;
//     BI_JPEG and BI_PNG carry an encoded image of biSizeImage bytes;
//   - the colour table holds biClrUsed entries, or 2^bitCount when biClrUsed is 0 and the bit
//     count is 8 or less; above 8 bits the table is optional (biClrUsed entries, usually none).
//     Entries are RGBQUADs (RGBTRIPLEs after a core header), 16-bit palette indices with
//     DIB_PAL_COLORS, and there is no table at all with DIB_PAL_INDICES.
//   - A colour count above 2^bitCount is accepted, as the platform takes it: the table holds all
//     biClrUsed entries (so a packed DIB's bits begin after all of them), but the pixels can
//     name only the first 2^bitCount, and those are the ones a copy keeps (see PackedInfo).
//   - uncompressed rows are padded to 32 bits: stride = ((width * bitCount + 31) / 32) * 4,
//     in 64 bits; the bits are stride times the rows they hold;
//   - width and height are bounded by limits::kMaxBitmapDimension, the bits by
//     limits::kMaxBitmapBytes, and every size is checked against the bytes really there.
//
// Failures are static strings naming the fault.
#pragma once

#include <cstdint>

#include "platform/engine/internal_api.h"
#include "platform/gdi.h"

namespace kavo::dib {

enum class HeaderKind : std::uint8_t { Core, Info, V2, V3, V4, V5 };

struct Dib {
    // Where the parts lie (set by ReadPacked and ReadSplit).
    const std::uint8_t* bmi = nullptr;  // the header
    std::uint32_t bmiBytes = 0;         // header, masks and the colour-table entries there
    const std::uint8_t* bits = nullptr;
    std::uint32_t bitsBytes = 0;

    HeaderKind kind = HeaderKind::Info;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down rows
    std::uint32_t rows = 0;   // |height|
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;         // as the header says (0 for a core header)
    std::uint32_t masksBytes = 0;      // bit-field masks stored after a 40-byte header
    std::uint32_t entrySize = 0;       // bytes per colour-table entry: 4, 3, 2, or 0 (no table)
    std::uint64_t declaredColors = 0;  // entries the header says the table holds
    std::uint32_t tableColors = 0;     // entries there (a split DIB's table may be cut short)
    std::uint64_t stride = 0;          // bytes per uncompressed row

    bool Present() const { return bmi != nullptr; }
    bool Core() const { return kind == HeaderKind::Core; }
    bool TopDown() const { return height < 0; }
    // The rows lie in the bits as stride-sized rows (not run-length or an encoded image).
    bool Uncompressed() const;
    // The entries the pixels can name: the table's first 2^bitCount at 8 bits or less.
    std::uint32_t UsableColors() const;
    // Offset of the colour table from the header's start.
    std::uint32_t TableOffset() const { return headerSize + masksBytes; }
};

// Reads and checks the header at `p` (with `available` bytes there) for colour use `usage`
// (DIB_RGB_COLORS, DIB_PAL_COLORS or DIB_PAL_INDICES), filling every field but the parts'
// places and tableColors.
const char* ReadHeader(const std::uint8_t* p, std::uint64_t available, std::uint32_t usage,
                       Dib* out);

// The `scans` argument below: how many rows the bits hold (a band of SetDIBitsToDevice), or
// kAllRows.
constexpr std::uint32_t kAllRows = 0xFFFFFFFF;

// A packed DIB of `n` bytes at `p`. The whole declared table must be there; the bits follow it:
// `scans` rows of an uncompressed bitmap (more than it has is a fault), or biSizeImage bytes of a
// compressed one, which must then say its size.
const char* ReadPacked(const std::uint8_t* p, std::uint64_t n, std::uint32_t usage,
                       std::uint32_t scans, Dib* out);

// A split DIB: header and table in [bmi, bmi + cbBmi), bits in [bits, bits + cbBits). A table cut
// short of its declared length is taken as far as it goes (writers store only the entries the
// bits use). An uncompressed bitmap's bits must hold `scans` rows (more than it has count as
// all of them).
KAVO_GDI_INTERNAL const char* ReadSplit(const std::uint8_t* bmi, std::uint32_t cbBmi, const std::uint8_t* bits,
                      std::uint32_t cbBits, std::uint32_t usage, std::uint32_t scans, Dib* out);

// The header and colour table of a packed copy of a DIB (a WMF record made from an EMF one): the
// header, its masks, and the usable entries of the table, with biClrUsed rewritten when the
// count kept differs from what the header implies, so that a reader finds the bits where the
// copy puts them. Fails (false) for a DIB whose table cannot be told in a header: a core header
// whose table is not whole, or a table of 8 bits or less with no entry at all.
struct PackedInfo {
    std::uint32_t bytes = 0;   // header + masks + table
    std::uint32_t colors = 0;  // table entries kept
    bool rewriteClrUsed = false;
};
bool PlanPackedInfo(const Dib& d, PackedInfo* out);
// Writes the planned bytes (out holds plan.bytes).
void WritePackedInfo(const Dib& d, const PackedInfo& plan, std::uint8_t* out);

}  // namespace kavo::dib
