// The bitwise raster operations against their published formulas.
#include <gtest/gtest.h>

#include "draw/raster_ops.h"
#include "platform/gdi.h"

namespace kavo::test {
namespace {

using draw::Ternary;
using draw::TernaryOfBinary;

// Three values with every combination of bits at the same positions.
constexpr std::uint32_t P = 0xF0F0F0, S = 0xCCCCCC, D = 0xAAAAAA;

// P, S and D repeat F0, CC and AA, so a result byte spells the operation's own index: S & D gives
// 0x88, the index held in SRCAND.
TEST(RasterOps, NamedTernaryOperationsMatchTheirFormulas) {
    struct Case {
        const char* name;
        DWORD rop;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, S},           {"SRCPAINT", SRCPAINT, S | D},
        {"SRCAND", SRCAND, S & D},         {"SRCINVERT", SRCINVERT, S ^ D},
        {"SRCERASE", SRCERASE, S & ~D},    {"NOTSRCCOPY", NOTSRCCOPY, ~S},
        {"NOTSRCERASE", NOTSRCERASE, ~(S | D)}, {"MERGECOPY", MERGECOPY, P & S},
        {"MERGEPAINT", MERGEPAINT, ~S | D}, {"PATCOPY", PATCOPY, P},
        {"PATPAINT", PATPAINT, P | ~S | D}, {"PATINVERT", PATINVERT, P ^ D},
        {"DSTINVERT", DSTINVERT, ~D},      {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        // The index is bits 16 to 23 of the raster operation code. Complements such as ~S also set
        // the top byte of the expected value, so it is masked off and replaced by the opaque FF
        // that Ternary returns.
        EXPECT_EQ(Ternary(std::uint8_t(k.rop >> 16), P, S, D), (k.expected & 0xFFFFFF) | 0xFF000000u)
            << k.name;
    }
}

TEST(RasterOps, BinaryOperationsMatchTheirFormulas) {
    // Ordered by R2 code, which starts at 1: R2_XORPEN is 7 and finds P ^ D at index 6.
    const std::uint32_t expected[16] = {0,      ~(P | D), ~P & D, ~P,     P & ~D, ~D,
                                        P ^ D,  ~(P & D), P & D,  ~(P ^ D), D,    ~P | D,
                                        P,      P | ~D,   P | D,  0xFFFFFF};
    for (int r2 = 1; r2 <= 16; ++r2) {
        // The source is unrelated to P and D, so an operation that let it through would miss its
        // formula.
        EXPECT_EQ(Ternary(TernaryOfBinary(r2), P, 0x123456, D),
                  (expected[r2 - 1] & 0xFFFFFF) | 0xFF000000u)
            << "R2 " << r2;
    }
}

TEST(RasterOps, WhatAnOperationReads) {
    EXPECT_TRUE(draw::UsesSource(0xCC));
    EXPECT_FALSE(draw::UsesPattern(0xCC));
    EXPECT_FALSE(draw::UsesDestination(0xCC));
    // 0x5A is P ^ D, since F0 ^ AA = 5A.
    EXPECT_TRUE(draw::UsesPattern(0x5A));
    EXPECT_TRUE(draw::UsesDestination(0x5A));
    EXPECT_FALSE(draw::UsesSource(0x5A));
    // 0x00 and 0xFF give constants, so they read no operand.
    EXPECT_FALSE(draw::UsesSource(0x00) || draw::UsesPattern(0xFF) || draw::UsesDestination(0x00));
    for (int r2 = 1; r2 <= 16; ++r2) EXPECT_FALSE(draw::UsesSource(TernaryOfBinary(r2))) << r2;
}

}  // namespace
}  // namespace kavo::test
