// Little-endian fields of file bytes, read and written in place. Every metafile field is
// little-endian, and so is every host kavo builds for: a field is one memcpy, which compilers
// turn into one load or store, and never a cast of the buffer to a structure. The caller checks
// the offset against the bytes that are there first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace gen {

static_assert(std::endian::native == std::endian::little,
              "the field readers copy file bytes in the host's order");
static_assert(sizeof(float) == 4);

inline std::uint16_t Get16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::int16_t GetS16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(Get16(p));
}
inline std::int32_t GetS32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(Get32(p));
}
inline float GetFloat(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Put16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

}  // namespace gen
