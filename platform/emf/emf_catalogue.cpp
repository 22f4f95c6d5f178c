// The catalogue table and the content checkers, one per record shape.
#include <array>

#include "platform/emf/emf_records.h"
#include "platform/engine/limits.h"

namespace kavo::emf {
namespace {

using engine::FitsIn;
using engine::Get16;
using engine::Get32;
namespace limits = engine::limits;

// The table has one slot for each number from 0 to this one, so a record type serves directly as
// an index.
constexpr std::uint32_t kLastType = kLastRecordType;

// Numbers that the list does not use leave slots whose name is null. A null name is the mark that
// FindRecordInfo and the check below go by, so a listed record must have a name.
constexpr const std::array<RecordInfo, kLastType + 1>& kTable = kRecordTable;

// Every type of the list sits at its own index, and the list has no duplicates.
constexpr bool TableIsConsistent() {
    // Each entry of the list expands to one increment, whatever its arguments. Two entries with
    // the same type would fill one slot between them, so this count would come out higher than the
    // slots found in use.
    std::uint32_t listed = 0;
#define KAVO_EMF_COUNT(type, min, shape, p0, p1, p2, role, flags, wmf) ++listed;
    KAVO_EMF_RECORDS(KAVO_EMF_COUNT)
#undef KAVO_EMF_COUNT
    std::uint32_t present = 0;
    for (std::uint32_t i = 0; i <= kLastType; ++i) {
        if (kTable[i].name == nullptr) continue;
        // A record starts with its type and size words, hence at least 8 bytes, and record sizes
        // are multiples of 4. A minimum that breaks either rule is a mistake in the list.
        if (kTable[i].type != i || kTable[i].minSize < 8 || kTable[i].minSize % 4) return false;
        ++present;
    }
    return listed == present;
}
// Runs while compiling, so a misplaced or doubled entry stops the build instead of sending a
// record to the wrong checker.
static_assert(TableIsConsistent());

// ---- Reasons ----------------------------------------------------------------------------------
// Static strings: the reader hands them out as they are.
constexpr const char* kTooSmall = "record smaller than its fixed part";
constexpr const char* kPointsPast = "point count exceeds the record";
constexpr const char* kTooManyPoints = "point count above the engine's limit";
constexpr const char* kPolysPast = "polygon count exceeds the record";
constexpr const char* kTooManyPolys = "polygon count above the engine's limit";
constexpr const char* kPolySum = "polygon point counts exceed the points there";
constexpr const char* kDrawType = "point type of EMR_POLYDRAW is not a move, line or curve";
constexpr const char* kBadIndex = "object index outside the handle table";
constexpr const char* kBadStock = "stock object index unknown";
constexpr const char* kPalettePast = "palette entries exceed the record";
constexpr const char* kCommentPast = "comment data exceeds the record";
constexpr const char* kRegionPast = "region data exceeds the record";
constexpr const char* kRegionSmall = "region data smaller than its header";
constexpr const char* kRegionRects = "region rectangle count exceeds the region data";
constexpr const char* kRegionSize = "region size exceeds the region data";
constexpr const char* kBmiPast = "bitmap header outside the record";
constexpr const char* kBitsPast = "bitmap bits outside the record";
constexpr const char* kNoBitmap = "pattern brush without a bitmap";
constexpr const char* kStylesPast = "pen style entries exceed the record";
constexpr const char* kDesignVector = "font design vector exceeds the record";
constexpr const char* kStringPast = "text string exceeds the record";
constexpr const char* kDxPast = "text spacing exceeds the record";
constexpr const char* kStringsPast = "text string count exceeds the record";
constexpr const char* kVerticesPast = "gradient vertices and meshes exceed the record";
constexpr const char* kGradientMode = "gradient fill mode unknown";
constexpr const char* kGradientIndex = "gradient mesh names a vertex that does not exist";
constexpr const char* kDataPast = "record data exceeds the record";

// ---- Shared pieces ----------------------------------------------------------------------------

const char* CheckCreateIndex(std::uint32_t ih, const CheckContext& ctx) {
    // Slot 0 of a metafile's handle table is reserved for the metafile itself, and a stock object
    // exists already, so neither can be the target of a create record.
    if (ih == 0 || (ih & ENHMETA_STOCK_OBJECT)) return kBadIndex;
    // The strict bound is the handle count in the context, the loose one is the engine's own
    // limit. With strict checking and nHandles = 5, indices 1 to 4 pass and 5 is refused.
    if (ih >= (ctx.strictHandleTable ? ctx.nHandles : limits::kMaxObjects)) return kBadIndex;
    return nullptr;
}

// For records that name an existing object: a stock number, or an index under the same bounds as
// for creation. The test is of range alone; whether an object was created at that index is not
// looked at here.
const char* CheckUseIndex(std::uint32_t ih, const CheckContext& ctx) {
    if (ih & ENHMETA_STOCK_OBJECT) {
        // With the top bit cleared the rest is the stock number: 0x80000007 gives 7, which is
        // within the range ending at DC_PEN.
        return (ih & ~ENHMETA_STOCK_OBJECT) <= std::uint32_t(DC_PEN) ? nullptr : kBadStock;
    }
    return CheckCreateIndex(ih, ctx);
}

// Where the colour-use word (DIB_RGB_COLORS / DIB_PAL_COLORS) of the DIB at `slot` sits.
std::uint32_t UsageOffset(std::uint32_t type, std::uint32_t slot) {
    // In these two records the usage word comes after the four bitmap fields, not before them.
    if (type == EMR_STRETCHDIBITS || type == EMR_SETDIBITSTODEVICE) return 64;
    // Offset 0 holds the record type, so it can stand for "no such field" without being mistaken
    // for a real place.
    if (type == EMR_EXTCREATEPEN) return 0;  // no usage field: RGB colours
    // Elsewhere the usage word comes just before the bitmap fields: a slot at 84 has its usage at
    // 80. A mask slot finds its own usage word by the same rule.
    return slot - 4;
}

// The colour use of the DIB at `slot`.
std::uint32_t UsageAt(const std::uint8_t* rec, std::uint32_t slot) {
    const std::uint32_t at = UsageOffset(Get32(rec), slot);
    return at != 0 ? Get32(rec + at) : DIB_RGB_COLORS;
}

// Rows the bits must hold: all of them, or (SetDIBitsToDevice) the scan lines recorded.
std::uint32_t ScansAt(const std::uint8_t* rec) {
    // A SetDIBitsToDevice record may carry a band of a taller bitmap, so asking for all the rows
    // of its header would refuse good records.
    return Get32(rec) == EMR_SETDIBITSTODEVICE ? Get32(rec + 72) : dib::kAllRows;
}

// Checks one bitmap reference: four words at `slot` giving the header's offset and size, then the
// bits' offset and size, with offsets counted from the record's start. The ranges are checked here
// and the bitmap itself by ReadSplit, whose reason is passed on. DibAt reads the same fields
// later, so the two must agree on the layout.
const char* CheckDib(const std::uint8_t* rec, std::uint32_t size, std::uint32_t slot,
                     bool required) {
    const std::uint32_t offBmi = Get32(rec + slot), cbBmi = Get32(rec + slot + 4);
    const std::uint32_t offBits = Get32(rec + slot + 8), cbBits = Get32(rec + slot + 12);
    // Comes before the test for a missing header, so a record with no header but with bits outside
    // its bounds is still refused. With no bits the offset is not judged.
    if (cbBits != 0 && !FitsIn(offBits, cbBits, size)) return kBitsPast;
    // No header means no bitmap. That is normal for a blit that needs no source, but a pattern
    // brush has nothing to paint with, so its caller passes `required`.
    if (cbBmi == 0) return required ? kNoBitmap : nullptr;
    if (!FitsIn(offBmi, cbBmi, size)) return kBmiPast;
    dib::Dib d;
    return dib::ReadSplit(rec + offBmi, cbBmi, rec + offBits, cbBits, UsageAt(rec, slot),
                          ScansAt(rec), &d);
}

// Checks the 40-byte text description at `at`. The string and spacing offsets in it count from the
// record's start, not from `at`. For a description at 36, the character count is read at 44, the
// string offset at 48, the options at 52 and the spacing offset at 72.
const char* CheckText(const std::uint8_t* rec, std::uint32_t size, std::uint32_t at,
                      std::uint32_t charSize) {
    const std::uint32_t nChars = Get32(rec + at + 8), offString = Get32(rec + at + 12);
    const std::uint32_t options = Get32(rec + at + 16), offDx = Get32(rec + at + 36);
    // Without characters the offsets may hold anything. EmrTextAt leaves its pointers null in the
    // same case, so the two tests must stay alike.
    if (nChars == 0) return nullptr;
    // Widened before the multiplication: 0x80000000 two-byte characters would wrap to a length of
    // 0 in 32 bits and pass.
    if (!FitsIn(offString, std::uint64_t(nChars) * charSize, size)) return kStringPast;
    if (offDx != 0) {
        // ETO_PDY stores a horizontal and a vertical step for each character, so 5 characters need
        // 40 bytes instead of 20.
        const std::uint64_t per = (options & ETO_PDY) ? 8 : 4;
        if (!FitsIn(offDx, nChars * per, size)) return kDxPast;
    }
    return nullptr;
}

// The caller must have made sure that `cb` bytes are there. The data is a 32-byte header, with the
// rectangle count at 8 and the region size at 12, followed by 16-byte rectangles: 2 rectangles
// need 64 bytes.
const char* CheckRegionData(const std::uint8_t* data, std::uint32_t cb) {
    if (cb < 32) return kRegionSmall;
    const std::uint32_t nCount = Get32(data + 8), nRgnSize = Get32(data + 12);
    if (!FitsIn(32, std::uint64_t(nCount) * 16, cb)) return kRegionRects;
    if (nRgnSize > cb) return kRegionSize;
    return nullptr;
}

// ---- One checker per shape --------------------------------------------------------------------

const char* CheckPoly(const std::uint8_t* rec, std::uint32_t size, std::uint32_t pointSize) {
    // The count sits after the bounds and the points start at 28. Three points of 4 bytes need a
    // record of at least 40 bytes.
    const std::uint32_t n = Get32(rec + 24);
    // A separate limit from the record's size: a very large count is refused even when the points
    // are all there.
    if (n > limits::kMaxPoints) return kTooManyPoints;
    if (!FitsIn(28, std::uint64_t(n) * pointSize, size)) return kPointsPast;
    return nullptr;
}

// The polygons' point counts start at 32 and one shared point array follows them. With 2 polygons,
// 7 points and 4 bytes a point, the counts fill 32 to 39, the points 40 to 67, and the record
// needs 68 bytes.
const char* CheckPolyPoly(const std::uint8_t* rec, std::uint32_t size, std::uint32_t pointSize) {
    const std::uint32_t polys = Get32(rec + 24), n = Get32(rec + 28);
    if (polys > limits::kMaxPolygons) return kTooManyPolys;
    if (n > limits::kMaxPoints) return kTooManyPoints;
    if (!FitsIn(32, std::uint64_t(polys) * 4, size)) return kPolysPast;
    if (!FitsIn(32 + std::uint64_t(polys) * 4, std::uint64_t(n) * pointSize, size)) {
        return kPointsPast;
    }
    // Summed in 64 bits so that large counts cannot wrap round to a small total. Code that walks
    // the points by these counts then stays inside the array; points left over are accepted.
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < polys; ++i) sum += Get32(rec + 32 + 4 * i);
    return sum > n ? kPolySum : nullptr;
}

// Each point has one type byte, but the types are stored together after all the points. Three
// points of 4 bytes put the types at 40 and need 43 bytes in all.
const char* CheckPolyDraw(const std::uint8_t* rec, std::uint32_t size, std::uint32_t pointSize) {
    const std::uint32_t n = Get32(rec + 24);
    if (n > limits::kMaxPoints) return kTooManyPoints;
    if (!FitsIn(28, std::uint64_t(n) * (pointSize + 1), size)) return kPointsPast;
    const std::uint8_t* types = rec + 28 + std::size_t(n) * pointSize;
    for (std::uint32_t i = 0; i < n; ++i) {
        // PT_MOVETO 6, PT_LINETO 2, PT_BEZIERTO 4; PT_CLOSEFIGURE (1) may mark the last two.
        const std::uint8_t t = types[i];
        // Clearing the low bit removes the close-figure mark, so 2, 3, 4 and 5 pass. A move is
        // compared whole, so 6 passes and 7 does not; 0 and 1 are refused too.
        if (!(t == 6 || (t & ~1u) == 2 || (t & ~1u) == 4)) return kDrawType;
    }
    return nullptr;
}

// The palette of the closing record is optional: with no entries its offset is not looked at.
const char* CheckEof(const std::uint8_t* rec, std::uint32_t size) {
    const std::uint32_t n = Get32(rec + 8), off = Get32(rec + 12);
    if (n != 0 && !FitsIn(off, std::uint64_t(n) * 4, size)) return kPalettePast;
    return nullptr;
}

// The entry count is the 16-bit second half of the palette header at 12, and the 4-byte entries
// start at 16.
const char* CheckCreatePalette(const std::uint8_t* rec, std::uint32_t size,
                               const CheckContext& ctx) {
    if (const char* r = CheckCreateIndex(Get32(rec + 8), ctx)) return r;
    return FitsIn(16, std::uint64_t(Get16(rec + 14)) * 4, size) ? nullptr : kPalettePast;
}

// The palette must exist already, so the index may name a stock one, unlike in the create record.
// Only the presence of the entries' bytes is checked, not whether the start and count suit that
// palette's size.
const char* CheckPaletteEntries(const std::uint8_t* rec, std::uint32_t size,
                                const CheckContext& ctx) {
    if (const char* r = CheckUseIndex(Get32(rec + 8), ctx)) return r;
    return FitsIn(20, std::uint64_t(Get32(rec + 16)) * 4, size) ? nullptr : kPalettePast;
}

// Looks at the length alone. What the data means is decided by CommentView::Classify, which treats
// a malformed public comment as a plain one instead of a fault.
const char* CheckComment(const std::uint8_t* rec, std::uint32_t size) {
    return FitsIn(12, Get32(rec + 8), size) ? nullptr : kCommentPast;
}

// In the catalogue entry p0 is where the region's byte count sits, p1 where the brush index sits
// (0 when the record has none), and p2 where the region data starts.
const char* CheckRegion(const std::uint8_t* rec, std::uint32_t size, const RecordInfo& info,
                        const CheckContext& ctx) {
    if (info.p1 != 0) {
        if (const char* r = CheckUseIndex(Get32(rec + info.p1), ctx)) return r;
    }
    const std::uint32_t cb = Get32(rec + info.p0);
    if (!FitsIn(info.p2, cb, size)) return kRegionPast;
    // Only a clip selection may come without a region (RGN_COPY of none resets the clip).
    if (cb == 0 && info.type == EMR_EXTSELECTCLIPRGN) return nullptr;
    // For the other region records a count of 0 ends here too and is refused as smaller than the
    // header.
    return CheckRegionData(rec + info.p2, cb);
}

const char* CheckFont(const std::uint8_t* rec, std::uint32_t size, const CheckContext& ctx) {
    if (const char* r = CheckCreateIndex(Get32(rec + 8), ctx)) return r;
    // Real files carry the LOGFONTW alone (104 bytes), the panose form (332) or the full
    // ENUMLOGFONTEXDV (368 and up): only the last addresses more data, its design vector.
    constexpr std::uint32_t kDesignVectorAt = 12 + 348;
    constexpr std::uint32_t kDesignVectorSignature = 0x08007664;
    // The signature sits at 12 + 348 = 360 and the axis count after it, so both can be read only
    // from 368 bytes up. Shorter forms, or another value at that place, pass without a design
    // vector.
    if (size >= kDesignVectorAt + 8 && Get32(rec + kDesignVectorAt) == kDesignVectorSignature) {
        const std::uint32_t axes = Get32(rec + kDesignVectorAt + 4);
        // A design vector has at most 16 axes of 4 bytes each, so the largest ends at 368 + 64 =
        // 432.
        if (axes > 16 || !FitsIn(kDesignVectorAt + 8, std::uint64_t(axes) * 4, size)) {
            return kDesignVector;
        }
    }
    return nullptr;
}

// The 40-byte text descriptions start at 40, the second one at 80. The whole array is checked
// before the loop, because CheckText reads its description without checking that it lies in the
// record.
const char* CheckPolyTextOut(const std::uint8_t* rec, std::uint32_t size, std::uint32_t charSize) {
    const std::uint32_t n = Get32(rec + 36);
    if (!FitsIn(40, std::uint64_t(n) * 40, size)) return kStringsPast;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (const char* r = CheckText(rec, size, 40 + 40 * i, charSize)) return r;
    }
    return nullptr;
}

