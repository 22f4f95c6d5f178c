// The WMF reader and catalogue: what is refused, what is tolerated, and the first fault.
#include "platform/wmf/wmf_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_catalogue.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

using wmf::CheckWmf;

// Layout used by the truncation cases: an 18-byte header, the map mode record at 18 (8 bytes), the
// rectangle at 26 (14 bytes) and META_EOF at 40 (6 bytes), 46 bytes in all.
Bytes Simple() {
    return WmfBuilder().SetMapMode(MM_ANISOTROPIC).Rectangle(0, 0, 100, 50).Build();
}

// Copies `b` into an exactly sized heap block, so that ASan sees any read past its end.
struct Exact {
    // An empty input still gets a one-byte block, with n left at 0. The copy is skipped then,
    // because an empty Bytes may have a null data() and memcpy must not be given one.
    explicit Exact(const Bytes& b) : p(new std::uint8_t[b.size() ? b.size() : 1]), n(b.size()) {
        if (n) std::memcpy(p, b.data(), n);
    }
    // The instance owns its block, so the loops make one as a local per case and pass on just p
    // and n. The pointer must not be used after the loop body ends.
    ~Exact() { delete[] p; }
    std::uint8_t* p;
    std::size_t n;
};

struct Malformed {
    const char* name;
    Bytes bytes;
    const char* reason;  // the first fault
};

TEST(WmfReader, RefusesBrokenHeadersAndFrames) {
    Bytes good = Simple();
    // The prefix keeps the original mtSize, so a cut file also claims more words than it has. n
    // must not exceed good.size().
    auto truncated = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
    // The damaged record starts at 26 and really takes 7 words: 3 of frame and 4 of parameters.
    // With the 3-word META_EOF behind it, 10 words remain, so a declared size of 11 is the
    // smallest that leaves the file. For 0xFFFFFFFF, a 32-bit sum of offset and byte size would
    // wrap round to 24 and seem to fit.
    auto withSize = [](std::uint32_t words) {
        return WmfBuilder().SetMapMode(1).WithSize(words, META_RECTANGLE, Bytes(8, 0)).Build();
    };
    // The expected reasons also fix the order of the checks. The cuts at 36 and 29 bytes leave the
    // file shorter than mtSize too, yet the fault in the record or its frame is the one reported.
    // Only the cut at 26, exactly between two records, gets as far as the size complaint.
    const Malformed cases[] = {
        {"empty", {}, "shorter than the metafile header"},
        {"half a header", truncated(10), "shorter than the metafile header"},
        {"type 3", WmfBuilder().Build({.type = 3}), "metafile type not 1 or 2"},
        {"header size 10", WmfBuilder().Build({.headerSize = 10}),
         "metafile header size not 9 words"},
        {"version 0x200", WmfBuilder().Build({.version = 0x200}),
         "metafile version not 0x100 or 0x300"},
        {"record size 0", withSize(0), "record size below 3 words"},
        {"record size 1", withSize(1), "record size below 3 words"},
        {"record size 2", withSize(2), "record size below 3 words"},
        {"record size huge", withSize(0xFFFFFFFFu), "record past the end of the file"},
        {"record just past the end", withSize(3 + 4 + 4), "record past the end of the file"},
        {"cut inside a record", truncated(good.size() - 10), "record past the end of the file"},
        {"cut inside a frame", truncated(18 + 8 + 3), "record frame truncated"},
        {"cut after a record, size says more", truncated(18 + 8),
         "file shorter than its header says"},
    };
    for (const auto& c : cases) {
        Exact e(c.bytes);
        wmf::WmfCheck check = CheckWmf(e.p, e.n);
        EXPECT_FALSE(check.ok) << c.name;
        ASSERT_NE(check.fault.reason, nullptr) << c.name;
        EXPECT_STREQ(check.fault.reason, c.reason) << c.name;
        // The public entry point must refuse the same bytes as the checker, so that the two cannot
        // drift apart.
        EXPECT_EQ(SetMetaFileBitsEx(UINT(e.n), e.p), nullptr) << c.name;
    }
}

