// A bitmap drawn under a world transform that turns or shears it. A WMF places bitmaps only in
// upright boxes, so the bitmap is resampled onto the upright box its parallelogram covers, with
// a mask of that parallelogram: the reader draws the mask with SRCAND (the box black inside the
// picture, the destination kept outside), then the picture, black outside, with SRCPAINT.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dib/dib.h"
#include "platform/wmf/flatten.h"

namespace kavo::wmfrec {

struct TurnedBitmap {
    std::int32_t box[4] = {0, 0, 0, 0};  // x, y, width, height in output units
    std::int32_t width = 0, height = 0;  // pixels of both bitmaps
    std::vector<std::uint8_t> picture;   // packed DIB: 24 bits, bottom-up
    std::vector<std::uint8_t> mask;      // packed DIB: 1 bit, black inside, white outside
};

// The most pixels a resampled bitmap gets; a larger box is sampled more coarsely.
inline constexpr std::uint64_t kMaxTurnedPixels = 1u << 21;

// `dib` (read with its bits, DIB_RGB_COLORS) is drawn from its source rectangle (xSrc, ySrc,
// cxSrc, cySrc, as StretchDIB counts it: from the first stored row) onto the parallelogram with
// corner `corner` (where the rectangle's top left lands) and edges `xEdge` (along its top) and
// `yEdge` (down its left side), in output units, of which `unitsPerPixel` span one pixel of
// the reference device (the resampled bitmap gets one pixel per device pixel). False when the
// box is empty or the bitmap's format is not sampled here (run-length, JPEG or PNG bits).
bool TurnBitmap(const dib::Dib& dib, std::int32_t xSrc, std::int32_t ySrc, std::int32_t cxSrc,
                std::int32_t cySrc, PointD corner, PointD xEdge, PointD yEdge,
                double unitsPerPixel, TurnedBitmap* out);

}  // namespace kavo::wmfrec