const char* CheckSmallTextOut(const std::uint8_t* rec, std::uint32_t size) {
    const std::uint32_t n = Get32(rec + 16), options = Get32(rec + 20);
    // The text follows a 36-byte fixed part, or starts 16 bytes later when a bounds rectangle lies
    // between.
    const std::uint32_t at = (options & ETO_NO_RECT) ? 36 : 52;
    // ETO_SMALL_CHARS stores one byte for each character in place of a UTF-16 unit.
    const std::uint64_t per = (options & ETO_SMALL_CHARS) ? 1 : 2;
    // The minimum size cannot cover the optional rectangle, so a record that ends inside it is
    // caught here, even when it has no characters.
    if (at > size) return kTooSmall;
    return FitsIn(at, n * per, size) ? nullptr : kStringPast;
}

// The 16-byte vertices start at 36 and the meshes follow them as vertex indices: three for a
// triangle (mode 2), two for a rectangle (modes 0 and 1). Four vertices and two triangles take 64
// + 24 bytes, so the record needs 124.
const char* CheckGradientFill(const std::uint8_t* rec, std::uint32_t size) {
    const std::uint32_t nVer = Get32(rec + 24), nTri = Get32(rec + 28), mode = Get32(rec + 32);
    if (mode > 2) return kGradientMode;
    const std::uint32_t per = mode == 2 ? 3 : 2;
    const std::uint64_t vertices = std::uint64_t(nVer) * 16;
    if (!FitsIn(36, vertices + std::uint64_t(nTri) * per * 4, size)) return kVerticesPast;
    const std::uint8_t* idx = rec + 36 + vertices;
    for (std::uint64_t i = 0; i < std::uint64_t(nTri) * per; ++i) {
        // The indices are checked here so that drawing code can use them as array positions. With
        // no vertices at all, a single mesh is enough to fail.
        if (Get32(idx + 4 * i) >= nVer) return kGradientIndex;
    }
    return nullptr;
}

