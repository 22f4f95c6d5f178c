// The content checks of the catalogue: for each record shape, a sound record is taken, and the
// same record with one addressing field broken is found damaged, for the reason that names it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/emf/emf_reader.h"
#include "platform/emf/emf_records.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/emf/record_payloads.h"

namespace kavo::emf {
namespace {

using test::DibBits;
using test::DibHeader;
using test::EmfBuilder;
using test::Payload;
using test::Poke32;
using Bytes = std::vector<std::uint8_t>;

// A record inside a built file, for breaking one field (offsets count from the record's start).
struct Rec {
    // Borrowed, not owned: changes go straight into the test's file, which must outlive the Rec.
    // Cases that change one byte index it directly, since Set always writes four.
    Bytes* bytes;
    std::size_t at;
    void Set(std::uint32_t off, std::uint32_t v) const { Poke32(*bytes, at + off, v); }
};

// Why the first record was found damaged (or the walk refused), null when every record is sound.
const char* FirstFault(const Bytes& bytes) {
    // A heap block of exactly the file's size, with no spare capacity as a vector may have. A read
    // past the last byte then leaves the allocation, where a memory checker can report it.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    EmfReader reader(exact.get(), bytes.size());
    // A damaged record does not end the walk: Next still returns true and sets skip, so the first
    // reason is taken here. False means the walk is over, either at the end of the picture or at a
    // broken frame, and Fault tells which. The reason is used after the reader and its buffer are
    // gone, so it must not point into either.
    for (Record r; reader.Next(&r);) {
        if (r.skip) return r.skip;
    }
    return reader.Fault().reason;
}

// EMR_SETDIBITSTODEVICE of one scan line of a 4 x 3 bitmap at 32 bits (header at 76).
Payload SetDibits(std::uint32_t scans) {
    // The negative height makes the bitmap top-down. One row is 4 pixels of 4 bytes, 16 bytes,
    // which is all the bits this record carries. With `scans` at 1 that is enough; at 2 the record
    // would need 32.
    const Bytes bmi = DibHeader(4, -3, 32);
    Payload p = Payload().Rect(0, 0, 3, 0).Pt(0, 0).Pt(0, 0).Pt(4, 1);
    p.U32(76).U32(bmi.size()).U32(76 + bmi.size()).U32(16);
    p.U32(DIB_RGB_COLORS).U32(0).U32(scans).Bytes(bmi).Bytes(Bytes(16, 0));
    return p;
}

// EMR_MASKBLT: source 2 x 2 x 32 at 128, mask 2 x 2 x 1 after it.
Payload MaskBlt() {
    const Bytes src = DibHeader(2, 2, 32), srcBits = DibBits(2, 2, 32);
    const Bytes mask = DibHeader(2, 2, 1, 2), maskBits = DibBits(2, 2, 1);
    // Each part starts where the one before it ends, so the offsets follow from the sizes. The
    // fixed part ends at 128: 8 bytes of type and size, then 76 up to the source bitmap's offset
    // at 84, 16 for its four offset and size fields, and 28 for the mask's fields.
    const std::uint32_t a = 128, b = a + src.size(), c = b + srcBits.size(), d = c + mask.size();
    Payload p = Payload().Rect(0, 0, 1, 1).Pt(0, 0).Pt(2, 2).U32(0x00CC0020).Pt(0, 0);
    p.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(DIB_RGB_COLORS);
    p.U32(a).U32(src.size()).U32(b).U32(srcBits.size());
    p.Pt(0, 0).U32(DIB_RGB_COLORS).U32(c).U32(mask.size()).U32(d).U32(maskBits.size());
    p.Bytes(src).Bytes(srcBits).Bytes(mask).Bytes(maskBits);
    return p;
}

// EMR_FILLRGN with brush 1 and a region of two rectangles.
Payload FillRgn() {
    // The region data starts at offset 32 and takes 64 bytes: a 32-byte header and two rectangles
    // of 16. Within that header, nCount is at 32 + 8 and nRgnSize at 32 + 12, the places the
    // region cases change.
    return Payload()
        .Rect(0, 0, 9, 9)
        .U32(64)
        .U32(1)
        .U32(32)
        .U32(1)
        .U32(2)
        .U32(32)
        .Rect(0, 0, 9, 9)
        .Rect(0, 0, 4, 4)
        .Rect(5, 5, 9, 9);
}

// EMR_EXTCREATEFONTINDIRECTW of "Arial" in its LOGFONTW-only form (104 bytes), or padded to
// the longer forms; `axes` >= 0 adds a design vector.
Payload Font(std::uint32_t totalSize, int axes = -1) {
    // The object index is at offset 8 and the LOGFONTW at 12. Its five 32-bit numbers and eight
    // single bytes take 28 bytes, and the face name 64, so this part ends at 12 + 92 = 104.
    Payload p = Payload().U32(1).S32(-12).S32(0).S32(0).S32(0).S32(400).U32(0).U32(0);
    // The face name is a fixed array of 32 UTF-16 units. "Arial" uses five, and the zeros both end
    // it and fill the other 27.
    p.Utf16(u"Arial").Zeros(2 * (32 - 5));
    if (axes >= 0) {
        // The design vector follows 348 bytes of font data, so it starts at 12 + 348 = 360 with
        // its signature, then the axis count at 364, then four bytes an axis. `totalSize` is
        // ignored on this path, which is why callers with axes pass 0.
        p.Zeros(348 - 92).U32(0x08007664).U32(axes);
        for (int i = 0; i < axes; ++i) p.U32(0);
    } else {
        // The subtraction is unsigned, so `totalSize` must be at least 104; exactly 104 adds
        // nothing.
        p.Zeros(totalSize - 104);
    }
    return p;
}

// One sound record and the single change that damages it. The payload excludes the type and size
// words, which the builder puts in front of it.
struct ContentCase {
    const char* name;
    std::uint32_t type;
    Payload payload;
    // Applied to the built file rather than to the payload, so it can also reach the record's own
    // size word at offset 4.
    std::function<void(const Rec&)> breakIt;
    // Compared as text, so rewording a message in the checks means changing it here too. An exact
    // match also shows that the intended check refused the record, not an earlier one that
    // happened to trip.
    const char* reason;
};

// Offsets in the changes count from the record's start, so payload byte 0 is offset 8. A bounds
// rectangle fills 8 to 23, which puts a following count at 24. In the polypolygon case the two
// counts sit at 32 and 36: raising the second from 2 to 3 asks for 5 points where the total says
// 4. In the gradient case two 16-byte vertices start at 36, so the mesh is at 68 and its second
// index at 72; with two vertices only 0 and 1 exist, and 2 is refused.
std::vector<ContentCase> Cases() {
    // The wrapping cases pick values whose 32-bit product or sum looks harmless. 0x20000001 points
    // of 8 bytes wrap to 8, just the one point present; 0x10000002 rectangles of 16 wrap to 32,
    // the sound size; 0x80000003 characters of 2 bytes wrap to 6. Data sizes 4 and 0xFFFFFFFC add
    // up to 0. Checks must therefore compare counts with the room left, or compute in 64 bits. The
    // palette case writes 0x00030300 because version and entry count share that word: the version
    // stays 0x300 and the count goes from 2 to 3.
    return {
        {"poly count past the points", EMR_POLYLINE,
         Payload().Rect(0, 0, 1, 1).U32(2).Pt(0, 0).Pt(1, 1), [](const Rec& r) { r.Set(24, 3); },
         "point count exceeds the record"},
        {"poly16 count past the points", EMR_POLYGON16,
         Payload().Rect(0, 0, 1, 1).U32(3).Pt16(0, 0).Pt16(1, 1).Pt16(0, 1),
         [](const Rec& r) { r.Set(24, 4); }, "point count exceeds the record"},
        {"poly count whose byte size wraps 32 bits", EMR_POLYLINE,
         Payload().Rect(0, 0, 1, 1).U32(1).Pt(0, 0), [](const Rec& r) { r.Set(24, 0x20000001); },
         "point count above the engine's limit"},
        {"polypolygon counts past the points", EMR_POLYPOLYGON16,
         Payload()
             .Rect(0, 0, 1, 1)
             .U32(2)
             .U32(4)
             .U32(2)
             .U32(2)
             .Pt16(0, 0)
             .Pt16(1, 1)
             .Pt16(0, 0)
             .Pt16(1, 1),
         [](const Rec& r) { r.Set(36, 3); }, "polygon point counts exceed the points there"},
        {"polypolygon count array past the record", EMR_POLYPOLYLINE,
         Payload().Rect(0, 0, 1, 1).U32(1).U32(2).U32(2).Pt(0, 0).Pt(1, 1),
         [](const Rec& r) { r.Set(24, 7); }, "polygon count exceeds the record"},
        {"polydraw types past the record", EMR_POLYDRAW16,
         Payload().Rect(0, 0, 1, 1).U32(2).Pt16(0, 0).Pt16(1, 1).U8(6).U8(3),
         [](const Rec& r) { r.Set(24, 4); }, "point count exceeds the record"},
        {"polydraw point type", EMR_POLYDRAW,
         Payload().Rect(0, 0, 1, 1).U32(2).Pt(0, 0).Pt(1, 1).U8(6).U8(3),
         [](const Rec& r) { r.bytes->at(r.at + 28 + 16 + 1) = 8; },
         "point type of EMR_POLYDRAW is not a move, line or curve"},
        {"created object index 0", EMR_CREATEBRUSHINDIRECT, Payload{1, 0, 0, 0},
         [](const Rec& r) { r.Set(8, 0); }, "object index outside the handle table"},
        {"created object index stock", EMR_CREATEPEN, Payload{1, 0, 1, 0, 0},
         [](const Rec& r) { r.Set(8, 0x80000001); }, "object index outside the handle table"},
        {"created object index past any table", EMR_CREATEPEN, Payload{1, 0, 1, 0, 0},
         [](const Rec& r) { r.Set(8, 0x10000); }, "object index outside the handle table"},
        {"selected stock object unknown", EMR_SELECTOBJECT, Payload{0x80000000 | DC_PEN},
         [](const Rec& r) { r.Set(8, 0x80000000 | 20); }, "stock object index unknown"},
        {"deleted object index 0", EMR_DELETEOBJECT, Payload{1}, [](const Rec& r) { r.Set(8, 0); },
         "object index outside the handle table"},
        {"palette entries past the record", EMR_CREATEPALETTE,
         Payload().U32(1).U16(0x300).U16(2).U32(0).U32(0),
         [](const Rec& r) { r.Set(12, 0x00030300); }, "palette entries exceed the record"},
        {"palette entries to set past the record", EMR_SETPALETTEENTRIES, Payload{1, 0, 1, 0},
         [](const Rec& r) { r.Set(16, 0x40000000); }, "palette entries exceed the record"},
        {"comment data past the record", EMR_GDICOMMENT, Payload{4, 0},
         [](const Rec& r) { r.Set(8, 8); }, "comment data exceeds the record"},
        {"comment size that wraps 32 bits", EMR_GDICOMMENT, Payload{4, 0},
         [](const Rec& r) { r.Set(8, 0xFFFFFFF8); }, "comment data exceeds the record"},
        {"region data past the record", EMR_FILLRGN, FillRgn(), [](const Rec& r) { r.Set(24, 68); },
         "region data exceeds the record"},
        {"region rectangles past the region data", EMR_FILLRGN, FillRgn(),
         [](const Rec& r) { r.Set(32 + 8, 3); }, "region rectangle count exceeds the region data"},
        {"region rectangle count that wraps 32 bits", EMR_FILLRGN, FillRgn(),
         [](const Rec& r) { r.Set(32 + 8, 0x10000002); },
         "region rectangle count exceeds the region data"},
        {"region smaller than its header", EMR_FILLRGN, FillRgn(),
         [](const Rec& r) { r.Set(24, 16); }, "region data smaller than its header"},
        {"region nRgnSize past the region data", EMR_FILLRGN, FillRgn(),
         [](const Rec& r) { r.Set(32 + 12, 65); }, "region size exceeds the region data"},
        {"region brush index", EMR_FILLRGN, FillRgn(), [](const Rec& r) { r.Set(28, 0); },
         "object index outside the handle table"},
        {"clip region of less than a header", EMR_EXTSELECTCLIPRGN, Payload{0, RGN_COPY},
         [](const Rec& r) { r.Set(8, 4); }, "region data exceeds the record"},
        {"bitmap header past the record", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(48, 0xFFFFFFF0); }, "bitmap header outside the record"},
        {"bitmap bits past the record", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(60, 100); }, "bitmap bits outside the record"},
        {"bitmap bits offset that wraps 32 bits", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(56, 0xFFFFFFF8); }, "bitmap bits outside the record"},
        {"bitmap header size beyond cbBmi", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(80, 41); }, "bitmap header smaller than its size field"},
        {"bitmap header of 16 bytes", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(80, 16); }, "bitmap header of unknown size"},
        {"bitmap width 0", EMR_STRETCHDIBITS, StretchDibits(24), [](const Rec& r) { r.Set(84, 0); },
         "bitmap width, height or bit count invalid"},
        {"bitmap bit count 3", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.bytes->at(r.at + 80 + 14) = 3; },
         "bitmap width, height or bit count invalid"},
        {"bitmap RLE8 at 24 bits", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(80 + 16, BI_RLE8); },
         "bitmap compression invalid for its bit count"},
        {"bitmap bits shorter than its rows", EMR_STRETCHDIBITS, StretchDibits(24),
         [](const Rec& r) { r.Set(88, 3); }, "bitmap bits shorter than the bitmap needs"},
        {"bitmap rows whose byte size wraps 32 bits", EMR_STRETCHDIBITS, StretchDibits(32),
         [](const Rec& r) {
             // Width and height of 0x40000 at 4 bytes a pixel need 2^18 * 2^18 * 2^2 = 2^38 bytes,
             // which is 0 in 32 bits. A size computed that narrowly would let any amount of bits
             // pass.
             r.Set(84, 0x40000);
             r.Set(88, 0x40000);
         },
         "bitmap bits shorter than the bitmap needs"},
        {"bitmap wider than the engine takes", EMR_STRETCHDIBITS, StretchDibits(1, 2),
         [](const Rec& r) { r.Set(84, 0x7FFFFFFF); }, "bitmap dimensions above the engine's limit"},
        {"bitfields masks missing", EMR_STRETCHDIBITS, StretchDibits(16, 3, BI_BITFIELDS),
         [](const Rec& r) {
             // Shrinks cbBmi to the bare 40-byte header, leaving no room for the three 4-byte
             // colour masks.
             r.Set(52, 40);
             // With biClrUsed at 0 no colour entries are asked for, so the refusal has to come
             // from the masks that BI_BITFIELDS itself requires.
             r.Set(80 + 32, 0);
         },
         "bitmap colour table exceeds the bitmap header"},
        {"scan lines past the bits", EMR_SETDIBITSTODEVICE, SetDibits(1),
         [](const Rec& r) { r.Set(72, 2); }, "bitmap bits shorter than the bitmap needs"},
        {"mask bits past the record", EMR_MASKBLT, MaskBlt(), [](const Rec& r) { r.Set(124, 64); },
         "bitmap bits outside the record"},
        {"pattern brush without a bitmap", EMR_CREATEDIBPATTERNBRUSHPT,
         Payload{1, DIB_RGB_COLORS, 32, 40, 72, 8}
             .Bytes(DibHeader(2, 2, 1))
             .Bytes(DibBits(2, 2, 1)),
         [](const Rec& r) { r.Set(20, 0); }, "pattern brush without a bitmap"},
        {"pen style entries past the record", EMR_EXTCREATEPEN,
         Payload{1, 0, 0, 0, 0, 0x00010200, 1, 0, 0, 0, 2, 3, 3},
         [](const Rec& r) { r.Set(48, 3); }, "pen style entries exceed the record"},
        {"font record short of a LOGFONTW", EMR_EXTCREATEFONTINDIRECTW, Font(104),
         [](const Rec& r) { r.Set(4, 100); }, "record smaller than its fixed part"},
        {"font design vector past the record", EMR_EXTCREATEFONTINDIRECTW, Font(0, 2),
         [](const Rec& r) { r.Set(12 + 348 + 4, 3); }, "font design vector exceeds the record"},
        {"text string past the record", EMR_EXTTEXTOUTW, ExtTextOutW(),
         [](const Rec& r) { r.Set(36 + 8, 11); }, "text string exceeds the record"},
        {"text length whose byte size wraps 32 bits", EMR_EXTTEXTOUTW, ExtTextOutW(),
         [](const Rec& r) { r.Set(36 + 8, 0x80000003); }, "text string exceeds the record"},
        {"text advances past the record", EMR_EXTTEXTOUTW, ExtTextOutW(),
         [](const Rec& r) { r.Set(36 + 36, 88); }, "text spacing exceeds the record"},
        {"text advances in pairs past the record", EMR_EXTTEXTOUTW, ExtTextOutW(),
         [](const Rec& r) { r.Set(36 + 16, ETO_PDY); }, "text spacing exceeds the record"},
        {"ansi text past the record", EMR_EXTTEXTOUTA,
         Payload()
             .Rect(0, 0, 1, 1)
             .U32(1)
             .F32(1)
             .F32(1)
             .Bytes(Text(4, 76, 80).bytes())
             .U32(0x64636261)
             .U32(1)
             .U32(1)
             .U32(1)
             .U32(1),
         [](const Rec& r) { r.Set(36 + 8, 21); }, "text string exceeds the record"},
        {"poly text strings past the record", EMR_POLYTEXTOUTW,
         Payload()
             .Rect(0, 0, 1, 1)
             .U32(1)
             .F32(1)
             .F32(1)
             .U32(1)
             .Bytes(Text(2, 80, 0).bytes())
             .Utf16(u"ab"),
         [](const Rec& r) { r.Set(36, 2); }, "text string count exceeds the record"},
        {"poly text string past the record", EMR_POLYTEXTOUTW,
         Payload()
             .Rect(0, 0, 1, 1)
             .U32(1)
             .F32(1)
             .F32(1)
             .U32(1)
             .Bytes(Text(2, 80, 0).bytes())
             .Utf16(u"ab"),
         [](const Rec& r) { r.Set(40 + 8, 3); }, "text string exceeds the record"},
        {"small text past the record", EMR_SMALLTEXTOUT,
         Payload()
             .Pt(0, 0)
             .U32(4)
             .U32(ETO_NO_RECT | ETO_SMALL_CHARS)
             .U32(1)
             .F32(1)
             .F32(1)
             .U32(0x64636261),
         [](const Rec& r) { r.Set(20, ETO_NO_RECT); }, "text string exceeds the record"},
        {"gradient vertex index", EMR_GRADIENTFILL,
         Payload()
             .Rect(0, 0, 9, 9)
             .U32(2)
             .U32(1)
             .U32(0)
             .Pt(0, 0)
             .Zeros(8)
             .Pt(9, 9)
             .Zeros(8)
             .U32(0)
             .U32(1),
         [](const Rec& r) { r.Set(36 + 32 + 4, 2); },
         "gradient mesh names a vertex that does not exist"},
        {"gradient triangles past the record", EMR_GRADIENTFILL,
         Payload()
             .Rect(0, 0, 9, 9)
             .U32(2)
             .U32(1)
             .U32(0)
             .Pt(0, 0)
             .Zeros(8)
             .Pt(9, 9)
             .Zeros(8)
             .U32(0)
             .U32(1),
         [](const Rec& r) { r.Set(32, 2); }, "gradient vertices and meshes exceed the record"},
        {"gradient mode", EMR_GRADIENTFILL,
         Payload()
             .Rect(0, 0, 9, 9)
             .U32(2)
             .U32(1)
             .U32(1)
             .Pt(0, 0)
             .Zeros(8)
             .Pt(9, 9)
             .Zeros(8)
             .U32(0)
             .U32(1),
         [](const Rec& r) { r.Set(32, 3); }, "gradient fill mode unknown"},
        {"escape data past the record", EMR_EXTESCAPE, Payload{1, 4, 0},
         [](const Rec& r) { r.Set(12, 8); }, "record data exceeds the record"},
        {"two data sizes that wrap 32 bits", EMR_NAMEDESCAPE, Payload{1, 4, 0, 0},
         [](const Rec& r) { r.Set(16, 0xFFFFFFFC); }, "record data exceeds the record"},
        {"linked fonts past the record", EMR_SETLINKEDUFIS, Payload{1, 0, 0, 0, 0},
         [](const Rec& r) { r.Set(8, 3); }, "record data exceeds the record"},
        {"transform record cut short", EMR_SETWORLDTRANSFORM, Payload{0, 0, 0, 0, 0, 0},
         [](const Rec& r) {
             // The transform needs 8 + 24 = 32 bytes; 28 drops the last of its six coefficients.
             r.Set(4, 28);
             // The next record would now start at 28, on that last coefficient, so an end-of-file
             // type is put there. FirstFault returns the shortened record's reason before it asks
             // for another record.
             r.Set(28, EMR_EOF);
         },
         "record smaller than its fixed part"},
    };
}

