// Raster operations on a vector surface. An SVG or PDF page has no pixels to combine, so while a
// picture is drawn there the same drawing also goes into a raster shadow of the page (an image
// surface at the output resolution). An operation that needs the destination's pixels is done
// on the shadow, and just the rectangle it touched is copied from the shadow onto the page as an
// image; everything else stays vector.
#pragma once

#include <cairo.h>

#include <memory>

#include "draw/picture.h"
#include "draw/raster_device.h"

namespace kavo::draw {

// Paints onto the vector `surface` through a raster device that keeps `shadow` (an ARGB32 image
// surface of width x height holding what the vector surface holds so far, its background
// included) as its pixels. Both surfaces must outlive the device. Null when either device cannot
// be made.
std::unique_ptr<RasterDevice> CreateShadowedDevice(cairo_surface_t* surface,
                                                   cairo_surface_t* shadow, int width, int height,
                                                   const RasterOptions& options);

// Whether drawing the picture onto a `width` x `height` canvas of these metrics meets an
// operation that needs the destination's pixels (a raster operation that combines with it, a pen
// mode other than copying, an inverted region), so that a vector page needs a shadow. A walk of
// the records without drawing; it answers yes where it cannot tell.
bool PictureNeedsShadow(const Picture& picture, int width, int height,
                        const engine::DeviceMetrics& metrics);

// The rectangle of `mask` (A8) whose coverage is not zero, in its pixels; false when it covers
// nothing.
bool CoveredRect(cairo_surface_t* mask, cairo_rectangle_int_t* out);

// Paints the `area` of `shadow` onto `cr` (whose user space is the shadow's pixels) as one image
// of that size, clipped to it. The image is a copy: the shadow changes after this call, while a
// vector surface keeps its sources until the page is finished.
void PaintShadowArea(cairo_t* cr, cairo_surface_t* shadow, const cairo_rectangle_int_t& area);

}  // namespace kavo::draw
