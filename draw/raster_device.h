// The raster device: one more device behind the EMF and WMF players, that paints what it is
// given onto a Cairo surface — an image surface (pixels, where the platform's raster
// operations are done bitwise) or a vector surface (SVG, PDF), the device pixel being one unit
// of the surface.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/engine/device.h"

namespace kavo::draw {

struct RasterOptions {
    // The platform's aliased rasterisation (pixel centres, inclusive-exclusive rectangles,
    // one-pixel cosmetic pens) instead of anti-aliased drawing.
    bool exact = false;
    // The metrics the device reports (GetDeviceCaps, the metric map modes).
    engine::DeviceMetrics metrics;
    // For a vector surface: an image surface of the canvas's size holding the same drawing, one
    // record ahead (draw/vector_shadow.h). What needs the destination's pixels is painted from
    // it; without it such operations are dropped on a vector surface.
    cairo_surface_t* shadow = nullptr;
};

class RasterDevice : public engine::Device {
  public:
    // Paints onto `surface`, `width` x `height` device pixels. The surface must outlive the
    // device; the device holds a reference to it.
    static std::unique_ptr<RasterDevice> Create(cairo_surface_t* surface, int width, int height,
                                                const RasterOptions& options);

    // Finishes pending drawing so that the surface's pixels are current.
    void Flush() override = 0;
};

}  // namespace kavo::draw