// Runs each case twice over the same file, sound and then damaged. Without the first run, a
// payload that was wrong from the start could pass as a successful refusal.
TEST(EmfChecks, SoundRecordIsTakenAndBrokenFieldIsRefused) {
    for (const ContentCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        EmfBuilder b;
        // A table of 4 leaves room for object index 1, which the sound payloads use.
        b.Handles(4);
        b.Add(c.type, c.payload);
        Bytes emf = b.Build();
        EXPECT_EQ(FirstFault(emf), nullptr);
        // A case with an empty function is tested only in its sound form; calling an empty
        // std::function would throw.
        if (!c.breakIt) continue;
        // Record 0 is the header, so the record under test is number 1.
        c.breakIt(Rec{&emf, b.RecordOffset(1)});
        const char* reason = FirstFault(emf);
        // A missing reason ends the whole test here, so later cases don't run; a wrong one is
        // reported below and the loop goes on.
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, c.reason);
    }
}

TEST(EmfChecks, EofPaletteMustLieInTheRecord) {
    Bytes emf = EmfBuilder().Build();
    // Without a palette the end record is 20 bytes and lies last: type, size, entry count at 8,
    // entry offset at 12 and nSizeLast at 16.
    const std::size_t eof = emf.size() - 20;
    Poke32(emf, eof + 8, 1);  // one entry at offset 16: its 4 bytes overlap nSizeLast, inside
    EXPECT_EQ(FirstFault(emf), nullptr);
    // Two entries of 4 bytes from offset 16 would end at 24, past the record's 20.
    Poke32(emf, eof + 8, 2);
    EXPECT_STREQ(FirstFault(emf), "palette entries exceed the record");
}

