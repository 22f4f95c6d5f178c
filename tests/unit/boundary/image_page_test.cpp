// ImagePage: the values a new page holds, what releasing and destroying it do to the picture
// and pixels it points to, and a construction that fails half way.
#include "boundary/image_page.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/allocation.h"
#include "foundation/errors.h"
#include "platform/engine/registry.h"
#include "tests/support/emf_builder.h"

namespace {

using kavo::engine::HandleKind;
using kavo::engine::LiveHandleCount;

// The caller owns the returned handle and must delete it or hand it over. A failed creation is
// reported but doesn't stop the test.
HENHMETAFILE MakePicture() {
    const std::vector<std::uint8_t> bytes = kavo::test::EmfBuilder().Build();
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    EXPECT_NE(h, nullptr);
    return h;
}

// With a null buffer the call only answers the header's size, so any nonzero result means the
// handle still names a picture.
bool Alive(HENHMETAFILE h) {
    return GetEnhMetaFileHeader(h, 0, nullptr) != 0;
}

// Addresses as char pointers, so that `+ 4` in a layout check means 4 bytes whatever the field's
// type.
const char* At(const void* p) {
    return static_cast<const char*>(p);
}

TEST(ImagePage, NewPageHoldsTheConstructorValuesInTheHostsOrder) {
    HENHMETAFILE picture = MakePicture();
    auto page = std::make_unique<ImagePage>(640u, 480u, picture, 96.0, 120.0);

    EXPECT_EQ(page->bitsPerPixel, 0);
    EXPECT_EQ(page->width, 640u);
    EXPECT_EQ(page->height, 480u);
    EXPECT_FALSE(page->ownsData);
    EXPECT_EQ(page->pixels, nullptr);
    EXPECT_EQ(page->emf, picture);
    EXPECT_EQ(page->resolutionX, 96.0);
    EXPECT_EQ(page->resolutionY, 120.0);
    EXPECT_EQ(page->text.length(), 0u);
    EXPECT_STREQ(page->text.c_str(), "");
    EXPECT_EQ(page->text.capacity, 64u);
    EXPECT_EQ(page->bytes.count, 0u);
    EXPECT_EQ(page->bytes.capacity, 64u);
    EXPECT_EQ(page->bytes.growBy, 32u);

    // The host's fields: their values, and where they stand.
    EXPECT_EQ(page->hostByte0, 1);
    EXPECT_EQ(page->hostByte1, 0);
    EXPECT_EQ(page->hostByte2, 1);
    EXPECT_EQ(page->hostWord0, 0u);
    EXPECT_EQ(page->hostWord1, 256u);
    EXPECT_EQ(page->hostWord2, 0u);
    EXPECT_EQ(page->hostWord3, -1);
    EXPECT_EQ(page->hostWord4, 10);
    // The equalities pin fields with no gap between them; the less-than checks fix only the order,
    // which leaves room for padding.
    EXPECT_EQ(At(&page->hostByte0), At(page->palette + 256));
    EXPECT_EQ(At(&page->hostByte1), At(&page->hostByte0) + 1);
    EXPECT_EQ(At(&page->hostByte2), At(&page->hostByte0) + 2);
    EXPECT_LT(At(&page->hostWord2), At(&page->text));
    EXPECT_EQ(At(&page->hostWord3), At(&page->bytes) + sizeof(page->bytes));
    EXPECT_EQ(At(&page->hostWord4), At(&page->hostWord3) + 4);
    EXPECT_LT(At(&page->hostWord4), At(&page->resolutionX));
    EXPECT_LT(At(&page->width), At(&page->height));
    EXPECT_LT(At(&page->ownsData), At(&page->pixels));
    EXPECT_LT(At(&page->pixels), At(&page->emf));
    EXPECT_LT(At(&page->emf), At(page->palette));

    // ownsData is still false here, so the picture outlives the page and the test has to delete
    // it.
    page.reset();
    EXPECT_TRUE(Alive(picture)) << "a page that does not own its picture must not delete it";
    DeleteEnhMetaFile(picture);
}

// The fields are reset in both cases; only the fate of the picture and the pixel block depends on
// ownsData.
TEST(ImagePage, ReleaseFreesOnlyWhatAnOwningPageHolds) {
    for (bool owns : {true, false}) {
        SCOPED_TRACE(owns ? "owning" : "not owning");
        HENHMETAFILE picture = MakePicture();
        // Taken from VirtualAlloc so that the VirtualFree below can tell whether Release gave the
        // block back. When the page does not own it, that same call frees it.
        void* pixels = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(pixels, nullptr);
        ImagePage page(32, 32, picture, 72.0, 72.0);
        page.bitsPerPixel = 32;
        page.pixels = static_cast<std::uint8_t*>(pixels);
        page.ownsData = owns;

        page.Release();

        // The page's destructor still runs at the end of each round, and null pointers leave it
        // nothing to free twice.
        EXPECT_EQ(page.bitsPerPixel, -1);
        EXPECT_EQ(page.pixels, nullptr);
        EXPECT_EQ(page.emf, nullptr);
        EXPECT_EQ(Alive(picture), !owns);
        // A block already given back is refused.
        EXPECT_EQ(VirtualFree(pixels, 0, MEM_RELEASE) != FALSE, !owns);
        if (!owns) DeleteEnhMetaFile(picture);
    }
}

TEST(ImagePage, DestroyingAnOwningPageReleasesIt) {
    HENHMETAFILE picture = MakePicture();
    auto page = std::make_unique<ImagePage>(1u, 1u, picture, 72.0, 72.0);
    // The constructor leaves ownsData false, so ownership has to be set by hand.
    page->ownsData = true;
    page.reset();
    EXPECT_FALSE(Alive(picture));
}

// The constructor's allocations, in order: the page's own storage (through gen::make), the
// text's 64 bytes, the byte array's 64 bytes.
TEST(ImagePage, AFailedReserveDeletesTheHandedOverPictureAndThrows) {
    const std::size_t before = LiveHandleCount(HandleKind::EnhMetaFile);
    // The number is how many allocations succeed first: 1 fails on the text's block, 2 lets the
    // text through and fails on the byte array's.
    for (long failing : {1L, 2L}) {
        SCOPED_TRACE(failing);
        HENHMETAFILE picture = MakePicture();
        gen::fail_allocation_after(failing);
        // A constructor that throws leaves no page whose destructor could run, so the picture has
        // to be deleted during the construction itself.
        EXPECT_THROW(gen::make<ImagePage>(10u, 10u, picture, 72.0, 72.0),
                     gen::genlib_out_of_memory);
        // Switches the failure off before the next round's MakePicture allocates.
        gen::fail_allocation_after(-1);
        EXPECT_FALSE(Alive(picture));
    }
    EXPECT_EQ(LiveHandleCount(HandleKind::EnhMetaFile), before);
}

// The picture changes hands only once the constructor runs. With 0 the first allocation, the
// page's storage, fails, so make returns null instead of throwing and the caller still has to
// delete the picture.
TEST(ImagePage, NoStorageForThePageLeavesThePictureToTheCaller) {
    HENHMETAFILE picture = MakePicture();
    gen::fail_allocation_after(0);
    EXPECT_EQ(gen::make<ImagePage>(10u, 10u, picture, 72.0, 72.0), nullptr);
    gen::fail_allocation_after(-1);
    EXPECT_TRUE(Alive(picture));
    DeleteEnhMetaFile(picture);
}

}  // namespace
