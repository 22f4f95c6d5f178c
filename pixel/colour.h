// The per-pixel colour functions that the scanline converter is built from.
//
// A colour value holds four 8-bit channels in one 32-bit word: c0 in bits 0-7, c1 in bits 8-15,
// c2 in bits 16-23 and alpha (c3) in bits 24-31. No function gives the channels a meaning (red
// or blue): they are positions, and "reversed" only swaps c0 and c2.
//
// Every function is pure and works on bytes through memcpy-free shifts, so that the converter's
// loops inline them and never touch unaligned words.
#pragma once

#include <cstdint>

namespace kavo::pixel {

using ColourValue = std::uint32_t;

constexpr unsigned Channel(ColourValue c, int k) {
    return (c >> (8 * k)) & 0xFFu;
}

constexpr std::uint16_t PackColour555(ColourValue c) {
    return static_cast<std::uint16_t>((Channel(c, 2) >> 3) << 10 | (Channel(c, 1) >> 3) << 5 |
                                      (Channel(c, 0) >> 3));
}

constexpr std::uint16_t PackColour565(ColourValue c) {
    return static_cast<std::uint16_t>((Channel(c, 2) >> 3) << 11 | (Channel(c, 1) >> 2) << 5 |
                                      (Channel(c, 0) >> 3));
}

constexpr ColourValue ReadColour24(const std::uint8_t* p) {
    return ColourValue{p[0]} | ColourValue{p[1]} << 8 | ColourValue{p[2]} << 16;
}

constexpr ColourValue ReadColour24Reversed(const std::uint8_t* p) {
    return ColourValue{p[2]} | ColourValue{p[1]} << 8 | ColourValue{p[0]} << 16;
}

constexpr ColourValue ReadColour32(const std::uint8_t* p) {
    return ColourValue{p[0]} | ColourValue{p[1]} << 8 | ColourValue{p[2]} << 16 |
           ColourValue{p[3]} << 24;
}

constexpr ColourValue ReadColour32Reversed(const std::uint8_t* p) {
    return ColourValue{p[2]} | ColourValue{p[1]} << 8 | ColourValue{p[0]} << 16 |
           ColourValue{p[3]} << 24;
}

// A 16-bit channel is narrowed to its high byte, the second in memory; no rounding.
constexpr ColourValue ReduceColour64(const std::uint8_t* p) {
    return ColourValue{p[1]} | ColourValue{p[3]} << 8 | ColourValue{p[5]} << 16 |
           ColourValue{p[7]} << 24;
}

constexpr ColourValue ReduceColour64Reversed(const std::uint8_t* p) {
    return ColourValue{p[5]} | ColourValue{p[3]} << 8 | ColourValue{p[1]} << 16 |
           ColourValue{p[7]} << 24;
}

constexpr void WriteColour16(std::uint8_t* p, std::uint16_t w) {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
}

constexpr void WriteColour24(std::uint8_t* p, ColourValue c) {
    p[0] = static_cast<std::uint8_t>(c);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c >> 16);
}

constexpr void WriteColour32(std::uint8_t* p, ColourValue c) {
    WriteColour24(p, c);
    p[3] = static_cast<std::uint8_t>(c >> 24);
}

// Widening writes the byte into both bytes of the channel (the value times 257).
constexpr void ExpandColour48(std::uint8_t* p, ColourValue c) {
    for (int k = 0; k < 3; ++k) p[2 * k] = p[2 * k + 1] = static_cast<std::uint8_t>(Channel(c, k));
}

constexpr void ExpandColour64(std::uint8_t* p, ColourValue c) {
    for (int k = 0; k < 4; ++k) p[2 * k] = p[2 * k + 1] = static_cast<std::uint8_t>(Channel(c, k));
}

// The grey level of three channels; the weights sum to 256, so white stays white.
constexpr unsigned GreyLevel(unsigned c0, unsigned c1, unsigned c2) {
    return (77 * c0 + 150 * c1 + 29 * c2) >> 8;
}

constexpr unsigned Widen5(unsigned e) {
    return e * 255 / 31;
}
constexpr unsigned Widen6(unsigned e) {
    return e * 255 / 63;
}

// Bit 15 (unused by the layout) keeps whatever it held.
constexpr std::uint16_t GreyWord555(std::uint16_t w) {
    const unsigned g =
        GreyLevel(Widen5(w & 0x1Fu), Widen5((w >> 5) & 0x1Fu), Widen5((w >> 10) & 0x1Fu)) >> 3;
    return static_cast<std::uint16_t>((w & 0x8000u) | g << 10 | g << 5 | g);
}

// The 6-bit middle field is widened over its own range (e x 255 / 63) and refilled with the
// grey level's top six bits, so that white stays 0xFFFF and black 0x0000, and a grey written by
// the 5-5-5 rule and one written by this rule differ only in the middle field's extra bit.
constexpr std::uint16_t GreyWord565(std::uint16_t w) {
    const unsigned grey =
        GreyLevel(Widen5(w & 0x1Fu), Widen6((w >> 5) & 0x3Fu), Widen5((w >> 11) & 0x1Fu));
    const unsigned g5 = grey >> 3;
    const unsigned g6 = grey >> 2;
    return static_cast<std::uint16_t>(g5 << 11 | g6 << 5 | g5);
}

// 24- and 32-bit pixels: bytes 0-2 become the grey level; a fourth byte is not touched.
constexpr void GreyBytes3(std::uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(GreyLevel(p[0], p[1], p[2]));
}

// 48- and 64-bit pixels: the high bytes of channels 0-2 give the level, which is written into
// all six bytes; channel 3 of a 64-bit pixel is not touched.
constexpr void GreyChannels3(std::uint8_t* p) {
    const auto g = static_cast<std::uint8_t>(GreyLevel(p[1], p[3], p[5]));
    for (int i = 0; i < 6; ++i) p[i] = g;
}

inline void ReverseRow64(std::uint8_t* dest, const std::uint8_t* source, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, dest += 8, source += 8)
        ExpandColour64(dest, ReduceColour64Reversed(source));
}

inline void GreyRow64(std::uint8_t* row, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, row += 8) GreyChannels3(row);
}

}  // namespace kavo::pixel
