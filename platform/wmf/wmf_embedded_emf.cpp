#include "platform/wmf/wmf_embedded_emf.h"

#include <cstdint>
#include <cstring>

#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavo::wmf {
namespace {

using engine::Get16;
using engine::Get32;

constexpr std::size_t kRecordsBeforeRun = 64;

bool IsChunk(const WmfRecord& r) {
    return r.function == META_ESCAPE && r.paramBytes >= 8 && Get16(r.params) == MFCOMMENT &&
           Get32(r.params + 4) == kEmbeddedCommentIdentifier;
}

// The fixed part of record `index` of the run for an EMF of `emfBytes` bytes (which
// EmbeddedRunBytes accepted); answers the bytes of its chunk.
std::size_t RecordHead(std::uint8_t r[kEmbeddedRecordFixedBytes], std::uint64_t emfBytes,
                       std::uint32_t count, std::uint32_t index) {
    const std::uint64_t done = std::uint64_t(index) * kEmbeddedChunkBytes;
    const std::size_t chunk = static_cast<std::size_t>(
        emfBytes - done < kEmbeddedChunkBytes ? emfBytes - done : kEmbeddedChunkBytes);
    std::memset(r, 0, kEmbeddedRecordFixedBytes);
    engine::Put32(r + 0, static_cast<std::uint32_t>((kEmbeddedRecordFixedBytes + chunk) / 2));
    engine::Put16(r + 4, META_ESCAPE);
    engine::Put16(r + 6, MFCOMMENT);
    engine::Put16(r + 8, static_cast<std::uint16_t>(kEmbeddedCommentFixedBytes + chunk));
    engine::Put32(r + kEmbeddedCommentOffset, kEmbeddedCommentIdentifier);
    engine::Put32(r + kEmbeddedTypeOffset, kEmbeddedCommentType);
    engine::Put32(r + kEmbeddedVersionOffset, kEmbeddedCommentVersion);
    engine::Put32(r + kEmbeddedRecordCountOffset, count);
    engine::Put32(r + kEmbeddedChunkSizeOffset, static_cast<std::uint32_t>(chunk));
    engine::Put32(r + kEmbeddedRemainingOffset, static_cast<std::uint32_t>(emfBytes - done - chunk));
    engine::Put32(r + kEmbeddedTotalSizeOffset, static_cast<std::uint32_t>(emfBytes));
    return chunk;
}

}  // namespace

std::uint32_t EmbeddedRecordCount(std::uint64_t emfBytes) {
    return static_cast<std::uint32_t>((emfBytes + kEmbeddedChunkBytes - 1) / kEmbeddedChunkBytes);
}

std::uint64_t EmbeddedRunBytes(std::uint64_t emfBytes) {
    if (emfBytes == 0 || emfBytes % 2 != 0 || emfBytes > 0xFFFFFFFFu) return 0;
    return emfBytes + std::uint64_t(EmbeddedRecordCount(emfBytes)) * kEmbeddedRecordFixedBytes;
}

std::uint16_t WriteEmbeddedRun(std::uint8_t* out, const std::uint8_t* emf, std::size_t emfBytes,
                               bool streaming) {
    if (EmbeddedRunBytes(emfBytes) == 0) return 0;
    const std::uint32_t count = EmbeddedRecordCount(emfBytes);
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t chunk = RecordHead(out, emfBytes, count, i);
        sum = static_cast<std::uint16_t>(sum + WordSum(out, kEmbeddedRecordFixedBytes));
        out += kEmbeddedRecordFixedBytes;
        sum += CopyAndSum(out, emf + std::size_t(i) * kEmbeddedChunkBytes, chunk, streaming);
        out += chunk;
    }
    return sum;
}

