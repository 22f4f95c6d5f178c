// A loaded picture whose bitmap declares more colours than its depth indexes, saved as WMF by
// the module: the bitmap stays, with a header that accounts for the table it carries.
#include "tests/host/save_support.h"
#include "tests/support/emf_builder.h"

namespace kavo::test::save {
namespace {

constexpr std::uint16_t kMetaStretchDib = 0x0F43;

// One 4 x 2, 4-bit EMR_STRETCHDIBITS with biClrUsed = 20 and 16 colour entries stored.
Bytes TwentyColourBitmap() {
    Bytes header = DibHeader(4, 2, 4, 16);
    header[32] = 20;
    const Bytes bits = DibBits(4, 2, 4, 0x1F);
    Payload p;
    p.Rect(0, 0, 3, 1).S32(0).S32(0).S32(0).S32(0).S32(4).S32(2);
    p.U32(80).U32(static_cast<std::uint32_t>(header.size()));
    p.U32(80 + static_cast<std::uint32_t>(header.size()));
    p.U32(static_cast<std::uint32_t>(bits.size()));
    p.U32(0).U32(0x00CC0020).S32(4).S32(2);
    p.Bytes(header).Bytes(bits);
    EmfBuilder b;
    b.Add(EMR_STRETCHDIBITS, p);
    return b.Build();
}

TEST_F(SaveTest, AWmfSaveKeepsABitmapWhoseColourCountExceedsItsDepth) {
    TestHost loader;
    loader.UseMemorySource(TwentyColourBitmap());
    glib::WMFLoad options;
    ASSERT_EQ(module.LoadImageData("", &loader.io, &options), RCOK);
    host().io.pages.ownsElements = false;
    host().io.pages.append(loader.io.pages.at(0));
    Bytes wmf;
    ASSERT_EQ(SaveToMemory(FORMAT_WMF, &wmf), RCOK);
    host().io.pages.truncate(0);
    host().io.pages.ownsElements = true;

    std::vector<std::size_t> dibs;
    for (std::size_t at = 18; at + 6 <= wmf.size();) {
        const std::uint64_t bytes = std::uint64_t(Le32(wmf, at)) * 2;
        if (bytes < 6 || at + bytes > wmf.size()) break;
        if (Le16(wmf, at + 4) == kMetaStretchDib) dibs.push_back(at);
        at += bytes;
    }
    ASSERT_EQ(dibs.size(), 1u);
    const std::size_t dib = dibs[0] + 6 + 22;
    EXPECT_EQ(Le32(wmf, dib + 32), 16u);  // biClrUsed: the 16 entries the copy holds
    // Record: size, function, the stretch fields, the header, 16 entries, 8 bytes of bits.
    EXPECT_EQ(std::uint64_t(Le32(wmf, dibs[0])) * 2, 6u + 22 + 40 + 64 + 8);
    EXPECT_EQ(Bytes(wmf.begin() + dib + 104, wmf.begin() + dib + 112), Bytes(8, 0x1F));
}

}  // namespace
}  // namespace kavo::test::save
