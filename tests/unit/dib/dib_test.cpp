// The DIB rules: header kinds, shapes, compressions, colour tables and bits in both layouts, and
// the packed copy a converter writes, read back by the same rules.
#include "platform/dib/dib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/bytes.h"

namespace {

using kavo::dib::Dib;
using kavo::dib::HeaderKind;
using kavo::dib::kAllRows;
using Bytes = std::vector<std::uint8_t>;

// The defaults make a valid bottom-up 4 x 2 bitmap of 24 bits behind a 40-byte header, so a case
// names just the fields it changes. Its rows take 12 bytes: 4 * 24 = 96 bits, already a multiple
// of 32.
struct Shape {
    std::uint32_t size = 40;
    std::int32_t width = 4;
    // Signed because a negative height marks rows stored top-down; Header writes the same bits out
    // unsigned.
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = BI_RGB;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
};

// Appends the low byte first, the order a DIB stores its fields in, whatever the byte order of the
// host.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// Low word first, so 0x11223344 is appended as 44 33 22 11.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, std::uint16_t(v));
    Put16(b, std::uint16_t(v >> 16));
}

// The header (zero-padded to its size), then `extra` bytes of table, masks and bits.
Bytes Header(const Shape& s, std::size_t extra = 0) {
    Bytes b;
    Put32(b, s.size);
    // The 12-byte core header has 16-bit dimensions and ends at the bit count, so compression,
    // sizeImage and clrUsed of the shape are ignored here.
    if (s.size == 12) {
        // The cast keeps the low 16 bits: a height of -1 is stored as 0xFFFF, which the row-order
        // test expects back as 65535.
        Put16(b, std::uint16_t(s.width));
        Put16(b, std::uint16_t(s.height));
        Put16(b, s.planes);
        Put16(b, s.bitCount);
    } else {
        Put32(b, std::uint32_t(s.width));
        Put32(b, std::uint32_t(s.height));
        Put16(b, s.planes);
        Put16(b, s.bitCount);
        Put32(b, s.compression);
        Put32(b, s.sizeImage);
        // The two zeros are the pixels-per-metre fields. They have to be written to put biClrUsed
        // at offset 32, where the packed-copy test looks for it.
        Put32(b, 0);
        Put32(b, 0);
        Put32(b, s.clrUsed);
        Put32(b, 0);
    }
    // The max matters when the size field is smaller than what was written: sizes 0 and 20 still
    // yield 40 bytes of fields, so just the field is wrong. For size 108 the bytes from 40 to 107
    // become zeros.
    b.resize(std::max<std::size_t>(b.size(), s.size) + extra, 0);
    return b;
}

// Rows are padded to 32 bits: 3 pixels of 8 bits give (24 + 31) / 32 = 1 unit, or 4 bytes.
// Widening before the product keeps it from overflowing 32 bits. The width must not be negative.
std::uint64_t Stride(const Shape& s) {
    return (std::uint64_t(s.width) * s.bitCount + 31) / 32 * 4;
}

// The readers return null for success and a text for failure, so null in a case's reason column
// means the bytes must be accepted.
constexpr const char* kSound = nullptr;

// A case that expects a failure leaves the last two fields at 0, since the loop stops before
// comparing them.
struct PackedCase {
    const char* name;
    Shape shape;
    std::size_t extra;  // bytes after the header: masks, table, bits
    std::uint32_t usage;
    // The number of rows the bits hold, or kAllRows for the full height in the header.
    std::uint32_t scans;
    const char* reason;
    // For a sound DIB: where the bits begin and the entries the pixels can name.
    std::uint32_t bitsAt = 0;
    std::uint32_t usable = 0;
};