// The font record comes in three sizes in real files; each is taken.
TEST(EmfChecks, FontRecordForms) {
    // The records come to 104 and 332 bytes without a design vector, then 368 with a vector of no
    // axes and 368 + 16 * 4 = 432 with sixteen. On failure the payload size is printed, 8 less
    // than the record.
    for (const Payload& p : {Font(104), Font(332), Font(0, 0), Font(0, 16)}) {
        EmfBuilder b;
        b.Handles(2);
        b.Add(EMR_EXTCREATEFONTINDIRECTW, p);
        EXPECT_EQ(FirstFault(b.Build()), nullptr) << p.bytes().size();
    }
}

// With two handles the valid indices are 0 and 1, so 2 is the first one outside. The default
// context accepts it and only the strict one refuses it; both sides are checked so that neither
// mode slips into the other.
TEST(EmfChecks, StrictHandleTableRefusesIndexAtNHandles) {
    EmfBuilder b;
    b.Handles(2);
    b.Add(EMR_CREATEPEN, Payload{2, 0, 1, 0, 0});
    const Bytes emf = b.Build();
    // Points into `emf`, which must stay alive and unchanged while the record is checked.
    // CheckRecord is called directly because the test needs to choose the context itself.
    const std::uint8_t* rec = emf.data() + b.RecordOffset(1);
    CheckContext ctx;
    ctx.nHandles = 2;
    EXPECT_EQ(CheckRecord(rec, 28, ctx), nullptr);
    ctx.strictHandleTable = true;
    EXPECT_STREQ(CheckRecord(rec, 28, ctx), "object index outside the handle table");
}

