// The WMF recorder's bitmaps: the EMF blits and DIB records as META_STRETCHDIB (the DIB read and
// re-packed by the rules of platform/dib), raster operations without a source as META_PATBLT,
// and gradient fills, which WMF has no record for: rectangles as a DIB of their colour ramp,
// triangles as polygons of one colour each.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/dc_state.h"
#include "platform/wmf/gradient_fill.h"
#include "platform/wmf/object_cache.h"
#include "platform/wmf/output_mapping.h"
#include "platform/wmf/record_writer.h"
#include "platform/wmf/region_builder.h"

namespace kavo::wmfrec {

class BitmapWriter {
  public:
    BitmapWriter(RecordWriter& out, const OutputMapping& map, ObjectCache& objects,
                 const engine::DcState& state, const PathFigures& path);

    // EMR_BITBLT, EMR_STRETCHBLT, EMR_MASKBLT, EMR_ALPHABLEND, EMR_TRANSPARENTBLT.
    void Blt(std::uint32_t type, const std::uint8_t* r, std::uint32_t size);
    void StretchDiBits(const std::uint8_t* r, std::uint32_t size);
    void SetDiBitsToDevice(const std::uint8_t* r, std::uint32_t size);
    void FillGradient(const std::uint8_t* r, std::uint32_t size);

  private:
    // A bitmap under a turning or shearing transform, as the resampled pair of bitmap_turn.h;
    // false when it cannot be drawn so (the caller then writes its upright box).
    bool WriteTurnedBitmap(double x, double y, double cx, double cy, std::int32_t xSrc,
                           std::int32_t ySrc, std::int32_t cxSrc, std::int32_t cySrc,
                           std::uint32_t rop, std::uint32_t usage, const std::uint8_t* r,
                           std::uint32_t size, std::uint32_t offBmi, std::uint32_t cbBmi,
                           std::uint32_t offBits, std::uint32_t cbBits);
    bool WriteStretchDib(const std::int16_t dest[4], std::int32_t xSrc, std::int32_t ySrc,
                         std::int32_t cxSrc, std::int32_t cySrc, std::uint32_t rop,
                         std::uint32_t usage, const std::uint8_t* r, std::uint32_t size,
                         std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                         std::uint32_t cbBits, std::int32_t rows, bool blendOverWhite);
    void PatBlt(std::uint32_t rop, const std::int16_t dest[4]);
    void FillGradientTriangles(const GradientFill& g);

    RecordWriter& out_;
    const OutputMapping& map_;
    ObjectCache& objects_;
    const engine::DcState& state_;
    const PathFigures& path_;  // no bitmap is drawn into a path
    std::vector<std::uint8_t> gradientBgr_, gradientDib_;
    std::vector<GradientPiece> gradientPieces_;
    std::uint64_t turnedPixels_ = 0;  // resampled by WriteTurnedBitmap so far
};

}  // namespace kavo::wmfrec
