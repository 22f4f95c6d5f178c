// Drawing a bitmap page, row by row, into a new enhanced-metafile recording.
#pragma once

#include <cstdint>

#include "boundary/glib_desc.h"
#include "boundary/host_io.h"
#include "boundary/image_page.h"

namespace kavo::save {

// Why a bitmap page cannot be drawn, or kDrawable.
enum class PageFit {
    kDrawable,
    kDepth,  // not 1, 4, 8, 24, 32 or 64 bits per pixel
    kSize,   // the frame (31 x width, 31 x height), the pixel count or a row does not fit 32 bits
};
PageFit CheckBitmapPage(const ImagePage& page);

// The picture drawn from the page's pixels: frame 31 x width by 31 x height hundredths of a
// millimetre, one SetDIBitsToDevice of a 32-bit top-down row per pixel row, "metafile
// creating..." reports (-1, before every rowsPerStep-th row, -2) when the host has a callback.
// Null when the page cannot be drawn, the recording cannot be made, a row cannot be drawn or the
// host stops; nothing is left open then. Throws what the converter or the record throws (the
// recording is closed and deleted first).
HENHMETAFILE RenderBitmapPage(const ImagePage& page, HostIo* io,
                              const glib::BaseFormatDesc& options);

// biXPelsPerMeter / biYPelsPerMeter of the row header: dots per inch / 0.0254, rounded, from the
// axis's own resolution, else the other's, else 72.
std::int32_t PelsPerMeter(double resolution, double other);

// Rows between two step reports for a page of width x height pixels, 0 for none.
std::uint32_t RowsPerStep(std::uint32_t width, std::uint32_t height);

}  // namespace kavo::save