// Everything after the header fields is zero, so these cases turn on sizes and field values, not
// on the content of masks, tables or pixels.
TEST(Dib, PackedLayoutFindsTheBitsAfterTheDeclaredTable) {
    // A 4-bit core bitmap has 16 entries of 3 bytes, 48 in all, so its bits begin at 12 + 48 = 60.
    // Each 12-bit row is padded to 4 bytes, 12 for the three.
    const Shape core4{.size = 12, .width = 3, .height = 3, .bitCount = 4};
    // With biClrUsed 0 the table is 256 entries: 1024 bytes as colours put the bits at 1064, 512
    // bytes as palette indices put them at 552.
    const Shape info8{.width = 3, .height = 2, .bitCount = 8};
    // More entries than 4 bits can name: all 20 push the bits to 40 + 80 = 120, yet pixels reach
    // 16 of them.
    const Shape info4x20{.width = 4, .height = 2, .bitCount = 4, .clrUsed = 20};
    // At 24 bits the pixels need no table, but a declared one still takes room: 2 entries move the
    // bits from 40 to 48.
    const Shape rgb2{.width = 2, .height = 2, .bitCount = 24, .clrUsed = 2};
    // Three 4-byte masks follow the 40-byte header, so the bits begin at 52; they do not count as
    // colours.
    const Shape fields16{.width = 2, .height = 2, .bitCount = 16, .compression = BI_BITFIELDS};
    const Shape alpha32{.width = 2, .height = 1, .bitCount = 32, .compression = BI_ALPHABITFIELDS};
    const Shape v4{
        .size = 108, .width = 2, .height = 2, .bitCount = 16, .compression = BI_BITFIELDS};
    // The size comes from sizeImage, 6 bytes, not from the 8 * 2 = 16 bytes the uncompressed rows
    // would take.
    const Shape rle8{.width = 8,
                     .height = 2,
                     .bitCount = 8,
                     .compression = BI_RLE8,
                     .sizeImage = 6,
                     .clrUsed = 2};
    const Shape png{
        .width = 100, .height = 100, .bitCount = 0, .compression = BI_PNG, .sizeImage = 9};
    // A row takes 4 bytes and the table 8. One scan therefore needs 4 bytes of bits, while five
    // scans fail on the height of 4 even though the case supplies 20 bytes for them.
    const Shape oneBit4{.width = 8, .height = 4, .bitCount = 1};

    // Where a failure could have two causes, the bytes are chosen to leave one: RLE8 without its
    // size gets 1100 bytes, more than its 1024-byte table, so a short table cannot be what is
    // reported.
    const PackedCase cases[] = {
        // Kinds and their tables.
        {"core header, RGBTRIPLE table", core4, 48 + 12, DIB_RGB_COLORS, kAllRows, kSound, 60, 16},
        {"8 bits, biClrUsed 0: 256 entries", info8, 1024 + 8, DIB_RGB_COLORS, kAllRows, kSound,
         1064, 256},
        {"4 bits, biClrUsed 20: all 20 stored, 16 usable", info4x20, 80 + 8, DIB_RGB_COLORS,
         kAllRows, kSound, 120, 16},
        {"24 bits with an optional table of 2", rgb2, 8 + 12 + 4, DIB_RGB_COLORS, kAllRows, kSound,
         48, 2},
        {"40-byte bit fields: three masks outside", fields16, 12 + 8, DIB_RGB_COLORS, kAllRows,
         kSound, 52, 0},
        {"40-byte alpha bit fields: four masks outside", alpha32, 16 + 8, DIB_RGB_COLORS, kAllRows,
         kSound, 56, 0},
        {"V4 header: masks inside", v4, 8, DIB_RGB_COLORS, kAllRows, kSound, 108, 0},
        {"V5 header",
         {.size = 124, .width = 1, .height = 1, .bitCount = 32},
         4,
         DIB_RGB_COLORS,
         kAllRows,
         kSound,
         124,
         0},
        {"palette indices: 2-byte entries", info8, 512 + 8, DIB_PAL_COLORS, kAllRows, kSound, 552,
         256},
        {"DIB_PAL_INDICES: no table", info8, 8, DIB_PAL_INDICES, kAllRows, kSound, 40, 0},
        {"RLE8 takes biSizeImage bytes", rle8, 8 + 6, DIB_RGB_COLORS, kAllRows, kSound, 48, 2},
        {"PNG at bit count 0", png, 9, DIB_RGB_COLORS, kAllRows, kSound, 40, 0},
        {"a band of one scan line", oneBit4, 8 + 4, DIB_RGB_COLORS, 1, kSound, 48, 2},

        // Header sizes.
        {"11 bytes", core4, 0, DIB_RGB_COLORS, kAllRows,
         "bitmap header smaller than its size field"},
        {"size 20", {.size = 20}, 40, DIB_RGB_COLORS, kAllRows, "bitmap header of unknown size"},
        {"size 0",
         {.size = 0},
         40,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap header smaller than its size field"},

        // Shapes.
        {"width 0",
         {.width = 0},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap width, height or bit count invalid"},
        {"height 0",
         {.height = 0},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap width, height or bit count invalid"},
        {"height INT32_MIN",
         {.height = INT32_MIN},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap width, height or bit count invalid"},
        {"3 bits per pixel",
         {.bitCount = 3},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap width, height or bit count invalid"},
        {"bit count 0 uncompressed",
         {.bitCount = 0},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap width, height or bit count invalid"},
        {"planes 0", {.planes = 0}, 64, DIB_RGB_COLORS, kAllRows, "bitmap planes not 1"},
        {"wider than the engine takes",
         {.width = (1 << 18) + 1},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap dimensions above the engine's limit"},
        {"bits above the engine's limit",
         {.width = 1 << 18, .height = 1 << 18, .bitCount = 32},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap dimensions above the engine's limit"},

        // Compressions and the bit counts they allow.
        {"RLE8 at 4 bits",
         {.bitCount = 4, .compression = BI_RLE8, .sizeImage = 2},
         80,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap compression invalid for its bit count"},
        {"RLE4 top-down",
         {.height = -2, .bitCount = 4, .compression = BI_RLE4, .sizeImage = 2},
         80,
         DIB_RGB_COLORS,
         kAllRows,
         "run-length bitmap stored top-down"},
        {"bit fields at 24 bits",
         {.compression = BI_BITFIELDS},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap compression invalid for its bit count"},
        {"compression 7",
         {.compression = 7},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap compression invalid for its bit count"},
        {"RLE8 without its size",
         {.bitCount = 8, .compression = BI_RLE8},
         1100,
         DIB_RGB_COLORS,
         kAllRows,
         "compressed bitmap without its size"},

        // Tables and bits cut short, and counts whose byte sizes would wrap 32 bits.
        {"table one entry short", info8, 1020, DIB_RGB_COLORS, kAllRows,
         "bitmap colour table past the bytes there"},
        {"biClrUsed 2^32 - 1",
         {.clrUsed = 0xFFFFFFFF},
         64,
         DIB_RGB_COLORS,
         kAllRows,
         "bitmap colour table past the bytes there"},
        {"masks cut short", fields16, 8, DIB_RGB_COLORS, kAllRows,
         "bitmap colour table exceeds the bitmap header"},
        {"bits one byte short", info4x20, 80 + 7, DIB_RGB_COLORS, kAllRows,
         "bitmap bits shorter than the bitmap needs"},
        {"compressed bits past the bytes", rle8, 8 + 5, DIB_RGB_COLORS, kAllRows,
         "bitmap bits shorter than the bitmap needs"},
        {"more scans than rows", oneBit4, 8 + 20, DIB_RGB_COLORS, 5,
         "scan count beyond the bitmap height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = Header(c.shape, c.extra);
        // Header cannot produce less than its size field says, so the 11-byte case is cut here.
        // The test matches any core case with no extra bytes, so a new case of that form would be
        // cut too.
        if (c.shape.size == 12 && c.extra == 0) b.resize(11);
        Dib d;
        const char* why = kavo::dib::ReadPacked(b.data(), b.size(), c.usage, c.scans, &d);
        // A std::string cannot be built from a null pointer, so success is turned into a word on
        // both sides before comparing.
        EXPECT_EQ(std::string(why ? why : "sound"), std::string(c.reason ? c.reason : "sound"));
        // After a failure, expected or not, there is no layout to compare; a mismatch has already
        // been recorded above.
        if (why != nullptr || c.reason != nullptr) continue;
        EXPECT_EQ(d.bits - b.data(), std::ptrdiff_t(c.bitsAt));
        // The same number as the pointer distance: in a packed DIB the bits follow the header,
        // masks and table without a gap.
        EXPECT_EQ(d.bmiBytes, c.bitsAt);
        EXPECT_EQ(d.UsableColors(), c.usable);
        // Summed in 64 bits so that two large 32-bit counts cannot wrap and seem to fit.
        EXPECT_LE(std::uint64_t(d.bmiBytes) + d.bitsBytes, b.size());
    }
}

// ReadHeader is given the header alone, with no table or bits behind it, and must still accept it
// and derive kind, rows and stride.
TEST(Dib, HeaderKindsDimensionsAndRowOrder) {
    const struct {
        Shape shape;
        HeaderKind kind;
        // The signed height as read, while rows is its magnitude: -3 gives 3 rows. The core
        // header's fields are unsigned, so its -1 gives 65535 for both.
        std::int32_t height;
        std::uint32_t rows;
    } cases[] = {
        {{.size = 12, .width = 1, .height = -1}, HeaderKind::Core, 65535, 65535},  // unsigned
        {{.size = 40, .height = -3}, HeaderKind::Info, -3, 3},
        {{.size = 52}, HeaderKind::V2, 2, 2},
        {{.size = 56}, HeaderKind::V3, 2, 2},
        {{.size = 64}, HeaderKind::V3, 2, 2},  // the OS/2 2.x header reads as the fields it shares
        {{.size = 108}, HeaderKind::V4, 2, 2},
        {{.size = 124}, HeaderKind::V5, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape.size);
        const Bytes b = Header(c.shape);
        Dib d;
        ASSERT_EQ(kavo::dib::ReadHeader(b.data(), b.size(), DIB_RGB_COLORS, &d), nullptr);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.rows, c.rows);
        // A core bitmap can't be top-down: the case built with -1 expects a height of 65535, hence
        // false here.
        EXPECT_EQ(d.TopDown(), c.height < 0);
        EXPECT_EQ(d.stride, Stride(c.shape));
    }
}

// Header and table lie in one buffer and the bits in another, so a short table does not misplace
// the bits. It is accepted with the entries it has, where the packed layout refuses a table of
// 1020 bytes out of 1024.
TEST(Dib, SplitLayoutTakesATableCutShortAndChecksTheRowsOfTheBits) {
    const Shape info8{.width = 3, .height = 2, .bitCount = 8};
    // As large as the biggest cbBits in the cases below, so no reading is told of more bytes than
    // exist.
    const Bytes bits(16, 0);
    const struct {
        const char* name;
        Shape shape;
        // Whole entries are counted by division: 64 / 4 = 16, and 66 / 4 is still 16 with 2 bytes
        // left over.
        std::size_t extra;
        // The size the reader is told. For two rows of 4 bytes, 4 is too few with kAllRows but
        // enough with one scan, and 0 is enough with none.
        std::uint32_t cbBits;
        std::uint32_t scans;
        const char* reason;
        // Entries actually stored, not those declared or implied; compared just for readings that
        // succeed.
        std::uint32_t tableColors;
    } cases[] = {
        {"whole table", info8, 1024, 8, kAllRows, kSound, 256},
        {"table of 16 of 256", info8, 64, 8, kAllRows, kSound, 16},
        {"a partial entry does not count", info8, 66, 8, kAllRows, kSound, 16},
        {"4 bits, biClrUsed 20, 16 stored",
         {.width = 4, .height = 2, .bitCount = 4, .clrUsed = 20},
         64,
         8,
         kAllRows,
         kSound,
         16},
        {"bits one row short", info8, 64, 4, kAllRows, "bitmap bits shorter than the bitmap needs",
         0},
        {"a band of one row", info8, 64, 4, 1, kSound, 16},
        {"no rows recorded", info8, 64, 0, 0, kSound, 16},
        {"40-byte bit fields without masks",
         {.bitCount = 16, .compression = BI_BITFIELDS},
         8,
         16,
         kAllRows,
         "bitmap colour table exceeds the bitmap header",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Header(c.shape, c.extra);
        Dib d;
        const char* why = kavo::dib::ReadSplit(b.data(), std::uint32_t(b.size()), bits.data(),
                                               c.cbBits, DIB_RGB_COLORS, c.scans, &d);
        EXPECT_EQ(std::string(why ? why : "sound"), std::string(c.reason ? c.reason : "sound"));
        if (why == nullptr) {
            EXPECT_EQ(d.tableColors, c.tableColors);
        }
    }
    // The bits are bounded by the engine's limit whatever the header says.
    const Bytes b = Header({.compression = BI_JPEG, .sizeImage = 4});
    Dib d;
    // The count is one above 2^29 while the buffer holds 16 bytes, so the refusal has to come from
    // the number, not from looking at the data.
    EXPECT_STREQ(kavo::dib::ReadSplit(b.data(), 40, bits.data(), (1u << 29) + 1, DIB_RGB_COLORS,
                                      kAllRows, &d),
                 "bitmap dimensions above the engine's limit");
}

// A converter writes a split DIB as a packed one: the copy must read back by the same rules,
// with its bits where the copy put them and a table the header accounts for.
TEST(Dib, APackedCopyReadsBackWithItsBitsInPlace) {
    const struct {
        const char* name;
        Shape shape;
        std::size_t tableBytes;  // stored after the header (and masks)
        std::uint32_t usage;
        // False where no packed form can be described: 8 bits with no entry at all, or a core
        // header with 8 of its 16 entries, since that header has no biClrUsed to hold the smaller
        // count.
        bool plans;
        std::uint32_t colors;
        // True when biClrUsed must change to match the table copied. With 16 of 256 implied
        // entries, a biClrUsed left at 0 would send the reader to 40 + 1024 = 1064 for bits that
        // begin at 104.
        bool rewrite;
    } cases[] = {
        {"4 bits, biClrUsed 20, 16 stored",
         {.bitCount = 4, .clrUsed = 20},
         64,
         DIB_RGB_COLORS,
         true,
         16,
         true},
        {"4 bits, biClrUsed 20, 20 stored",
         {.bitCount = 4, .clrUsed = 20},
         80,
         DIB_RGB_COLORS,
         true,
         16,
         true},
        {"8 bits, whole implied table", {.bitCount = 8}, 1024, DIB_RGB_COLORS, true, 256, false},
        {"8 bits, implied table cut to 16", {.bitCount = 8}, 64, DIB_RGB_COLORS, true, 16, true},
        {"8 bits, no entry stored", {.bitCount = 8}, 0, DIB_RGB_COLORS, false, 0, false},
        {"1 bit, biClrUsed 2", {.bitCount = 1, .clrUsed = 2}, 8, DIB_RGB_COLORS, true, 2, false},
        {"24 bits, table of 4 cut to 2", {.clrUsed = 4}, 8, DIB_RGB_COLORS, true, 2, true},
        {"core header, whole table",
         {.size = 12, .bitCount = 4},
         48,
         DIB_RGB_COLORS,
         true,
         16,
         false},
        {"core header, table cut short",
         {.size = 12, .bitCount = 4},
         24,
         DIB_RGB_COLORS,
         false,
         0,
         false},
        {"palette indices", {.bitCount = 4}, 32, DIB_PAL_COLORS, true, 16, false},
        {"DIB_PAL_INDICES", {.bitCount = 8}, 0, DIB_PAL_INDICES, true, 0, false},
        {"40-byte bit fields",
         {.bitCount = 32, .compression = BI_BITFIELDS},
         12,
         DIB_RGB_COLORS,
         true,
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For 40-byte bit fields tableBytes has to cover the masks: that case passes 12 for three
        // masks and no table.
        const Bytes bmi = Header(c.shape, c.tableBytes);
        // Two rows, because the cases all keep the default height of 2; a case with another height
        // needs this factor changed.
        const Bytes bits(Stride(c.shape) * 2, 0x5A);
        Dib d;
        // Even the shapes that cannot be packed must read soundly as split ones, so a refusal
        // below comes from the planning.
        ASSERT_EQ(kavo::dib::ReadSplit(bmi.data(), std::uint32_t(bmi.size()), bits.data(),
                                       std::uint32_t(bits.size()), c.usage, kAllRows, &d),
                  nullptr);
        kavo::dib::PackedInfo plan;
        ASSERT_EQ(kavo::dib::PlanPackedInfo(d, &plan), c.plans);
        if (!c.plans) continue;
        EXPECT_EQ(plan.colors, c.colors);
        EXPECT_EQ(plan.rewriteClrUsed, c.rewrite);

        Bytes packed(plan.bytes);
        kavo::dib::WritePackedInfo(d, plan, packed.data());
        // The bits go directly after the info, with no padding, since ReadPacked finds them by
        // where the table ends.
        packed.insert(packed.end(), bits.begin(), bits.end());
        Dib back;
        ASSERT_EQ(kavo::dib::ReadPacked(packed.data(), packed.size(), c.usage, kAllRows, &back),
                  nullptr);
        EXPECT_EQ(back.bmiBytes, plan.bytes);
        EXPECT_EQ(back.bitsBytes, bits.size());
        EXPECT_EQ(back.UsableColors(), c.colors);
        if (c.rewrite) {
            // Offset 32 is biClrUsed in a 40-byte header, and the cases that expect a rewrite all
            // have one.
            EXPECT_EQ(kavo::engine::Get32(packed.data() + 32), c.colors);
        }
    }
}

// Every header field set to hostile values and every length cut short: a reading either fails
// or names parts inside the bytes it was given (the buffers are exact, so the sanitizer build
// sees any read past them), and a packed copy of what it took reads back the same.
TEST(Dib, MutatedHeadersNeverNamePartsOutsideTheirBytes) {
    // Each seed is a sound packed DIB with exact bytes. The V4 one is top-down with one colour: a
    // 4-byte table, then two rows of 12 bytes.
    const Bytes seeds[] = {
        Header({.size = 12, .width = 3, .height = 3, .bitCount = 4}, 48 + 12),
        Header({.width = 4, .height = 2, .bitCount = 4, .clrUsed = 20}, 80 + 8),
        Header({.width = 2, .height = 2, .bitCount = 16, .compression = BI_BITFIELDS}, 12 + 8),
        Header({.size = 108, .width = 3, .height = -2, .bitCount = 32, .clrUsed = 1}, 4 + 24),
        Header({.width = 8,
                .height = 2,
                .bitCount = 8,
                .compression = BI_RLE8,
                .sizeImage = 6,
                .clrUsed = 2},
               8 + 6),
    };
    // Single bytes that matter by position: 12 in the low byte of the size field turns a 40-byte
    // header into a core one, and 0xFF in the top byte of a height makes it negative.
    const std::uint32_t values[] = {0, 1, 2, 3, 4, 6, 12, 13, 0x10, 0x7F, 0x80, 0xFF};
    const std::uint32_t usages[] = {DIB_RGB_COLORS, DIB_PAL_COLORS, DIB_PAL_INDICES};
    std::uint32_t sound = 0;
    // An ASSERT in here leaves just this lambda, so the caller has to ask HasFatalFailure to stop.
    auto check = [&](const Bytes& b, std::uint32_t usage) {
        Dib d;
        if (kavo::dib::ReadPacked(b.data(), b.size(), usage, kAllRows, &d) == nullptr) {
            ++sound;
            ASSERT_LE(std::uint64_t(d.bmiBytes) + d.bitsBytes, b.size());
            ASSERT_EQ(d.bits, d.bmi + d.bmiBytes);
            // The table must account for all bytes between its start and the bits: for the second
            // seed, 40 + 20 * 4 = 120.
            ASSERT_EQ(d.bmiBytes, d.TableOffset() + std::uint64_t(d.tableColors) * d.entrySize);
            kavo::dib::PackedInfo plan;
            if (!kavo::dib::PlanPackedInfo(d, &plan)) return;
            Bytes copy(plan.bytes);
            kavo::dib::WritePackedInfo(d, plan, copy.data());
            // Copying reads all the bits the reader named, so a range outside the buffer would
            // show up here under the sanitizer.
            copy.insert(copy.end(), d.bits, d.bits + d.bitsBytes);
            Dib back;
            ASSERT_EQ(kavo::dib::ReadPacked(copy.data(), copy.size(), usage, kAllRows, &back),
                      nullptr);
            ASSERT_EQ(back.bitsBytes, d.bitsBytes);
            // Usable colours are compared, not stored ones, because the copy may drop entries no
            // pixel can name, as with 20 cut to 16.
            ASSERT_EQ(back.UsableColors(), d.UsableColors());
        }
        // The same bytes are read again as a split DIB, first half as info and the rest as bits.
        // An odd length gives the extra byte to the bits: 5 becomes 2 and 3.
        const std::uint32_t cb = std::uint32_t(b.size() / 2);
        if (kavo::dib::ReadSplit(b.data(), cb, b.data() + cb, std::uint32_t(b.size()) - cb, usage,
                                 kAllRows, &d) == nullptr) {
            ASSERT_LE(d.bmiBytes, cb);
            ASSERT_LE(d.bitsBytes, b.size() - cb);
        }
    };
    for (const Bytes& seed : seeds) {
        for (std::uint32_t usage : usages) {
            // Runs from no bytes, where data() may be null, up to and including the untouched
            // seed.
            for (std::size_t n = 0; n <= seed.size(); ++n) {
                check(Bytes(seed.begin(), seed.begin() + n), usage);
            }
            // The first 40 bytes hold the fields Header writes; for the core seed they also reach
            // into its table.
            for (std::size_t at = 0; at < std::min<std::size_t>(seed.size(), 40); ++at) {
                for (std::uint32_t v : values) {
                    // A fresh copy each time, so one byte differs from the seed.
                    Bytes b = seed;
                    b[at] = std::uint8_t(v);
                    check(b, usage);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    // Guards against passing for nothing: if ReadPacked refused all inputs, none of the checks on
    // its parts would have run.
    EXPECT_GT(sound, 0u);
}

}  // namespace