TEST(WmfReader, FaultNamesOffsetAndFunction) {
    // The map mode record fills bytes 18 to 25, so the broken one starts at 26. Its function word
    // is still reported although its size of 1 word is too small to cover the frame.
    Bytes b = WmfBuilder().SetMapMode(1).WithSize(1, META_LINETO, {}).Build();
    wmf::WmfCheck check = CheckWmf(b.data(), b.size());
    EXPECT_EQ(check.fault.offset, 18u + 8u);
    EXPECT_EQ(check.fault.function, META_LINETO);
}

TEST(WmfReader, ToleratesWhatRealFilesDo) {
    Bytes noEof = WmfBuilder().Rectangle(0, 0, 10, 10).Build({.omitEof = true});
    Bytes trailing = Simple();
    // Seven bytes make the total odd, so the tail is not even a whole number of words.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7});
    Bytes countsPlaceable = WmfBuilder().Rectangle(0, 0, 10, 10).Build();
    // mtSize sits at byte 6 and counts words. The file has 38 bytes, and adding the 22 of a
    // placeable header gives 60, so 30 words are declared where 19 exist. That gap is wider than
    // the one refused for the file cut at 26 bytes; here, however, the walk reaches META_EOF.
    engine::Put32(countsPlaceable.data() + 6, std::uint32_t((countsPlaceable.size() + 22) / 2));
    Bytes junkAfterEof = Simple();
    // Read as a frame, these bytes declare 0x7FFFFFFF words, which would be fatal. The case passes
    // only if the walk stops at the first META_EOF.
    junkAfterEof.insert(junkAfterEof.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00});
    const struct {
        const char* name;
        Bytes bytes;
        bool eof;
    } cases[] = {
        {"no META_EOF at the very end", noEof, false},
        {"bytes after META_EOF", trailing, true},
        {"mtSize counts the placeable header", countsPlaceable, true},
        {"a broken frame after META_EOF", junkAfterEof, true},
        {"mtMaxRecord and mtNoObjects wrong",
         WmfBuilder().CreatePen(0, 1, 0).Build({.noObjects = 0, .maxRecord = 1}), true},
        {"disk metafile, version 0x100", WmfBuilder().Build({.type = 2, .version = 0x100}), true},
    };
    for (const auto& c : cases) {
        Exact e(c.bytes);
        wmf::WmfCheck check = CheckWmf(e.p, e.n);
        EXPECT_TRUE(check.ok) << c.name << ": " << (check.fault.reason ? check.fault.reason : "");
        // A missing META_EOF is accepted but stays visible to the caller through sawEof.
        EXPECT_EQ(check.sawEof, c.eof) << c.name;
        HMETAFILE h = SetMetaFileBitsEx(UINT(e.n), e.p);
        EXPECT_NE(h, nullptr) << c.name;
        DeleteMetaFile(h);
    }
}

