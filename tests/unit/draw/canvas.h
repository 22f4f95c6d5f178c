// A small white canvas with a raster device on it, for the drawing tests: records go in as
// the players would send them, pixels come out as 0xRRGGBB.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "draw/raster_device.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

namespace kavo::test {

// The private font configuration, in force before fontconfig first reads one.
inline const bool kPrivateFonts = [] {
    setenv("FONTCONFIG_FILE", KAVO_FONTS_CONF, 1);
    return true;
}();

// An EMF whose one drawing is a red rectangle without outline, with the header's bounds and
// frame as given.
inline std::vector<std::uint8_t> RedRectangleEmf(int boundsRight, int frameRight, int l, int t,
                                                 int r, int b) {
    EmfBuilder e;
    e.Bounds(0, 0, boundsRight, boundsRight).Frame(0, 0, frameRight, frameRight).Handles(2);
    e.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x0000FF, 0});
    e.Add(EMR_SELECTOBJECT, {1});
    e.Add(EMR_SELECTOBJECT, {0x80000000u | NULL_PEN});
    e.Add(EMR_RECTANGLE, Payload().Rect(l, t, r, b));
    return e.Build();
}

class Canvas {
  public:
    explicit Canvas(int w = 32, int h = 32, bool exact = true) : w_(w), h_(h) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        draw::RasterOptions o;
        o.exact = exact;
        device_ = draw::RasterDevice::Create(surface_, w, h, o);
    }
    ~Canvas() {
        device_.reset();
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    draw::RasterDevice& device() { return *device_; }

    // One record: type, then the payload.
    Canvas& Rec(std::uint32_t type, const Payload& p = {}) {
        std::vector<std::uint8_t> r(8);
        engine::Put32(r.data(), type);
        r.insert(r.end(), p.bytes().begin(), p.bytes().end());
        while (r.size() % 4) r.push_back(0);
        engine::Put32(r.data() + 4, std::uint32_t(r.size()));
        device_->Emit(r.data(), std::uint32_t(r.size()));
        return *this;
    }
    // Common records.
    Canvas& Pen(std::uint32_t index, std::uint32_t style, std::int32_t width, std::uint32_t color) {
        Rec(EMR_CREATEPEN, Payload{index, style}.S32(width).S32(0).U32(color));
        return Rec(EMR_SELECTOBJECT, {index});
    }
    Canvas& Brush(std::uint32_t index, std::uint32_t style, std::uint32_t color,
                  std::uint32_t hatch = 0) {
        Rec(EMR_CREATEBRUSHINDIRECT, {index, style, color, hatch});
        return Rec(EMR_SELECTOBJECT, {index});
    }
    Canvas& Stock(std::uint32_t number) { return Rec(EMR_SELECTOBJECT, {0x80000000u | number}); }
    Canvas& Box(std::uint32_t type, int l, int t, int r, int b) {
        return Rec(type, Payload().Rect(l, t, r, b));
    }

    std::uint32_t At(int x, int y) {
        cairo_surface_flush(surface_);
        const auto* d = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_));
        return d[std::size_t(y) * (cairo_image_surface_get_stride(surface_) / 4) + x] & 0xFFFFFF;
    }
    // Pixels of `color` in the rectangle [l, r) x [t, b).
    int Count(std::uint32_t color, int l = 0, int t = 0, int r = -1, int b = -1) {
        if (r < 0) r = w_;
        if (b < 0) b = h_;
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) n += At(x, y) == color;
        return n;
    }
    // The rows as text, one character per pixel ('#' for `ink`, '.' for white, '?' otherwise),
    // so that a failure shows the picture.
    std::string Picture(std::uint32_t ink = 0x000000) {
        std::string s;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const std::uint32_t v = At(x, y);
                s += v == ink ? '#' : v == 0xFFFFFF ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
    bool SamePixels(Canvas& other) {
        if (other.w_ != w_ || other.h_ != h_) return false;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (At(x, y) != other.At(x, y)) return false;
        return true;
    }
    int width() const { return w_; }
    int height() const { return h_; }

  private:
    int w_, h_;
    cairo_surface_t* surface_;
    std::unique_ptr<draw::RasterDevice> device_;
};

}  // namespace kavo::test
