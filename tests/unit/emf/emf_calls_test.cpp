// SetEnhMetaFileBits, GetEnhMetaFileBits, GetEnhMetaFileHeader and DeleteEnhMetaFile.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

namespace {

using kavo::engine::HandleKind;
using kavo::engine::LiveHandleCount;
using kavo::test::EmfBuilder;
using kavo::test::Payload;
using kavo::test::Poke32;
using Bytes = std::vector<std::uint8_t>;

// Builds a small sound picture for the tests here. The header declares two handles because index 0
// of an EMF handle table stands for the metafile itself, so the brush created at index 1 needs a
// table of 2. The brush is created before it is selected, and selected before the rectangle is
// drawn.
Bytes Picture() {
    EmfBuilder b;
    b.Bounds(1, 2, 30, 40).Frame(10, 20, 300, 400).Handles(2);
    b.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x00FF00, 0});
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_RECTANGLE, Payload().Rect(1, 2, 30, 40));
    return b.Build();
}

// Reads a picture back with the usual two calls: a null buffer asks for the size, then a buffer of
// that size is filled. A refused handle yields size 0 and so an empty vector, which cannot equal a
// real picture, so callers need no separate check.
Bytes BitsOf(HENHMETAFILE h) {
    Bytes out(GetEnhMetaFileBits(h, 0, nullptr));
    if (!out.empty()) {
        EXPECT_EQ(GetEnhMetaFileBits(h, out.size(), out.data()), out.size());
    }
    return out;
}

TEST(EnhMetaFileBits, BytesInAreBytesOut) {
    const Bytes emf = Picture();
    HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BitsOf(h), emf);
    // And again through a second handle made from what came out.
    const Bytes again = BitsOf(h);
    // The first handle is still open here, so the second must get a value of its own even though
    // the bytes are the same.
    HENHMETAFILE h2 = SetEnhMetaFileBits(again.size(), again.data());
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h);
    EXPECT_EQ(BitsOf(h2), emf);
    EXPECT_TRUE(DeleteEnhMetaFile(h));
    EXPECT_TRUE(DeleteEnhMetaFile(h2));
}

TEST(EnhMetaFileBits, KeepsItsOwnCopy) {
    Bytes emf = Picture();
    const Bytes original = emf;
    HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
    ASSERT_NE(h, nullptr);
    // Overwrites the caller's buffer while the handle is open. Had the call kept the pointer
    // instead of the bytes, BitsOf would now return 0xAB throughout.
    std::fill(emf.begin(), emf.end(), 0xAB);
    EXPECT_EQ(BitsOf(h), original);
    DeleteEnhMetaFile(h);
}

TEST(EnhMetaFileBits, KeepsOnlyTheFirstNBytes) {
    const Bytes emf = Picture();
    Bytes longer = emf;
    // The header's nBytes still gives the picture's own length, so the eight trailing bytes lie
    // past its end and must not come back out.
    longer.insert(longer.end(), 8, 0xCC);
    HENHMETAFILE h = SetEnhMetaFileBits(longer.size(), longer.data());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BitsOf(h), emf);
    DeleteEnhMetaFile(h);
}