TEST(WmfReader, ContentFaultsAreNotedButNotFatal) {
    Bytes pointsPast;
    // This unqualified Put16 appends to the buffer, unlike engine::Put16 and engine::Put32 further
    // down, which overwrite bytes in place.
    Put16(pointsPast, 100);  // 100 points in a record that holds 2
    for (int i = 0; i < 8; ++i) Put16(pointsPast, i);
    Bytes polyCountsPast;
    // Three polygons of 2, 2 and 200 points need 204 points, but only 8 follow. The first two
    // would fit, so the counts have to be taken together.
    Put16(polyCountsPast, 3);
    Put16(polyCountsPast, 2);
    Put16(polyCountsPast, 2);
    Put16(polyCountsPast, 200);
    for (int i = 0; i < 16; ++i) Put16(polyCountsPast, i);
    Bytes textPast;
    // The string claims 40 bytes while 6 follow, and the last 4 of those are the two coordinates.
    Put16(textPast, 40);
    textPast.insert(textPast.end(), {'a', 'b', 0, 0, 0, 0});
    Bytes extTextRect;  // ETO_OPAQUE without its rectangle
    // The string length is 0 and the four fixed words are complete, so the absent rectangle is the
    // only thing that can be reported.
    for (int v : {10, 10, 0, 2}) Put16(extTextRect, v);
    Bytes escapePast;
    Put16(escapePast, MFCOMMENT);
    Put16(escapePast, 500);
    escapePast.insert(escapePast.end(), 10, 0);
    Bytes paletteCount;
    Put16(paletteCount, 0x300);
    // Ten entries of 4 bytes need 40 bytes; one entry is stored.
    Put16(paletteCount, 10);
    Put32(paletteCount, 0);
    Bytes regionScans;  // two scans declared, one there
    // The sixth of these 11 words is the scan count. The scan after them takes 6 words: its
    // coordinate count, top, bottom, one left and right pair, and the count again.
    for (int v : {0, 6, 0, 0, 0, 2, 0, 0, 0, 0, 0}) Put16(regionScans, v);
    for (int v : {2, 0, 10, 0, 10, 2}) Put16(regionScans, v);
    Bytes regionOdd;
    for (int v : {0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0}) Put16(regionOdd, v);
    // This scan is stored in full, so no length check can catch it. Three coordinates cannot form
    // left and right pairs, and that alone is the fault.
    for (int v : {3, 0, 10, 0, 10, 5, 3}) Put16(regionOdd, v);
    Bytes objectIndex;
    Put16(objectIndex, 0xFFFF);

    const struct {
        WORD function;
        Bytes params;
        const char* reason;
    } cases[] = {
        {META_POLYGON, pointsPast, "points past the record"},
        {META_POLYLINE, {}, "record shorter than its fields"},
        {META_POLYPOLYGON, polyCountsPast, "points past the record"},
        {META_TEXTOUT, textPast, "string past the record"},
        {META_EXTTEXTOUT, extTextRect, "text rectangle past the record"},
        {META_ESCAPE, escapePast, "escape data past the record"},
        {META_CREATEPALETTE, paletteCount, "palette entries past the record"},
        {META_CREATEREGION, regionScans, "region scans past the record"},
        {META_CREATEREGION, regionOdd, "region scan with an odd coordinate count"},
        {META_SELECTOBJECT, objectIndex, "object index out of range"},
        {META_RECTANGLE, Bytes(6, 0), "record shorter than its fields"},
        {META_CREATEFONTINDIRECT, Bytes(16, 0), "record shorter than its fields"},
    };
    for (const auto& c : cases) {
        // The sound rectangle behind the faulty record shows whether the walk goes on after a
        // content fault.
        Bytes b = WmfBuilder().Params(c.function, c.params).Rectangle(0, 0, 5, 5).Build();
        Exact e(b);
        wmf::WmfCheck check = CheckWmf(e.p, e.n);
        EXPECT_TRUE(check.ok) << wmf::RecordName(c.function);
        ASSERT_NE(check.fault.reason, nullptr) << wmf::RecordName(c.function);
        EXPECT_STREQ(check.fault.reason, c.reason) << wmf::RecordName(c.function);
        EXPECT_EQ(check.fault.offset, 18u);
        // Both records are counted, the faulty one included; META_EOF is not.
        EXPECT_EQ(check.records, 2u);
    }
}

