// The reader's frame rules: what it refuses, what it tolerates and which records it marks to
// skip, each on a small fixture.
#include "platform/emf/emf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/emf_builder.h"

namespace kavo::emf {
namespace {

using test::EmfBuilder;
using test::Payload;
using test::Peek32;
using test::Poke32;
using Bytes = std::vector<std::uint8_t>;

// Validates a heap copy of exactly the given bytes, so that a read past them is a sanitizer
// report rather than a read of the vector's spare capacity.
bool Validate(const Bytes& bytes, Fault* fault = nullptr, std::uint32_t* length = nullptr) {
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
    // An empty vector may hand out a null data pointer, which memcpy must not get even for zero
    // bytes, so the copy is left out for the empty case.
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    // The skip list is left at its default here, so a caller learns only of frame faults. A
    // picture with damaged record content still counts as valid.
    return ValidateEmf(exact.get(), bytes.size(), fault, length);
}

// A picture with a record of each common family, for cutting and breaking.
EmfBuilder RichPicture() {
    // Returning the builder instead of its bytes lets a test build the picture and then ask the
    // same builder for RecordOffset, so no offset has to be written down by hand.
    EmfBuilder b;
    b.Handles(3);
    b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    b.Add(EMR_CREATEPEN, Payload{1, 0, 1, 0, 0x0000FF});
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_POLYLINE16, Payload().Rect(0, 0, 10, 10).U32(2).Pt16(0, 0).Pt16(10, 10));
    // Offsets in this record count from its start, the 8-byte type and size included. The fixed
    // part ends at 76, where the string begins; two UTF-16 characters take 4 bytes, so the
    // advances start at 80 and the record ends at 88.
    b.Add(EMR_EXTTEXTOUTW, Payload()
                               .Rect(0, 0, 20, 10)
                               .U32(GM_COMPATIBLE)
                               .F32(1)
                               .F32(1)
                               .Pt(0, 0)
                               .U32(2)
                               .U32(76)
                               .U32(0)
                               .Rect(0, 0, 0, 0)
                               .U32(80)
                               .Utf16(u"hi")
                               .U32(5)
                               .U32(5));
    b.Add(EMR_DELETEOBJECT, {1});
    return b;
}

TEST(EmfReader, WalksEveryRecordInOrder) {
    EmfBuilder b = RichPicture();
    const Bytes emf = b.Build();
    EmfReader reader(emf.data(), emf.size());
    std::vector<std::uint32_t> types;
    Record r;
    while (reader.Next(&r)) {
        // The index counts from 0 at the header, the same numbering the builder uses, so each
        // record is checked against where it was written.
        EXPECT_EQ(r.offset, b.RecordOffset(r.index));
        types.push_back(r.type);
    }
    // Next returns false both at the end and on a fault, so the loop alone proves nothing;
    // Finished tells the two apart.
    EXPECT_TRUE(reader.Finished());
    EXPECT_EQ(types, (std::vector<std::uint32_t>{EMR_HEADER, EMR_SETMAPMODE, EMR_CREATEPEN,
                                                 EMR_SELECTOBJECT, EMR_POLYLINE16, EMR_EXTTEXTOUTW,
                                                 EMR_DELETEOBJECT, EMR_EOF}));
    EXPECT_EQ(reader.Length(), emf.size());
}

// One broken file and the first fault expected from it. The reason is compared as text, so
// rewording a message in the reader means changing it here too.
struct FrameCase {
    const char* name;
    std::function<Bytes()> make;
    const char* reason;
    std::uint32_t index;  // record of the fault
};

std::vector<FrameCase> FrameCases() {
    // Writes a 12-byte EMR_SETMAPMODE whose size field holds the given value, as record 1 behind a
    // sound header. The value 0xFFFFFFFC is a multiple of 4, so it gets as far as the end check;
    // added to the record's offset 108 in 32 bits it would wrap to 104 and seem to fit.
    auto withRecordSize = [](std::uint32_t size) {
        return [size] {
            EmfBuilder b;
            b.Add(EMR_SETMAPMODE, {MM_TEXT}, size);
            return b.Build();
        };
    };
    return {
        {"empty", [] { return Bytes{}; }, "file smaller than the EMF header", 0},
        {"header cut",
         [] {
             Bytes emf = EmfBuilder().Build();
             // One byte less than the 88 bytes of the smallest EMF header.
             emf.resize(87);
             return emf;
         },
         "file smaller than the EMF header", 0},
        {"wrong signature", [] { return EmfBuilder().Signature(0x464D4521).Build(); },
         "EMF signature missing", 0},
        {"iType not EMR_HEADER", [] { return EmfBuilder().Type(EMR_EOF).Build(); },
         "first record is not EMR_HEADER", 0},
        {"header of 80 bytes", [] { return EmfBuilder().HeaderSize(80).Build(); },
         "header record smaller than its fixed part", 0},
        {"nBytes larger than the buffer",
         [] {
             EmfBuilder b;
             // The first Build only measures the file. The size field then claims 4 bytes more
             // than the buffer holds, the smallest excess that keeps it a multiple of 4.
             b.NBytes(static_cast<std::uint32_t>(b.Build().size() + 4));
             return b.Build();
         },
         "nBytes larger than the buffer", 0},
        {"nBytes 0xFFFFFFFF", [] { return EmfBuilder().NBytes(0xFFFFFFFF).Build(); },
         "nBytes larger than the buffer", 0},
        {"nBytes inside the header", [] { return EmfBuilder().NBytes(100).Build(); },
         "header record runs past nBytes", 0},
        {"record size 0", withRecordSize(0), "record size below 8", 1},
        {"record size 4", withRecordSize(4), "record size below 8", 1},
        {"record size odd", withRecordSize(13), "record size not a multiple of 4", 1},
        {"record size 14", withRecordSize(14), "record size not a multiple of 4", 1},
        {"record past the end", withRecordSize(12 + 20 + 4), "record runs past the end of the file",
         1},
        {"record size 0xFFFFFFFC", withRecordSize(0xFFFFFFFC),
         "record runs past the end of the file", 1},
        {"a second header",
         [] {
             EmfBuilder inner;
             Bytes header = inner.Build();
             // Cutting off the 20-byte EMR_EOF leaves a complete 108-byte header record. Its frame
             // is sound, so only its type can be the reason for the refusal.
             header.resize(108);
             EmfBuilder b;
             b.Raw(header);
             return b.Build();
         },
         "second EMR_HEADER", 1},
        {"frame cut by nBytes",
         [] {
             // Four bytes remain after the header, too few for the 8 bytes of type and size.
             // Without these bytes the file would end on a record boundary, which is tolerated.
             EmfBuilder b;
             b.Raw({0, 0, 0, 0});
             b.NoEof();
             return b.Build();
         },
         "record frame cut off by nBytes", 1},
        {"a frame fault after a damaged record",
         [] {
             EmfBuilder b;
             // The count is chosen to overflow: 0x20000000 points of 8 bytes are 2^32 bytes, which
             // is 0 in 32 bits. This record's damage is in its content, so the walk must pass it
             // and report the frame fault of record 2.
             b.Add(EMR_POLYGON, Payload().Rect(0, 0, 1, 1).U32(0x20000000));
             b.Add(EMR_SETMAPMODE, {MM_TEXT}, 10);
             return b.Build();
         },
         "record size not a multiple of 4", 2},
    };
}

TEST(EmfReader, RefusesBrokenFrames) {
    for (const FrameCase& c : FrameCases()) {
        SCOPED_TRACE(c.name);
        Fault fault;
        EXPECT_FALSE(Validate(c.make(), &fault));
        ASSERT_NE(fault.reason, nullptr);
        EXPECT_STREQ(fault.reason, c.reason);
        EXPECT_EQ(fault.index, c.index);
    }
}

// The header is record 0, so the broken record is number 2 and starts at 108 + 12 = 120. Its type
// is reported although its size, 6, is refused.
TEST(EmfReader, FaultNamesOffsetAndType) {
    EmfBuilder b;
    b.Add(EMR_SETMAPMODE, {MM_TEXT});
    b.Add(EMR_SETBKMODE, {1}, 6);
    Fault fault;
    EXPECT_FALSE(Validate(b.Build(), &fault));
    EXPECT_EQ(fault.offset, b.RecordOffset(2));
    EXPECT_EQ(fault.index, 2u);
    EXPECT_EQ(fault.type, EMR_SETBKMODE);
}

TEST(EmfReader, FaultIsSticky) {
    EmfBuilder b;
    // A size of 0 would keep a reader that steps by the size on the same record for ever, so the
    // fault has to end the walk.
    b.Add(EMR_SETMAPMODE, {MM_TEXT}, 0);
    const Bytes emf = b.Build();
    EmfReader reader(emf.data(), emf.size());
    Record r;
    EXPECT_TRUE(reader.Next(&r));  // the header
    EXPECT_FALSE(reader.Next(&r));
    // Asking again after a fault must neither resume nor restart the walk.
    EXPECT_FALSE(reader.Next(&r));
    EXPECT_TRUE(reader.Failed());
    EXPECT_FALSE(reader.Finished());
}

// Every cut of a sound file, with nBytes saying the cut length: a cut inside a record is refused
// and never read past; a cut between two records leaves a file without EMR_EOF, whose records
// up to the cut are all there.
TEST(EmfReader, CutInsideARecordIsRefusedAndBetweenRecordsTolerated) {
    const EmfBuilder b = RichPicture();
    const Bytes whole = b.Build();
    ASSERT_TRUE(Validate(whole));
    std::vector<std::size_t> boundaries;  // where each record after the header starts, EOF too
    for (std::uint32_t i = 1; i <= 7; ++i) boundaries.push_back(b.RecordOffset(i));
    // Pins the last boundary to the 20-byte EMR_EOF, so a record added to the picture without
    // raising the loop limit of 7 stops the test here.
    ASSERT_EQ(boundaries.back(), whole.size() - 20);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        Bytes part(whole.begin(), whole.begin() + cut);
        // The size field nBytes lies at bytes 48 to 51. Shorter cuts have no room for it and are
        // refused for their length anyway.
        if (cut >= 52) Poke32(part, 48, static_cast<std::uint32_t>(cut));
        const bool between =
            std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        // The shortest cut accepted is the header alone, at 108 bytes. The uncut file is not part
        // of this loop, as the assertion above covers it.
        EXPECT_EQ(Validate(part), between) << "cut at " << cut;
    }
}

