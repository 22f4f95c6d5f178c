/*
 * Checks how the format of a metafile is told from its first bytes and how its name and size are
 * read from the header. The builders make small headers in memory, ReadInfo runs ReadFileInfo over
 * them through a VMemStream, and the tables compare the WMFInfo that comes back. Other tests cover
 * the stream position before and after a read, a failed allocation, and what a WMFInfo holds when
 * new and releases when destroyed.
 */
#include "load/file_info.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "boundary/result_codes.h"
#include "foundation/allocation.h"
#include "foundation/placeable_header.h"
#include "gtest/gtest.h"
#include "load/format_detect.h"
#include "stream/vmem_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, over bytes that must already exist: the vector is not grown. Signed coordinates
// arrive as their two's complement, so -44 is stored as D4 FF.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A 22-byte placeable header (and a little metafile after it), checksum right unless broken.
Bytes Placeable(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                std::uint16_t unitsPerInch, bool breakChecksum = false) {
    Bytes b(40, 0);
    Put32(b, 0, gen::kPlaceableKey);
    Put16(b, 6, left);
    Put16(b, 8, top);
    Put16(b, 10, right);
    Put16(b, 12, bottom);
    Put16(b, 14, unitsPerInch);
    // Taken after the fields above are in place, because it is computed from them; a later change
    // to one would make it stale. Flipping its lowest bit is enough for a mismatch.
    const std::uint16_t sum = gen::PlaceableChecksum(b.data());
    Put16(b, 20, breakChecksum ? sum ^ 1 : sum);
    Put32(b, 22, 0x00090001);
    return b;
}

// The first bytes of an EMF header record with the given bounds and frame.
Bytes Enhanced(std::array<std::int32_t, 4> bounds, std::array<std::int32_t, 4> frame,
               std::size_t length = 108) {
    // length cuts the buffer only; the size field still says 108. It must be at least 40, as
    // bounds and frame are written up to there without a check, while the signature is left out of
    // buffers below 44.
    Bytes b(length, 0);
    Put32(b, 0, 1);
    Put32(b, 4, 108);
    for (int i = 0; i < 4; ++i) Put32(b, 8 + 4 * i, bounds[i]);
    for (int i = 0; i < 4; ++i) Put32(b, 24 + 4 * i, frame[i]);
    if (length >= 44) Put32(b, 40, 0x464D4520);
    return b;
}

Bytes Truncated(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

struct Read {
    std::uint32_t result;
    glib::WMFInfo info;
};

// Takes its own copy of the bytes, since the stream wants a mutable buffer. That buffer is gone on
// return, so the caller may look only at what info itself holds.
std::unique_ptr<Read> ReadInfo(Bytes bytes) {
    auto r = std::make_unique<Read>();
    VMemStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    r->result = ReadFileInfo(&s, &r->info);
    return r;
}

TEST(FormatDetect, FirstFourBytesDecideAndThePositionStays) {
    struct Case {
        Bytes bytes;
        std::uint32_t format;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x09, 0x00, 0x55}, FORMAT_WMF},
        {{0x01, 0x00, 0x09, 0x00, 0x55}, FORMAT_WMF},
        {{0x02, 0x00, 0x09, 0x00, 0x55}, FORMAT_UNKNOWN},  // type word 2
        {{0x01, 0x00, 0x0A, 0x00, 0x55}, FORMAT_UNKNOWN},
        {{0xD7, 0xCD, 0xC6, 0x9A, 0x55}, FORMAT_APM},
        {{0x01, 0x00, 0x00, 0x00, 0x55}, FORMAT_EMF},
        {{0x01, 0x00, 0x00}, FORMAT_UNKNOWN},  // shorter than the key
        {{0x01}, FORMAT_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        Bytes bytes = c.bytes;
        VMemStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // The start, the middle and the end must all give the same answer: detection looks at the
        // front of the stream wherever it stands, then puts the position back.
        for (std::int32_t start : {0, 1, static_cast<std::int32_t>(bytes.size())}) {
            ASSERT_TRUE(s.Seek(start, 0));
            EXPECT_EQ(DetectFormat(&s), c.format);
            EXPECT_EQ(s.Tell(), start);
        }
    }
}