// For data held as plain bytes: p0 and p1 are where its one or two lengths sit (p1 is 0 when there
// is one), and p2 is where the data starts. The lengths are added in 64 bits, so their sum cannot
// wrap.
const char* CheckBlob(const std::uint8_t* rec, std::uint32_t size, const RecordInfo& info) {
    std::uint64_t n = Get32(rec + info.p0);
    if (info.p1 != 0) n += Get32(rec + info.p1);
    return FitsIn(info.p2, n, size) ? nullptr : kDataPast;
}

// Here p1 is the size of one element, not an offset as in CheckBlob; p0 locates the count and p2
// the first element.
const char* CheckCounted(const std::uint8_t* rec, std::uint32_t size, const RecordInfo& info) {
    return FitsIn(info.p2, std::uint64_t(Get32(rec + info.p0)) * info.p1, size) ? nullptr
                                                                                : kDataPast;
}

// The bitmap fields start at 12, the style count sits at 48 and the 4-byte style entries at 52.
// The bitmap is optional, since a solid or hatched pen has none.
const char* CheckExtCreatePen(const std::uint8_t* rec, std::uint32_t size,
                              const CheckContext& ctx) {
    if (const char* r = CheckCreateIndex(Get32(rec + 8), ctx)) return r;
    if (!FitsIn(52, std::uint64_t(Get32(rec + 48)) * 4, size)) return kStylesPast;
    return CheckDib(rec, size, 12, false);
}

}  // namespace

