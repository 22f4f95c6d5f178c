// The seam between the platform library and the drawing library. The platform keeps bitmaps
// and memory DCs; the pixels are drawn by a raster device that only the drawing library (on
// Cairo, FreeType and fontconfig) can make. So a platform library that only loads and saves
// needs none of those: the device comes from a factory that the drawing library registers
// (when a program links both), or that the platform finds in libkavo-draw.so beside itself on
// the first drawing into a bitmap.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/engine/device.h"

namespace kavo::engine {

// A bitmap's pixels as the raster device sees them: 24 or 32 bits per pixel, blue green red
// (and an unused byte), rows `stride` bytes apart, top row first unless `bottomUp`.
struct PixelBuffer {
    void* bits = nullptr;
    int width = 0;
    int height = 0;
    int bitCount = 32;
    std::size_t stride = 0;
    bool bottomUp = false;
};

// Makes a device that draws into `pixels` (which outlive it), reporting `metrics`; null when it
// cannot. The device makes the pixels current at every Flush.
using RasterFactory = std::unique_ptr<Device> (*)(const PixelBuffer& pixels,
                                                  const DeviceMetrics& metrics);

// The drawing library's registration; a later one replaces an earlier one.
void RegisterRasterFactory(RasterFactory factory);

// The registered factory; otherwise the one of libkavo-draw.so from the platform library's own
// folder (its symbol KavoDrawRasterFactory), looked for once; null when there is none.
RasterFactory FindRasterFactory();

}  // namespace kavo::engine
