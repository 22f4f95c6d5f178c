#include "platform/wmf/round16.h"

#include <cstring>

#include "platform/engine/bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavo::wmfrec {

void Round16Points(const PointD* points, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(PointD) == 16);
    // Round16 in lanes: NaN to 0 first, then the clamp to [-32768, 32767] (an end plus or minus
    // the half truncates to that end, as Round16's tests answer), the half with the value's
    // sign, and truncation. Lanes never hold more than 16 bits, so the saturating pack is exact.
    const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
    const __m128d half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
    auto lanes = [&](const PointD& p) {
        __m128d v;
        std::memcpy(&v, &p, sizeof v);
        v = _mm_andnot_pd(_mm_cmpunord_pd(v, v), v);
        v = _mm_min_pd(_mm_max_pd(v, lo), hi);
        v = _mm_add_pd(v, _mm_or_pd(_mm_and_pd(v, sign), half));
        return _mm_cvttpd_epi32(v);  // x, y in the low two 32-bit lanes
    };
    for (; n - i >= 2; i += 2) {
        const __m128i both = _mm_unpacklo_epi64(lanes(points[i]), lanes(points[i + 1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packs_epi32(both, both));
    }
#endif
    for (; i < n; ++i) {
        engine::Put16(out + 4 * i, static_cast<std::uint16_t>(Round16(points[i].x)));
        engine::Put16(out + 4 * i + 2, static_cast<std::uint16_t>(Round16(points[i].y)));
    }
}

}  // namespace kavo::wmfrec
