// The file-information worker of GetFileInfo: format, display name and size of a metafile from
// its header.
#include "load/file_info.h"

#include <cstring>

#include "boundary/result_codes.h"
#include "foundation/allocation.h"
#include "foundation/placeable_header.h"
#include "foundation/string.h"
#include "load/format_detect.h"

namespace {

using gen::Get16;
using gen::GetS16;
using gen::GetS32;

constexpr std::uint32_t kEnhancedHeaderPrefix = 100;  // all that the size rules need
constexpr double kPointsPerInch = 72.0;
constexpr double kFrameUnitsPerInch = 2540.0;  // hundredths of a millimetre

}  // namespace

bool ReadPlaceableInfo(VStream* stream, glib::WMFInfo* info) {
    std::uint8_t h[gen::kPlaceableHeaderBytes];
    if (stream->Read(h, sizeof h, 1) != 1) return false;
    if (!gen::PlaceableChecksumHolds(h)) return false;
    const auto coordinate = [&](int offset) { return std::int32_t{GetS16(h + offset)}; };
    const std::uint16_t unitsPerInch = Get16(h + 14);
    const double u = unitsPerInch ? unitsPerInch : kPointsPerInch;
    info->widthInches = (coordinate(10) - coordinate(6)) / u;
    info->heightInches = (coordinate(12) - coordinate(8)) / u;
    // Both fit: at most 65535 inches of 72 points.
    info->width = static_cast<std::int32_t>(info->widthInches * kPointsPerInch);
    info->height = static_cast<std::int32_t>(info->heightInches * kPointsPerInch);
    return true;
}

bool ReadEnhancedInfo(VStream* stream, glib::WMFInfo* info) {
    std::uint8_t h[kEnhancedHeaderPrefix] = {};
    if (stream->Read(h, sizeof h, 1) != 1) return false;
    const std::int32_t bounds[4] = {GetS32(h + 8), GetS32(h + 12), GetS32(h + 16), GetS32(h + 20)};
    const std::int32_t frame[4] = {GetS32(h + 24), GetS32(h + 28), GetS32(h + 32), GetS32(h + 36)};
    if (frame[0] < frame[2] && frame[1] < frame[3]) {
        const double factor = kPointsPerInch / kFrameUnitsPerInch;
        // 64-bit differences: the frame's corners may lie 2^32 apart.
        info->width = static_cast<std::int32_t>(double(std::int64_t{frame[2]} - frame[0]) * factor);
        info->height =
            static_cast<std::int32_t>(double(std::int64_t{frame[3]} - frame[1]) * factor);
    } else {
        // Unscaled device units. Differences that pass 32 bits wrap as the host's integers do.
        info->width = static_cast<std::int32_t>(std::int64_t{bounds[2]} - bounds[0]);
        info->height = static_cast<std::int32_t>(std::int64_t{bounds[3]} - bounds[1]);
    }
    info->widthInches = info->width / kPointsPerInch;
    info->heightInches = info->height / kPointsPerInch;
    return true;
}

std::uint32_t ReadFileInfo(VStream* stream, glib::WMFInfo* info) {
    try {
        const std::uint32_t id = DetectFormat(stream);
        gen::basic_string<char> name;
        switch (id) {
            case FORMAT_APM:
                ReadPlaceableInfo(stream, info);
                name.assign("Aldus Metafile");
                break;
            case FORMAT_EMF:
                ReadEnhancedInfo(stream, info);
                name.assign("Enhanced Metafile");
                break;
            case FORMAT_WMF:
                name.assign("Windows Metafile");
                break;
            default:
                break;
        }
        info->formatId = id;
        gen::deallocate(info->formatName);  // a descriptor filled twice keeps no old name
        info->formatName = name.release();
        info->depth = 8;
        return RCOK;
    } catch (...) {
        return BADI;
    }
}
