// The verdicts of `kavo check`: read or not, and for a file that is not read, the offset and
// record of the first fault; for a file that is read, the records the module skips and notes
// for what else it works around.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/placeable_header.h"
#include "platform/gdi.h"
#include "tests/support/corpus.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/hardening/wmf_bytes.h"
#include "tools/check_verdict.h"

namespace kavo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Placeable(const Bytes& wmf, bool goodChecksum) {
    Bytes out(22, 0);
    Poke32(out, 0, gen::kPlaceableKey);
    Poke16(out, 10, 1440);
    Poke16(out, 12, 720);
    Poke16(out, 14, 1440);
    const std::uint16_t sum = gen::PlaceableChecksum(out.data());
    Poke16(out, 20, goodChecksum ? sum : sum ^ 1);
    out.insert(out.end(), wmf.begin(), wmf.end());
    return out;
}

TEST(KavoCheck, VerdictsOfEachFormat) {
    EmfBuilder emf;
    emf.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    const std::uint32_t bad =
        emf.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000).Pt16(0, 0));
    const Bytes damagedEmf = emf.Build();
    EmfBuilder cut;
    cut.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    const std::uint32_t broken = cut.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10), 0);
    EmfBuilder good;
    good.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    const Bytes wmf = WmfBytes().Record(META_RECTANGLE, {9, 9, 0, 0}).Build();
    Bytes truncatedWmf = WmfBytes().Record(META_RECTANGLE, {9, 9, 0, 0}).Build();
    truncatedWmf.resize(18 + 8);  // the record's size says 14 bytes

    struct Case {
        const char* name;
        Bytes bytes;
        const char* format;
        bool read;
        std::int64_t offset;  // of the fault, or of the one skipped record; -1: neither
        const char* record;
        bool note;
    };
    const Case cases[] = {
        {"sound EMF", good.Build(), "emf", true, -1, "", false},
        {"EMF with a point count past its record", damagedEmf, "emf", true,
         std::int64_t(emf.RecordOffset(bad)), "EMR_POLYGON16", false},
        {"EMF with a record size of 0", cut.Build(), "emf", false,
         std::int64_t(cut.RecordOffset(broken)), "EMR_RECTANGLE", false},
        {"sound WMF", wmf, "wmf", true, -1, "", false},
        {"WMF record past the end", truncatedWmf, "wmf", false, 18, "META_RECTANGLE", false},
        {"WMF with a record the players skip",
         WmfBytes().Record(META_POLYGON, {0x7FFF, 0, 0}).Build(), "wmf", true, 18, "META_POLYGON",
         false},
        {"placeable WMF", Placeable(wmf, true), "apm", true, -1, "", false},
        {"placeable WMF with a wrong checksum", Placeable(wmf, false), "apm", true, -1, "", true},
        {"placeable WMF whose WMF is cut", Placeable(truncatedWmf, true), "apm", false, 22 + 18,
         "META_RECTANGLE", false},
        {"placeable header cut short", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, "apm", false, -1,
         "placeable header", false},
        {"not a metafile", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "unknown", false, -1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tool::Verdict v = tool::Check(c.bytes);
        EXPECT_EQ(v.format, c.format);
        EXPECT_EQ(v.good, c.read) << v.reason;
        EXPECT_EQ(!v.note.empty(), c.note) << v.note;
        const bool damaged = c.read && c.offset >= 0;
        EXPECT_EQ(v.Damaged(), damaged);
        if (damaged) {
            ASSERT_EQ(v.skipped.size(), 1u);
            EXPECT_EQ(v.skippedCount, 1u);
            EXPECT_EQ(std::int64_t(v.skipped[0].offset), c.offset);
            EXPECT_EQ(v.skipped[0].record, c.record);
            EXPECT_FALSE(v.skipped[0].reason.empty());
        } else if (c.offset >= 0) {
            EXPECT_TRUE(v.located);
            EXPECT_EQ(std::int64_t(v.offset), c.offset);
        }
        if (!damaged && *c.record) {
            EXPECT_EQ(v.record, c.record);
        }
        if (!c.read) {
            EXPECT_FALSE(v.reason.empty());
            EXPECT_TRUE(v.skipped.empty());
        }
    }
}

// Each skipped record is counted, with its index; the list stops at its bound, the count not.
TEST(KavoCheck, DamagedEmfListsItsSkippedRecordsUpToTheBound) {
    EmfBuilder b;
    b.Handles(2);
    const std::uint32_t first = b.Add(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | 0x7F});
    for (std::size_t i = 0; i < tool::kMaxListedSkips + 5; ++i) b.Add(EMR_SETBKMODE);
    const tool::Verdict v = tool::Check(b.Build());
    EXPECT_TRUE(v.good);
    EXPECT_EQ(v.skippedCount, tool::kMaxListedSkips + 6);
    ASSERT_EQ(v.skipped.size(), tool::kMaxListedSkips);
    EXPECT_EQ(v.skipped[0].index, first);
    EXPECT_EQ(v.skipped[0].offset, b.RecordOffset(first));
    EXPECT_EQ(v.skipped[0].reason, "stock object index unknown");
    EXPECT_EQ(v.skipped[1].index, first + 1);
    EXPECT_EQ(v.skipped[1].record, "EMR_SETBKMODE");
}

// Every corpus file that kavo does not read gets its first fault with its place (the EMF and WMF
// readers' own tests say which files they refuse and why).
TEST(KavoCheck, CorpusFilesGetTheirFirstFault) {
    const auto files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const auto& f : files) {
        const Bytes bytes = ReadFileBytes(f.path);
        const tool::Verdict v = tool::Check(bytes);
        if (!v.good) {
            EXPECT_FALSE(v.reason.empty()) << f.relative;
            if (v.format != "unknown") {
                EXPECT_TRUE(v.located) << f.relative;
            }
        }
    }
}

}  // namespace
}  // namespace kavo::test
