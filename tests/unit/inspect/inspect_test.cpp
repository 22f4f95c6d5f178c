// The platform's inspection calls, as a tool sees them. The verdicts built on them are tested
// with `kavo check` (tests/unit/hardening/check_test.cpp); here, what only the calls say: which
// reader lists which bytes, and the place of a fault.
#include "platform/inspect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "tests/support/emf_builder.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

using inspect::DumpMetafile;
using inspect::Inspection;

TEST(DumpMetafile, EachFormatIsListedByItsOwnReader) {
    EmfBuilder emf;
    emf.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    const Bytes wmf = WmfBuilder().Rectangle(0, 0, 10, 10).Build();
    Bytes cutWmf = wmf;
    cutWmf.resize(18 + 8);  // inside the rectangle record
    struct Case {
        const char* name;
        Bytes bytes;
        bool sound;
        const char* firstLine;  // how the listing begins
        const char* holds;      // a line further on
    };
    const Case cases[] = {
        {"EMF", emf.Build(), true, "       0  EMR_HEADER", "EMR_RECTANGLE"},
        {"WMF", wmf, true, "header: type=1", "META_RECTANGLE"},
        {"placeable WMF", Placeable(wmf, 0, 0, 10, 10, 96), true, "placeable: ", "META_RECTANGLE"},
        {"placeable WMF, checksum wrong", Placeable(wmf, 0, 0, 10, 10, 96, 0), false,
         "placeable: ", "META_RECTANGLE"},
        {"WMF cut inside a record", cutWmf, false, "header: type=1", ""},
        {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a'}, false, "not a metafile\n", ""},
        {"nothing", Bytes{}, false, "not a metafile\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "before\n";
        EXPECT_EQ(DumpMetafile(c.bytes.data(), c.bytes.size(), &out), c.sound) << out;
        // The listing is appended: what the caller had stays in front.
        ASSERT_EQ(out.rfind("before\n", 0), 0u);
        EXPECT_EQ(out.compare(7, std::strlen(c.firstLine), c.firstLine), 0) << out;
        EXPECT_NE(out.find(c.holds), std::string::npos) << out;
    }
}

TEST(InspectEmf, FaultNamesTheRecordItsIndexAndOffset) {
    EmfBuilder good;
    good.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    good.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 20, 20));
    const Bytes sound = good.Build();
    const Inspection ok = inspect::InspectEmf(sound.data(), sound.size());
    EXPECT_TRUE(ok.sound);
    EXPECT_FALSE(ok.faulted);
    EXPECT_EQ(ok.records, 4u);  // the header, two rectangles and EMR_EOF

    // A record whose content fails its check: the file stands, the record is listed as skipped.
    EmfBuilder emf;
    emf.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    const std::uint32_t bad = emf.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000));
    const Bytes damaged = emf.Build();
    const Inspection in = inspect::InspectEmf(damaged.data(), damaged.size());
    EXPECT_TRUE(in.sound);
    EXPECT_EQ(in.records, 4u);
    ASSERT_EQ(in.skippedCount, 1u);
    ASSERT_EQ(in.skipped.size(), 1u);
    ASSERT_TRUE(in.faulted);
    for (const inspect::Fault& f : {in.fault, in.skipped[0]}) {
        EXPECT_TRUE(f.hasIndex);
        EXPECT_FALSE(f.inHeader);
        EXPECT_EQ(f.index, bad);
        EXPECT_EQ(f.offset, emf.RecordOffset(bad));
        EXPECT_EQ(f.type, std::uint32_t{EMR_POLYGON16});
        EXPECT_STREQ(f.reason, "point count exceeds the record");
    }
    EXPECT_STREQ(inspect::EmfRecordName(in.fault.type), "EMR_POLYGON16");
    EXPECT_EQ(inspect::EmfRecordName(0x7FFF0000), nullptr);

    // A broken frame after it: the file is refused there, and nothing is listed as skipped.
    EmfBuilder cut;
    cut.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000));
    const std::uint32_t broken = cut.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10), 0);
    const Bytes refusedBytes = cut.Build();
    const Inspection refused = inspect::InspectEmf(refusedBytes.data(), refusedBytes.size());
    EXPECT_FALSE(refused.sound);
    ASSERT_TRUE(refused.faulted);
    EXPECT_EQ(refused.fault.index, broken);
    EXPECT_EQ(refused.fault.offset, cut.RecordOffset(broken));
    EXPECT_STREQ(refused.fault.reason, "record size below 8");
    EXPECT_EQ(refused.skippedCount, 0u);
    EXPECT_TRUE(refused.skipped.empty());
}

TEST(InspectWmf, HeaderFaultsRecordFaultsAndSkippedRecords) {
    const Bytes sound = WmfBuilder().Rectangle(0, 0, 10, 10).Build();
    Bytes badHeader = sound;
    badHeader[2] = 8;  // mtHeaderSize
    Bytes cut = sound;
    cut.resize(18 + 8);
    // A polygon whose point count runs past its record: the players skip it.
    const Bytes skipped = WmfBuilder().Words(META_POLYGON, {0x7FFF, 0, 0}).Build();
    struct Case {
        const char* name;
        Bytes bytes;
        bool sound;
        bool faulted;
        bool inHeader;
        std::uint64_t offset;
        std::uint16_t function;
    };
    const Case cases[] = {
        {"sound", sound, true, false, false, 0, 0},
        {"header size wrong", badHeader, false, true, true, 0, 0},
        {"record past the end", cut, false, true, false, 18, META_RECTANGLE},
        {"record the players skip", skipped, true, true, false, 18, META_POLYGON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Inspection in = inspect::InspectWmf(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(in.sound, c.sound);
        EXPECT_EQ(in.faulted, c.faulted);
        EXPECT_FALSE(in.fault.hasIndex);
        if (c.sound) {
            EXPECT_EQ(in.records, 1u);
        }
        EXPECT_EQ(in.skippedCount, c.sound && c.faulted ? 1u : 0u);
        if (!c.faulted) continue;
        EXPECT_EQ(in.fault.inHeader, c.inHeader);
        if (c.inHeader) continue;
        EXPECT_EQ(in.fault.offset, c.offset);
        EXPECT_EQ(in.fault.type, c.function);
        EXPECT_STREQ(inspect::WmfRecordName(c.function),
                     c.function == META_POLYGON ? "META_POLYGON" : "META_RECTANGLE");
        EXPECT_NE(in.fault.reason, nullptr);
    }
}

}  // namespace
}  // namespace kavo::test
