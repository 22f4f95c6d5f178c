// The 22-byte placeable header written in front of a Windows metafile (APM).
//
// Its bounding box is signed 16-bit and its units per inch unsigned 16-bit. A page or a
// resolution that does not fit would give a header that describes another picture (a width of
// 70000 would read as 4464), so such a save is refused instead of truncated.
#pragma once

#include <cstdint>

#include "foundation/placeable_header.h"

namespace kavo::save {

constexpr std::uint32_t kApmHeaderBytes = gen::kPlaceableHeaderBytes;

struct ApmPlacement {
    std::int16_t right = 0;   // the page's width: one unit per pixel
    std::int16_t bottom = 0;  // the page's height
    std::uint16_t unitsPerInch = 0;
};

// The resolution the header states: resolutionX when above 0, else resolutionY when above 0,
// else 72; truncated toward zero. False when it is not a whole number of 1 to 65535.
bool ApmUnitsPerInch(double resolutionX, double resolutionY, std::uint16_t* unitsPerInch);

// False when the page or the resolution does not fit the header's fields.
bool PlaceApm(std::uint32_t width, std::uint32_t height, double resolutionX, double resolutionY,
              ApmPlacement* placement);

// Writes the header, checksum included, into out[0 .. 21].
void WriteApmHeader(std::uint8_t* out, const ApmPlacement& placement);

}  // namespace kavo::save
