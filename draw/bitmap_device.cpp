/*
 * Draws records into a caller's 24- or 32-bit pixel buffer by handing them to a raster device that
 * paints on a Cairo surface. The surface either wraps the caller's memory or is a private copy of
 * it. Two flags keep surface and buffer in step: one says the caller may have written pixels since
 * the last flush, the other that records were drawn since then. Emit refreshes the surface before
 * the first record after a flush; Flush finishes the drawing, copies it out if needed and marks
 * the surface stale again.
 */
#include "draw/bitmap_device.h"

#include <cairo.h>

#include <cstring>

#include "draw/raster_device.h"

namespace kavo::draw {
namespace {

class BitmapDevice final : public engine::Device {
  public:
    // Only the description of the buffer is copied. The pixels stay the caller's and must outlive
    // the device, because the destructor can still flush into them.
    BitmapDevice(const engine::PixelBuffer& px, const engine::DeviceMetrics& metrics) : px_(px) {
        // Cairo can draw in place only if the rows lie exactly as it lays them out itself: a width
        // of 10 needs a stride of 40 bytes. A 32-bit top-down buffer with longer rows therefore
        // takes the copying path.
        direct_ = px.bitCount == 32 && !px.bottomUp &&
                  px.stride == std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, px.width));
        if (direct_) {
            surface_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(px.bits),
                                                           CAIRO_FORMAT_RGB24, px.width, px.height,
                                                           int(px.stride));
        } else {
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, px.width, px.height);
        }
        RasterOptions o;
        o.exact = true;
        o.metrics = metrics;
        inner_ = RasterDevice::Create(surface_, px.width, px.height, o);
    }
    ~BitmapDevice() override {
        // The order matters: the flush needs both the inner device and the surface, and the inner
        // device must go before the surface it draws on.
        Flush();
        inner_.reset();
        cairo_surface_destroy(surface_);
    }
    bool ok() const { return inner_ != nullptr; }

    void Emit(const std::uint8_t* r, std::uint32_t size) override {
        if (stale_) CopyIn();
        dirty_ = true;
        inner_->Emit(r, size);
    }
    std::uint32_t AllocObjectIndex() override { return inner_->AllocObjectIndex(); }
    const engine::DcState& State() const override { return inner_->State(); }
    const engine::DeviceMetrics& Metrics() const override { return inner_->Metrics(); }
    bool SetGraphicsMode(int mode) override { return inner_->SetGraphicsMode(mode); }
    void Flush() override {
        if (!inner_) return;
        if (dirty_) {
            // The inner flush comes first, since CopyOut reads the surface's bytes directly. With
            // no record since the last flush, the caller's pixels are not written at all.
            inner_->Flush();
            if (!direct_) CopyOut();
            dirty_ = false;
        }
        // The caller may write the pixels before the next call: read them again then.
        stale_ = true;
    }

  private:
    unsigned char* Row(int y) const {
        const int row = px_.bottomUp ? px_.height - 1 - y : y;
        return static_cast<unsigned char*>(px_.bits) + std::size_t(row) * px_.stride;
    }
    void CopyIn() {
        stale_ = false;
        if (direct_) {
            cairo_surface_mark_dirty(surface_);
            return;
        }
        cairo_surface_flush(surface_);
        unsigned char* d = cairo_image_surface_get_data(surface_);
        const int ds = cairo_image_surface_get_stride(surface_);
        const int bpp = px_.bitCount / 8;
        for (int y = 0; y < px_.height; ++y) {
            const unsigned char* s = Row(y);
            auto* out = reinterpret_cast<std::uint32_t*>(d + std::size_t(y) * ds);
            // The buffer holds blue, green, red in that order, so bytes 10 20 30 (hex) become
            // 0xFF302010. A fourth byte is skipped but not lost: CopyOut writes three bytes per
            // pixel and leaves it alone.
            for (int x = 0; x < px_.width; ++x, s += bpp)
                out[x] = 0xFF000000u | (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | s[0];
        }
        cairo_surface_mark_dirty(surface_);
    }
    void CopyOut() {
        const unsigned char* d = cairo_image_surface_get_data(surface_);
        const int ds = cairo_image_surface_get_stride(surface_);
        const int bpp = px_.bitCount / 8;
        for (int y = 0; y < px_.height; ++y) {
            unsigned char* o = Row(y);
            const auto* in = reinterpret_cast<const std::uint32_t*>(d + std::size_t(y) * ds);
            for (int x = 0; x < px_.width; ++x, o += bpp) {
                o[0] = std::uint8_t(in[x]);
                o[1] = std::uint8_t(in[x] >> 8);
                o[2] = std::uint8_t(in[x] >> 16);
            }
        }
    }

    engine::PixelBuffer px_;
    bool direct_ = false;
    // Starts true so that the first record is drawn over what the bitmap already holds.
    bool stale_ = true;
    bool dirty_ = false;
    cairo_surface_t* surface_ = nullptr;
    std::unique_ptr<RasterDevice> inner_;
};

}  // namespace

std::unique_ptr<engine::Device> MakeBitmapDevice(const engine::PixelBuffer& pixels,
                                                 const engine::DeviceMetrics& metrics) {
    if (!pixels.bits || pixels.width <= 0 || pixels.height <= 0 ||
        (pixels.bitCount != 24 && pixels.bitCount != 32)) {
        return nullptr;
    }
    auto d = std::make_unique<BitmapDevice>(pixels, metrics);
    if (!d->ok()) return nullptr;
    return d;
}

}  // namespace kavo::draw

kavo::engine::RasterFactory KavoDrawRasterFactory() {
    return &kavo::draw::MakeBitmapDevice;
}