TEST(EnhMetaFileBits, RefusesBadBytesWithoutAHandle) {
    // Compared with the count at the end, so handles left open by other tests don't matter; only a
    // handle leaked by one of these refused calls changes the result.
    const std::size_t before = LiveHandleCount(HandleKind::EnhMetaFile);
    Bytes broken = Picture();
    Poke32(broken, 40, 0);  // signature
    EXPECT_EQ(SetEnhMetaFileBits(broken.size(), broken.data()), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
    const Bytes emf = Picture();
    EXPECT_EQ(SetEnhMetaFileBits(emf.size(), nullptr), nullptr);
    // Sound bytes, but four fewer than the header's nBytes claims, so the end of the picture is
    // cut off.
    EXPECT_EQ(SetEnhMetaFileBits(emf.size() - 4, emf.data()), nullptr);
    EXPECT_EQ(LiveHandleCount(HandleKind::EnhMetaFile), before);
}

TEST(EnhMetaFileBits, BufferTooSmallGetsNothing) {
    const Bytes emf = Picture();
    HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
    ASSERT_NE(h, nullptr);
    // The buffer is four bytes longer than the picture and filled with a marker. The marker shows
    // both that a refused call writes nothing and that a successful one stops at the picture's
    // end.
    Bytes buf(emf.size() + 4, 0x5A);
    // One byte short gives 0, not a partial copy.
    EXPECT_EQ(GetEnhMetaFileBits(h, emf.size() - 1, buf.data()), 0u);
    EXPECT_EQ(buf, Bytes(emf.size() + 4, 0x5A));
    EXPECT_EQ(GetEnhMetaFileBits(h, buf.size(), buf.data()), emf.size());
    EXPECT_TRUE(std::equal(emf.begin(), emf.end(), buf.begin()));
    EXPECT_EQ(buf.back(), 0x5A);
    DeleteEnhMetaFile(h);
}

// The header record's size, capped at ENHMETAHEADER; fields a short header lacks are zero.
TEST(EnhMetaFileHeader, SizeAndFieldsForEachHeaderForm) {
    struct Case {
        const char* name;
        EmfBuilder builder;
        // The size expected back: the smaller of the header record's size and the 108 bytes of
        // ENHMETAHEADER. The 17 UTF-16 units of the description need at least 34 bytes, and 88 +
        // 34 is already past 108.
        UINT size;
        bool micrometers;
    };
    std::vector<Case> cases;
    cases.push_back({"108 bytes", EmfBuilder().HeaderSize(108), 108, true});
    cases.push_back({"100 bytes", EmfBuilder().HeaderSize(100), 100, false});
    cases.push_back({"88 bytes", EmfBuilder().HeaderSize(88), 88, false});
    // A description right after the 88 bytes: the record is longer than ENHMETAHEADER, but
    // the extension fields are description text, not fields.
    cases.push_back({"88 bytes and a description",
                     EmfBuilder().HeaderSize(88).Description(u"kavo test picture"), 108, false});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.builder.Bounds(1, 2, 3, 4).Frame(5, 6, 7, 8).Handles(3);
        const Bytes emf = c.builder.Build();
        HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetEnhMetaFileHeader(h, 0, nullptr), c.size);
        ENHMETAHEADER header;
        // Filled with a nonzero pattern so that fields a short header lacks must be cleared by the
        // call; a field left alone would read 0xA5A5A5A5.
        std::memset(&header, 0xA5, sizeof header);
        EXPECT_EQ(GetEnhMetaFileHeader(h, sizeof header, &header), c.size);
        EXPECT_EQ(header.iType, EMR_HEADER);
        EXPECT_EQ(header.rclBounds.right, 3);
        EXPECT_EQ(header.rclFrame.bottom, 8);
        EXPECT_EQ(header.nBytes, emf.size());
        EXPECT_EQ(header.nHandles, 3);
        EXPECT_EQ(header.szlMillimeters.cx, 271);
        EXPECT_EQ(header.cbPixelFormat, 0u);
        EXPECT_EQ(header.bOpenGL, 0u);
        // szlMicrometers takes bytes 100 to 107, so only the 108-byte form has it. There 271
        // millimetres appear as 271000 micrometres.
        EXPECT_EQ(header.szlMicrometers.cx, c.micrometers ? 271000 : 0);
        // A buffer shorter than the header gets nothing.
        EXPECT_EQ(GetEnhMetaFileHeader(h, c.size - 1, &header), 0u);
        DeleteEnhMetaFile(h);
    }
}

TEST(EnhMetaFileHandles, StaleForgedAndDeletedHandlesAreRefused) {
    const Bytes emf = Picture();
    HENHMETAFILE h = SetEnhMetaFileBits(emf.size(), emf.data());
    ASSERT_NE(h, nullptr);
    // A value four away from a live handle, so a lookup that only finds the nearest slot, without
    // comparing the whole value, would accept it.
    const auto forged = reinterpret_cast<HENHMETAFILE>(reinterpret_cast<std::uintptr_t>(h) + 4);
    const auto wild = reinterpret_cast<HENHMETAFILE>(std::uintptr_t{0x1234});
    ENHMETAHEADER header;
    BYTE buf[16];
    for (HENHMETAFILE bad : {HENHMETAFILE{}, forged, wild}) {
        EXPECT_EQ(GetEnhMetaFileBits(bad, 0, nullptr), 0u);
        EXPECT_EQ(GetEnhMetaFileBits(bad, sizeof buf, buf), 0u);
        EXPECT_EQ(GetEnhMetaFileHeader(bad, 0, nullptr), 0u);
        EXPECT_EQ(GetEnhMetaFileHeader(bad, sizeof header, &header), 0u);
        EXPECT_FALSE(DeleteEnhMetaFile(bad));
    }
    // The deletion succeeds only if none of the refused calls above closed or disturbed the real
    // handle.
    EXPECT_TRUE(DeleteEnhMetaFile(h));
    EXPECT_FALSE(DeleteEnhMetaFile(h));
    EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), 0u);
    EXPECT_EQ(GetEnhMetaFileHeader(h, 0, nullptr), 0u);
    // A newer picture never answers to the old handle.
    HENHMETAFILE newer = SetEnhMetaFileBits(emf.size(), emf.data());
    EXPECT_NE(newer, h);
    EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), 0u);
    DeleteEnhMetaFile(newer);
}

}  // namespace
