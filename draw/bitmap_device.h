// The raster device of a bitmap selected into a memory DC: the drawing library's side of the
// platform's raster seam (platform/engine/raster_backend.h).
#pragma once

#include <memory>

#include "platform/engine/raster_backend.h"

namespace kavo::draw {

// A device that draws into the bitmap's pixels the way the platform draws into a bitmap
// (exact mode). A 32-bit top-down bitmap is drawn in place; any other layout through a copy
// that the device reads before the first record of a call and writes back at its Flush.
std::unique_ptr<engine::Device> MakeBitmapDevice(const engine::PixelBuffer& pixels,
                                                 const engine::DeviceMetrics& metrics);

// Registers MakeBitmapDevice with an engine linked into the same binary (tests, fuzz targets,
// benchmarks: register_static.cpp); the shared platform library finds the drawing library by
// itself instead.
void RegisterWithPlatform();

}  // namespace kavo::draw

// What the platform library looks up in libkavo-draw.so when it was not registered.
extern "C" __attribute__((visibility("default"))) kavo::engine::RasterFactory KavoDrawRasterFactory();
