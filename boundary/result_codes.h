// The four-character answers of the file functions and the format identifiers of the boundary.
// A code's bytes, from the most significant, spell its name.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t RCOK = 0x52434F4B;  // success
inline constexpr std::uint32_t MISS = 0x4D495353;  // the source does not open
inline constexpr std::uint32_t BADI = 0x42414449;  // not loadable / header not read
inline constexpr std::uint32_t BADA = 0x42414441;  // no save options, or nothing to save
inline constexpr std::uint32_t WERR = 0x57455252;  // the target does not open, or writing failed
inline constexpr std::uint32_t IERR = 0x49455252;  // rendering a bitmap page failed or was stopped
inline constexpr std::uint32_t USRA = 0x55535241;  // the host stopped the write

inline constexpr std::uint32_t FORMAT_WMF = 0x80574D46;  // Windows metafile
inline constexpr std::uint32_t FORMAT_APM = 0x80414D46;  // Aldus placeable metafile
inline constexpr std::uint32_t FORMAT_EMF = 0x80454D46;  // enhanced metafile
inline constexpr std::uint32_t FORMAT_UNKNOWN = 0xFFFFFFFF;

// "RCOK", "FORMAT_EMF", ...: for messages; "?" for a value that is neither.
inline const char* ResultCodeName(std::uint32_t code) {
    switch (code) {
        case RCOK:
            return "RCOK";
        case MISS:
            return "MISS";
        case BADI:
            return "BADI";
        case BADA:
            return "BADA";
        case WERR:
            return "WERR";
        case IERR:
            return "IERR";
        case USRA:
            return "USRA";
        default:
            return "?";
    }
}
