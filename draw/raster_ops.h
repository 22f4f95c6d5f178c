// The platform's raster operations done bitwise on pixels: the 256 ternary operations of the
// bit-block transfers (pattern, source, destination) and the 16 binary operations of the pens
// and brushes (pen, destination). Colour channels take part; alpha is left opaque.
#pragma once

#include <cstdint>

namespace kavo::draw {

// The operation index is the ROP code's third byte (dwRop >> 16): bit (P<<2 | S<<1 | D) of it is
// the result for those input bits.
inline std::uint32_t Ternary(std::uint8_t index, std::uint32_t p, std::uint32_t s,
                             std::uint32_t d) {
    std::uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!((index >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return (r & 0x00FFFFFFu) | 0xFF000000u;
}

// The binary operation R2_* (1..16) as the ternary index that ignores the source.
constexpr std::uint8_t TernaryOfBinary(int rop2) {
    const unsigned t = unsigned(rop2 - 1) & 15;
    std::uint8_t index = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned p = i >> 2, d = i & 1;
        if ((t >> ((p << 1) | d)) & 1) index |= std::uint8_t(1u << i);
    }
    return index;
}

// What an operation reads: the pattern, the source, the destination.
constexpr bool UsesPattern(std::uint8_t index) {
    return ((index >> 4) & 0x0F) != (index & 0x0F);
}
constexpr bool UsesSource(std::uint8_t index) {
    return ((index >> 2) & 0x33) != (index & 0x33);
}
constexpr bool UsesDestination(std::uint8_t index) {
    return ((index >> 1) & 0x55) != (index & 0x55);
}

// Named ternary indices the device treats specially.
constexpr std::uint8_t kRopBlackness = 0x00;
constexpr std::uint8_t kRopDstInvert = 0x55;
constexpr std::uint8_t kRopSrcCopy = 0xCC;
constexpr std::uint8_t kRopPatCopy = 0xF0;
constexpr std::uint8_t kRopWhiteness = 0xFF;
constexpr std::uint8_t kRopNop = 0xAA;

}  // namespace kavo::draw
