#include "load/format_detect.h"

#include "boundary/result_codes.h"
#include "foundation/byte_order.h"
#include "foundation/placeable_header.h"

namespace {

struct Signature {
    std::uint32_t key;  // the first four bytes, little-endian
    std::uint32_t format;
};

// A WMF header's type word is 0 (memory) or 1 (disk); 2 and beyond are not metafiles we know.
constexpr Signature kSignatures[] = {
    {0x00090000, FORMAT_WMF},
    {0x00090001, FORMAT_WMF},
    {gen::kPlaceableKey, FORMAT_APM},
    {0x00000001, FORMAT_EMF},
};

}  // namespace

std::uint32_t DetectFormat(VStream* stream) {
    const std::int32_t position = stream->Tell();
    std::uint8_t b[4] = {};
    stream->Seek(0, 0);
    const std::uint32_t items = stream->Read(b, 4, 1);
    stream->Seek(position, 0);
    if (items != 1) return FORMAT_UNKNOWN;
    const std::uint32_t key = gen::Get32(b);
    for (const Signature& s : kSignatures) {
        if (s.key == key) return s.format;
    }
    return FORMAT_UNKNOWN;
}