// Every bitmap form, good and broken: the DIB header forms, colour tables, bit sizes, the old
// device-dependent Bitmap16 and the forms without a bitmap.
TEST(WmfReader, ChecksBitmapRecords) {
    // The rectangles stay 4 by 4 whatever the bitmap's size, and sound cases with smaller bitmaps
    // pass, so a source rectangle larger than the bitmap is no content fault.
    auto stretchDib = [](const Bytes& dib) {
        return WmfBuilder().StretchDib(0, 0, 4, 4, 0, 0, 4, 4, dib).Build();
    };
    Bytes shortBits = MakeDib(4, 4, 24);
    shortBits.resize(shortBits.size() - 2);  // records are whole words
    Bytes hugeWidth = MakeDib(4, 4, 8);
    engine::Put32(hugeWidth.data() + 4, 0x7FFFFFFF);
    Bytes tooManyColours = MakeDib(2, 2, 1);
    // Offset 32 is biClrUsed. With 3 colours the sound file would need 40 + 12 + 8 = 60 bytes, but
    // the table still holds 2, so only 56 are there and the bits come out 4 bytes short.
    engine::Put32(tooManyColours.data() + 32, 3);
    Bytes badHeader = MakeDib(2, 2, 8);
    engine::Put32(badHeader.data(), 20);
    Bytes badDepth = MakeDib(2, 2, 8);
    engine::Put16(badDepth.data() + 14, 7);
    Bytes rleNoSize = MakeDib(2, 2, 8);
    // The length of RLE data does not follow from width and height, so biSizeImage at offset 20
    // must give it; zero leaves the bits without a known end.
    engine::Put32(rleNoSize.data() + 16, BI_RLE8);
    engine::Put32(rleNoSize.data() + 20, 0);
    Bytes zeroHeight = MakeDib(2, 2, 8);
    // Only zero is refused here: a negative height means a top-down bitmap and appears among the
    // sound cases.
    engine::Put32(zeroHeight.data() + 8, 0);
    Bytes oneScan = MakeDib(2, 4, 32);
    // Together with a scan count of 1 this is enough, because the record has to hold the scans it
    // declares and not all 4 rows of the header's height.
    oneScan.resize(oneScan.size() - 24);  // 1 row of 8 bytes left
    Bytes coreShort = MakeCoreDib(3, 3, 4);
    coreShort.resize(coreShort.size() - 2);

    // For Bitmap16 the rows are padded to words: 16 pixels at 1 bit take 2 bytes, so 2 rows fit
    // the 4 bytes given and 3 rows need 6.
    const struct {
        const char* name;
        Bytes file;
        const char* reason;  // null: sound
    } cases[] = {
        {"24-bit DIB", stretchDib(MakeDib(4, 4, 24)), nullptr},
        {"top-down 8-bit DIB", stretchDib(MakeDib(3, -2, 8)), nullptr},
        {"core header DIB", stretchDib(MakeCoreDib(3, 3, 4)), nullptr},
        {"bits two bytes short", stretchDib(shortBits),
         "bitmap bits shorter than the bitmap needs"},
        {"width beyond the engine's limit", stretchDib(hugeWidth),
         "bitmap dimensions above the engine's limit"},
        // A table longer than the depth can index holds all its entries: the bits follow them.
        {"1-bit DIB with 3 colours stored", stretchDib(MakeDib(2, 2, 1, 3)), nullptr},
        {"1-bit DIB declaring 3 colours, storing 2", stretchDib(tooManyColours),
         "bitmap bits shorter than the bitmap needs"},
        {"header size 20", stretchDib(badHeader), "bitmap header of unknown size"},
        {"7 bits per pixel", stretchDib(badDepth), "bitmap width, height or bit count invalid"},
        {"RLE without size", stretchDib(rleNoSize), "compressed bitmap without its size"},
        {"height 0", stretchDib(zeroHeight), "bitmap width, height or bit count invalid"},
        {"core bits short", stretchDib(coreShort), "bitmap bits shorter than the bitmap needs"},
        {"DIBSTRETCHBLT",
         WmfBuilder().DibStretchBlt(0, 0, 8, 8, 0, 0, 2, 2, MakeDib(2, 2, 1)).Build(), nullptr},
        {"DIBBITBLT", WmfBuilder().DibBitBlt(0, 0, 2, 2, 0, 0, MakeDib(2, 2, 4)).Build(), nullptr},
        {"SETDIBTODEV, 1 of 4 scans",
         WmfBuilder().SetDibToDev(0, 0, 2, 4, 0, 0, 0, 1, oneScan).Build(), nullptr},
        {"SETDIBTODEV, more scans than rows",
         WmfBuilder().SetDibToDev(0, 0, 2, 4, 0, 0, 0, 9, MakeDib(2, 4, 32)).Build(),
         "scan count beyond the bitmap height"},
        {"BITBLT with Bitmap16",
         WmfBuilder().BitBlt16(0, 0, 16, 2, 0, 0, 16, 2, 1, Bytes(4, 0xAA)).Build(), nullptr},
        {"BITBLT with Bitmap16 short",
         WmfBuilder().BitBlt16(0, 0, 16, 3, 0, 0, 16, 3, 1, Bytes(4, 0)).Build(),
         "bitmap bits past the record"},
        {"DIBBITBLT without bitmap",
         WmfBuilder().Words(META_DIBBITBLT, {0x0062, 0x00FF, 0, 0, 0, 10, 10, 0, 0}).Build(),
         nullptr},
    };
    for (const auto& c : cases) {
        Exact e(c.file);
        wmf::WmfCheck check = CheckWmf(e.p, e.n);
        // Bitmap faults are content faults, so even the broken cases keep ok set and differ only
        // in the reason.
        EXPECT_TRUE(check.ok) << c.name;
        if (c.reason) {
            ASSERT_NE(check.fault.reason, nullptr) << c.name;
            EXPECT_STREQ(check.fault.reason, c.reason) << c.name;
        } else {
            EXPECT_EQ(check.fault.reason, nullptr)
                << c.name << ": " << (check.fault.reason ? check.fault.reason : "");
        }
    }
}

