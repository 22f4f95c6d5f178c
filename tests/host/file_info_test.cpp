/*
 * Builds tiny metafiles byte by byte, has the loaded module inspect them through GetFileInfo, and
 * checks the result code and the descriptor handed back. The bytes reach the module as a temporary
 * file named by path or, once set, through the host's memory source, which makes the path
 * irrelevant. A null name goes with a miss or a failed allocation, while readable but unrecognised
 * data gets RCOK and an empty name.
 */
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <vector>

#include "foundation/placeable_header.h"
#include "gtest/gtest.h"
#include "tests/support/test_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first whatever the machine's own byte order, so 1440 (0x05A0) becomes A0 05.
// Indexing is unchecked: the buffer must already hold both bytes.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// The edges over 1440 units per inch give 1440/1440 = 1 inch and 720/1440 = 0.5 inch, which at 72
// per inch is the 72 by 36 the tests expect.
Bytes Apm1440By720() {
    Bytes b(40, 0);
    Put32(b, 0, gen::kPlaceableKey);
    Put16(b, 10, 1440);
    Put16(b, 12, 720);
    Put16(b, 14, 1440);
    // Computed from the bytes already in the buffer, so the key, bounds and units have to be
    // written first.
    Put16(b, 20, gen::PlaceableChecksum(b.data()));
    Put32(b, 22, 0x00090001);
    return b;
}

// Frame edges are in hundredths of a millimetre: 2540 is 25.4 mm, one inch, hence 72 wide, and
// 1270 gives 36 high.
Bytes EmfFrame2540By1270() {
    Bytes b(108, 0);
    Put32(b, 0, 1);
    Put32(b, 4, 108);
    Put32(b, 32, 2540);
    Put32(b, 36, 1270);
    Put32(b, 40, 0x464D4520);
    return b;
}

Bytes Truncated(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// A descriptor the host owns, deleted through its virtual destructor as a host does.
struct Info {
    ~Info() { delete static_cast<glib::BaseFormatDesc*>(info); }
    glib::WMFInfo* info = nullptr;
};

class FileInfo : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }
    kavo::test::LoadedModule module;
    kavo::test::TestHost host;
};

TEST_F(FileInfo, MissingFileAnswersMissAndStillHandsOverADescriptor) {
    Info out;
    EXPECT_EQ(module.GetFileInfo("/nonexistent/kavo/file.emf", &host.io, &out.info), MISS);
    ASSERT_NE(out.info, nullptr);
    EXPECT_EQ(out.info->formatId, FORMAT_UNKNOWN);
    EXPECT_EQ(out.info->formatName, nullptr);
}

TEST_F(FileInfo, FileAndMemoryGiveTheSameAnswerButOnlyAFileHasATime) {
    const Bytes apm = Apm1440By720();
    const std::string path = kavo::test::WriteTempFile("info.apm", apm);
    // Access time comes first, modification time second; they differ so that a mix-up would show
    // in modifiedTime below.
    utimbuf times{1600000000, 1500000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);

    Info fromFile;
    EXPECT_EQ(module.GetFileInfo(path.c_str(), &host.io, &fromFile.info), RCOK);
    host.UseMemorySource(apm);
    Info fromMemory;
    EXPECT_EQ(module.GetFileInfo("/nonexistent/ignored", &host.io, &fromMemory.info), RCOK);
    std::remove(path.c_str());

    for (const glib::WMFInfo* i : {fromFile.info, fromMemory.info}) {
        EXPECT_EQ(i->formatId, FORMAT_APM);
        EXPECT_STREQ(i->formatName, "Aldus Metafile");
        EXPECT_EQ(i->width, 72);
        EXPECT_EQ(i->height, 36);
        EXPECT_DOUBLE_EQ(i->widthInches, 1.0);
        EXPECT_DOUBLE_EQ(i->heightInches, 0.5);
        EXPECT_EQ(i->fileSize, apm.size());
        EXPECT_EQ(i->depth, 8u);
    }
    EXPECT_EQ(fromFile.info->modifiedTime, 1500000000u);
    EXPECT_EQ(fromMemory.info->modifiedTime, 0u);
    // Inspecting never writes to the host's I/O fields.
    EXPECT_EQ(host.io.memSize, apm.size());
}