TEST(FileInfo, NamesAndSizesPerFormat) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t format;
        const char* name;
        std::int32_t width, height;
        double widthInches, heightInches;
    };
    // Width and height are whole 72nds of an inch. A placeable box of 1000 at 1440 per inch gives
    // 1000 * 72 / 1440 = 50, and its inches keep the exact 1000 / 1440. An EMF frame counts 2540
    // to the inch: 100 gives 2.83, cut to 2, and its inches come from the cut value, 2 / 72. The
    // widest frame spans 4294967295, more than 32-bit signed arithmetic can hold.
    const Case cases[] = {
        {"wmf", {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}, FORMAT_WMF, "Windows Metafile", 0, 0, 0, 0},
        {"unknown", {'G', 'I', 'F', '8', '9'}, FORMAT_UNKNOWN, "", 0, 0, 0, 0},
        {"short", {0x01, 0x00}, FORMAT_UNKNOWN, "", 0, 0, 0, 0},
        {"apm 1440 upi", Placeable(0, 0, 1440, 720, 1440), FORMAT_APM, "Aldus Metafile", 72, 36,
         1.0, 0.5},
        {"apm 0 upi counts as 72", Placeable(0, 0, 144, 72, 0), FORMAT_APM, "Aldus Metafile", 144,
         72, 2.0, 1.0},
        {"apm negative box", Placeable(100, 50, -44, 10, 72), FORMAT_APM, "Aldus Metafile", -144,
         -40, -2.0, -40 / 72.0},
        {"apm truncates toward zero", Placeable(0, 0, 1000, 1, 1440), FORMAT_APM, "Aldus Metafile",
         50, 0, 1000 / 1440.0, 1 / 1440.0},
        {"apm checksum broken", Placeable(0, 0, 1440, 720, 1440, true), FORMAT_APM,
         "Aldus Metafile", 0, 0, 0, 0},
        {"apm truncated header", Truncated(Placeable(0, 0, 1440, 720, 1440), 21), FORMAT_APM,
         "Aldus Metafile", 0, 0, 0, 0},
        {"emf frame", Enhanced({0, 0, 1, 1}, {0, 0, 2540, 1270}), FORMAT_EMF, "Enhanced Metafile",
         72, 36, 1.0, 0.5},
        {"emf small frame truncates", Enhanced({0, 0, 1, 1}, {0, 0, 100, 100}), FORMAT_EMF,
         "Enhanced Metafile", 2, 2, 2 / 72.0, 2 / 72.0},
        {"emf empty frame uses bounds", Enhanced({10, 20, 110, 70}, {5, 0, 5, 100}), FORMAT_EMF,
         "Enhanced Metafile", 100, 50, 100 / 72.0, 50 / 72.0},
        {"emf inverted frame uses bounds", Enhanced({0, 0, 30, 40}, {0, 100, 100, 0}), FORMAT_EMF,
         "Enhanced Metafile", 30, 40, 30 / 72.0, 40 / 72.0},
        {"emf widest frame", Enhanced({0, 0, 0, 0}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}),
         FORMAT_EMF, "Enhanced Metafile", 121747104, 121747104, 121747104 / 72.0, 121747104 / 72.0},
        {"emf of 99 bytes", Enhanced({0, 0, 9, 9}, {0, 0, 2540, 2540}, 99), FORMAT_EMF,
         "Enhanced Metafile", 0, 0, 0, 0},
        {"emf of exactly 100 bytes", Enhanced({0, 0, 9, 9}, {0, 0, 2540, 2540}, 100), FORMAT_EMF,
         "Enhanced Metafile", 72, 72, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = ReadInfo(c.bytes);
        // A damaged or unknown header is no error here: the answer stays RCOK and only the sizes
        // are left at 0.
        EXPECT_EQ(r->result, RCOK);
        EXPECT_EQ(r->info.formatId, c.format);
        ASSERT_NE(r->info.formatName, nullptr);
        EXPECT_STREQ(r->info.formatName, c.name);
        EXPECT_EQ(r->info.depth, 8u);
        EXPECT_EQ(r->info.width, c.width);
        EXPECT_EQ(r->info.height, c.height);
        EXPECT_DOUBLE_EQ(r->info.widthInches, c.widthInches);
        EXPECT_DOUBLE_EQ(r->info.heightInches, c.heightInches);
        EXPECT_EQ(r->info.resolutionX, 0.0);
        EXPECT_EQ(r->info.resolutionY, 0.0);
    }
}

