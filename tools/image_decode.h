// Raster images the kavo tool turns into bitmap pages: PNG (through libpng, when the build has
// it), BMP and PNM. Pixels come out as a page holds them: rows top-down, each padded to 4
// bytes, colour channels in the bitmap order (blue, green, red, alpha), 16-bit channels
// little-endian; palette entries 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavo::tool {

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitsPerPixel = 0;  // 1, 8, 24, 32 or 64
    std::vector<std::uint8_t> pixels;
    std::uint32_t palette[256] = {};
};

// True when the bytes begin like a PNG, BMP or PNM file.
bool LooksLikeImage(const std::vector<std::uint8_t>& file);

// False, with a reason, for a file that is not one of the three or is damaged or unsupported.
bool DecodeImage(const std::vector<std::uint8_t>& file, DecodedImage* image, std::string* error);

}  // namespace kavo::tool
