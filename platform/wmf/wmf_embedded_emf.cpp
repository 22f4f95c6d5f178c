#include "platform/wmf/wmf_embedded_emf.h"

#include <cstring>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"

namespace kavo::wmf {
namespace {

using engine::Get16;
using engine::Get32;

constexpr std::uint32_t kFixedBytes = 34;  // the comment's fields before the chunk
constexpr std::uint32_t kCommentType = 1;
constexpr std::uint32_t kVersion = 0x00010000;
constexpr std::size_t kRecordsBeforeRun = 64;

bool IsChunk(const WmfRecord& r) {
    return r.function == META_ESCAPE && r.paramBytes >= 8 && Get16(r.params) == MFCOMMENT &&
           Get32(r.params + 4) == WMFC_SIGNATURE;
}

std::uint16_t WordSum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += Get16(p + i);
    return std::uint16_t(sum);
}

}  // namespace

bool FindEmbeddedEmf(const std::uint8_t* wmf, std::size_t size, EmbeddedEmf* info,
                     std::uint8_t* emf) {
    WmfReader reader(wmf, size, false);
    if (reader.Failed()) return false;
    std::uint32_t count = 0, total = 0, seen = 0, copied = 0;
    const std::uint8_t* first = nullptr;
    WmfRecord r;
    std::size_t before = 0;
    while (reader.Next(&r)) {
        if (!IsChunk(r)) {
            // The run ends at the first other record; writers put it at the start of the file,
            // after a few state records at most, so a file without one is not walked to its end.
            if (seen || ++before > kRecordsBeforeRun) break;
            continue;
        }
        const std::uint8_t* c = r.params + 4;  // after the escape function and byte count
        std::uint32_t byteCount = Get16(r.params + 2);
        if (byteCount < kFixedBytes || byteCount + 4u > r.paramBytes) return false;
        if (Get32(c + 4) != kCommentType || Get32(c + 8) != kVersion || Get32(c + 14) != 0) {
            return false;
        }
        std::uint32_t records = Get32(c + 18), current = Get32(c + 22), remaining = Get32(c + 26),
                      whole = Get32(c + 30);
        if (current != byteCount - kFixedBytes) return false;
        if (seen == 0) {
            count = records;
            total = whole;
            first = c + kFixedBytes;
            if (count == 0 || total == 0) return false;
        } else if (records != count || whole != total) {
            return false;
        }
        if (seen >= count) return false;
        std::uint64_t after = std::uint64_t(copied) + current;
        if (after > total || total - after != remaining) return false;
        if (emf) std::memcpy(emf + copied, c + kFixedBytes, current);
        copied = std::uint32_t(after);
        ++seen;
    }
    if (seen == 0 || seen != count || copied != total) return false;
    std::uint64_t declared = std::uint64_t(reader.Header().sizeWords) * 2;
    if (WordSum(wmf, declared <= size ? std::size_t(declared) : size) != 0) return false;
    if (info) *info = {first, total, count};
    return true;
}

}  // namespace kavo::wmf
