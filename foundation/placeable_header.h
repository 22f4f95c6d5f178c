// The 22-byte Aldus placeable header in front of a Windows metafile: its key, its size, and the
// checksum in its last word, which the readers test and the writers compute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_order.h"

namespace gen {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;  // the first four bytes
inline constexpr std::size_t kPlaceableHeaderBytes = 22;
inline constexpr std::size_t kPlaceableChecksumOffset = 20;

// The exclusive or of the ten 16-bit words before the checksum; `header` holds at least 20
// bytes.
inline std::uint16_t PlaceableChecksum(const std::uint8_t* header) {
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < kPlaceableChecksumOffset; at += 2) sum ^= Get16(header + at);
    return sum;
}

// Whether the checksum stored in the 22 bytes at `header` is right.
inline bool PlaceableChecksumHolds(const std::uint8_t* header) {
    return PlaceableChecksum(header) == Get16(header + kPlaceableChecksumOffset);
}

}  // namespace gen
