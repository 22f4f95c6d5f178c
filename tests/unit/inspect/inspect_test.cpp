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
        EXPECT_EQ(f.name, "EMR_POLYGON16");
        EXPECT_EQ(f.reason, "point count exceeds the record");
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
    EXPECT_EQ(refused.fault.reason, "record size below 8");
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
        EXPECT_EQ(in.fault.name, inspect::WmfRecordName(c.function));
        EXPECT_FALSE(in.fault.reason.empty());
    }
}

// The C calls that the wrappers above stand on: what a caller in C hears that the wrappers fold.

TEST(KavoInspectEmf, HearsEverySkippedRecordInFileOrderBeyondTheListedOnes) {
    EmfBuilder emf;
    const std::size_t damaged = inspect::kMaxListedSkips + 20;
    for (std::size_t i = 0; i < damaged; ++i)
        emf.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000));
    const Bytes bytes = emf.Build();
    std::vector<KAVO_RECORD_FAULT> heard;
    const auto keep = [](void* context, const KAVO_RECORD_FAULT* f) {
        static_cast<std::vector<KAVO_RECORD_FAULT>*>(context)->push_back(*f);
    };
    KAVO_INSPECTION c{};
    ASSERT_TRUE(KavoInspectEmf(bytes.data(), bytes.size(), &c, keep, &heard));
    EXPECT_EQ(c.skippedCount, damaged);
    ASSERT_EQ(heard.size(), damaged);
    for (std::uint32_t i = 0; i < damaged; ++i) {
        EXPECT_EQ(heard[i].index, i + 1);
        EXPECT_EQ(heard[i].offset, emf.RecordOffset(i + 1));
        EXPECT_STREQ(heard[i].name, "EMR_POLYGON16");
    }
    EXPECT_EQ(c.fault.offset, heard[0].offset);

    // The C++ wrapper lists the first ones of them, the same.
    const Inspection in = inspect::InspectEmf(bytes.data(), bytes.size());
    EXPECT_EQ(in.skippedCount, damaged);
    ASSERT_EQ(in.skipped.size(), inspect::kMaxListedSkips);
    EXPECT_EQ(in.skipped.back().offset, heard[inspect::kMaxListedSkips - 1].offset);
}

TEST(KavoInspectionCalls, NullBytesOutsAndCallbacksAreHarmless) {
    EmfBuilder emf;
    emf.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000));  // one to skip
    const Bytes sound = emf.Build();
    const Bytes wmf = WmfBuilder().Rectangle(0, 0, 10, 10).Build();
    // Null bytes with a size: nothing is read, whatever the size says.
    EXPECT_FALSE(KavoInspectEmf(nullptr, 4096, nullptr, nullptr, nullptr));
    EXPECT_FALSE(KavoInspectWmf(nullptr, 4096, nullptr, nullptr, nullptr));
    EXPECT_EQ(KavoListRecords(nullptr, 4096, nullptr, nullptr), 0u);
    EXPECT_FALSE(KavoDumpMetafile(nullptr, 4096, nullptr, nullptr));
    // No out and no callbacks: the answers still come.
    EXPECT_TRUE(KavoInspectEmf(sound.data(), sound.size(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(KavoInspectWmf(wmf.data(), wmf.size(), nullptr, nullptr, nullptr));
    EXPECT_EQ(KavoListRecords(sound.data(), sound.size(), nullptr, nullptr), 3u);  // with EMR_EOF
    EXPECT_EQ(KavoListRecords(wmf.data(), wmf.size(), nullptr, nullptr), 1u);  // META_EOF ends it
    EXPECT_TRUE(KavoDumpMetafile(sound.data(), sound.size(), nullptr, nullptr));
}

TEST(KavoDumpMetafile, HearsEachLineWholeWithItsNewline) {
    EmfBuilder emf;
    emf.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    emf.Add(EMR_POLYGON16, Payload().Rect(0, 0, 9, 9).U32(1000));
    const Bytes bytes = emf.Build();
    std::vector<std::string> lines;
    const auto keep = [](void* context, const char* line, std::size_t length) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
    };
    ASSERT_TRUE(KavoDumpMetafile(bytes.data(), bytes.size(), keep, &lines));
    ASSERT_GE(lines.size(), 4u);  // a line per record at least
    std::size_t records = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        if (line.find("EMR_") != std::string::npos) ++records;
    }
    EXPECT_EQ(records, 4u);
}

TEST(KavoRecordNames, NullForTypesTheFormatsDoNotDefine) {
    EXPECT_STREQ(KavoEmfRecordName(EMR_POLYGON16), "EMR_POLYGON16");
    EXPECT_EQ(KavoEmfRecordName(0), nullptr);
    EXPECT_STREQ(KavoWmfRecordName(META_RECTANGLE), "META_RECTANGLE");
    EXPECT_EQ(KavoWmfRecordName(0x7777), nullptr);
    EXPECT_STREQ(inspect::WmfRecordName(0x7777), "unknown");  // as the listings print it
}

}  // namespace
}  // namespace kavo::test