struct ToleratedCase {
    const char* name;
    std::function<Bytes()> make;
    std::uint32_t records;  // walked, header and EOF included
};

// Each case must be walked to its end with the exact number of records. A plain builder gives 2,
// the header and EMR_EOF; the case without EMR_EOF also gives 2, the header and its one record.
TEST(EmfReader, ToleratesWhatTolerantReadersDo) {
    const std::vector<ToleratedCase> cases = {
        {"nRecords too small", [] { return EmfBuilder().NRecords(1).Build(); }, 2},
        {"no EMR_EOF, the last record ending at nBytes",
         [] {
             EmfBuilder b;
             b.Add(EMR_SETMAPMODE, {MM_TEXT});
             b.NoEof();
             return b.Build();
         },
         2},
        {"nRecords too large", [] { return EmfBuilder().NRecords(0xFFFFFFFF).Build(); }, 2},
        {"bytes after EMR_EOF outside nBytes",
         [] {
             return EmfBuilder().Trailing({1, 2, 3, 4, 5, 6, 7}).Build();
         },
         2},
        {"bytes after EMR_EOF inside nBytes",
         [] {
             Bytes emf = EmfBuilder().Build();
             // Read as a frame these six bytes would be a fault, since the size field is cut in
             // half. The case passes only if the walk stops at EMR_EOF, although nBytes is raised
             // to cover them.
             emf.insert(emf.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
             Poke32(emf, 48, static_cast<std::uint32_t>(emf.size()));
             return emf;
         },
         2},
        {"unknown and user-range types",
         [] {
             EmfBuilder b;
             b.Add(69, {1, 2});
             // With no payload this record is just its 8-byte frame, the smallest size allowed.
             b.Add(123);
             b.Add(0x80000001, {0xFFFFFFFF});
             return b.Build();
         },
         5},
        {"EMF+ records inside a comment, even broken ones",
         [] {
             EmfBuilder b;
             // The comment holds 20 bytes, while the EMF+ record inside it claims 0xFFFF. The
             // outer frame is sound, and the reader does not look further in.
             b.Add(EMR_GDICOMMENT,
                   Payload().U32(20).U32(0x2B464D45).U16(0x4001).U16(0).U32(0xFFFF).U32(4).U32(0));
             return b.Build();
         },
         3},
        {"description that lies outside the header",
         [] {
             Bytes emf = EmfBuilder().Build();
             // Bytes 60 and 64 hold the description's length and offset. The length is far beyond
             // the file, yet it must not stop the walk.
             Poke32(emf, 60, 0x80000000);
             Poke32(emf, 64, 88);
             return emf;
         },
         2},
        {"object index equal to nHandles",
         [] {
             EmfBuilder b;
             // With two handles the valid indexes are 0 and 1, so index 2 is the first one outside
             // the table.
             b.Handles(2);
             b.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, 0, 0});
             b.Add(EMR_SELECTOBJECT, {2});
             return b.Build();
         },
         4},
    };
    for (const ToleratedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes emf = c.make();
        EmfReader reader(emf.data(), emf.size());
        Record r;
        std::uint32_t n = 0;
        while (reader.Next(&r)) ++n;
        EXPECT_TRUE(reader.Finished()) << (reader.Fault().reason ? reader.Fault().reason : "");
        EXPECT_EQ(n, c.records);
    }
}

