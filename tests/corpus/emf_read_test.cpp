// Every EMF of the corpus is read by SetEnhMetaFileBits, or refused for a reason written here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/emf/emf_dump.h"
#include "platform/emf/emf_reader.h"
#include "platform/gdi.h"
#include "tests/support/corpus.h"

namespace {

// The files that are refused, with the frame fault the reader reports. They are marked
// malformed in the manifest.
const std::map<std::string, std::string> kRefused = {
    {"apache-poi/spreadsheet/61294.emf", "record size not a multiple of 4"},
    {"hughbe-EmfReader/LibreOffice/core/LibreOffice_37281_reduced.emf",
     "nBytes larger than the buffer"},  // the file is cut at 5776 of 137168 bytes
    {"libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215338.emf",
     "header record runs past nBytes"},
    {"libemf2svg/emf-corrupted/bad_corrupted_2014-12-13-132605.emf",
     "second EMR_HEADER"},  // after an EMR_SETICMMODE of 8 bytes, which alone would be skipped
    {"libemf2svg/emf-corrupted/bad_corrupted_2016-02-02-220639.emf",
     "nBytes larger than the buffer"},
    {"libemf2svg/emf-corrupted/bad_corrupted_2017-02-11-230400.emf",
     "nBytes larger than the buffer"},
};

// The files that are read with records skipped, with the first skipped record's offset and
// reason: the fuzzed set of libemf2svg whose record frames walk cleanly but whose records lie
// about their content; a reader that used those records would read past them.
struct Damaged {
    std::uint32_t offset;
    const char* reason;
};
const std::map<std::string, Damaged> kDamaged = {
    {"libemf2svg/emf-corrupted/bad_corrupted_2014-12-02-215425.emf",
     {1644, "point count above the engine's limit"}},  // EMR_POLYLINE16 of 2499805189 points
    {"libemf2svg/emf-corrupted/bad_corrupted_2014-12-07-235709.emf",
     {103240, "text string exceeds the record"}},  // EMR_EXTTEXTOUTW of 0x80000003 characters
    {"libemf2svg/emf-corrupted/bad_corrupted_2014-12-09-002112.emf",
     {917996, "record smaller than its fixed part"}},  // EMR_EXTTEXTOUTA of 12 bytes
    {"libemf2svg/emf-corrupted/bad_corrupted_2014-12-13-105759.emf",
     {99368, "record smaller than its fixed part"}},  // EMR_EXTCREATEFONTINDIRECTW of 12 bytes
    {"libemf2svg/emf-corrupted/bad_corrupted_2017-05-12-074000.emf",
     {440, "record smaller than its fixed part"}},  // EMR_EXTTEXTOUTW of 12 bytes
};

TEST(CorpusEmf, EachFileIsReadOrRefusedForItsReason) {
    const auto files = kavo::test::CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int read = 0, refused = 0, damaged = 0;
    for (const auto& f : files) {
        if (f.kind != "emf") continue;
        SCOPED_TRACE(f.relative);
        const auto bytes = kavo::test::ReadFileBytes(f.path);
        ASSERT_FALSE(bytes.empty());
        // An exact-size heap copy: a read past the file is a sanitizer report.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());

        kavo::emf::Fault fault;
        kavo::emf::SkipList skipped;
        const bool valid =
            kavo::emf::ValidateEmf(exact.get(), bytes.size(), &fault, nullptr, &skipped);
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), exact.get());
        EXPECT_EQ(valid, h != nullptr);
        const auto expected = kRefused.find(f.relative);
        const auto expectedSkip = kDamaged.find(f.relative);
        if (expected != kRefused.end()) {
            EXPECT_FALSE(valid);
            if (!valid) {
                EXPECT_EQ(fault.reason, expected->second);
            }
        } else {
            EXPECT_TRUE(valid) << "refused at " << fault.offset << " (record " << fault.index
                               << ", type " << fault.type << "): " << fault.reason;
            if (expectedSkip == kDamaged.end()) {
                EXPECT_TRUE(skipped.empty()) << "record at " << skipped[0] << " skipped";
                EXPECT_NE(f.malformed, "yes") << "a malformed file was read whole";
            } else {
                ASSERT_FALSE(skipped.empty());
                EXPECT_EQ(skipped[0], expectedSkip->second.offset);
                kavo::emf::EmfReader reader(exact.get(), bytes.size());
                kavo::emf::Record r;
                while (reader.Next(&r) && r.skip == nullptr) {
                }
                EXPECT_STREQ(r.skip, expectedSkip->second.reason);
                ++damaged;
            }
        }
        if (h) {
            ++read;
            std::vector<std::uint8_t> out(GetEnhMetaFileBits(h, 0, nullptr));
            ASSERT_EQ(GetEnhMetaFileBits(h, out.size(), out.data()), out.size());
            // The picture is the file's first nBytes bytes, damaged records and all.
            ASSERT_LE(out.size(), bytes.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
            EXPECT_GE(GetEnhMetaFileHeader(h, 0, nullptr), 88u);
            EXPECT_TRUE(DeleteEnhMetaFile(h));
        } else {
            ++refused;
        }
        // The listing goes through every file, sound or not.
        std::string listing;
        EXPECT_EQ(kavo::emf::DumpEmf(exact.get(), bytes.size(), &listing), valid);
        EXPECT_FALSE(listing.empty());
    }
    EXPECT_EQ(refused, static_cast<int>(kRefused.size()));
    EXPECT_EQ(damaged, static_cast<int>(kDamaged.size()));
    std::printf("corpus EMF: %d read (%d with records skipped), %d refused\n", read, damaged,
                refused);
}

}  // namespace