// The array is indexed by type and runs up to kLastRecordType. A caller that walks it must pass
// over slots with a null name.
const RecordInfo* RecordTable() {
    return kTable.data();
}

// The range test has to come first, since the type is read from the file and may be any 32-bit
// number.
const RecordInfo* FindRecordInfo(std::uint32_t type) {
    if (type > kLastType || kTable[type].name == nullptr) return nullptr;
    return &kTable[type];
}

const char* RecordName(std::uint32_t type) {
    const RecordInfo* info = FindRecordInfo(type);
    return info ? info->name : nullptr;
}

// Returns null for a record that may be used, or a static reason. At least `size` bytes must be at
// `rec`. A type outside the catalogue is not a fault: it also gives null, so a caller that needs
// to know must ask FindRecordInfo.
const char* CheckRecord(const std::uint8_t* rec, std::uint32_t size, const CheckContext& ctx) {
    const RecordInfo* info = FindRecordInfo(Get32(rec));
    if (info == nullptr) return nullptr;
    // Lets the checkers below read the fields of the fixed part without testing the size again.
    if (size < info->minSize) return kTooSmall;
    switch (info->shape) {
        // The header's description and pixel-format block address data, but nothing draws
        // with them and writers get them wrong (text where the extension fields would be, or
        // offsets of nonsense): the views hand them out only when they fit.
        case Shape::Header:
            return nullptr;
        case Shape::Fixed:
            // Nothing in such a record counts or points at other data, so the minimum size is the
            // whole check.
            return nullptr;
        case Shape::Poly:
            return CheckPoly(rec, size, info->p0);
        case Shape::PolyPoly:
            return CheckPolyPoly(rec, size, info->p0);
        case Shape::PolyDraw:
            return CheckPolyDraw(rec, size, info->p0);
        case Shape::Eof:
            return CheckEof(rec, size);
        case Shape::ObjectCreate:
            return CheckCreateIndex(Get32(rec + info->p0), ctx);
        case Shape::ObjectUse:
            // The default colour space is let through for these two record types alone, ahead of
            // CheckUseIndex, whose stock range ends at DC_PEN.
            if ((info->type == EMR_SETCOLORSPACE || info->type == EMR_DELETECOLORSPACE) &&
                Get32(rec + info->p0) == (ENHMETA_STOCK_OBJECT | kStockDefaultColorSpace)) {
                return nullptr;
            }
            return CheckUseIndex(Get32(rec + info->p0), ctx);
        case Shape::CreatePalette:
            return CheckCreatePalette(rec, size, ctx);
        case Shape::PaletteEntries:
            return CheckPaletteEntries(rec, size, ctx);
        case Shape::Comment:
            return CheckComment(rec, size);
        case Shape::Region:
            return CheckRegion(rec, size, *info, ctx);
        case Shape::Blt:
            if (const char* r = CheckDib(rec, size, info->p0, false)) return r;
            // A p1 of 0 means that this kind of blit has no mask fields.
            return info->p1 ? CheckDib(rec, size, info->p1, false) : nullptr;
        case Shape::SetDIBits:
            return CheckDib(rec, size, info->p0, false);
        case Shape::DibBrush:
            if (const char* r = CheckCreateIndex(Get32(rec + info->p0), ctx)) return r;
            // Pattern brush records keep the object index at p0, so their bitmap fields are found
            // through p1.
            return CheckDib(rec, size, info->p1, true);
        case Shape::ExtCreatePen:
            return CheckExtCreatePen(rec, size, ctx);
        case Shape::Font:
            return CheckFont(rec, size, ctx);
        case Shape::TextOut:
            return CheckText(rec, size, 36, info->p0);
        case Shape::PolyTextOut:
            return CheckPolyTextOut(rec, size, info->p0);
        case Shape::SmallTextOut:
            return CheckSmallTextOut(rec, size);
        case Shape::GradientFill:
            return CheckGradientFill(rec, size);
        case Shape::Blob:
            return CheckBlob(rec, size, *info);
        case Shape::Counted:
            return CheckCounted(rec, size, *info);
    }
    return nullptr;
}