TEST_F(FileInfo, FormatsThroughTheModule) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t format;
        const char* name;
        std::int32_t width, height;
    };
    // A cut header still names the format but yields no size: 99 bytes of EMF and 21 of APM both
    // report 0 by 0. Changing the leading 1 of the WMF bytes to 2 is enough to make them unknown.
    const Case cases[] = {
        {"emf", EmfFrame2540By1270(), FORMAT_EMF, "Enhanced Metafile", 72, 36},
        {"emf of 99 bytes", Truncated(EmfFrame2540By1270(), 99), FORMAT_EMF, "Enhanced Metafile", 0,
         0},
        {"wmf", {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}, FORMAT_WMF, "Windows Metafile", 0, 0},
        {"wmf type 2", {0x02, 0x00, 0x09, 0x00, 0x00, 0x03}, FORMAT_UNKNOWN, "", 0, 0},
        {"three bytes", {0x01, 0x00, 0x00}, FORMAT_UNKNOWN, "", 0, 0},
        {"apm header cut short", Truncated(Apm1440By720(), 21), FORMAT_APM, "Aldus Metafile", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the bytes of the case, so the sanitizer sees any read past them.
        host.UseMemorySource(c.bytes);
        Info out;
        EXPECT_EQ(module.GetFileInfo("", &host.io, &out.info), RCOK);
        ASSERT_NE(out.info, nullptr);
        EXPECT_EQ(out.info->formatId, c.format);
        ASSERT_NE(out.info->formatName, nullptr);
        EXPECT_STREQ(out.info->formatName, c.name);
        EXPECT_EQ(out.info->width, c.width);
        EXPECT_EQ(out.info->height, c.height);
        EXPECT_EQ(out.info->fileSize, c.bytes.size());
    }
}

TEST_F(FileInfo, UnknownFileOnDiskIsRcokWithAnEmptyName) {
    const std::string path = kavo::test::WriteTempFile("unknown.bin", {'h', 'e', 'l', 'l', 'o'});
    Info out;
    EXPECT_EQ(module.GetFileInfo(path.c_str(), &host.io, &out.info), RCOK);
    std::remove(path.c_str());
    EXPECT_EQ(out.info->formatId, FORMAT_UNKNOWN);
    EXPECT_STREQ(out.info->formatName, "");
    EXPECT_EQ(out.info->fileSize, 5u);
}

// Out of memory inside the module, at each of its allocations in turn: the descriptor, the
// stream object, the name.
TEST(FileInfoOutOfMemory, EachAllocationFailsWithItsAnswer) {
    kavo::test::TestHooksModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    kavo::test::TestHost host;
    host.UseMemorySource(EmfFrame2540By1270());
    // The field after is how many allocations succeed before one fails: at 0 there is no
    // descriptor to return, at 1 it exists without a stream, at 2 only the name is lacking.
    struct Case {
        long after;
        std::uint32_t result;
        bool descriptor;
    };
    for (const Case& c : {Case{0, BADI, false}, Case{1, MISS, true}, Case{2, BADI, true}}) {
        SCOPED_TRACE(c.after);
        Info out;
        module.FailAllocationAfter(c.after);
        EXPECT_EQ(module.GetFileInfo("", &host.io, &out.info), c.result);
        module.ResetAllocationFailure();
        EXPECT_EQ(out.info != nullptr, c.descriptor);
        if (out.info) {
            EXPECT_EQ(out.info->formatName, nullptr);
        }
    }
    // The same host and source answer normally once allocation works again, so the failures left
    // no lasting state.
    Info fine;
    EXPECT_EQ(module.GetFileInfo("", &host.io, &fine.info), RCOK);
}

}  // namespace
