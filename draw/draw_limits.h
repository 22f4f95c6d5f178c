// The drawing library's named limits. Drawing memory is the canvas plus what the picture's own
// bytes justify: these bound the first and keep decoded bitmaps in step with the second.
#pragma once

#include <cstdint>

namespace kavo::draw {

// Largest canvas (pixels): 16384 x 16384 at 4 bytes is 1 GiB, the most a render may ask for;
// the platform's own drawing surfaces stop at the same side.
constexpr std::int64_t kMaxCanvasSide = 16384;
constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t(kMaxCanvasSide) * kMaxCanvasSide;

// Largest bitmap decoded for drawing (pixels, 4 bytes each): 64 Mi pixels is 256 MiB, an
// 8192 x 8192 photograph. Uncompressed bits are checked against the bytes there, so this bounds
// what RLE and 1-bit bitmaps can blow up into.
constexpr std::uint64_t kMaxDecodedPixels = 1ull << 26;

// Largest temporary mask or tile (pixels) a raster operation allocates; an operation on a
// larger area is clipped to the canvas first, so this equals the canvas bound.
constexpr std::uint64_t kMaxMaskPixels = kMaxCanvasPixels;

}  // namespace kavo::draw