// ---- Views that need more than a fixed offset -------------------------------------------------

std::uint32_t HeaderView::FixedSize() const {
    // The fixed part ends where the description begins. A 128-byte header with a description at 88
    // gives 88, so its text is not taken for extension fields. An offset below 88 or past the
    // record is ignored, and the whole size counts.
    const std::uint32_t nDesc = U32(60), offDesc = U32(64);
    if (nDesc != 0 && offDesc >= 88 && offDesc < size_) return offDesc;
    return size_;
}
// The description's length is in UTF-16 units, hence two bytes each.
bool HeaderView::DescriptionFits() const {
    const std::uint32_t nDesc = U32(60);
    return nDesc != 0 && FitsIn(U32(64), std::uint64_t(nDesc) * 2, size_);
}
bool HeaderView::PixelFormatFits() const {
    return HasPixelFormat() && U32(88) != 0 && FitsIn(U32(92), U32(88), size_);
}

// Reads again what CheckDib checked, but answers every problem with an empty Dib, for which
// Present() is false, instead of a reason.
Dib DibAt(const std::uint8_t* rec, std::uint32_t size, std::uint32_t slot) {
    const std::uint32_t offBmi = Get32(rec + slot), cbBmi = Get32(rec + slot + 4);
    std::uint32_t offBits = Get32(rec + slot + 8), cbBits = Get32(rec + slot + 12);
    Dib d;
    if (cbBmi == 0 || !FitsIn(offBmi, cbBmi, size)) return d;
    // Bits outside the record are treated as no bits, and ReadSplit then decides whether the
    // header can stand without them.
    if (!FitsIn(offBits, cbBits, size)) offBits = cbBits = 0;
    if (dib::ReadSplit(rec + offBmi, cbBmi, rec + offBits, cbBits, UsageAt(rec, slot), ScansAt(rec),
                       &d)) {
        // A fresh Dib, so that nothing left in `d` by a failed read can pass for a bitmap.
        return Dib{};
    }
    return d;
}