TEST(EmfReader, FileEndsAtNBytes) {
    Bytes emf = EmfBuilder().Trailing(Bytes(12, 0xEE)).Build();
    std::uint32_t length = 0;
    EXPECT_TRUE(Validate(emf, nullptr, &length));
    // The length reported is nBytes and not the buffer size, so a caller can tell where the
    // picture ends when other data follows.
    EXPECT_EQ(length, emf.size() - 12);
}

// A record whose content fails its check is yielded marked to skip, and the walk goes on to the
// records after it; validation lists every such record by offset, in file order.
TEST(EmfReader, DamagedRecordsAreMarkedAndListedAndTheWalkGoesOn) {
    EmfBuilder b;
    b.Handles(2);
    b.Add(EMR_POLYGON, Payload().Rect(0, 0, 1, 1).U32(1000));
    b.Add(EMR_SETMAPMODE, {MM_TEXT});
    // Index 7 lies outside the two handles but gets no mark: the reader checks stock object
    // numbers, not indexes into the handle table.
    b.Add(EMR_SELECTOBJECT, {7});
    b.Add(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | 0x7F});
    // This record lacks the 4-byte mode its type requires, so it is damaged although its 8-byte
    // frame is sound.
    b.Add(EMR_SETBKMODE);
    const Bytes emf = b.Build();

    EmfReader reader(emf.data(), emf.size());
    std::vector<std::string> marks;
    // A sound record has a null skip, stored here as an empty string so that the marks of all
    // seven records can be compared in one go.
    for (Record r; reader.Next(&r);) marks.push_back(r.skip ? r.skip : "");
    EXPECT_TRUE(reader.Finished());
    EXPECT_EQ(reader.Skipped(), 3u);
    EXPECT_EQ(marks, (std::vector<std::string>{"", "point count exceeds the record", "", "",
                                               "stock object index unknown",
                                               "record smaller than its fixed part", ""}));

    // The made-up entry shows that validation replaces the list's contents and does not append to
    // them.
    SkipList skipped{12345};
    Fault fault;
    EXPECT_TRUE(ValidateEmf(emf.data(), emf.size(), &fault, nullptr, &skipped));
    EXPECT_EQ(fault.reason, nullptr);
    EXPECT_EQ(skipped, (SkipList{b.RecordOffset(1), b.RecordOffset(4), b.RecordOffset(5)}));
    // The same list is passed again while it still holds three offsets, so a sound picture has to
    // clear it.
    const Bytes sound = RichPicture().Build();
    EXPECT_TRUE(ValidateEmf(sound.data(), sound.size(), nullptr, nullptr, &skipped));
    EXPECT_TRUE(skipped.empty());
}

TEST(EmfReader, FramesOnlyModeMarksNothing) {
    EmfBuilder b;
    b.Add(EMR_POLYGON, Payload().Rect(0, 0, 1, 1).U32(1000));
    const Bytes emf = b.Build();
    // The polygon claims 1000 points and holds none, damage that is marked when content is
    // checked. Here it must pass unmarked and uncounted.
    EmfReader frames(emf.data(), emf.size(), /*checkContent=*/false);
    for (Record r; frames.Next(&r);) {
        EXPECT_EQ(r.skip, nullptr);
    }
    EXPECT_TRUE(frames.Finished());
    EXPECT_EQ(frames.Skipped(), 0u);
}

}  // namespace
}  // namespace kavo::emf
