// The EMF listing: what a user reads to see what a picture holds.
#include "platform/emf/emf_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

namespace kavo::emf {
namespace {

using test::EmfBuilder;
using test::Payload;
using test::Poke32;

// Splits at newlines and drops them. Text after the last newline is not returned, so the line
// counts below also require the listing to end its final line.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t at = 0, nl;
    while ((nl = s.find('\n', at)) != std::string::npos) {
        lines.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// Five records are added, and the builder's header and end record make seven, which both the line
// count and nRecords must show.
TEST(EmfDump, OneLinePerRecordWithItsMainFields) {
    EmfBuilder b;
    b.Handles(2);
    b.Add(EMR_POLYGON16, Payload().Rect(0, 0, 10, 10).U32(3).Pt16(0, 0).Pt16(10, 0).Pt16(-5, 10));
    // The string starts at offset 76, right after the fixed part, and a spacing offset of 0 means
    // no advances are stored. Its accented letters must come out as UTF-8, each as the two bytes
    // C3 A9.
    b.Add(EMR_EXTTEXTOUTW, Payload()
                               .Rect(0, 0, 20, 10)
                               .U32(GM_COMPATIBLE)
                               .F32(1)
                               .F32(1)
                               .Pt(3, 4)
                               .U32(3)
                               .U32(76)
                               .U32(0)
                               .Rect(0, 0, 0, 0)
                               .U32(0)
                               .Utf16(u"\u00e9t\u00e9"));
    // The comment's data size is 28: 4 bytes of signature and two EMF+ records of 12 bytes each,
    // which have headers but no data.
    b.Add(EMR_GDICOMMENT, Payload()
                              .U32(28)
                              .U32(EMFPLUS_SIGNATURE)
                              .U16(0x4001)
                              .U16(1)
                              .U32(12)
                              .U32(0)
                              .U16(0x4002)
                              .U16(0)
                              .U32(12)
                              .U32(0));
    // The high bit marks a stock object, so the listing shows the remaining number, 7 for
    // BLACK_PEN, rather than a table index.
    b.Add(EMR_SELECTOBJECT, {0x80000000 | BLACK_PEN});
    // An unknown type, 0x9000 or 36864 in decimal, is listed by number and does not make the dump
    // fail.
    b.Add(0x9000, {7});
    const std::vector<std::uint8_t> emf = b.Build();
    std::string out;
    EXPECT_TRUE(DumpEmf(emf.data(), emf.size(), &out));
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 7u) << out;
    EXPECT_NE(lines[0].find("EMR_HEADER"), std::string::npos);
    EXPECT_NE(lines[0].find("nRecords=7"), std::string::npos);
    EXPECT_NE(lines[1].find(std::to_string(b.RecordOffset(1)) + "  EMR_POLYGON16"),
              std::string::npos);
    EXPECT_NE(lines[1].find("n=3 (0,0) (10,0) (-5,10)"), std::string::npos);
    EXPECT_NE(lines[2].find("ref=(3,4)"), std::string::npos);
    EXPECT_NE(lines[2].find("\"\xc3\xa9t\xc3\xa9\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("EMF+: Header(12) EndOfFile(12)"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("ih=stock:7"), std::string::npos);
    EXPECT_NE(lines[5].find("type=36864 (carried)"), std::string::npos);
    EXPECT_NE(lines[6].find("EMR_EOF"), std::string::npos);
}

// A damaged record is shown as skipped and the listing goes on; a broken frame ends it.
TEST(EmfDump, DamagedRecordIsSkippedAndBrokenFrameEndsTheListing) {
    EmfBuilder b;
    b.Add(EMR_SETMAPMODE, {MM_TEXT});
    // Claims 50 points but holds one. The record's own size is right, so the walk can still find
    // the next record.
    b.Add(EMR_POLYLINE, Payload().Rect(0, 0, 1, 1).U32(50).Pt(0, 0));
    b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    std::vector<std::uint8_t> emf = b.Build();
    std::string out;
    EXPECT_TRUE(DumpEmf(emf.data(), emf.size(), &out));
    auto lines = Lines(out);
    // Header, three records and the end record make five lines; the sixth is the count of skipped
    // records.
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_NE(lines[2].find("EMR_POLYLINE"), std::string::npos);
    EXPECT_NE(lines[2].find("! skipped: point count exceeds the record"), std::string::npos);
    EXPECT_NE(lines[3].find("EMR_SETMAPMODE                     12  8"), std::string::npos)
        << lines[3];
    EXPECT_NE(lines[4].find("EMR_EOF"), std::string::npos);
    EXPECT_EQ(lines[5], "1 damaged record skipped");

    // Sets the third record's size to 0. Without a usable size the next record cannot be found, so
    // the walk has to end here.
    Poke32(emf, b.RecordOffset(3) + 4, 0);
    // Emptied so that the count below covers the second listing alone.
    out.clear();
    EXPECT_FALSE(DumpEmf(emf.data(), emf.size(), &out));
    lines = Lines(out);
    // Header, map mode, the skipped polyline and the refusal. Neither the end record nor a closing
    // count follows.
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_NE(lines[3].find("refused at offset " + std::to_string(b.RecordOffset(3))),
              std::string::npos);
    EXPECT_NE(lines[3].find("record size below 8"), std::string::npos);
}

TEST(EmfDump, BrokenHeaderSaysWhy) {
    // The header claims far more bytes than the buffer has, so the dump fails, yet the output must
    // still hold the reason.
    std::vector<std::uint8_t> emf = EmfBuilder().NBytes(0x7FFFFFFF).Build();
    std::string out;
    EXPECT_FALSE(DumpEmf(emf.data(), emf.size(), &out));
    EXPECT_NE(out.find("nBytes larger than the buffer"), std::string::npos);
}

}  // namespace
}  // namespace kavo::emf
