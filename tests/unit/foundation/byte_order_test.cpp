#include "foundation/byte_order.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/placeable_header.h"
#include "gtest/gtest.h"

namespace {

TEST(ByteOrder, FieldsAreLittleEndianAtAnyOffset) {
    // Odd offsets: the readers must not assume an aligned field.
    const std::uint8_t b[] = {0xEE, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(gen::Get16(b + 1), 0x1234);
    EXPECT_EQ(gen::Get32(b + 1), 0xFFFE1234u);
    EXPECT_EQ(gen::GetS16(b + 3), -2);
    EXPECT_EQ(gen::GetS32(b + 3), 0x7FFFFFFE);
    EXPECT_EQ(gen::GetFloat(b + 7), 1.0f);

    std::uint8_t out[7] = {};
    gen::Put16(out + 1, 0xBEEF);
    gen::Put32(out + 3, 0x89ABCDEF);
    const std::uint8_t expected[7] = {0x00, 0xEF, 0xBE, 0xEF, 0xCD, 0xAB, 0x89};
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 7),
              std::vector<std::uint8_t>(expected, expected + 7));
}

// 200 x 100 units at 96 per inch; the stored checksum 0x57DD is worked out by hand from the ten
// words before it.
constexpr std::uint8_t kHeader[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0,    0xC8,
                                      0,    0x64, 0,    0x60, 0, 0, 0, 0, 0, 0xDD, 0x57};

TEST(PlaceableHeader, ChecksumIsTheXorOfTheTenWordsBeforeIt) {
    EXPECT_EQ(gen::Get32(kHeader), gen::kPlaceableKey);
    EXPECT_EQ(gen::PlaceableChecksum(kHeader), 0x57DD);
    EXPECT_TRUE(gen::PlaceableChecksumHolds(kHeader));
    // Every byte of the header takes part, the checksum itself included; a change to any one
    // of them is seen.
    for (std::size_t at = 0; at < gen::kPlaceableHeaderBytes; ++at) {
        SCOPED_TRACE(at);
        std::uint8_t h[22];
        std::copy(kHeader, kHeader + 22, h);
        h[at] ^= 0x01;
        EXPECT_FALSE(gen::PlaceableChecksumHolds(h));
    }
}

}  // namespace
