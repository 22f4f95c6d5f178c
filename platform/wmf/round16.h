// WMF coordinates: output-space doubles rounded to the 16 bits a WMF record holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/wmf/flatten.h"

namespace kavo::wmfrec {

// Half away from zero, as lround, clamped to the 16-bit range; NaN becomes 0. One test at each
// end, and NaN fails the first and is told apart only there. (For -0.0 the half taken is -0.5
// rather than 0.5: both round to 0.)
inline std::int16_t Round16(double v) {
    if (!(v > -32768.0)) return std::isnan(v) ? 0 : -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(v + std::copysign(0.5, v)));
}

// A 32-bit value clamped to the 16-bit range.
inline std::int16_t S16(std::int32_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Writes each point as Round16(x), Round16(y), little-endian 16-bit words, at `out` (4 bytes a
// point): what a curve's many points need, two points at a time where the processor has the
// vector instructions for it.
void Round16Points(const PointD* points, std::size_t n, std::uint8_t* out);

}  // namespace kavo::wmfrec
