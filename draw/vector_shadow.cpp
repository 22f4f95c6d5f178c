#include "draw/vector_shadow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kavo::draw {
namespace {

// Every record reaches the shadow first, so that when the vector device meets an operation that
// needs the destination, the shadow already holds its result.
class Shadowed final : public RasterDevice {
  public:
    Shadowed(std::unique_ptr<RasterDevice> shadow, std::unique_ptr<RasterDevice> page)
        : shadow_(std::move(shadow)), page_(std::move(page)) {}

    void Emit(const std::uint8_t* r, std::uint32_t size) override {
        shadow_->Emit(r, size);
        page_->Emit(r, size);
    }
    // Both devices see the same records, so their object tables stay alike.
    std::uint32_t AllocObjectIndex() override {
        shadow_->AllocObjectIndex();
        return page_->AllocObjectIndex();
    }
    const engine::DcState& State() const override { return page_->State(); }
    const engine::DeviceMetrics& Metrics() const override { return page_->Metrics(); }
    bool SetGraphicsMode(int mode) override {
        shadow_->SetGraphicsMode(mode);
        return page_->SetGraphicsMode(mode);
    }
    void Flush() override {
        shadow_->Flush();
        page_->Flush();
    }

  private:
    std::unique_ptr<RasterDevice> shadow_;
    std::unique_ptr<RasterDevice> page_;
};

}  // namespace

std::unique_ptr<RasterDevice> CreateShadowedDevice(cairo_surface_t* surface,
                                                   cairo_surface_t* shadow, int width, int height,
                                                   const RasterOptions& options) {
    if (!shadow || cairo_surface_get_type(shadow) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(shadow) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_width(shadow) != width ||
        cairo_image_surface_get_height(shadow) != height) {
        return nullptr;
    }
    auto pixels = RasterDevice::Create(shadow, width, height, options);
    RasterOptions withShadow = options;
    withShadow.shadow = shadow;
    auto page = RasterDevice::Create(surface, width, height, withShadow);
    if (!pixels || !page) return nullptr;
    return std::make_unique<Shadowed>(std::move(pixels), std::move(page));
}

bool CoveredRect(cairo_surface_t* mask, cairo_rectangle_int_t* out) {
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    if (!data) return false;
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    int left = w, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + std::size_t(y) * stride;
        int x0 = 0;
        while (x0 < w && !row[x0]) ++x0;
        if (x0 == w) continue;
        int x1 = w - 1;
        while (!row[x1]) --x1;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0) return false;
    *out = {left, top, right - left + 1, bottom - top + 1};
    return true;
}

void PaintShadowArea(cairo_t* cr, cairo_surface_t* shadow, const cairo_rectangle_int_t& area) {
    if (area.width <= 0 || area.height <= 0) return;
    cairo_surface_t* piece =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
    if (cairo_surface_status(piece) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(piece);
        return;
    }
    cairo_surface_flush(shadow);
    cairo_surface_flush(piece);
    const unsigned char* from = cairo_image_surface_get_data(shadow);
    const int fromStride = cairo_image_surface_get_stride(shadow);
    unsigned char* to = cairo_image_surface_get_data(piece);
    const int toStride = cairo_image_surface_get_stride(piece);
    for (int y = 0; y < area.height; ++y) {
        std::memcpy(to + std::size_t(y) * toStride,
                    from + std::size_t(area.y + y) * fromStride + std::size_t(area.x) * 4,
                    std::size_t(area.width) * 4);
    }
    cairo_surface_mark_dirty(piece);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, piece, area.x, area.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // Painted over: under the piece lies the same drawing, so a pixel the shadow leaves
    // transparent is transparent on the page too, and the vector surfaces' own operator needs no
    // fallback of theirs.
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(piece);
}

}  // namespace kavo::draw
