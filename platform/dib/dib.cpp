/*
 * Parses device-independent bitmap headers, works out where the colour table and pixel bits lie,
 * and plans a compact copy of header and table. ReadPacked takes one block holding header, table
 * and bits in sequence; ReadSplit takes the bits separately. Both start with ReadHeader, then set
 * pointers into the caller's memory, which must outlive the Dib. The readers return null on
 * success or a fixed message on refusal, and fill *out only on success. For a copy, PlanPackedInfo
 * must succeed before WritePackedInfo runs with the same Dib and plan.
 */
#include "platform/dib/dib.h"

#include <cstring>

#include "platform/engine/bytes.h"
#include "platform/engine/limits.h"

namespace kavo::dib {
namespace {

using engine::FitsIn;
using engine::Get16;
using engine::Get32;
using engine::GetS32;
namespace limits = engine::limits;

constexpr const char* kBmiSmall = "bitmap header smaller than its size field";
constexpr const char* kBmiKind = "bitmap header of unknown size";
constexpr const char* kPlanes = "bitmap planes not 1";
constexpr const char* kShape = "bitmap width, height or bit count invalid";
constexpr const char* kTooLarge = "bitmap dimensions above the engine's limit";
constexpr const char* kCompression = "bitmap compression invalid for its bit count";
constexpr const char* kRleTopDown = "run-length bitmap stored top-down";
constexpr const char* kMasksPast = "bitmap colour table exceeds the bitmap header";
constexpr const char* kTablePast = "bitmap colour table past the bytes there";
constexpr const char* kNoSize = "compressed bitmap without its size";
constexpr const char* kScans = "scan count beyond the bitmap height";
constexpr const char* kBitsShort = "bitmap bits shorter than the bitmap needs";

bool ValidBitCount(std::uint16_t b) {
    return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
}

bool Rle8(std::uint32_t c) {
    return c == BI_RLE8 || c == BI_CMYKRLE8;
}
bool Rle4(std::uint32_t c) {
    return c == BI_RLE4 || c == BI_CMYKRLE4;
}
bool Encoded(std::uint32_t c) {
    return c == BI_JPEG || c == BI_PNG;
}
bool Fields(std::uint32_t c) {
    return c == BI_BITFIELDS || c == BI_ALPHABITFIELDS;
}

// Tested from the largest size down, so a size between two known ones takes the smaller kind: 60
// gives V3, and anything from 124 up gives V5.
HeaderKind KindOf(std::uint32_t size) {
    if (size >= 124) return HeaderKind::V5;
    if (size >= 108) return HeaderKind::V4;
    if (size >= 56) return HeaderKind::V3;
    if (size >= 52) return HeaderKind::V2;
    return HeaderKind::Info;
}

const char* CheckCompression(const Dib& d) {
    const std::uint32_t c = d.compression;
    const std::uint16_t b = d.bitCount;
    if (c == BI_RGB || c == BI_CMYK) return ValidBitCount(b) ? nullptr : kShape;
    // JPEG and PNG data carry their own depth, so a bit count of 0 is accepted here and nowhere
    // else.
    if (Encoded(c)) return b == 0 || ValidBitCount(b) ? nullptr : kShape;
    if (!ValidBitCount(b)) return kShape;
    if (Rle8(c) || Rle4(c)) {
        if (b != (Rle8(c) ? 8 : 4)) return kCompression;
        return d.TopDown() ? kRleTopDown : nullptr;
    }
    if (Fields(c)) return b == 16 || b == 32 ? nullptr : kCompression;
    return kCompression;
}

// Gives 0 when the depth implies no table, as for 0, 16, 24 or 32 bits; callers test for that
// before using it as a cap. A depth of 4 gives 16.
std::uint64_t FullTable(std::uint16_t bitCount) {
    return bitCount >= 1 && bitCount <= 8 ? 1u << bitCount : 0;
}

}  // namespace

bool Dib::Uncompressed() const {
    return compression == BI_RGB || compression == BI_CMYK || Fields(compression);
}

// Caps the table at what a pixel can index: 256 entries at 4 bits count as 16. Above 8 bits there
// is no cap.
std::uint32_t Dib::UsableColors() const {
    const std::uint64_t full = FullTable(bitCount);
    return full != 0 && tableColors > full ? static_cast<std::uint32_t>(full) : tableColors;
}

const char* ReadHeader(const std::uint8_t* p, std::uint64_t available, std::uint32_t usage,
                       Dib* out) {
    if (available < 12) return kBmiSmall;
    Dib d;
    d.headerSize = Get32(p);
    // Bounding headerSize by available is what lets the fixed offsets below, up to byte 36, be
    // read without further tests.
    if (d.headerSize < 12 || d.headerSize > available) return kBmiSmall;
    if (d.headerSize != 12 && d.headerSize < 40) return kBmiKind;
    if (d.headerSize == 12) {
        d.kind = HeaderKind::Core;
        d.width = Get16(p + 4);
        d.height = Get16(p + 6);
        d.planes = Get16(p + 8);
        d.bitCount = Get16(p + 10);
    } else {
        d.kind = KindOf(d.headerSize);
        d.width = GetS32(p + 4);
        d.height = GetS32(p + 8);
        d.planes = Get16(p + 12);
        d.bitCount = Get16(p + 14);
        d.compression = Get32(p + 16);
        d.sizeImage = Get32(p + 20);
        d.clrUsed = Get32(p + 32);
    }
    if (d.width <= 0 || d.height == 0 || d.height == INT32_MIN) return kShape;
    // Negated in 64 bits; a height of -5 gives 5 rows, while d.height keeps its sign.
    d.rows = static_cast<std::uint32_t>(d.height < 0 ? -std::int64_t(d.height) : d.height);
    if (d.width > limits::kMaxBitmapDimension || d.rows > limits::kMaxBitmapDimension) {
        return kTooLarge;
    }
    if (const char* why = CheckCompression(d)) return why;
    if (d.planes != 1) return kPlanes;

    // A 40-byte header has no room for the colour masks, so they sit between it and the colour
    // table: three 32-bit masks, or four with alpha.
    if (d.headerSize == 40 && Fields(d.compression)) {
        d.masksBytes = d.compression == BI_BITFIELDS ? 12 : 16;
    }
    if (usage == DIB_PAL_INDICES) {
        d.entrySize = 0;
    } else if (usage == DIB_PAL_COLORS) {
        d.entrySize = 2;
    } else {
        d.entrySize = d.Core() ? 3 : 4;
    }
    const std::uint64_t full = FullTable(d.bitCount);
    // A zero count in the header means the full table: 256 entries at 8 bits, none at 16 or more.
    // An entrySize of 0 means no table is stored.
    if (d.entrySize != 0) d.declaredColors = d.clrUsed != 0 ? d.clrUsed : full;
    // Width below 2^18 and at most 32 bits per pixel: the stride stays far inside 64 bits.
    d.stride = (std::uint64_t(d.width) * d.bitCount + 31) / 32 * 4;
    *out = d;
    return nullptr;
}

// The table must be present in full, because the bits are located by its declared length.
const char* ReadPacked(const std::uint8_t* p, std::uint64_t n, std::uint32_t usage,
                       std::uint32_t scans, Dib* out) {
    Dib d;
    if (const char* why = ReadHeader(p, n, usage, &d)) return why;
    if (!FitsIn(d.headerSize, d.masksBytes, n)) return kMasksPast;
    // At most 2^32 entries of at most 4 bytes: the table's size stays inside 64 bits.
    const std::uint64_t table = d.declaredColors * d.entrySize;
    if (!FitsIn(d.TableOffset(), table, n)) return kTablePast;
    const std::uint64_t bmiBytes = d.TableOffset() + table;

    std::uint64_t bitsBytes = d.sizeImage;
    if (d.Uncompressed()) {
        if (scans != kAllRows && scans > d.rows) return kScans;
        // The size comes from stride and rows, not from sizeImage. At 10 pixels of 24 bits the
        // stride is 32 bytes, so 5 scans need 160.
        bitsBytes = d.stride * (scans != kAllRows ? scans : d.rows);
    } else if (d.sizeImage == 0) {
        return kNoSize;
    }
    if (bitsBytes > limits::kMaxBitmapBytes) return kTooLarge;
    if (!FitsIn(bmiBytes, bitsBytes, n)) return kBitsShort;

    d.tableColors = static_cast<std::uint32_t>(d.declaredColors);
    d.bmi = p;
    d.bmiBytes = static_cast<std::uint32_t>(bmiBytes);
    d.bits = p + bmiBytes;
    d.bitsBytes = static_cast<std::uint32_t>(bitsBytes);
    *out = d;
    return nullptr;
}

const char* ReadSplit(const std::uint8_t* bmi, std::uint32_t cbBmi, const std::uint8_t* bits,
                      std::uint32_t cbBits, std::uint32_t usage, std::uint32_t scans, Dib* out) {
    Dib d;
    if (const char* why = ReadHeader(bmi, cbBmi, usage, &d)) return why;
    if (!FitsIn(d.headerSize, d.masksBytes, cbBmi)) return kMasksPast;
    const std::uint64_t room = cbBmi - d.TableOffset();
    const std::uint64_t fits = d.entrySize != 0 ? room / d.entrySize : 0;
    // A table cut short is clipped, not refused: 60 bytes of room at 4 bytes an entry leave 15 of
    // 256 declared colours. PlanPackedInfo deals with the difference.
    d.tableColors = static_cast<std::uint32_t>(d.declaredColors < fits ? d.declaredColors : fits);
    if (d.Uncompressed()) {
        // A scan count above the height is lowered to it, where ReadPacked refuses one.
        const std::uint64_t need = scans < d.rows ? scans : d.rows;
        if (need * d.stride > cbBits) return kBitsShort;
    }
    if (cbBits > limits::kMaxBitmapBytes) return kTooLarge;
    d.bmi = bmi;
    d.bmiBytes = d.TableOffset() + d.tableColors * d.entrySize;
    d.bits = cbBits != 0 ? bits : nullptr;
    d.bitsBytes = cbBits;
    *out = d;
    return nullptr;
}

// Returns false when the copy could not describe its own table.
bool PlanPackedInfo(const Dib& d, PackedInfo* out) {
    PackedInfo plan;
    plan.colors = d.UsableColors();
    const std::uint64_t full = FullTable(d.bitCount);
    if (d.entrySize != 0) {
        // A core header has no colour count field, so a shortened table could not be declared.
        if (d.Core() && plan.colors != d.declaredColors) return false;
        // A count of 0 would be read back as a full table.
        if (full != 0 && plan.colors == 0) return false;
        // A reader of the copy takes the table's length from biClrUsed, which must then say
        // what the copy holds.
        plan.rewriteClrUsed = !d.Core() && plan.colors != d.declaredColors;
    }
    plan.bytes = d.TableOffset() + plan.colors * d.entrySize;
    *out = plan;
    return true;
}

// The buffer at out must hold plan.bytes bytes. The count is patched after the copy, at the offset
// ReadHeader reads it from, so the source header stays unchanged.
void WritePackedInfo(const Dib& d, const PackedInfo& plan, std::uint8_t* out) {
    std::memcpy(out, d.bmi, plan.bytes);
    if (plan.rewriteClrUsed) engine::Put32(out + 32, plan.colors);
}

}  // namespace kavo::dib