TEST(EmfCatalogue, CoversEveryPublishedRecordType) {
    for (std::uint32_t t = EMR_HEADER; t <= EMR_CREATECOLORSPACEW; ++t) {
        // These three numbers have no record type, so a lookup must return null for them and an
        // entry for every other number in the range.
        const bool unused = t == 69 || t == 107 || t == 117;
        const RecordInfo* info = FindRecordInfo(t);
        EXPECT_EQ(info == nullptr, unused) << t;
        if (info) {
            EXPECT_EQ(info->type, t);
            EXPECT_STREQ(std::string(info->name).substr(0, 4).c_str(), "EMR_");
        }
    }
    EXPECT_STREQ(RecordName(EMR_POLYGON16), "EMR_POLYGON16");
    // The two numbers just outside the range, below and above, to catch a lookup that indexes past
    // its table.
    EXPECT_EQ(RecordName(0), nullptr);
    EXPECT_EQ(RecordName(EMR_CREATECOLORSPACEW + 1), nullptr);
}

// Every known type below its minimum size is refused, and at its minimum size with zeroed
// fields (counts 0, absent bitmaps) taken, except where zero is not a legal value there.
TEST(EmfCatalogue, MinimumSizesAreExact) {
    // The range starts after EMR_HEADER, and the end record is passed over below.
    for (std::uint32_t t = EMR_POLYBEZIER; t <= EMR_CREATECOLORSPACEW; ++t) {
        const RecordInfo* info = FindRecordInfo(t);
        if (!info || t == EMR_EOF) continue;
        SCOPED_TRACE(info->name);
        // Zeroed and exactly as long as the minimum, with only type and size filled in next.
        std::vector<std::uint8_t> rec(info->minSize, 0);
        Poke32(rec, 0, t);
        Poke32(rec, 4, info->minSize);
        CheckContext ctx;
        // A record of 8 bytes is nothing but type and size, so there is no shorter form to try.
        if (info->minSize > 8) {
            // The record's own size word still holds the full minimum; the refusal must follow
            // from the length passed in.
            EXPECT_STREQ(CheckRecord(rec.data(), info->minSize - 4, ctx),
                         "record smaller than its fixed part");
        }
        // These shapes have already had their too-short form refused above; only the zero-filled
        // form is left out.
        if (info->shape == Shape::ObjectCreate || info->shape == Shape::ObjectUse ||
            info->shape == Shape::Font || info->shape == Shape::CreatePalette ||
            info->shape == Shape::PaletteEntries || info->shape == Shape::ExtCreatePen ||
            info->shape == Shape::DibBrush || info->shape == Shape::Region) {
            continue;  // index 0 or an empty region is refused at any size
        }
        if (t == EMR_SMALLTEXTOUT) {
            // Options 0 mean a clip rectangle follows: 52 bytes are needed, 36 only without it.
            EXPECT_STREQ(CheckRecord(rec.data(), 36, ctx), "record smaller than its fixed part");
            // The options word is at offset 20, after the reference point and the character count.
            // With ETO_NO_RECT set the 16-byte rectangle is absent, and 36 bytes are enough for an
            // empty string.
            Poke32(rec, 20, ETO_NO_RECT);
        }
        EXPECT_EQ(CheckRecord(rec.data(), info->minSize, ctx), nullptr);
    }
}

}  // namespace
}  // namespace kavo::emf
