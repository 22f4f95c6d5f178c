// The checksum sum of the embedded EMF: the 16-bit sum of the file's little-endian words (an odd
// last byte counted alone), over lengths that exercise every part of the fast sum: the words and
// the odd byte after the last whole step of 64 bytes, one step exactly, and lanes that wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/wmf/wmf_embedded_emf.h"

namespace {

std::uint16_t ReferenceSum(const std::vector<std::uint8_t>& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    }
    return static_cast<std::uint16_t>(sum);
}

TEST(WordSum, IsTheSixteenBitSumOfTheWords) {
    for (std::size_t n :
         {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 63u, 64u, 65u, 127u, 131071u, 131072u, 131073u, 400003u, 1048579u}) {
        for (std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0}}) {
            std::vector<std::uint8_t> b(n, fill);
            std::uint32_t x = 12345;
            for (std::size_t i = 0; fill == 0 && i < n; ++i) {
                x = x * 1103515245u + 12345u;  // any bytes, the same on every run
                b[i] = static_cast<std::uint8_t>(x >> 24);
            }
            EXPECT_EQ(kavo::wmf::WordSum(b.data(), b.size()), ReferenceSum(b))
                << n << " bytes of " << int(fill);
        }
    }
}

}  // namespace
