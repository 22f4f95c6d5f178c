// ScanlineConverter: turns the rows of an uncompressed in-memory bitmap of 1 to 64 bits per pixel
// into rows of another layout, one row at a time, into a buffer it owns.
//
// Which pairs convert (rows are destination depths):
//
//   dest \ source   1        4          8          16     24      32      48     64
//   1               copy     nibbles*   bit pack   -      -       -       -      -
//   4               nibbles  copy       nibbles    -      -       -       -      -
//   8               bytes    bytes      copy       -      -       -       -      -
//   16..64          palette  palette    palette    (u)    direct  direct  (u)    direct
//
// "-" is refused by the constructor (direct colour is never reduced to 8 bits or fewer); "(u)"
// leaves the row buffer unwritten. Equal depths below 8 are copied. Any destination depth the
// table does not name leaves the row unwritten, and so does any source depth a destination of 4,
// 8 or 16+ bits does not name.
//
// (*) A 4-bit source into 1 bit is converted as if the row were first widened to one byte per
// pixel (the 4 -> 8 rule) and then packed (the 8 -> 1 rule), so it reads only the row's own
// nibbles. Other depths below 8 into 1 bit (2, 3, 5, 6, 7) are left unwritten, as the 4- and
// 8-bit destinations leave the depths they do not name.
//
// The fields are public: the converter is a plain record that its caller fills through the
// constructor and then only reads; mapIndicesToGrey is the one field a caller sets by hand.
#pragma once

#include <cstdint>

namespace kavo::pixel {

// The destBits value that selects the 5-6-5 layout of 16-bit pixels (0x40B5).
constexpr std::int32_t kDestBits565 = 16565;

class ScanlineConverter {
  public:
    // Throws the integer 0 for a refused combination: direct colour into 8 bits or fewer; a
    // negative width, height or depth, or no buffer row; a 4- or 8-bit source into 16 bits or
    // more without a palette; strides or a row buffer that do not fit in 32 bits. Throws
    // gen::genlib_out_of_memory when the row buffer cannot be allocated.
    ScanlineConverter(const std::uint8_t* source, std::int32_t width, std::int32_t height,
                      std::int32_t sourceBits, const std::uint32_t* palette, std::int32_t destBits,
                      bool reverseColourOrder, bool greyscale, bool sourceAligned, bool destAligned,
                      std::int32_t bufferRows);
    ~ScanlineConverter();
    ScanlineConverter(const ScanlineConverter&) = delete;
    ScanlineConverter& operator=(const ScanlineConverter&) = delete;

    // The converted row at the start of the row buffer, valid until the next call; null for a
    // row outside 0 .. height-1. An unwritten pair returns the buffer as it was (the
    // constructor clears it, so a first unwritten row is zeros).
    std::uint8_t* ConvertRow(std::int32_t row);

    bool mapIndicesToGrey = false;
    std::uint8_t* rowBuffer = nullptr;
    const std::uint32_t* palette;
    const std::uint8_t* source;
    std::int32_t width;
    std::int32_t height;
    std::int32_t sourceBits;
    std::int32_t destBits;
    std::uint32_t sourceStride = 0;
    std::uint32_t destStride = 0;
    std::int32_t bufferRows;
    bool reverseColourOrder;
    bool greyscale;
    bool dest565 = false;

  private:
    void ToOneBit(const std::uint8_t* s, std::uint8_t* d) const;
    void ToFourBits(const std::uint8_t* s, std::uint8_t* d) const;
    void ToEightBits(const std::uint8_t* s, std::uint8_t* d) const;
    void ToDirect(const std::uint8_t* s, std::uint8_t* d) const;
};

// Bytes per row of `bits` x `width` pixels: padded to 4 bytes when `aligned`, else to a byte.
// -1 when the stride does not fit in 32 bits.
std::int64_t RowStride(std::int32_t bits, std::int32_t width, bool aligned);

}  // namespace kavo::pixel
