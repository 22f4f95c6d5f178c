// Device-independent bitmaps decoded into 32-bit pixels for drawing: the forms metafiles carry
// (core and info headers of 1, 4, 8, 16, 24 and 32 bits, bit fields, RLE4 and RLE8, PNG), each
// size checked against the bytes that are there.
#pragma once

#include <cstdint>
#include <vector>

namespace kavo::draw {

// Pixels top-down, one 32-bit word per pixel: 0xAARRGGBB, not premultiplied (the raster
// operations copy colour bits whatever the alpha byte holds). `hasAlpha` tells a bitmap whose
// alpha bytes carry meaning (a 32-bit DIB with non-zero alpha, a PNG) from one whose alpha was
// filled as opaque. `bottomUp`: the file's rows ran bottom to top, so that source rectangles
// measured from the bitmap's origin count from its last row.
struct DibImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool bottomUp = false;
    bool monochrome = false;  // 1 bit per pixel: drawn with the DC's colours in some operations
    std::vector<std::uint32_t> pixels;
    // For monochrome bitmaps: the bit of each pixel (0 or 1), for the text/background rule.
    std::vector<std::uint8_t> bits;
};

// Colour table entries by index, for DIB_PAL_COLORS bitmaps (indices into the selected palette).
struct PaletteLookup {
    const std::uint32_t* entries = nullptr;  // COLORREF-ordered 0x00BBGGRR
    std::uint32_t count = 0;
};

// Decodes the bitmap whose BITMAPINFO is `info` (`infoSize` bytes) and whose bits are `bits`
// (`bitsSize` bytes). `usage` is DIB_RGB_COLORS or DIB_PAL_COLORS. Answers false for a header
// the platform's rules refuse or bits too short for the header's shape (the image is then left
// empty); rows missing at the end of RLE data stay transparent black, as a reader leaves them.
// `scans`: the rows the bits hold (SetDIBitsToDevice's band), all of them by default. The header
// and the sizes are read by the platform's DIB rules (platform/dib/dib.h).
bool DecodeDib(const std::uint8_t* info, std::uint32_t infoSize, const std::uint8_t* bits,
               std::uint32_t bitsSize, std::uint32_t usage, const PaletteLookup& palette,
               DibImage* out, std::uint32_t scans = 0xFFFFFFFF);

}  // namespace kavo::draw