TEST(WmfCatalogue, EveryRecordHasANameAndItsMinimum) {
    const WORD all[] = {META_EOF,          META_SETBKMODE, META_CREATEFONTINDIRECT, META_STRETCHDIB,
                        META_CREATEREGION, META_SAVEDC,    META_CREATEPALETTE,      META_ESCAPE};
    for (WORD f : all) {
        const wmf::RecordInfo* info = wmf::FindRecord(f);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->function, f);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(info->name).rfind("META_", 0), 0u);
    }
    EXPECT_STREQ(wmf::RecordName(META_POLYGON), "META_POLYGON");
    EXPECT_STREQ(wmf::RecordName(0x0999), "unknown");
    // Unknown functions carry no content check: they are walked over.
    EXPECT_EQ(wmf::CheckRecord(0x0999, nullptr, 0), nullptr);
}

TEST(PlaceableHeader, ReadsFieldsAndChecksum) {
    // The negative left edge shows that the coordinates are read as signed 16-bit values.
    Bytes apm = Placeable(Simple(), -10, 20, 1430, 740, 1440);
    wmf::PlaceableHeader h;
    ASSERT_TRUE(wmf::ReadPlaceableHeader(apm.data(), apm.size(), &h));
    EXPECT_EQ(h.left, -10);
    EXPECT_EQ(h.bottom, 740);
    EXPECT_EQ(h.inch, 1440);
    EXPECT_EQ(h.checksum, h.computedChecksum);
    Bytes bad = Placeable(Simple(), 0, 0, 10, 10, 72, 0x1234);
    // A wrong checksum does not make the read fail. Both values are returned, and a caller who
    // cares has to compare them.
    ASSERT_TRUE(wmf::ReadPlaceableHeader(bad.data(), bad.size(), &h));
    EXPECT_NE(h.checksum, h.computedChecksum);
    // The header takes 22 bytes, so 21 is one too few although the bytes themselves are good.
    EXPECT_FALSE(wmf::ReadPlaceableHeader(apm.data(), 21, &h));
    // Here the length suffices, as the plain metafile has 46 bytes; it is refused because it does
    // not begin with a placeable header.
    EXPECT_FALSE(wmf::ReadPlaceableHeader(Simple().data(), 30, &h));
}

}  // namespace
}  // namespace kavo::test