// The catalogue lookup is used without a null test, so the view must be made on a record of a
// listed type. The same holds for the other views here that look up their offsets.
Dib BitmapView::Source() const {
    return DibAt(rec_, size_, FindRecordInfo(Type())->p0);
}

Dib BitmapView::Mask() const {
    const std::uint32_t slot = FindRecordInfo(Type())->p1;
    return slot ? DibAt(rec_, size_, slot) : Dib{};
}

// Reads the field directly, without the RGB default of UsageAt, so it is meant for records that
// have a usage word.
std::uint32_t BitmapView::SourceUsage() const {
    return U32(UsageOffset(Type(), FindRecordInfo(Type())->p0));
}

// The four words as stored, with no check that they lie in the record.
BitmapView::DibFields BitmapView::SourceFields() const {
    const std::uint32_t slot = FindRecordInfo(Type())->p0;
    return {U32(slot), U32(slot + 4), U32(slot + 8), U32(slot + 12)};
}

// A name may fill all 32 units with no terminator, so the count stops at 32.
std::uint32_t FontView::FaceNameLength() const {
    std::uint32_t n = 0;
    while (n < 32 && FaceNameAt(n) != 0) ++n;
    return n;
}

// Checks nothing itself: the pointers it makes are sound only for a record that CheckText has
// passed with the same `at` and `charSize`.
EmrText EmrTextAt(const std::uint8_t* rec, std::uint32_t at, std::uint32_t charSize) {
    EmrText t;
    t.reference = {engine::GetS32(rec + at), engine::GetS32(rec + at + 4)};
    t.chars = Get32(rec + at + 8);
    t.options = Get32(rec + at + 16);
    t.rect = {engine::GetS32(rec + at + 20), engine::GetS32(rec + at + 24),
              engine::GetS32(rec + at + 28), engine::GetS32(rec + at + 32)};
    t.charSize = charSize;
    t.pdy = (t.options & ETO_PDY) != 0;
    t.offString = Get32(rec + at + 12);
    t.offDx = Get32(rec + at + 36);
    // With no characters both pointers stay null, because the offsets were not checked. A null
    // `dx` beside a string means that the record gives no spacing.
    if (t.chars != 0) {
        t.string = rec + Get32(rec + at + 12);
        const std::uint32_t offDx = Get32(rec + at + 36);
        if (offDx != 0) t.dx = rec + offDx;
    }
    return t;
}

