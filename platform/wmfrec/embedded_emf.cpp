/*
 * Splits an EMF into a run of META_ESCAPE comment records at the end of a growing WMF, then
 * balances the file so that its 16-bit words add up to zero. AppendEmbeddedEmf leaves the first
 * record's checksum field zero and returns its offset. FinishEmbeddedChecksum takes that offset
 * once all other bytes are final, since a later edit that changes the word sum would spoil the
 * balance.
 */
#include "platform/wmfrec/embedded_emf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gdi.h"

namespace kavo::wmfrec {

std::uint32_t EmbeddedRecordCount(std::uint64_t emfBytes) {
    // Rounds up, so one byte beyond a full chunk costs a second record, and 0 bytes give 0
    // records.
    return static_cast<std::uint32_t>((emfBytes + kEmbeddedChunkBytes - 1) / kEmbeddedChunkBytes);
}

std::size_t AppendEmbeddedEmf(engine::ByteWriter& out, const std::uint8_t* emf,
                              std::size_t emfBytes) {
    // Record sizes are counted in 16-bit words, so an odd length cannot be expressed. SIZE_MAX
    // reports the refusal, with nothing appended.
    if (emfBytes == 0 || emfBytes % 2 != 0 || emfBytes > 0xFFFFFFFFu) return SIZE_MAX;
    const std::uint32_t count = EmbeddedRecordCount(emfBytes);
    const std::size_t first = out.size();
    out.reserve(first + emfBytes + std::size_t(count) * kEmbeddedRecordFixedBytes);
    std::size_t done = 0;
    while (done < emfBytes) {
        const std::size_t chunk =
            emfBytes - done < kEmbeddedChunkBytes ? emfBytes - done : kEmbeddedChunkBytes;
        const std::size_t at = out.size();
        out.Zeros(kEmbeddedRecordFixedBytes);
        // Taken only after Zeros, which may move the buffer. Fields not set below stay zero, the
        // checksum among them.
        std::uint8_t* r = out.data() + at;
        engine::Put32(r + 0, static_cast<std::uint32_t>((kEmbeddedRecordFixedBytes + chunk) / 2));
        engine::Put16(r + 4, META_ESCAPE);
        engine::Put16(r + 6, MFCOMMENT);
        engine::Put16(r + 8, static_cast<std::uint16_t>(kEmbeddedCommentFixedBytes + chunk));
        engine::Put32(r + 10, kEmbeddedCommentIdentifier);
        engine::Put32(r + 14, kEmbeddedCommentType);
        engine::Put32(r + 18, kEmbeddedCommentVersion);
        engine::Put32(r + 28, count);
        engine::Put32(r + 32, static_cast<std::uint32_t>(chunk));
        // Bytes still to follow this record, so the last one holds 0.
        engine::Put32(r + 36, static_cast<std::uint32_t>(emfBytes - done - chunk));
        engine::Put32(r + 40, static_cast<std::uint32_t>(emfBytes));
        out.Append(emf + done, chunk);
        done += chunk;
    }
    return first + kEmbeddedChecksumOffset;
}

std::uint16_t WordSum(const std::uint8_t* bytes, std::size_t n) {
    // The sum runs over the whole output, so it takes four words at a time: each 64-bit
    // accumulator holds two 32-bit lanes of word sums (the words at bits 0 and 32 of every
    // eight bytes in one, at 16 and 48 in the other), folded before a lane could overflow.
    constexpr std::uint64_t kLanes = 0x0000FFFF0000FFFFull;
    constexpr std::size_t kBlock = 16384;  // 16384 * 0xFFFF stays below 2^32
    std::uint64_t sum = 0;
    std::size_t i = 0;
    while (n - i >= 8) {
        std::uint64_t even = 0, odd = 0;
        const std::size_t words = std::min((n - i) / 8, kBlock);
        for (std::size_t k = 0; k < words; ++k, i += 8) {
            std::uint64_t x;
            std::memcpy(&x, bytes + i, 8);
            even += x & kLanes;
            odd += (x >> 16) & kLanes;
        }
        sum += (even & 0xFFFFFFFFu) + (even >> 32) + (odd & 0xFFFFFFFFu) + (odd >> 32);
    }
    for (; i + 1 < n; i += 2) sum += engine::Get16(bytes + i);
    // An odd last byte counts as the low half of a word.
    if (i < n) sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

void FinishEmbeddedChecksum(std::uint8_t* wmf, std::size_t wmfBytes, std::size_t checksumAt) {
    // Cleared first, so that an earlier value does not enter the sum.
    engine::Put16(wmf + checksumAt, 0);
    const std::uint16_t sum = WordSum(wmf, wmfBytes);
    // The negative modulo 65536: a sum of 0x1234 stores 0xEDCC, and a sum of 0 stores 0. This
    // balances only when checksumAt is even, so that the field is one whole word of the sum.
    engine::Put16(wmf + checksumAt, static_cast<std::uint16_t>(0x10000u - sum));
}

}  // namespace kavo::wmfrec
