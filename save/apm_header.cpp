/*
 * Turns a page size and a resolution into the placeable header's bytes. PlaceApm does the range
 * checks and fills the placement, which WriteApmHeader then writes out without checking it again.
 */
#include "save/apm_header.h"

#include "foundation/byte_order.h"
#include "foundation/placeable_header.h"

namespace kavo::save {

bool ApmUnitsPerInch(double resolutionX, double resolutionY, std::uint16_t* unitsPerInch) {
    // A NaN fails the comparison with 0 and is passed over like a zero: NaN and 300 give 300.
    const double r = resolutionX > 0 ? resolutionX : resolutionY > 0 ? resolutionY : 72.0;
    // Compared before the conversion, so that a huge or infinite value is refused rather than
    // converted with undefined result.
    if (!(r >= 1.0 && r < 65536.0)) return false;
    *unitsPerInch = static_cast<std::uint16_t>(r);
    // The fraction is dropped: 96.7 becomes 96, and 65535.9 still fits as 65535.
    return true;
}

bool PlaceApm(std::uint32_t width, std::uint32_t height, double resolutionX, double resolutionY,
              ApmPlacement* placement) {
    // 32767 is the largest signed 16-bit edge. Each refusal comes before the first write, so the
    // placement is then unchanged.
    if (width > 0x7FFF || height > 0x7FFF) return false;
    if (!ApmUnitsPerInch(resolutionX, resolutionY, &placement->unitsPerInch)) return false;
    placement->right = static_cast<std::int16_t>(width);
    placement->bottom = static_cast<std::int16_t>(height);
    return true;
}

void WriteApmHeader(std::uint8_t* out, const ApmPlacement& placement) {
    using gen::Put16;
    using gen::Put32;
    Put32(out + 0, gen::kPlaceableKey);
    Put16(out + 4, 0);  // metafile handle
    Put16(out + 6, 0);  // left
    Put16(out + 8, 0);  // top
    Put16(out + 10, static_cast<std::uint16_t>(placement.right));
    Put16(out + 12, static_cast<std::uint16_t>(placement.bottom));
    Put16(out + 14, placement.unitsPerInch);
    Put32(out + 16, 0);  // reserved
    // Comes last because the checksum is computed from the fields already in the buffer.
    Put16(out + gen::kPlaceableChecksumOffset, gen::PlaceableChecksum(out));
}

}  // namespace kavo::save
