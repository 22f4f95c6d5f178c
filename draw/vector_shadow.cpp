#include "draw/vector_shadow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "draw/raster_ops.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/object_table.h"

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

// Operations the raster device draws on a vector surface without its pixels.
bool VectorRop(std::uint32_t rop) {
    const std::uint8_t index = std::uint8_t(rop >> 16);
    return index == kRopSrcCopy || index == kRopPatCopy || index == kRopBlackness ||
           index == kRopWhiteness || index == kRopNop;
}

// One record as the players emit it: whether the raster device takes it from the shadow on a
// vector surface (yes for every pen mode but copying, and for every mask).
bool NeedsDestination(const std::uint8_t* r, std::uint32_t size) {
    constexpr std::uint32_t kCopyPen = 13;  // R2_COPYPEN
    switch (engine::Get32(r)) {
        case EMR_SETROP2:
            return size < 12 || engine::Get32(r + 8) != kCopyPen;
        case EMR_INVERTRGN:
        case EMR_MASKBLT:
        case EMR_PLGBLT:
            return true;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
            return size < 44 || !VectorRop(engine::Get32(r + 40));
        case EMR_STRETCHDIBITS:
            return size < 72 || !VectorRop(engine::Get32(r + 68));
        default:
            return false;
    }
}

// Keeps the state the players read and notes the first record that needs the destination.
class Probe final : public engine::Device {
  public:
    explicit Probe(const engine::DeviceMetrics& metrics) : metrics_(metrics), state_(metrics) {}
    void Emit(const std::uint8_t* r, std::uint32_t size) override {
        state_.Apply(r, size);
        if (NeedsDestination(r, size)) found_ = true;
        const std::uint32_t type = engine::Get32(r);
        if (type == EMR_DELETEOBJECT && size >= 12) table_.Free(engine::Get32(r + 8));
    }
    std::uint32_t AllocObjectIndex() override { return table_.Alloc(); }
    const engine::DcState& State() const override { return state_; }
    const engine::DeviceMetrics& Metrics() const override { return metrics_; }
    bool SetGraphicsMode(int mode) override { return state_.SetGraphicsMode(mode); }
    bool found() const { return found_; }

  private:
    engine::DeviceMetrics metrics_;
    engine::DcState state_;
    engine::ObjectTable table_;
    bool found_ = false;
};

}  // namespace

bool PictureNeedsShadow(const Picture& picture, int width, int height,
                        const engine::DeviceMetrics& metrics) {
    Probe probe(metrics);
    // A picture that does not play draws nothing a shadow could help.
    return PlayPicture(picture, probe, width, height) && probe.found();
}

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