std::uint32_t RegionView::DataOffset() const {
    return FindRecordInfo(Type())->p2;
}
// Anything shorter than the 32-byte region header counts as no region, which covers the clip
// selection that carries none.
bool RegionView::HasRegion() const {
    return RegionBytes() >= 32;
}
std::uint32_t RegionView::RegionBytes() const {
    return U32(FindRecordInfo(Type())->p0);
}
// Answers 0 for records without a brush; no created object can have that index.
std::uint32_t RegionView::BrushIndex() const {
    const std::uint32_t at = FindRecordInfo(Type())->p1;
    return at ? U32(at) : 0;
}
RECTL RegionView::RegionBounds() const {
    return HasRegion() ? Rect(DataOffset() + 16) : RECTL{0, 0, 0, 0};
}
std::uint32_t RegionView::RectCount() const {
    return HasRegion() ? U32(DataOffset() + 8) : 0;
}
// The index is not checked: it must be below RectCount().
RECTL RegionView::RectAt(std::uint32_t i) const {
    return Rect(DataOffset() + 32 + 16 * i);
}

// Sorts a comment by its first words. The data starts at 12 in the record, so a field at data
// offset 24 is read at 36, while the sizes are compared with the data's own length. A public
// comment whose contents do not fit becomes OtherPublic, so code for the specific kinds can rely
// on their fields.
CommentView::Kind CommentView::Classify() const {
    const std::uint32_t n = DataSize();
    if (n < 4) return Kind::Private;
    const std::uint32_t id = U32(12);
    if (id == EMFPLUS_SIGNATURE) return Kind::EmfPlus;
    if (id != GDICOMMENT_IDENTIFIER) return Kind::Private;
    // Too short to hold the type word that is read next.
    if (n < 8) return Kind::OtherPublic;
    switch (U32(16)) {
        case GDICOMMENT_WINDOWS_METAFILE:
            // Identifier, type, version, checksum, flags, size, then the WMF.
            return n >= 24 && FitsIn(24, U32(32), n) ? Kind::WindowsMetafile : Kind::OtherPublic;
        case GDICOMMENT_BEGINGROUP:
            // The description's length sits at data offset 24 and its UTF-16 text at 28, after the
            // identifier, type and rectangle. Ten characters need 48 bytes of data.
            return n >= 28 && FitsIn(28, std::uint64_t(U32(36)) * 2, n) ? Kind::BeginGroup
                                                                        : Kind::OtherPublic;
        case GDICOMMENT_ENDGROUP:
            return Kind::EndGroup;
        // Checks that the 16-byte format entries are there, not the data they point to.
        case GDICOMMENT_MULTIFORMATS:
            return n >= 28 && FitsIn(28, std::uint64_t(U32(36)) * 16, n) ? Kind::MultiFormats
                                                                         : Kind::OtherPublic;
        default:
            return Kind::OtherPublic;
    }
}

// Steps through records that each start with 12 bytes: type, flags, whole size and data size. A
// damaged record sets `truncated_`, which ends the walk for good, since the place of the next one
// cannot be known.
bool EmfPlusWalker::Next(EmfPlusRecord* out) {
    if (pos_ >= size_ || truncated_) return false;
    if (!FitsIn(pos_, 12, size_)) {
        truncated_ = true;
        return false;
    }
    const std::uint8_t* p = data_ + pos_;
    const std::uint32_t recSize = Get32(p + 4);
    // The size includes the 12-byte header. Testing that first keeps `recSize - 12` from wrapping
    // and makes each step move forward, so the walk must end. A size of 28 allows up to 16 bytes
    // of data.
    if (recSize < 12 || !FitsIn(pos_, recSize, size_) || Get32(p + 8) > recSize - 12) {
        truncated_ = true;
        return false;
    }
    *out = {Get16(p), Get16(p + 2), recSize, Get32(p + 8), pos_};
    pos_ += recSize;
    return true;
}

}  // namespace kavo::emf