std::uint16_t CopyAndSum(std::uint8_t* out, const std::uint8_t* from, std::size_t n,
                         bool streaming) {
    std::uint16_t sum = 0;
#if defined(__SSE2__)
    // Streaming: the words go past the cache to memory, so the output's lines are not read in
    // before they are written, and the sum is taken from the same registers on the way. Only
    // for an output at an even address, whose words then stay whole around the aligned part.
    const auto misaligned = reinterpret_cast<std::uintptr_t>(out) % 16;
    const std::size_t head = misaligned == 0 ? 0 : 16 - misaligned;
    if (streaming && head % 2 == 0 && n >= head + 64) {
        std::memcpy(out, from, head);
        sum = WordSum(from, head);
        __m128i lanes[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                            _mm_setzero_si128()};
        std::size_t i = head;
        for (; n - i >= 64; i += 64) {
            for (int k = 0; k < 4; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16 * k));
                lanes[k] = _mm_add_epi16(lanes[k], x);
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 16 * k), x);
            }
        }
        _mm_sfence();
        const __m128i all =
            _mm_add_epi16(_mm_add_epi16(lanes[0], lanes[1]), _mm_add_epi16(lanes[2], lanes[3]));
        std::uint8_t words[16];
        std::memcpy(words, &all, 16);
        sum += WordSum(words, 16);
        std::memcpy(out + i, from + i, n - i);
        sum += WordSum(from + i, n - i);
        return sum;
    }
#endif
    // Cached: a block at a time, each summed in the first-level cache right after its copy.
    constexpr std::size_t kBlock = 16384;
    for (std::size_t done = 0; done < n; done += kBlock) {
        const std::size_t part = n - done < kBlock ? n - done : kBlock;
        std::memcpy(out + done, from + done, part);
        sum += WordSum(out + done, part);
    }
    return sum;
}

std::uint16_t WordSum(const std::uint8_t* bytes, std::size_t n) {
    // The sum runs over every byte of the output, so it adds eight words at a time in 16-bit
    // vector lanes: a lane wraps at 2^16, which is the sum's own modulus, so the lanes need no
    // folding until the end. Four accumulators keep the adds independent of one another.
    typedef std::uint16_t Lanes __attribute__((vector_size(16)));
    constexpr std::size_t kStep = 4 * sizeof(Lanes);
    Lanes a{}, b{}, c{}, d{};
    std::size_t i = 0;
    for (; n - i >= kStep; i += kStep) {
        Lanes x[4];
        std::memcpy(x, bytes + i, kStep);
        a += x[0];
        b += x[1];
        c += x[2];
        d += x[3];
    }
    a += b + c + d;
    std::uint16_t sum = 0;
    for (int k = 0; k < 8; ++k) sum = static_cast<std::uint16_t>(sum + a[k]);
    for (; i + 1 < n; i += 2) sum = static_cast<std::uint16_t>(sum + engine::Get16(bytes + i));
    if (i < n) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum;
}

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
        const std::uint8_t* rec = wmf + r.offset;
        const std::uint8_t* chunk = rec + kEmbeddedRecordFixedBytes;
        std::uint32_t byteCount = Get16(r.params + 2);
        if (byteCount < kEmbeddedCommentFixedBytes || byteCount + 4u > r.paramBytes) return false;
        if (Get32(rec + kEmbeddedTypeOffset) != kEmbeddedCommentType ||
            Get32(rec + kEmbeddedVersionOffset) != kEmbeddedCommentVersion ||
            Get32(rec + kEmbeddedFlagsOffset) != 0) {
            return false;
        }
        std::uint32_t records = Get32(rec + kEmbeddedRecordCountOffset),
                      current = Get32(rec + kEmbeddedChunkSizeOffset),
                      remaining = Get32(rec + kEmbeddedRemainingOffset),
                      whole = Get32(rec + kEmbeddedTotalSizeOffset);
        if (current != byteCount - kEmbeddedCommentFixedBytes) return false;
        if (seen == 0) {
            count = records;
            total = whole;
            first = chunk;
            if (count == 0 || total == 0) return false;
        } else if (records != count || whole != total) {
            return false;
        }
        if (seen >= count) return false;
        std::uint64_t after = std::uint64_t(copied) + current;
        if (after > total || total - after != remaining) return false;
        if (emf) std::memcpy(emf + copied, chunk, current);
        copied = std::uint32_t(after);
        ++seen;
    }
    if (seen == 0 || seen != count || copied != total) return false;
    std::uint64_t declared = std::uint64_t(reader.Header().sizeWords) * 2;
    // Whole words only: a file cut short of its declared size leaves its odd last byte out.
    const std::size_t summed = declared <= size ? std::size_t(declared) : size;
    if (WordSum(wmf, summed & ~std::size_t{1}) != 0) return false;
    if (info) *info = {first, total, count};
    return true;
}

}  // namespace kavo::wmf