TEST(FileInfo, NameThatCannotBeStoredAnswersBadi) {
    Bytes emf = Enhanced({0, 0, 1, 1}, {0, 0, 2540, 1270});
    VMemStream s(emf.data(), static_cast<std::uint32_t>(emf.size()));
    glib::WMFInfo info;
    // Armed after the stream is built and disarmed right after the call, so that it hits
    // ReadFileInfo alone. The same header is read without trouble in the table above, which leaves
    // the allocation as the cause of BADI.
    gen::fail_allocation_after(0);
    EXPECT_EQ(ReadFileInfo(&s, &info), BADI);
    gen::fail_allocation_after(-1);
    EXPECT_EQ(info.formatName, nullptr);
    EXPECT_EQ(info.formatId, FORMAT_UNKNOWN);  // nothing past the failure was written
}

TEST(FileInfo, HeaderReadersStartAtThePosition) {
    // Ten filler bytes put the header away from the front, so a reader that went back to 0 would
    // fail. The position ends at 10 + 22 = 32, just past the header, whereas DetectFormat restores
    // it.
    Bytes b(10, 0xEE);
    Bytes apm = Placeable(0, 0, 720, 720, 720);
    b.insert(b.end(), apm.begin(), apm.end());
    VMemStream s(b.data(), static_cast<std::uint32_t>(b.size()));
    ASSERT_TRUE(s.Seek(10, 0));
    glib::WMFInfo info;
    EXPECT_TRUE(ReadPlaceableInfo(&s, &info));
    EXPECT_EQ(info.width, 72);
    EXPECT_EQ(s.Tell(), 32);
}

TEST(Descriptors, ConstructorValuesIncludingTheHostsFields) {
    glib::WMFInfo info;
    EXPECT_EQ(info.formatId, 0xFFFFFFFFu);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.depth, 0u);
    EXPECT_EQ(info.hostWord0, 1u);
    EXPECT_EQ(info.resolutionX, 0.0);
    EXPECT_EQ(info.resolutionY, 0.0);
    EXPECT_EQ(info.hostWord1, 0);
    EXPECT_EQ(info.hostWord2, -1);
    EXPECT_EQ(info.hostByte0, 1);
    EXPECT_EQ(info.hostByte1, 0);
    EXPECT_EQ(info.hostByte2, 0);
    EXPECT_EQ(info.hostWord3, 8);
    EXPECT_EQ(info.hostWord4, 0u);
    EXPECT_EQ(info.formatName, nullptr);
    EXPECT_EQ(info.extraData, nullptr);
    EXPECT_EQ(info.hostWord5, 0u);
    EXPECT_EQ(info.widthInches, 0.0);
    EXPECT_EQ(info.heightInches, 0.0);

    // The destructor releases both owned blocks (the sanitizer build sees a leak otherwise).
    auto* owned = new glib::WMFInfo;
    // Both blocks come from gen::allocate because the destructor takes them over and frees them.
    owned->formatName = static_cast<char*>(gen::allocate(8));
    owned->extraData = gen::allocate(16);
    // Deleting through the base relies on its virtual destructor; without one the behaviour would
    // be undefined.
    glib::BaseFormatDesc* base = owned;
    delete base;
}

}  // namespace
