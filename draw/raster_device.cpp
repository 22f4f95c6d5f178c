/*
 * Draws a stream of EMF records with Cairo onto an image, a band of an image, or a vector surface.
 * Emit takes one record at a time, lets the shared DC state apply it, then sends it to a handler
 * that maps coordinates to device space and builds a path, a mask or a source pattern. Plain
 * copies go straight to Cairo, while operations that read the destination go through a coverage
 * mask and are combined pixel by pixel, or come from a shadow image on vector surfaces. Handlers
 * share the current pen, brush, clip and path, so records have to arrive in file order.
 */
#include "draw/raster_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "draw/clip_region.h"
#include "draw/device_path.h"
#include "draw/dib_image.h"
#include "draw/draw_limits.h"
#include "draw/gdi_objects.h"
#include "draw/raster_ops.h"
#include "draw/text_draw.h"
#include "draw/thin_line.h"
#include "draw/vector_shadow.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/limits.h"
#include "platform/engine/object_table.h"
#include "platform/wmf/wmf_codepage.h"

namespace kavo::draw {
namespace {

using engine::Affine;
using engine::FitsIn;
using engine::Get16;
using engine::Get32;
using engine::GetFloat;
using engine::GetS16;
using engine::GetS32;
using P = DevicePath::Point;

constexpr int R2_BLACK = 1, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16;
constexpr std::uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10,
                        ETO_PDY = 0x2000;
constexpr std::uint32_t TA_UPDATECP = 1;
constexpr int OPAQUE_BK = 2;

// One colour in both forms the drawing needs: fractions for Cairo's sources and a packed word for
// the bitwise operations. Both have to describe the same colour, because WithRop2 takes one or the
// other depending on the raster operation.
struct Rgb {
    double r, g, b;
    std::uint32_t word;  // 0x00RRGGBB, the layout of the surface's pixels
};

// The top byte is ignored and cleared in the stored word: 0x00FF8000 gives r = 1, g = 128/255
// (about 0.502), b = 0.
Rgb FromWord(std::uint32_t w) {
    return {((w >> 16) & 0xFF) / 255.0, ((w >> 8) & 0xFF) / 255.0, (w & 0xFF) / 255.0,
            w & 0xFFFFFF};
}

// Tested before a matrix is given to Cairo or used for pixel lookups, since one infinite or NaN
// term would spread into each coordinate computed from it.
bool FiniteAffine(const Affine& a) {
    return std::isfinite(a.m11) && std::isfinite(a.m12) && std::isfinite(a.m21) &&
           std::isfinite(a.m22) && std::isfinite(a.dx) && std::isfinite(a.dy);
}

// Inverts a mapping of the form x' = x*m11 + y*m21 + dx. A scale of 2 with dx = 10 becomes a scale
// of 0.5 with dx = -5, so 14 goes back to 2. Answers false for a flat mapping and for a result
// that overflowed; in the second case `out` has been written all the same, so the answer has to be
// looked at.
bool Invert(const Affine& a, Affine* out) {
    const double det = a.Determinant();
    if (det == 0 || !std::isfinite(det)) return false;
    Affine r;
    r.m11 = a.m22 / det;
    r.m12 = -a.m12 / det;
    r.m21 = -a.m21 / det;
    r.m22 = a.m11 / det;
    r.dx = -(a.dx * r.m11 + a.dy * r.m21);
    r.dy = -(a.dx * r.m12 + a.dy * r.m22);
    *out = r;
    return FiniteAffine(r);
}

// The state a SaveDC keeps beside DcState's: what this device alone knows.
struct Saved {
    // Everything here is held by value. Pushing a copy at EMR_SAVEDC therefore keeps the pen,
    // brush and font even when their table slots are deleted or reused before the restore.
    ClipRegion clip, meta;
    Pen pen;
    Brush brush;
    Font font;
    double miterLimit = 10;
    POINTL brushOrg{0, 0};
};

// One bit-block transfer's source: a decoded bitmap and the rectangle of it, in its pixels
// counted from its top row.
struct Source {
    // Both bitmaps are borrowed: they are locals of Blit and have to outlive the transfer that
    // reads them. A null image means an operation without a source.
    const DibImage* image = nullptr;
    double x = 0, y = 0, w = 0, h = 0;
    const DibImage* mask = nullptr;  // MaskBlt's mask, same coordinates moved by maskX/Y
    double maskX = 0, maskY = 0;
};

// Three kinds of target are told apart throughout. With image_ set the pixels can be read and
// combined directly; with shadow_ set the target is a vector surface whose results can be fetched
// as pixels; with neither, an operation that needs the destination is replaced by a plain paint or
// left out.
class Raster final : public RasterDevice {
  public:
    // Takes its own references to the surface and the shadow, so the caller may release its
    // references afterwards. The starting objects are the stock black pen, white brush and system
    // font, used until the records select others.
    Raster(cairo_surface_t* surface, int width, int height, const RasterOptions& o)
        : metrics_(o.metrics), state_(o.metrics), exact_(o.exact), w_(width), h_(height),
          text_(o.exact) {
        surface_ = cairo_surface_reference(surface);
        cr_ = cairo_create(surface_);
        // Only these two formats store a pixel as one 32-bit word with red, green and blue in the
        // same places, which is what Pixels and Bitwise rely on. An image of another format is
        // treated like a vector surface.
        image_ = cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE &&
                 (cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32 ||
                  cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24);
        if (!image_ && o.shadow) shadow_ = cairo_surface_reference(o.shadow);
        cairo_set_antialias(cr_, exact_ ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
        rows_ = h_;
        if (image_) {
            // A band of the canvas: an image of some of its rows, moved by its device offset.
            double dx = 0, dy = 0;
            // A band holding rows 100 to 149 of the canvas has a device offset of -100, which
            // makes top_ 100 and rows_ 50. Cairo applies the offset to what it draws, but code
            // that indexes the pixels itself has to subtract top_.
            cairo_surface_get_device_offset(surface_, &dx, &dy);
            top_ = int(std::lround(-dy));
            rows_ = cairo_image_surface_get_height(surface_);
        }
        cur_.pen = StockPen(BLACK_PEN);
        cur_.brush = StockBrush(WHITE_BRUSH);
        cur_.font = StockFont(SYSTEM_FONT);
        // Slot 0 is present but never filled: CreateObject refuses index 0, so drawing objects
        // start at 1.
        objects_.resize(1);
    }
    ~Raster() override {
        // Drops each reference taken or created by this object. The mask and the shadow may never
        // have been set, hence the two tests.
        cairo_destroy(cr_);
        if (mask_) cairo_surface_destroy(mask_);
        if (shadow_) cairo_surface_destroy(shadow_);
        cairo_surface_destroy(surface_);
    }

    void Emit(const std::uint8_t* r, std::uint32_t size) override;
    // Numbers come from the same table that CreateObject marks with Take and DeleteObject releases
    // with Free, so objects made by the records and objects made by the caller share one
    // numbering.
    std::uint32_t AllocObjectIndex() override { return table_.Alloc(); }
    const engine::DcState& State() const override { return state_; }
    const engine::DeviceMetrics& Metrics() const override { return metrics_; }
    bool SetGraphicsMode(int mode) override { return state_.SetGraphicsMode(mode); }
    void Flush() override { cairo_surface_flush(surface_); }

  private:
    // ---- mapping
    Affine M() const { return state_.WorldToDevice(); }
    // Logical to device. The platform rasterises on whole device units: in exact mode every
    // point is rounded to one, as it is before the platform draws.
    P Map(double x, double y) const {
        // Exact mode rounds halves to the even neighbour under the default rounding mode: 2.5
        // becomes 2 and 3.5 becomes 4. Two shapes that share a logical corner therefore share the
        // same device corner.
        P p;
        M().Apply(x, y, &p.x, &p.y);
        if (exact_) {
            p.x = std::nearbyint(p.x);
            p.y = std::nearbyint(p.y);
        }
        return p;
    }
    bool Advanced() const { return state_.GraphicsMode() == GM_ADVANCED; }
    // The whole canvas even when the surface holds a band of it, because clip regions and mapped
    // points are in canvas coordinates.
    cairo_rectangle_int_t Canvas() const { return {0, 0, w_, h_}; }

    // ---- colours and objects
    Rgb Color(COLORREF c) const;
    const Palette& SelectedPalette() const;
    PaletteLookup PaletteForDibs() const {
        const Palette& p = SelectedPalette();
        return {p.entries.data(), std::uint32_t(p.entries.size())};
    }
    void CreateObject(const std::uint8_t* r, std::uint32_t size);
    void SelectObject(std::uint32_t index);
    void DeleteObject(std::uint32_t index);

    // ---- drawing
    void PrepareClip() {
        // Handlers that draw on cr_ call this first. The clip is put on the context when something
        // is about to be drawn, so a run of clip records costs one application instead of one
        // each.
        if (!clipDirty_) return;
        Effective().Apply(cr_);
        clipDirty_ = false;
    }
    ClipRegion Effective() const {
        // Two clips act together: the one set by clip records and the meta region. Whoever draws
        // on another context, such as the mask's, has to apply this result there too, since a clip
        // belongs to its context.
        if (saved_.meta.IsUnlimited()) return saved_.clip;
        return saved_.clip.Combine(saved_.meta, RGN_AND, Canvas());
    }
    void SetClip(const ClipRegion& c) {
        // Changes of the clip go through here so that the context is refreshed before the next
        // drawing. EMR_RESTOREDC replaces the whole saved state instead and sets the flag by
        // itself.
        saved_.clip = c;
        clipDirty_ = true;
    }
    // A shape: added to the open path, or filled with the brush and outlined with the pen.
    void Shape(const DevicePath& p, bool fill);
    bool OutsideBand(const DevicePath& p) const;
    void FillPath(const DevicePath& p, const Brush& brush, bool evenOdd);
    // Fills the coverage `op` draws (a path filled, or a mask painted) with the brush, under
    // the binary raster operation.
    void FillWith(const std::function<void(cairo_t*)>& op, const Brush& brush);
    void StrokePath(const DevicePath& p, const Pen& pen);
    bool SetBrushSource(cairo_t* cr, const Brush& brush, bool background);
    void SetTileSource(cairo_t* cr, cairo_surface_t* tile) const;
    // The pen's width in device pixels, 0 for a line drawn one pixel wide as a cosmetic pen is.
    double PenDeviceWidth(const Pen& pen) const;
    void SetupPen(cairo_t* cr, const Pen& pen, bool* dashed);
    // The dash pattern of a pen `width` device pixels wide, empty for a solid pen.
    std::vector<double> Dashes(const Pen& pen, double width) const;
    // A path drawn with a one-pixel pen, pixel by pixel (exact mode, straight figures).
    void StrokeThin(const DevicePath& path, const Pen& pen);
    // Runs `op` (which adds a path and fills or strokes it) under the binary raster operation.
    void WithRop2(const std::function<void(cairo_t*)>& op, const std::function<void(cairo_t*)>& source,
                  std::uint32_t pattern);
    // Draws the coverage of `cover` into the mask, under the clip.
    cairo_surface_t* Coverage(const std::function<void(cairo_t*)>& cover);
    // On a vector surface: what an operation that needs the destination drew, taken from the
    // shadow over the rectangle its coverage touches (nothing without a shadow).
    void FromShadow(const std::function<void(cairo_t*)>& cover);
    // Paints coverage drawn by `cover` into the mask, then combines pixels bitwise.
    void Bitwise(const std::function<void(cairo_t*)>& cover, std::uint8_t rop,
                 const std::function<std::uint32_t(int, int)>& pattern,
                 const std::function<bool(int, int, std::uint32_t*)>& source);
    std::function<std::uint32_t(int, int)> PatternOf(const Brush& brush) const;

    // ---- records
    void Poly(const std::uint8_t* r, std::uint32_t size, std::uint32_t type, POINTL cp);
    void PolyPoly(const std::uint8_t* r, std::uint32_t size, bool wide, bool closed);
    void PolyDraw(const std::uint8_t* r, std::uint32_t size, bool wide, POINTL cp);
    void BoxShape(const std::uint8_t* r, std::uint32_t size, std::uint32_t type, POINTL cp);
    void BoxCorners(const RECTL& box, double* l, double* t, double* rr, double* b) const;
    void AngleArc(const std::uint8_t* r, std::uint32_t size, POINTL cp);
    void Text(const std::uint8_t* r, std::uint32_t size, std::uint32_t textAt, bool wide, POINTL cp);
    void SmallText(const std::uint8_t* r, std::uint32_t size, POINTL cp);
    void FloodFill(const std::uint8_t* r, std::uint32_t size);
    void Blit(const std::uint8_t* r, std::uint32_t size, std::uint32_t type);
    void Transfer(P p0, P p1, P p2, const Source* src, std::uint32_t rop, int stretchMode);
    void AlphaPaint(P p0, P p1, P p2, const Source& src, double alpha, bool perPixel,
                    bool transparentKey, std::uint32_t key);
    void Gradient(const std::uint8_t* r, std::uint32_t size);
    void RegionPaint(const std::uint8_t* r, std::uint32_t size, std::uint32_t type);
    bool RegionRects(const std::uint8_t* r, std::uint32_t size, std::uint32_t cbAt,
                     std::uint32_t dataAt, std::vector<RECTL>* out) const;
    void ClipRecord(const std::uint8_t* r, std::uint32_t size, std::uint32_t type);
    void PathRecord(std::uint32_t type, const std::uint8_t* r, std::uint32_t size);
    ClipRegion RegionOfLogicalRect(const RECTL& rc) const;
    void SetPixel(const std::uint8_t* r, std::uint32_t size);

    cairo_surface_t* MaskSurface();
    // The image's pixels: canvas row top_ first.
    std::uint32_t* Pixels(int* stride);

    engine::DeviceMetrics metrics_;
    engine::DcState state_;
    engine::ObjectTable table_;
    // Indexed by the number the creating record carries. A deleted object leaves an Empty entry
    // behind, so the other numbers keep their meaning.
    std::vector<Object> objects_;
    bool exact_;
    int w_, h_;
    int top_ = 0, rows_ = 0;  // the canvas rows the surface holds
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    // True when the surface's pixels can be read and written as 32-bit words; Pixels and Bitwise
    // may be used in that case alone.
    bool image_ = false;
    cairo_surface_t* shadow_ = nullptr;  // a vector surface's pixels (RasterOptions::shadow)
    // Made on first use and reused, so its content lasts until the next call of Coverage.
    cairo_surface_t* mask_ = nullptr;
    // Starts false because a new Cairo context has no clip and no record has set one yet.
    bool clipDirty_ = false;

    Saved saved_;  // the current values of what SaveDC keeps
    // A second name for the same object, not a copy. Assigning saved_ as a whole at EMR_RESTOREDC
    // therefore changes the pen, brush and font that the handlers read through cur_.
    Saved& cur_ = saved_;
    std::vector<Saved> stack_;
    // Saves made beyond the depth limit are counted but not stored, so that the restores that
    // belong to them can be matched without popping a real entry.
    int overflowSaves_ = 0;

    // Points are mapped when they are added, so the path is in device units and a later change of
    // the mapping does not move what is already in it.
    DevicePath path_;
    // Set by EMR_WIDENPATH and cleared when the next path begins. The outline itself is not
    // computed; filling such a path strokes it instead.
    bool pathWidened_ = false;
    TextDrawer text_;
};

// ---- colours and objects --------------------------------------------------------------------

const Palette& Raster::SelectedPalette() const {
    // A stock number, a number past the table and a slot that does not hold a palette all lead to
    // the default palette, so the caller has entries to read in each case. The reference points
    // into objects_ and must not be kept across a change of that table.
    const std::uint32_t index = state_.Current().palette;
    if (!(index & ENHMETA_STOCK_OBJECT) && index < objects_.size() &&
        objects_[index].kind == Object::Kind::Palette) {
        return objects_[index].palette;
    }
    return DefaultPalette();
}

Rgb Raster::Color(COLORREF c) const {
    // The flag byte is read bit by bit, as the platform does: any value with bit 0 set (0x01,
    // but also 0x03 or 0xFF, which some writers leave there) is a palette index, and an index
    // past the palette is its entry 0; the other bits leave an RGB colour.
    if ((c >> 24) & 1) {
        const Palette& p = SelectedPalette();
        // With the default palette, 0x01000003 selects entry 3, which is 0x008080 in COLORREF
        // order: red 0x80, green 0x80, no blue. The resulting word is 0x808000.
        const std::uint32_t i = c & 0xFFFF;
        c = i < p.entries.size() ? p.entries[i] : 0;
    }
    // COLORREF keeps red in the low byte while the surface keeps it in bits 16 to 23, so the outer
    // two bytes change places: 0x000080FF becomes 0xFF8000.
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return FromWord((r << 16) | (g << 8) | b);
}

void Raster::CreateObject(const std::uint8_t* r, std::uint32_t size) {
    if (size < 12) return;
    const std::uint32_t index = Get32(r + 8);
    // The upper bound comes before the resize below, so a record cannot make the table grow past
    // the engine's object limit by naming a huge index.
    if (index == 0 || index >= engine::limits::kMaxObjects) return;
    table_.Take(index);
    // Numbers may arrive out of order. The entries between the old end and the new index are Empty
    // until a record fills them.
    if (objects_.size() <= index) objects_.resize(std::size_t(index) + 1);
    // The palette is looked up after the resize, which may move the objects. ReadObject finishes
    // before the slot is overwritten, so a pattern brush that takes over the selected palette's
    // own slot is still decoded with that palette.
    objects_[index] = ReadObject(r, size, PaletteForDibs());
}

void Raster::SelectObject(std::uint32_t index) {
    // Stock objects have no slot in objects_, so they are built afresh from their number. The
    // current pen, brush and font are values, and selecting replaces the value.
    if (index & ENHMETA_STOCK_OBJECT) {
        const std::uint32_t n = index & ~ENHMETA_STOCK_OBJECT;
        // Stock numbers come in groups: brushes 0 to 5, pens 6 to 8, fonts 10 to 17 with the
        // palette at 15 among them, and the DC brush and pen at 18 and 19. Numbers outside these
        // tests change nothing here.
        if (n <= NULL_BRUSH || n == DC_BRUSH) {
            cur_.brush = StockBrush(n);
        } else if ((n >= WHITE_PEN && n <= NULL_PEN) || n == DC_PEN) {
            cur_.pen = StockPen(n);
        } else if (n >= OEM_FIXED_FONT && n <= DEFAULT_GUI_FONT && n != DEFAULT_PALETTE) {
            cur_.font = StockFont(n);
        }
        return;
    }
    if (index >= objects_.size()) return;
    // The record carries an index and no kind, so the slot decides what is selected. state_ is
    // told the slot in the same step to keep its own record of the selection in line with the
    // value copied here. Empty slots and other kinds leave the current objects alone.
    const Object& o = objects_[index];
    switch (o.kind) {
        case Object::Kind::Pen:
            cur_.pen = o.pen;
            state_.Select(engine::DcState::Slot::Pen, index);
            break;
        case Object::Kind::Brush:
            cur_.brush = o.brush;
            state_.Select(engine::DcState::Slot::Brush, index);
            break;
        case Object::Kind::Font:
            cur_.font = o.font;
            state_.Select(engine::DcState::Slot::Font, index);
            break;
        default:
            break;
    }
}

void Raster::DeleteObject(std::uint32_t index) {
    // Stock objects cannot be deleted, and index 0 is not a drawing object. Anything past the
    // table was never created here.
    if ((index & ENHMETA_STOCK_OBJECT) || index == 0 || index >= objects_.size()) return;
    // A selected object stays in use by value until something else is selected, as drawing
    // with a deleted selected object does on the platform.
    objects_[index] = Object{};
    // Releases the number for reuse. It follows the clearing of the slot, so a number that is free
    // never points at an old object.
    table_.Free(index);
}

// ---- drawing primitives ---------------------------------------------------------------------

cairo_surface_t* Raster::MaskSurface() {
    // The mask has one coverage byte per pixel and the same rows as the surface. Its device offset
    // lets callers draw in canvas coordinates: for a band that starts at row 100, a shape at y =
    // 103 lands in mask row 3. Creation may fail, in which case Cairo hands back an error surface
    // that Coverage tests for.
    if (!mask_) {
        mask_ = cairo_image_surface_create(CAIRO_FORMAT_A8, w_, rows_);
        cairo_surface_set_device_offset(mask_, 0, -top_);
    }
    return mask_;
}

std::uint32_t* Raster::Pixels(int* stride) {
    // Flushing completes what Cairo still holds back, so the memory shows all drawing so far.
    // Whoever writes through the pointer has to mark the surface dirty afterwards, as Bitwise
    // does. The stride is given in pixels, not bytes.
    cairo_surface_flush(surface_);
    *stride = cairo_image_surface_get_stride(surface_) / 4;
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_));
}

std::function<std::uint32_t(int, int)> Raster::PatternOf(const Brush& brush) const {
    // The function returned owns what it needs: colours are copied and the tile is shared. It
    // stays usable when the brush, the text colours or the brush origin change later.
    const Rgb c = Color(brush.color);
    if (brush.kind == Brush::Kind::Pattern && brush.pattern) {
        auto tile = brush.pattern;
        const POINTL org = cur_.brushOrg;
        const Rgb fg = Color(state_.Current().textColor), bg = Color(state_.Current().bkColor);
        // The double remainder keeps the index in range left of the origin too, where C++ gives a
        // negative remainder. With a tile 8 wide and the origin at 3, x = 1 gives -2, then 6, so
        // column 6 of the tile is used.
        return [tile, org, fg, bg](int x, int y) -> std::uint32_t {
            const int tx = ((x - org.x) % tile->width + tile->width) % tile->width;
            const int ty = ((y - org.y) % tile->height + tile->height) % tile->height;
            const std::size_t i = std::size_t(ty) * tile->width + tx;
            // In a monochrome tile a 1 bit takes the background colour and a 0 bit the text
            // colour. The tile's own pixels are not consulted in that case.
            if (tile->monochrome) return tile->bits[i] ? bg.word : fg.word;
            return tile->pixels[i] & 0xFFFFFF;
        };
    }
    // A brush without a tile answers with one colour for each position.
    return [w = c.word](int, int) { return w; };
}

cairo_surface_t* Raster::Coverage(const std::function<void(cairo_t*)>& cover) {
    // Records how much of each pixel `cover` touches, 0 to 255, so that a raster operation can be
    // worked out afterwards. The surface returned belongs to this object: callers do not destroy
    // it and have to be done with it before asking for another coverage.
    cairo_surface_t* mask = MaskSurface();
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_t* m = cairo_create(mask);
    // The mask still holds the previous shape, and painting with CLEAR sets it all back to zero.
    // The operator then has to return to OVER, or `cover` would erase instead of draw.
    cairo_set_operator(m, CAIRO_OPERATOR_CLEAR);
    cairo_paint(m);
    cairo_set_operator(m, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(m, exact_ ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    // The clip on cr_ does not reach this context, so it is applied again here. Pixels outside it
    // stay at zero and are later skipped.
    Effective().Apply(m);
    // An alpha-only surface keeps no colour. Any opaque source gives full coverage, and black is
    // as good as another.
    cairo_set_source_rgb(m, 0, 0, 0);
    cover(m);
    cairo_destroy(m);
    // Makes the finished coverage readable through the data pointer, which callers use directly.
    cairo_surface_flush(mask);
    return mask;
}

void Raster::FromShadow(const std::function<void(cairo_t*)>& cover) {
    // A vector surface without a shadow cannot show the result of such an operation, so nothing is
    // drawn for it.
    if (!shadow_) return;
    cairo_surface_t* mask = Coverage(cover);
    cairo_rectangle_int_t area;
    // Nothing is copied when the mask could not be made or CoveredRect reports no area.
    if (!mask || !CoveredRect(mask, &area)) return;
    PaintShadowArea(cr_, shadow_, area);
}

void Raster::Bitwise(const std::function<void(cairo_t*)>& cover, std::uint8_t rop,
                     const std::function<std::uint32_t(int, int)>& pattern,
                     const std::function<bool(int, int, std::uint32_t*)>& source) {
    // Combines pattern, source and destination under a ternary raster operation wherever the
    // coverage is not zero. Either function may be empty: a missing pattern or source counts as 0.
    // Needs image_ to be set, since it works on the surface's own memory.
    cairo_surface_t* mask = Coverage(cover);
    if (!mask) return;
    const unsigned char* md = cairo_image_surface_get_data(mask);
    const int ms = cairo_image_surface_get_stride(mask);
    int stride;
    std::uint32_t* px = Pixels(&stride);
    // The loop runs over canvas rows, so `pattern` and `source` receive canvas coordinates; the
    // mask and the pixels, which begin at top_, are indexed from the band's first row.
    for (int y = top_; y < top_ + rows_; ++y) {
        const unsigned char* row = md + std::size_t(y - top_) * ms;
        for (int x = 0; x < w_; ++x) {
            const unsigned cover8 = row[x];
            if (!cover8) continue;
            std::uint32_t s = 0;
            // A source may turn a pixel down, for example one outside the bitmap. The destination
            // then stays untouched, which is different from combining with a source of 0.
            if (source && !source(x, y, &s)) continue;
            std::uint32_t& d = px[std::size_t(y - top_) * stride + x];
            const std::uint32_t p = pattern ? pattern(x, y) : 0;
            // The destination is read before it is written, so each pixel has to be visited once
            // per operation. A shape that crosses itself is already merged in the mask and is not
            // inverted twice.
            const std::uint32_t v = Ternary(rop, p, s, d);
            if (cover8 >= 255) {
                d = v;
            } else {
                // Partial coverage (smooth mode): the result mixed into what was there.
                auto mix = [&](unsigned shift) {
                    const unsigned a = (v >> shift) & 0xFF, b = (d >> shift) & 0xFF;
                    return ((a * cover8 + b * (255 - cover8) + 127) / 255) << shift;
                };
                // With v = 200, d = 100 and a coverage of 128, a channel becomes (200*128 +
                // 100*127 + 127) / 255 = 150. The alpha byte is set to opaque.
                d = 0xFF000000u | mix(16) | mix(8) | mix(0);
            }
        }
    }
    // The pixels changed without Cairo's knowledge, so it is told to drop anything it may have
    // cached about them.
    cairo_surface_mark_dirty(surface_);
}

void Raster::WithRop2(const std::function<void(cairo_t*)>& op,
                      const std::function<void(cairo_t*)>& source, std::uint32_t pattern) {
    // The same shape is described in two ways by the callers: `source` sets a Cairo source for
    // plain painting, and `pattern` gives the matching colour word for the bitwise route. `op` may
    // run on cr_ or on the mask's context, so it has to set up all it needs on the context it is
    // given.
    const int rop = state_.Current().rop2;
    if (rop == R2_NOP) return;
    PrepareClip();
    // Copying needs no look at the destination and goes straight to Cairo. Codes outside 1 to 16
    // are drawn as a copy, and so is everything on a vector surface without a shadow.
    if (rop == R2_COPYPEN || rop < R2_BLACK || rop > R2_WHITE || (!image_ && !shadow_)) {
        source(cr_);
        op(cr_);
        return;
    }
    // Black and white depend neither on the pen or brush nor on the destination, so an ordinary
    // paint gives the right result on vector surfaces as well.
    if (rop == R2_BLACK || rop == R2_WHITE) {
        const double v = rop == R2_WHITE ? 1 : 0;
        cairo_set_source_rgb(cr_, v, v, v);
        op(cr_);
        return;
    }
    if (!image_) {
        FromShadow(op);
        return;
    }
    // The binary operation knows a pen and a destination but no source, so it is restated as a
    // ternary code and the colour is passed in the pattern's place.
    Bitwise(op, TernaryOfBinary(rop), [pattern](int, int) { return pattern; }, nullptr);
}

// A brush tile repeats over the device from the brush origin, pixel for pixel, whatever the
// mapping (the platform's patterns are not scaled). Takes the tile.
void Raster::SetTileSource(cairo_t* cr, cairo_surface_t* tile) const {
    // The tile's pixels were written directly, and Cairo has to be told before it reads them. The
    // pattern then holds its own reference, which is why the tile can be destroyed at once.
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix leads from the drawing's coordinates to the tile's, hence the minus signs:
    // with the brush origin at 3, device column 3 reads tile column 0. Nearest filtering keeps the
    // tile's pixels sharp.
    cairo_matrix_init_translate(&m, -cur_.brushOrg.x, -cur_.brushOrg.y);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Sets the context's source for a brush. Answers false when there is nothing to paint with, either
// because the brush is null or because its tile is missing or cannot be made. `background` matters
// for hatched brushes alone.
bool Raster::SetBrushSource(cairo_t* cr, const Brush& brush, bool background) {
    switch (brush.kind) {
        case Brush::Kind::Null:
            return false;
        case Brush::Kind::Solid: {
            const Rgb c = Color(brush.color);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            return true;
        }
        case Brush::Kind::Hatched: {
            // An opaque hatched fill takes two passes, and this one lays the plain background
            // colour under the lines.
            if (background) {
                const Rgb b = Color(state_.Current().bkColor);
                cairo_set_source_rgb(cr, b.r, b.g, b.b);
                return true;
            }
            const Rgb c = Color(brush.color);
            // The tile has an alpha channel so that the space between the lines stays transparent.
            // Whatever is below, the background pass or the earlier drawing, shows through.
            cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
            cairo_surface_flush(tile);
            auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tile));
            const int s = cairo_image_surface_get_stride(tile) / 4;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    bool on = false;
                    // Each case names the pixels of the 8 x 8 cell that belong to a line. Because
                    // the cell repeats, the lines are 8 pixels apart and the diagonals join from
                    // one cell to the next. ReadObject lets hatch numbers 0 to 5 through, so the
                    // last case stands for 5.
                    switch (brush.hatch) {
                        case 0: on = y == 7; break;                          // HS_HORIZONTAL
                        case 1: on = x == 7; break;                          // HS_VERTICAL
                        case 2: on = x == y; break;                          // HS_FDIAGONAL
                        case 3: on = x + y == 7; break;                      // HS_BDIAGONAL
                        case 4: on = x == 7 || y == 7; break;                // HS_CROSS
                        default: on = x == y || x + y == 7; break;           // HS_DIAGCROSS
                    }
                    d[y * s + x] = on ? (0xFF000000u | c.word) : 0;
                }
            }
            SetTileSource(cr, tile);
            return true;
        }
        case Brush::Kind::Pattern: {
            // An empty bitmap would make an empty tile, and a repeat of that has no pixels to
            // offer.
            if (!brush.pattern || brush.pattern->width <= 0) return false;
            const DibImage& img = *brush.pattern;
            cairo_surface_t* tile =
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
            if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(tile);
                return false;
            }
            cairo_surface_flush(tile);
            auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tile));
            const int s = cairo_image_surface_get_stride(tile) / 4;
            // PatternOf subtracts the brush origin from the position it is asked for, and
            // SetTileSource shifts the tile by the origin again. Adding the origin in this loop
            // cancels the first shift, so tile column 0 is asked for as column 3 when the origin
            // is 3, and reads bitmap column 0. Without it the origin would count twice.
            auto pat = PatternOf(brush);
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    d[y * s + x] = pat(x + cur_.brushOrg.x, y + cur_.brushOrg.y) | 0xFF000000u;
            SetTileSource(cr, tile);
            return true;
        }
    }
    return false;
}

void Raster::FillPath(const DevicePath& p, const Brush& brush, bool evenOdd) {
    if (brush.kind == Brush::Kind::Null || p.Empty()) return;
    // The platform fills the pixels whose top-left corners lie inside a figure: its sample
    // points are the integer ones, where Cairo's are the pixel centres.
    const double off = exact_ ? 0.5 : 0;
    // Moving the outline by half a pixel turns Cairo's centre test into a corner test. An edge at
    // 10.2 moves to 10.7, so pixel 10 with its centre at 10.5 stays out, just as its corner at 10
    // lies before 10.2.
    FillWith(
        [&, off](cairo_t* cr) {
            cairo_new_path(cr);
            p.Replay(cr, off, off);
            cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        },
        brush);
}

// Common end of path fills and flood fills. It chooses between plain painting, a second pass for
// the background and the pixel-by-pixel route, so callers describe the covered area and nothing
// else.
void Raster::FillWith(const std::function<void(cairo_t*)>& op, const Brush& brush) {
    if (brush.kind == Brush::Kind::Null) return;
    // The background goes down first under the same raster operation, and the rest of the function
    // then draws the brush over it.
    if (brush.kind == Brush::Kind::Hatched && state_.Current().bkMode == OPAQUE_BK) {
        WithRop2(op, [&](cairo_t* cr) { SetBrushSource(cr, brush, true); },
                 Color(state_.Current().bkColor).word);
    }
    const std::uint32_t solid = Color(brush.color).word;
    // WithRop2 carries one colour word and cannot express a tile, so these brushes take their own
    // way here. What remains for the call at the end is a solid brush, or a fill that goes through
    // a Cairo source.
    if (state_.Current().rop2 != R2_COPYPEN && (image_ || shadow_) &&
        brush.kind != Brush::Kind::Solid) {
        // Patterned fills under a raster operation take the pattern pixel by pixel.
        PrepareClip();
        if (state_.Current().rop2 == R2_NOP) return;
        // Without readable pixels the result is copied from the shadow, if there is one.
        if (!image_) return FromShadow(op);
        Bitwise(op, TernaryOfBinary(state_.Current().rop2), PatternOf(brush), nullptr);
        return;
    }
    WithRop2(op, [&](cairo_t* cr) { SetBrushSource(cr, brush, false); }, solid);
}

double Raster::PenDeviceWidth(const Pen& pen) const {
    // The value 0 means a cosmetic line and is tested for by SetupPen and StrokePath. It is not a
    // width to hand to Cairo.
    if (!pen.geometric) return 0;
    const double w = pen.width * M().MeanScale();
    // The platform draws a pen as wide as its width rounds to, and one that rounds to a pixel
    // or less as a cosmetic line (no caps, no joins); a width of 1.5 is two pixels.
    if (exact_) return std::isfinite(w) && w >= 1.5 ? std::floor(w + 0.5) : 0;
    // Smooth mode keeps fractional widths and does not let a geometric pen fall below one pixel.
    // Such a pen therefore keeps its caps and joins at small scales, while exact mode drops them.
    return std::max(1.0, w);
}

void Raster::SetupPen(cairo_t* cr, const Pen& pen, bool* dashed) {
    // Sets width, caps, joins, mitre limit and dashes on one context. It sets each of them every
    // time, because the context still carries the values of the last pen.
    const double device = PenDeviceWidth(pen);
    const double width = device > 0 ? device : 1;
    cairo_set_line_width(cr, width);
    // The cap lives in bits 8 to 11 and the join in bits 12 to 15 of the style. Zero in either
    // means round, which is also what an old-style pen gets, since ReadObject keeps just its
    // lowest style bits.
    const std::uint32_t cap = pen.style & 0xF00, join = pen.style & 0xF000;
    if (device == 0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    } else {
        cairo_set_line_cap(cr, cap == 0x100   ? CAIRO_LINE_CAP_SQUARE
                               : cap == 0x200 ? CAIRO_LINE_CAP_BUTT
                                              : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, join == 0x1000   ? CAIRO_LINE_JOIN_BEVEL
                                : join == 0x2000 ? CAIRO_LINE_JOIN_MITER
                                                 : CAIRO_LINE_JOIN_ROUND);
    }
    // A mitre limit of at least 1 is the smallest that has a meaning, as a mitre is never shorter
    // than the line is wide.
    cairo_set_miter_limit(cr, std::max(1.0, cur_.miterLimit));
    const std::vector<double> d = Dashes(pen, width);
    *dashed = !d.empty();
    if (*dashed) {
        cairo_set_dash(cr, d.data(), int(d.size()), 0);
    } else {
        // An empty list switches dashing off. Left out, a solid pen would inherit the dashes of
        // the pen before it.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

std::vector<double> Raster::Dashes(const Pen& pen, double width) const {
    // The platform's dash lengths: device pixels for cosmetic pens, pen widths for geometric;
    // a geometric pen's own style entries are logical units.
    static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                        kDashDotDot[] = {9, 3, 3, 3, 3, 3}, kAlternate[] = {1, 1};
    std::vector<double> d;
    // An old-style pen is geometric by its width, but dashes only as a cosmetic pen does.
    const bool styledByWidth = pen.geometric && (pen.style & 0x000F0000) == 0x00010000;
    const double unit = !styledByWidth          ? 1
                        : pen.Kind() == 7 /* PS_USERSTYLE */ ? M().MeanScale()
                                                     : width;
    // Lengths alternate between drawn and blank, starting with a drawn one. Kinds that are not
    // named here leave the list empty, which means a solid line.
    switch (pen.Kind()) {
        case 1: d.assign(kDash, kDash + 2); break;
        case 2: d.assign(kDot, kDot + 2); break;
        case 3: d.assign(kDashDot, kDashDot + 4); break;
        case 4: d.assign(kDashDotDot, kDashDotDot + 6); break;
        case 7: d = pen.dashes; break;
        case 8: d.assign(kAlternate, kAlternate + 2); break;
        default: break;
    }
    if (styledByWidth && pen.Kind() >= 1 && pen.Kind() <= 4) {
        // A geometric dashed pen 6 pixels wide starts from 18 and 6, has them divided to 6 and 2,
        // and ends with 36 and 12 pixels after the multiplication by its width. A cosmetic pen
        // keeps 18 and 6.
        for (double& v : d) v = v / 3;  // geometric dashes: 3 to 1 dash, 1 to 1 dot, in widths
    }
    double total = 0;
    for (double& v : d) {
        // Cairo rejects negative lengths, so they count as zero; the pen's own entries come
        // straight from the file.
        v = std::max(0.0, v * unit);
        total += v;
    }
    // Cairo puts a context into an error state when all dashes are zero, and nothing would be
    // drawn on it any more. Such a pattern, or one whose sum overflowed, is drawn as a solid line
    // instead.
    if (!(total > 0) || !std::isfinite(total)) d.clear();
    return d;
}

void Raster::StrokeThin(const DevicePath& path, const Pen& pen) {
    // Runs of pixels on one row, as rectangles: the dashes' and the gaps' apart.
    struct Run {
        int x, y, n;
    };
    // All pixels are collected first and painted at the end. Gaps and dashes need different
    // colours, and each group has to be painted as one shape for the raster operation to treat a
    // pixel once.
    std::vector<Run> on, off;
    auto add = [](std::vector<Run>& runs, int x, int y) {
        // A pixel extends the last run when it lies directly to the right of it. Pixels (3,5),
        // (4,5), (5,5) become one run {3, 5, 3}. A line stepping to the left or down gives runs of
        // one pixel.
        if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().n == x) {
            ++runs.back().n;
        } else {
            runs.push_back({x, y, 1});
        }
    };
    // A thin line is one pixel wide, so the lengths count pixels along the line.
    const std::vector<double> dashes = Dashes(pen, 1);
    double period = 0;
    for (double v : dashes) period += v;
    auto inDash = [&](std::int64_t step) {
        if (dashes.empty()) return true;
        // The half puts the sample in the middle of a step. With lengths 3 and 3, steps 0 to 2 are
        // drawn, 3 to 5 are blank, and step 6 starts over at 0.5. The list is empty or has a
        // positive sum, as Dashes sees to, so the remainder is defined.
        double at = std::fmod(double(step) + 0.5, period);
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            if (at < dashes[i]) return i % 2 == 0;
            at -= dashes[i];
        }
        return true;
    };
    // Far points are held back to where the line's pixels still fit the arithmetic; a segment
    // that long is off the canvas but for a stretch whose slope the clamp barely moves.
    auto whole = [](double v) {
        return std::int64_t(std::clamp(std::nearbyint(v), -1099511627776.0, 1099511627776.0));
    };
    // `step` counts along the whole path, `cx, cy` is the current point and `sx, sy` the start of
    // the open figure, to which a close returns.
    std::int64_t step = 0, cx = 0, cy = 0, sx = 0, sy = 0;
    auto segment = [&](std::int64_t x, std::int64_t y) {
        // The count goes in and the new one comes out, so a dash that starts before a corner
        // carries on after it. A move to a new figure does not reset it either.
        step = ThinLine(cx, cy, x, y, w_, h_, step, [&](int px, int py, std::int64_t k) {
            add(inDash(k) ? on : off, px, py);
        });
        cx = x, cy = y;
    };
    // Operations and points are kept in separate lists. `at` has to advance by the number of
    // points an operation owns, one for a move or a line and none for a close, or the figures that
    // follow would read the wrong points.
    std::size_t at = 0;
    const auto& pts = path.points();
    for (DevicePath::Op op : path.ops()) {
        switch (op) {
            case DevicePath::Op::Move:
                sx = cx = whole(pts[at].x), sy = cy = whole(pts[at].y);
                ++at;
                break;
            case DevicePath::Op::Line:
                segment(whole(pts[at].x), whole(pts[at].y));
                ++at;
                break;
            case DevicePath::Op::Curve:  // not given here: the caller flattens curves first
                at += 3;
                break;
            case DevicePath::Op::Close:
                segment(sx, sy);
                break;
        }
    }
    // The function made here refers to the run list and does not copy it. Both lists live to the
    // end of StrokeThin, past the calls that use it.
    auto fill = [](const std::vector<Run>& runs) {
        return [&runs](cairo_t* cr) {
            cairo_new_path(cr);
            // The rectangles lie on whole pixels, so each pixel is covered fully or not at all.
            // Filling them in one go with the winding rule counts a pixel met twice just once, and
            // an inverting pen does not cancel itself where a line crosses.
            for (const Run& r : runs) cairo_rectangle(cr, r.x, r.y, r.n, 1);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        };
    };
    // Gaps are painted in opaque background mode alone and before the dashes, so a dash wins where
    // both meet.
    if (!off.empty() && state_.Current().bkMode == OPAQUE_BK) {
        const Rgb b = Color(state_.Current().bkColor);
        WithRop2(fill(off), [&](cairo_t* cr) { cairo_set_source_rgb(cr, b.r, b.g, b.b); }, b.word);
    }
    if (on.empty()) return;
    const Rgb c = Color(pen.color);
    WithRop2(fill(on), [&](cairo_t* cr) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }, c.word);
}

void Raster::StrokePath(const DevicePath& p, const Pen& pen) {
    // A null pen and an empty path draw nothing. Each caller passes device coordinates, so the
    // path is not mapped again.
    if (pen.IsNull() || p.Empty()) return;
    const double device = PenDeviceWidth(pen);
    // Straight one-pixel lines onto pixels are drawn pixel by pixel, as the platform steps them;
    // curves keep Cairo's outline, closer to the platform's own curve steps than a few chords.
    if (exact_ && image_ && device == 0 &&
        std::find(p.ops().begin(), p.ops().end(), DevicePath::Op::Curve) == p.ops().end()) {
        // Dashes, background and raster operation are all handled there, so nothing below may run
        // as well.
        StrokeThin(p, pen);
        return;
    }
    // The platform takes the pixels whose top-left corners lie inside a band with flat or
    // square ends, as it fills: Cairo samples pixel centres, so the outline moves by half a
    // pixel. Its round ends sit on pixel centres, which for an even width keeps the line where
    // it is. (A one-pixel line at y runs through the middle of pixel row y.)
    const bool roundEnds = (pen.style & 0xF00) == 0;
    // A flat-ended pen 4 wide and a round one 3 wide are both moved by half a pixel, while a round
    // one 4 wide stays where it is. Smooth mode moves nothing.
    const double off =
        exact_ && (device == 0 || std::fmod(device, 2) != 0 || !roundEnds) ? 0.5 : 0;
    // The pen is set up inside the function because WithRop2 may run it on the mask's context,
    // which knows nothing of the settings made on cr_.
    auto op = [&, off](cairo_t* cr) {
        bool dashed;
        cairo_new_path(cr);
        p.Replay(cr, off, off);
        SetupPen(cr, pen, &dashed);
        cairo_stroke(cr);
    };
    bool dashed = false;
    // This first set-up serves to learn whether the pen is dashed.
    SetupPen(cr_, pen, &dashed);
    if (dashed && state_.Current().bkMode == OPAQUE_BK) {
        // The gaps of a styled pen show the background colour in opaque mode.
        const Rgb b = Color(state_.Current().bkColor);
        // The whole line is stroked without dashes in the background colour, and the dashes then
        // cover their parts of it. What stays visible is the gaps.
        auto gaps = [&, off](cairo_t* cr) {
            bool unused;
            cairo_new_path(cr);
            p.Replay(cr, off, off);
            SetupPen(cr, pen, &unused);
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_stroke(cr);
        };
        WithRop2(gaps, [&](cairo_t* cr) { cairo_set_source_rgb(cr, b.r, b.g, b.b); }, b.word);
    }
    const Rgb c = Color(pen.color);
    WithRop2(op, [&](cairo_t* cr) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }, c.word);
    // cr_ is shared with the handlers that follow, so the dashes are removed from it again.
    cairo_set_dash(cr_, nullptr, 0, 0);
}

void Raster::Shape(const DevicePath& p, bool fill) {
    // Between the begin and end of a path nothing is painted. The figure waits in path_ until a
    // fill, stroke or clip record uses it, with the pen and brush that are current then.
    if (state_.Current().inPath) {
        path_.Append(p);
        return;
    }
    if (OutsideBand(p)) return;
    // The fill comes first so that the outline lies over its edge. Mode 2 is the winding rule; any
    // other value is taken as even-odd.
    if (fill) FillPath(p, cur_.brush, state_.Current().polyFillMode != 2);
    StrokePath(p, cur_.pen);
}

// Whether a shape lies wholly above or below the rows of a band, pen and all, so that drawing
// it could change none of them (its points bound its curves; a mitred corner reaches at most
// the mitre limit's half-widths out).
bool Raster::OutsideBand(const DevicePath& p) const {
    // Only an image that holds part of the canvas can gain from this test. An unbanded image would
    // save little, and a vector surface has to keep shapes wherever they lie.
    if (!image_ || (top_ == 0 && rows_ >= h_) || p.points().empty()) return false;
    double y0 = p.points()[0].y, y1 = y0;
    for (const auto& q : p.points()) y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    // When the extent is unknown the shape is drawn, since a wrong answer of true would lose it.
    if (!std::isfinite(y0) || !std::isfinite(y1)) return false;
    double width = 1;
    if (!cur_.pen.IsNull() && cur_.pen.geometric) width = cur_.pen.width * M().MeanScale();
    // A pen 4 pixels wide with a mitre limit of 10 gives a margin of 42. The full width is used
    // where half would do, so the estimate errs towards drawing.
    const double reach = std::max(1.0, width) * std::max(1.0, cur_.miterLimit) + 2;
    if (!std::isfinite(reach)) return false;
    return y1 + reach < top_ || y0 - reach > top_ + rows_;
}

// ---- shapes ---------------------------------------------------------------------------------

void Raster::Poly(const std::uint8_t* r, std::uint32_t size, std::uint32_t type, POINTL cp) {
    if (size < 28) return;
    // The record numbers with 16-bit points all lie at or above this one, and the 32-bit ones
    // handled here lie below it. A point takes 4 or 8 bytes accordingly.
    const bool wide = type < EMR_POLYBEZIER16;
    const std::uint64_t n = Get32(r + 24);
    const std::uint64_t bytes = wide ? 8 : 4;
    // The product is formed in 64 bits, so a huge count cannot wrap into a small size. A record
    // whose points do not all fit is left out entirely.
    if (n == 0 || !FitsIn(28, n * bytes, size)) return;
    auto pt = [&](std::uint64_t i) {
        const std::uint8_t* q = r + 28 + i * bytes;
        return wide ? Map(GetS32(q), GetS32(q + 4)) : Map(GetS16(q), GetS16(q + 2));
    };
    // Both families keep the same order, so one subtraction turns a 16-bit type into its 32-bit
    // twin: EMR_POLYGON16 is 86, the distance is 83, and the result 3 is EMR_POLYGON.
    const std::uint32_t base = wide ? type : type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER);
    const bool to = base == EMR_POLYLINETO || base == EMR_POLYBEZIERTO;
    const bool bezier = base == EMR_POLYBEZIER || base == EMR_POLYBEZIERTO;
    // A "to" record inside a path carries on the open figure.
    const bool continues = to && state_.Current().inPath && !path_.Empty();
    DevicePath local;
    // Writing straight into path_ avoids a new move, which would cut the figure in two and change
    // how it joins and closes.
    DevicePath& p = continues ? path_ : local;
    std::uint64_t i = 0;
    if (to) {
        // The start is the position before this record was applied. Emit fetched it in advance,
        // because by now the state may already hold the record's last point.
        if (!continues) p.MoveTo(Map(cp.x, cp.y));
    } else {
        p.MoveTo(pt(0));
        i = 1;
    }
    if (bezier) {
        // Each curve takes three points after the current one, and a remainder is ignored. Of five
        // points in EMR_POLYBEZIER the first is the start, the next three make a curve, and the
        // last is unused.
        for (; i + 2 < n; i += 3) p.CurveTo(pt(i), pt(i + 1), pt(i + 2));
    } else {
        for (; i < n; ++i) p.LineTo(pt(i));
    }
    // The points are already part of the open path, and handing them to Shape would add them a
    // second time.
    if (continues) return;
    const bool closed = base == EMR_POLYGON;
    if (closed) p.Close();
    // Only polygons are filled; lines and curves are stroked even when their ends meet.
    Shape(p, closed);
}

void Raster::PolyPoly(const std::uint8_t* r, std::uint32_t size, bool wide, bool closed) {
    if (size < 32) return;
    const std::uint64_t polys = Get32(r + 24), total = Get32(r + 28);
    const std::uint64_t bytes = wide ? 8 : 4;
    // The record holds the count of each figure first, then all points together. Both blocks are
    // checked before either is read.
    if (!FitsIn(32, polys * 4, size) || !FitsIn(32 + polys * 4, total * bytes, size)) return;
    const std::uint8_t* pts = r + 32 + polys * 4;
    DevicePath p;
    std::uint64_t at = 0;
    for (std::uint64_t k = 0; k < polys; ++k) {
        const std::uint64_t n = Get32(r + 32 + k * 4);
        // `at` does not exceed `total`, so the subtraction cannot wrap. A figure that claims more
        // points than are left ends the loop, and the figures before it are still drawn.
        if (n > total - at) break;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint8_t* q = pts + (at + i) * bytes;
            const P d = wide ? Map(GetS32(q), GetS32(q + 4)) : Map(GetS16(q), GetS16(q + 2));
            if (i == 0) {
                p.MoveTo(d);
            } else {
                p.LineTo(d);
            }
        }
        if (closed && n > 0) p.Close();
        at += n;
    }
    // All figures go into one path. Overlapping polygons are thereby filled together under the
    // polygon fill mode, and a hole stays a hole.
    Shape(p, closed);
}

void Raster::PolyDraw(const std::uint8_t* r, std::uint32_t size, bool wide, POINTL cp) {
    if (size < 28) return;
    const std::uint64_t n = Get32(r + 24);
    const std::uint64_t bytes = wide ? 8 : 4;
    // One type byte follows for each point, after all the points.
    if (!FitsIn(28, n * bytes + n, size)) return;
    const std::uint8_t* types = r + 28 + n * bytes;
    auto pt = [&](std::uint64_t i) {
        const std::uint8_t* q = r + 28 + i * bytes;
        return wide ? Map(GetS32(q), GetS32(q + 4)) : Map(GetS16(q), GetS16(q + 2));
    };
    DevicePath p;
    // A list that does not begin with a move draws from the current position. If it does, this
    // first move simply has no line.
    p.MoveTo(Map(cp.x, cp.y));
    for (std::uint64_t i = 0; i < n; ++i) {
        // Bit 0 is the flag that closes the figure and goes with any of the types, so it is left
        // out of the comparison.
        const std::uint8_t t = types[i] & 0x06;
        if (t == 6) {  // PT_MOVETO
            p.MoveTo(pt(i));
        } else if (t == 2) {  // PT_LINETO
            p.LineTo(pt(i));
        } else if (t == 4 && i + 2 < n) {  // PT_BEZIERTO: three points
            // The first of three curve points is the one under the loop's index. A curve type with
            // fewer than three points left is passed over.
            p.CurveTo(pt(i), pt(i + 1), pt(i + 2));
            // Moves on to the third point, so that the close flag tested below is the one
            // belonging to the curve's end.
            i += 2;
        }
        if (types[i] & 1) p.Close();  // PT_CLOSEFIGURE
    }
    // The shape is stroked and not filled, whether or not its figures are closed.
    Shape(p, false);
}

// The corners of a box shape in logical units; in exact compatible-mode drawing the right and
// bottom edges are excluded, as the platform draws them.
void Raster::BoxCorners(const RECTL& box, double* l, double* t, double* r, double* b) const {
    *l = std::min(box.left, box.right);
    *r = std::max(box.left, box.right);
    *t = std::min(box.top, box.bottom);
    *b = std::max(box.top, box.bottom);
    if (exact_ && !Advanced()) {
        const Affine m = M();
        const double sx = m.m11 != 0 ? 1 / std::fabs(m.m11) : 0;
        const double sy = m.m22 != 0 ? 1 / std::fabs(m.m22) : 0;
        if (m.m12 == 0 && m.m21 == 0) {
            // One device pixel less on the side that lies right / below on the device.
            if (m.m11 > 0) *r -= sx; else *l += sx;
            if (m.m22 > 0) *b -= sy; else *t += sy;
        }
    }
}

void Raster::BoxShape(const std::uint8_t* r, std::uint32_t size, std::uint32_t type, POINTL cp) {
    if (size < 24) return;
    // The box may be given with its corners in any order. Both branches below sort it, so that the
    // radii do not come out negative from swapped corners.
    const RECTL box{GetS32(r + 8), GetS32(r + 12), GetS32(r + 16), GetS32(r + 20)};
    double l, t, rr, b;
    Affine m = M();
    // Exact drawing under an axis-aligned mapping works in device pixels, from the box's
    // rounded corners (less the right and bottom edges in the compatible mode), as the platform
    // does; otherwise in logical units through the mapping.
    const bool device = exact_ && m.m12 == 0 && m.m21 == 0;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    // The same bytes mean different things by record: two points on radials for arcs, chords and
    // pies, the corner ellipse for a rounded rectangle. Both readings are made when the size
    // allows, and the switch below uses the one that fits.
    if (size >= 40) sx = GetS32(r + 24), sy = GetS32(r + 28), ex = GetS32(r + 32), ey = GetS32(r + 36);
    double cornerW = size >= 32 ? std::fabs(double(GetS32(r + 24))) : 0;
    double cornerH = size >= 32 ? std::fabs(double(GetS32(r + 28))) : 0;
    if (device) {
        const P a = Map(box.left, box.top), c = Map(box.right, box.bottom);
        l = std::min(a.x, c.x), rr = std::max(a.x, c.x);
        t = std::min(a.y, c.y), b = std::max(a.y, c.y);
        // A box from 0 to 10 under a one-to-one mapping then spans 0 to 9, and with the pen's
        // pixel on the last position it takes ten pixels.
        if (!Advanced()) rr -= 1, b -= 1;
        if (size >= 40) {
            const P s0 = Map(sx, sy), e0 = Map(ex, ey);
            sx = s0.x, sy = s0.y, ex = e0.x, ey = e0.y;
        }
        // The corner ellipse is a size and not a point, so it is scaled without the mapping's
        // offset.
        cornerW *= std::fabs(m.m11);
        cornerH *= std::fabs(m.m22);
        // The coordinates are device units from here on. An identity mapping lets the code below
        // serve both cases without mapping them twice.
        m = Affine{};
    } else {
        BoxCorners(box, &l, &t, &rr, &b);
    }
    // Centre and half-axes describe the ellipse for all the round shapes below, in the same units
    // as the box.
    const double cx = (l + rr) / 2, cy = (t + b) / 2, rx = (rr - l) / 2, ry = (b - t) / 2;
    // The platform's positive angle turns counter-clockwise on the device: decreasing angle in
    // y-down coordinates, unless the mapping mirrors the picture.
    const bool mirrored = m.Determinant() < 0;
    auto at = [&](double x, double y) {
        P q;
        m.Apply(x, y, &q.x, &q.y);
        return q;
    };
    DevicePath p;
    switch (type) {
        case EMR_RECTANGLE:
            p.MoveTo(at(l, t));
            p.LineTo(at(rr, t));
            p.LineTo(at(rr, b));
            p.LineTo(at(l, b));
            p.Close();
            Shape(p, true);
            return;
        case EMR_ELLIPSE:
            p.Arc(m, cx, cy, rx, ry, 0, 2 * M_PI, false);
            p.Close();
            Shape(p, true);
            return;
        case EMR_ROUNDRECT: {
            if (size < 32) return;
            // The corner ellipse cannot be larger than the box; a larger one makes the whole shape
            // an ellipse. Halving turns its width and height into radii.
            const double ew = std::min(cornerW, rr - l) / 2;
            const double eh = std::min(cornerH, b - t) / 2;
            // The four quarters run clockwise on the screen from the top right corner, each
            // starting where the last one ended turned on: -90, 0, 90 and 180 degrees. The
            // straight sides come from joining one quarter to the next.
            p.Arc(m, rr - ew, t + eh, ew, eh, -M_PI / 2, M_PI / 2, false);
            p.Arc(m, rr - ew, b - eh, ew, eh, 0, M_PI / 2, true);
            p.Arc(m, l + ew, b - eh, ew, eh, M_PI / 2, M_PI / 2, true);
            p.Arc(m, l + ew, t + eh, ew, eh, M_PI, M_PI / 2, true);
            p.Close();
            Shape(p, true);
            return;
        }
        default:
            break;
    }
    // Arcs, chords, pies: the radials from the centre through the two points.
    if (size < 40 || rx <= 0 || ry <= 0) return;
    // Dividing by the radii gives the angle as the ellipse is parametrised, not the one seen on
    // the screen. With radii 20 and 10, a point 20 right and 10 down of the centre lies at 45
    // degrees.
    double a0 = std::atan2((sy - cy) / ry, (sx - cx) / rx);
    double a1 = std::atan2((ey - cy) / ry, (ex - cx) / rx);
    // Direction 2 is clockwise. A mirroring in the mapping turns the sense of rotation over, so
    // the comparison flips the answer for it.
    const bool clockwise = (state_.ArcDirection() == 2) != mirrored;
    // Counter-clockwise on a y-down device is the way of decreasing angle.
    double sweep = clockwise ? a1 - a0 : a0 - a1;
    while (sweep <= 1e-12) sweep += 2 * M_PI;
    // With a start of 0 and an end of 90 degrees the clockwise sweep is 90. Counter-clockwise the
    // difference is -90, a full turn is added to give 270, and the sign makes it -270. Equal
    // angles give the whole ellipse, not nothing.
    if (!clockwise) sweep = -sweep;
    const bool to = type == EMR_ARCTO;
    if (to) {
        // EMR_ARCTO has a line from the current position to the start of its arc, and the arc is
        // told to connect to it.
        p.MoveTo(Map(cp.x, cp.y));
        p.Arc(m, cx, cy, rx, ry, a0, sweep, true);
    } else {
        p.Arc(m, cx, cy, rx, ry, a0, sweep, false);
    }
    if (type == EMR_PIE) {
        // The centre goes through the same mapping as the arc, and closing adds the second radius.
        // A chord is closed directly from end to start.
        p.LineTo(at(cx, cy));
        p.Close();
    } else if (type == EMR_CHORD) {
        p.Close();
    }
    Shape(p, type == EMR_PIE || type == EMR_CHORD);
}

void Raster::AngleArc(const std::uint8_t* r, std::uint32_t size, POINTL cp) {
    if (size < 28) return;
    const double cx = GetS32(r + 8), cy = GetS32(r + 12), radius = Get32(r + 16);
    const double start = GetFloat(r + 20) * M_PI / 180, sweep = GetFloat(r + 24) * M_PI / 180;
    // The sweep may span up to 32 turns either way. A larger one, or one that is not a number, is
    // not drawn, which bounds the pieces an arc can be cut into.
    if (!std::isfinite(start) || !std::isfinite(sweep) || std::fabs(sweep) > 64 * M_PI) return;
    DevicePath p;
    // The record draws a line from the current position to the arc's start and then the arc, so
    // the path starts here.
    p.MoveTo(Map(cp.x, cp.y));
    // Angles grow counter-clockwise on a y-down device: negative in its coordinates.
    p.Arc(M(), cx, cy, radius, radius, -start, -sweep, true);
    Shape(p, false);
}

void Raster::SetPixel(const std::uint8_t* r, std::uint32_t size) {
    if (size < 20) return;
    // The pixel goes straight to the surface. It takes no part in an open path and does not look
    // at the binary raster operation.
    const P d = Map(GetS32(r + 8), GetS32(r + 12));
    const Rgb c = Color(Get32(r + 16));
    PrepareClip();
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_new_path(cr_);
    // Rounding down to whole pixels makes the rectangle cover one pixel fully, so smoothing has no
    // effect on it.
    cairo_rectangle(cr_, std::floor(d.x), std::floor(d.y), 1, 1);
    cairo_fill(cr_);
}

// ---- text -----------------------------------------------------------------------------------

// The text of one EMRTEXT at `textAt` (of an EMR_EXTTEXTOUTA/W, or one of an
// EMR_POLYTEXTOUTA/W's); its string and advances are found from the start of the record.
void Raster::Text(const std::uint8_t* r, std::uint32_t size, std::uint32_t textAt, bool wide,
                  POINTL cp) {
    // The first 28 bytes hold the graphics mode read below, and 40 is the fixed part of a text
    // entry. Both are needed before any field is read.
    if (size < 28 || !FitsIn(textAt, 40, size)) return;
    const std::int32_t mode = GetS32(r + 24);
    const std::uint8_t* t = r + textAt;
    // The count is kept in 64 bits because it is multiplied several times below, by up to 8 bytes
    // for each character.
    const std::uint64_t n = Get32(t + 8);
    const std::uint32_t offString = Get32(t + 12), options = Get32(t + 16);
    const RECTL rc{GetS32(t + 20), GetS32(t + 24), GetS32(t + 28), GetS32(t + 32)};
    const std::uint32_t offDx = Get32(t + 36);
    const engine::DcState::Fields& st = state_.Current();
    // This has to come before the save. The restore then returns to a clip that is up to date,
    // even on the early exits below.
    PrepareClip();

    cairo_save(cr_);
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        DevicePath box;
        // All four corners are mapped one by one, so a rotated or sheared mapping gives a slanted
        // box and not its bounding rectangle.
        box.MoveTo(Map(rc.left, rc.top));
        box.LineTo(Map(rc.right, rc.top));
        box.LineTo(Map(rc.right, rc.bottom));
        box.LineTo(Map(rc.left, rc.bottom));
        box.Close();
        // The background box is painted before the clip below is narrowed and before the text,
        // which goes on top of it.
        if (options & ETO_OPAQUE) {
            const Rgb b = Color(st.bkColor);
            cairo_set_source_rgb(cr_, b.r, b.g, b.b);
            cairo_new_path(cr_);
            box.Replay(cr_);
            cairo_fill(cr_);
        }
        if (options & ETO_CLIPPED) {
            // This narrows the clip for the text alone, and the restore at the end lifts it.
            cairo_new_path(cr_);
            box.Replay(cr_);
            cairo_clip(cr_);
        }
    }
    TextRun run;
    run.glyphIndices = (options & ETO_GLYPH_INDEX) != 0;
    std::vector<std::uint8_t> unitsOf;
    // More than 2^20 characters are not read, which bounds the memory of the lists below. An empty
    // string can still paint its opaque box.
    if (n > 0 && n <= (1u << 20)) {
        if (wide) {
            // The string's offset counts from the start of the record and not from this text
            // entry, which matters when a record holds several.
            if (!FitsIn(offString, n * 2, size)) {
                cairo_restore(cr_);
                return;
            }
            for (std::uint64_t i = 0; i < n; ++i) {
                char32_t c = Get16(r + offString + i * 2);
                run.chars.push_back(c);
            }
        } else {
            if (!FitsIn(offString, n, size)) {
                cairo_restore(cr_);
                return;
            }
            if (run.glyphIndices) {
                // Glyph numbers in a byte string take one byte each and must not pass through the
                // code page.
                for (std::uint64_t i = 0; i < n; ++i) run.chars.push_back(r[offString + i]);
            } else {
                std::vector<std::uint16_t> units;
                // The bytes are decoded by the character set of the selected font. unitsOf tells
                // how many bytes each decoded unit came from, which the advances need further
                // down.
                wmf::DecodeText(wmf::CodePageOfCharset(cur_.font.charset), r + offString, n,
                                &units, &unitsOf);
                for (auto u : units) run.chars.push_back(u);
            }
        }
    }
    const bool pdy = (options & ETO_PDY) != 0;
    const std::uint64_t per = pdy ? 2 : 1;
    // A zero offset means the record has no advances. Lists that do not fit are ignored, and the
    // text is then placed without them.
    if (offDx != 0 && FitsIn(offDx, n * per * 4, size)) {
        std::vector<double> dx, dy;
        for (std::uint64_t i = 0; i < n; ++i) {
            // With the vertical option the values come in pairs, horizontal then vertical, so one
            // character takes 8 bytes instead of 4.
            dx.push_back(GetS32(r + offDx + i * per * 4));
            if (pdy) dy.push_back(GetS32(r + offDx + i * 8 + 4));
        }
        if (!unitsOf.empty() && unitsOf.size() == run.chars.size()) {
            // Advances were given per byte; a character of two bytes takes both.
            std::size_t at = 0;
            for (std::size_t u = 0; u < unitsOf.size(); ++u) {
                double a = 0;
                // A one-byte letter with advance 7 followed by a two-byte character with 6 and 6
                // gives the two advances 7 and 12.
                for (unsigned k = 0; k < unitsOf[u] && at < dx.size(); ++k) a += dx[at++];
                run.advances.push_back(a);
            }
        } else {
            run.advances = dx;
            run.advancesY = dy;
        }
    }
    // Surrogate pairs: one character of two units, its advance the sum of both.
    for (std::size_t i = 0; i + 1 < run.chars.size(); ++i) {
        const char32_t hi = run.chars[i], lo = run.chars[i + 1];
        // A high half and a low half make one code point: D83D and DE00 give 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. Glyph numbers may lie in the same range by chance and are left alone.
        if (!run.glyphIndices && hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) {
            run.chars[i] = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
            run.chars.erase(run.chars.begin() + std::ptrdiff_t(i) + 1);
            // The horizontal advances shrink together with the characters. Otherwise each later
            // character would take the advance of the one before it.
            if (i + 1 < run.advances.size()) {
                run.advances[i] += run.advances[i + 1];
                run.advances.erase(run.advances.begin() + std::ptrdiff_t(i) + 1);
            }
        }
    }
    TextPlacement at;
    const bool useCp = (st.textAlign & TA_UPDATECP) != 0;
    // With the update flag the text starts at the current position and the record's reference
    // point is ignored. `cp` is the position from before this record.
    at.x = useCp ? cp.x : GetS32(t);
    at.y = useCp ? cp.y : GetS32(t + 4);
    at.toDevice = M();
    // The mode comes from the record and not from the device state, because the text was laid out
    // under the mode written with it.
    at.compatible = mode != GM_ADVANCED;
    at.align = st.textAlign;
    TextPaint paint;
    const Rgb fg = Color(st.textColor), bg = Color(st.bkColor);
    paint.r = fg.r, paint.g = fg.g, paint.b = fg.b;
    // If the record's own rectangle has been painted, a second background behind the characters is
    // not asked for.
    paint.opaqueBackground = st.bkMode == OPAQUE_BK && !(options & ETO_OPAQUE);
    paint.br = bg.r, paint.bg = bg.g, paint.bb = bg.b;
    // A mapping with an infinite or NaN term is not passed on to the font code.
    if (!run.chars.empty() && FiniteAffine(at.toDevice)) text_.Draw(cr_, cur_.font, run, at, paint);
    cairo_restore(cr_);
    clipDirty_ = true;  // the restore brought back the clip the context had
}

// EMR_SMALLTEXTOUT: the text of an EMR_EXTTEXTOUTW without advances, its characters as
// UTF-16 or (ETO_SMALL_CHARS) as the low bytes of UTF-16 units; drawn as that record.
void Raster::SmallText(const std::uint8_t* r, std::uint32_t size, POINTL cp) {
    if (size < 36) return;
    const std::uint64_t n = Get32(r + 16);
    const std::uint32_t options = Get32(r + 20);
    // The rectangle takes 16 bytes after the fixed part when it is there, so the string starts at
    // 36 or at 52.
    const std::uint32_t stringAt = (options & ETO_NO_RECT) ? 36 : 52;
    const std::uint32_t unit = (options & ETO_SMALL_CHARS) ? 1 : 2;
    if (n == 0 || n > (1u << 20) || !FitsIn(stringAt, n * unit, size)) return;
    // Builds an equivalent EMR_EXTTEXTOUTW in memory: 36 bytes of header, 40 of text entry, then
    // the string as 16-bit units at 76. The buffer starts as zeros, and the field for the
    // advances' offset stays zero, which Text reads as none given.
    std::vector<std::uint8_t> t(76 + n * 2);
    engine::Put32(t.data(), EMR_EXTTEXTOUTW);
    engine::Put32(t.data() + 4, std::uint32_t(t.size()));
    std::memcpy(t.data() + 24, r + 24, 12);  // graphics mode, scales
    // The two coordinates of the reference point and the character count lie side by side in both
    // layouts, so one copy moves all three.
    std::memcpy(t.data() + 36, r + 8, 12);   // reference point, characters
    engine::Put32(t.data() + 48, 76);
    const std::uint32_t kept = options & ~(ETO_NO_RECT | ETO_SMALL_CHARS);
    // The two flags of the small record mean nothing to Text and are removed. Without a rectangle
    // the options that would paint or clip by it go too, or the zero rectangle would clip all the
    // text away.
    engine::Put32(t.data() + 52, stringAt == 52 ? kept : kept & ~(ETO_OPAQUE | ETO_CLIPPED));
    if (stringAt == 52) std::memcpy(t.data() + 56, r + 36, 16);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t* c = r + stringAt + i * unit;
        // A one-byte character is the low half of its unit and the high half is zero.
        engine::Put16(t.data() + 76 + i * 2, unit == 1 ? c[0] : Get16(c));
    }
    Text(t.data(), std::uint32_t(t.size()), 36, true, cp);
}

// EMR_EXTFLOODFILL: from the start pixel, the 4-connected pixels of the clip that are not the
// colour (FLOODFILLBORDER) or are the colour (FLOODFILLSURFACE), filled with the brush. Scan
// lines on an explicit stack, so the work and the memory stay within the canvas's pixels.
void Raster::FloodFill(const std::uint8_t* r, std::uint32_t size) {
    if (size < 24 || !image_) return;  // vector surfaces have no pixels to look at
    const P start = Map(GetS32(r + 8), GetS32(r + 12));
    // Written as a positive test so that a coordinate that is not a number also ends here. After
    // it, the conversion to int simply cuts the fraction off.
    if (!(start.x >= 0 && start.y >= 0 && start.x < w_ && start.y < h_)) return;
    const int x0 = int(start.x), y0 = int(start.y);
    const std::uint32_t colour = Color(Get32(r + 16)).word;
    // Two rules share one fill: go on while the colour is the given one, or go on until it is met.
    const bool surface = Get32(r + 20) == FLOODFILLSURFACE;
    // The flood's own mask: 255 where the clip lets it reach and it has not been, 1 where it
    // has filled, 0 elsewhere.
    cairo_surface_t* area = cairo_image_surface_create(CAIRO_FORMAT_A8, w_, h_);
    // This mask is separate from mask_, since the painting at the end goes through Coverage, which
    // may clear and reuse that one.
    if (cairo_surface_status(area) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(area);
        return;
    }
    {
        cairo_t* m = cairo_create(area);
        // Painting everything under the clip leaves 255 inside it and 0 outside. A new context
        // paints opaque black, and on this surface just the opacity counts.
        Effective().Apply(m);
        cairo_paint(m);
        cairo_destroy(m);
    }
    cairo_surface_flush(area);
    unsigned char* a = cairo_image_surface_get_data(area);
    const std::size_t as = std::size_t(cairo_image_surface_get_stride(area));
    int stride;
    const std::uint32_t* px = Pixels(&stride);
    auto inside = [&](int x, int y) {
        // The comparison with 255 excludes both what lies outside the clip and what has been
        // filled, as filled pixels hold 1.
        if (a[std::size_t(y) * as + std::size_t(x)] != 255) return false;
        const bool same = (px[std::size_t(y) * std::size_t(stride) + std::size_t(x)] & 0xFFFFFF) == colour;
        return surface ? same : !same;
    };
    // When the start pixel itself does not qualify, nothing is filled.
    if (!inside(x0, y0)) {
        cairo_surface_destroy(area);
        return;
    }
    std::vector<std::pair<int, int>> seeds{{x0, y0}};
    int top = y0, bottom = y0, first = x0, last = x0;  // the box of what was filled
    while (!seeds.empty()) {
        const auto [x, y] = seeds.back();
        seeds.pop_back();
        // A seed can be overtaken: its run may have been filled from another side between being
        // pushed and being popped.
        if (!inside(x, y)) continue;
        int left = x, right = x;
        while (left > 0 && inside(left - 1, y)) --left;
        while (right + 1 < w_ && inside(right + 1, y)) ++right;
        top = std::min(top, y), bottom = std::max(bottom, y);
        first = std::min(first, left), last = std::max(last, right);
        // Marking the run at once is what ends the loop, because a marked pixel fails `inside` and
        // cannot be seeded again.
        std::memset(a + std::size_t(y) * as + std::size_t(left), 1, std::size_t(right - left + 1));
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h_) continue;
            bool run = false;
            for (int i = left; i <= right; ++i) {
                const bool in = inside(i, ny);
                // One seed for each connected stretch is enough, as it grows to both sides when
                // popped. If columns 4, 5, 6 and 9 qualify, the seeds are 4 and 9.
                if (in && !run) seeds.emplace_back(i, ny);
                run = in;
            }
        }
    }
    // The mask of the fill: its box alone is looked at again and painted through.
    for (int y = top; y <= bottom; ++y) {
        unsigned char* row = a + std::size_t(y) * as;
        // Filled pixels become full coverage. Pixels that the clip allowed but the flood did not
        // reach drop from 255 to 0, so they are not painted.
        for (int x = first; x <= last; ++x) row[x] = row[x] == 1 ? 255 : 0;
    }
    cairo_surface_mark_dirty(area);
    const cairo_rectangle_int_t box{first, top, last - first + 1, bottom - top + 1};
    // Going through FillWith gives the flood the brush's pattern, its background and the raster
    // operation, as with any other fill.
    FillWith(
        [area, box](cairo_t* cr) {
            cairo_save(cr);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            cairo_clip(cr);
            // The mask is used with its origin at the canvas's, so its pixels fall on the places
            // they were taken from. The clip to the box spares the rest of the canvas.
            cairo_mask_surface(cr, area, 0, 0);
            cairo_restore(cr);
        },
        cur_.brush);
    // The painting function has finished by now, so nothing refers to this surface any longer.
    cairo_surface_destroy(area);
}

// ---- bitmaps --------------------------------------------------------------------------------

void Raster::Transfer(P p0, P p1, P p2, const Source* src, std::uint32_t dwRop, int stretchMode) {
    // The operation's index is the third byte of the code: 0x00CC0020 gives 0xCC. The corners
    // arrive in device units as top left, top right and bottom left of the destination, before any
    // turning or mirroring.
    const std::uint8_t rop = std::uint8_t(dwRop >> 16);
    if (rop == kRopNop) return;
    PrepareClip();
    auto cover = [=](cairo_t* cr) {
        cairo_new_path(cr);
        cairo_move_to(cr, p0.x, p0.y);
        cairo_line_to(cr, p1.x, p1.y);
        // The fourth corner follows from the other three: (0,0), (10,0) and (0,5) give (10,5).
        cairo_line_to(cr, p1.x + p2.x - p0.x, p1.y + p2.y - p0.y);
        cairo_line_to(cr, p2.x, p2.y);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    // Device to source pixels: the parallelogram's corners onto the source rectangle's.
    Affine toSource;
    bool mapped = false;
    if (src && src->image) {
        // This matrix takes the unit square onto the destination. Its inverse, followed by the
        // scale and offset of the source rectangle, leads from a device point to a source pixel.
        Affine unit{p1.x - p0.x, p1.y - p0.y, p2.x - p0.x, p2.y - p0.y, p0.x, p0.y};
        Affine inv;
        if (!Invert(unit, &inv)) return;
        // Stretching 10 source pixels from x = 5 onto device columns 0 to 20 sends device 8 to 0.4
        // of the width, then to 5 + 4 = 9. A negative width or height needs no special case and
        // mirrors the image.
        toSource = inv.Then(Affine{src->w, 0, 0, src->h, src->x, src->y});
        mapped = FiniteAffine(toSource);
        if (!mapped) return;
    }
    const bool needsSource = UsesSource(rop);
    // An operation that reads a source cannot run without one, so the record draws nothing.
    if (needsSource && !mapped) return;

    // The source on the device's pixel grid: nearest pixels, or under HALFTONE interpolated.
    const bool averaged = !exact_ || stretchMode == HALFTONE;
    // The platform's halftone stretching interpolates between source pixels taken at their
    // corners: destination pixel i reads the source at i times the scale, so 4 pixels onto 8 give
    // 0, 128, 255, 128, ... and onto 2 give the first and third (no averaging). Cairo samples
    // pixel centres; half a pixel on both sides makes its bilinear filter do the same.
    const Affine sampling = exact_ && averaged ? Affine{1, 0, 0, 1, -0.5, -0.5}
                                                     .Then(toSource)
                                                     .Then(Affine{1, 0, 0, 1, 0.5, 0.5})
                                               : toSource;
    auto sourcePattern = [&]() -> cairo_pattern_t* {
        const DibImage& img = *src->image;
        // A surface of its own: a vector surface keeps its sources until the page is finished,
        // long after the decoded bitmap is gone.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        cairo_surface_flush(s);
        unsigned char* d = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < img.height; ++y)
            std::memcpy(d + std::size_t(y) * stride, &img.pixels[std::size_t(y) * img.width],
                        std::size_t(img.width) * 4);
        cairo_surface_mark_dirty(s);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
        cairo_surface_destroy(s);
        cairo_matrix_t m;
        // Cairo's pattern matrix leads from the drawing to the source, which is the direction
        // already computed, so no inversion is needed.
        cairo_matrix_init(&m, sampling.m11, sampling.m12, sampling.m21, sampling.m22, sampling.dx,
                          sampling.dy);
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_filter(pat, !averaged ? CAIRO_FILTER_NEAREST
                                      : exact_  ? CAIRO_FILTER_BILINEAR
                                                : CAIRO_FILTER_GOOD);
        // Beyond its border the image repeats its outermost pixels. Interpolation at the edges
        // would otherwise mix in transparency and leave a pale rim.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        return pat;
    };

    // Reading `src` without a test is possible because a source copy without a source has already
    // returned above. A mask makes the copy depend on each pixel and rules the short way out.
    const bool plainCopy = rop == kRopSrcCopy && !src->mask;
    // Without a shadow a vector surface takes any operation of a source as a copy of it.
    if ((plainCopy || (!image_ && !shadow_ && needsSource)) && mapped) {
        cairo_pattern_t* pat = sourcePattern();
        if (!pat) return;
        // The destination's shape is filled with the image as its source, so a slanted or mirrored
        // destination needs no further work.
        cairo_set_source(cr_, pat);
        cover(cr_);
        cairo_pattern_destroy(pat);
        return;
    }
    if (!UsesSource(rop) && !UsesDestination(rop)) {
        // Pattern, black and white fills need no pixels.
        if (rop == kRopBlackness || rop == kRopWhiteness) {
            const double v = rop == kRopWhiteness ? 1 : 0;
            cairo_set_source_rgb(cr_, v, v, v);
            cover(cr_);
            return;
        }
        if (rop == kRopPatCopy) {
            // A null brush answers false and nothing is painted, which leaves the destination as
            // it was.
            if (SetBrushSource(cr_, cur_.brush, false)) cover(cr_);
            return;
        }
    }
    if (!image_) return FromShadow(cover);  // a vector surface has no pixels: its shadow has
    std::function<bool(int, int, std::uint32_t*)> source;
    std::uint8_t backRop = rop;
    // A masked transfer carries a second operation in the top byte. In 0xAACC0020 the foreground
    // is 0xCC, a copy, and the background 0xAA, which keeps the destination.
    if (src && src->mask) backRop = std::uint8_t(dwRop >> 24);
    // The averaged source, drawn once onto a canvas-sized image, for the bitwise operations.
    cairo_surface_t* resampled = nullptr;
    // Bitwise works on one pixel at a time and cannot interpolate. Cairo therefore does the
    // stretching first, onto an image as large as the canvas, and the loop reads finished pixels
    // at the same coordinates.
    if (mapped && averaged && !src->mask) {
        if (cairo_pattern_t* pat = sourcePattern()) {
            resampled = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
            cairo_t* c = cairo_create(resampled);
            cairo_set_source(c, pat);
            // Every pixel the cover may reach, whole: its edges must not mix in the black.
            const double xs[] = {p0.x, p1.x, p2.x, p1.x + p2.x - p0.x};
            const double ys[] = {p0.y, p1.y, p2.y, p1.y + p2.y - p0.y};
            // The rectangle around the four corners is widened by one pixel on each side and then
            // held within the canvas. Nothing is drawn when it lies wholly outside.
            const double l = std::max(0.0, std::floor(*std::min_element(xs, xs + 4)) - 1);
            const double t = std::max(0.0, std::floor(*std::min_element(ys, ys + 4)) - 1);
            const double r = std::min(double(w_), std::ceil(*std::max_element(xs, xs + 4)) + 1);
            const double b = std::min(double(h_), std::ceil(*std::max_element(ys, ys + 4)) + 1);
            if (r > l && b > t) {
                cairo_rectangle(c, l, t, r - l, b - t);
                cairo_fill(c);
            }
            cairo_destroy(c);
            cairo_pattern_destroy(pat);
            cairo_surface_flush(resampled);
            // If the image cannot be made, the lookup below falls back to the nearest source
            // pixel.
            if (cairo_surface_status(resampled) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(resampled);
                resampled = nullptr;
            }
        }
    }
    // Frees the image on whichever way the function is left. The pointer taken from it next is
    // good for just as long.
    const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> owned(
        resampled, cairo_surface_destroy);
    const std::uint32_t* smooth =
        resampled ? reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(resampled))
                  : nullptr;
    const int smoothStride = resampled ? cairo_image_surface_get_stride(resampled) / 4 : 0;
    if (mapped) {
        const DibImage* img = src->image;
        const DibImage* mask = src->mask;
        // The mask has its own starting point. The difference of the two lets one source position
        // serve both, so source pixel src->x reads mask pixel maskX.
        const double mx = src->maskX - src->x, my = src->maskY - src->y;
        source = [img, toSource, mask, mx, my, smooth, smoothStride](int x, int y,
                                                                     std::uint32_t* s) {
            double fx, fy;
            // Sampling at the pixel's centre keeps a one-to-one copy exact: column 0 maps to 0.5
            // and rounds down to 0, with half a pixel to spare for rounding errors.
            toSource.Apply(x + 0.5, y + 0.5, &fx, &fy);
            const long sx = long(std::floor(fx)), sy = long(std::floor(fy));
            // Device pixels that fall outside the bitmap are left as they were.
            if (sx < 0 || sy < 0 || sx >= img->width || sy >= img->height) return false;
            *s = (smooth ? smooth[std::size_t(y) * smoothStride + x]
                         : img->pixels[std::size_t(sy) * img->width + sx]) &
                 0xFFFFFF;
            if (mask) {
                const long kx = long(std::floor(fx + mx)), ky = long(std::floor(fy + my));
                // A position outside the mask counts as a 0 bit.
                const bool on = kx >= 0 && ky >= 0 && kx < mask->width && ky < mask->height &&
                                mask->bits[std::size_t(ky) * mask->width + kx];
                // The mask chooses between the two operations: bit 31 carries the choice.
                if (!on) *s |= 0x80000000u;
            }
            return true;
        };
    }
    const auto pattern = PatternOf(cur_.brush);
    if (backRop != rop) {
        // MaskBlt: the mask's 1 bits take the foreground operation, its 0 bits the background.
        cairo_surface_t* maskSurf = MaskSurface();
        (void)maskSurf;
        // Two passes with opposite conditions handle disjoint sets of pixels, so the second does
        // not see results of the first. The first accepts the pixels whose mask bit is 1.
        Bitwise(cover, rop, pattern, [&](int x, int y, std::uint32_t* s) {
            if (!source(x, y, s)) return false;
            return !(*s & 0x80000000u);
        });
        // The second pass takes the other pixels and removes the marker bit before the value
        // enters the operation.
        Bitwise(cover, backRop, pattern, [&](int x, int y, std::uint32_t* s) {
            if (!source(x, y, s)) return false;
            const bool back = (*s & 0x80000000u) != 0;
            *s &= 0xFFFFFF;
            return back;
        });
        return;
    }
    Bitwise(cover, rop, pattern, source);
}

// Draws a bitmap with transparency: by a constant factor, by each pixel's own alpha, or by leaving
// out one colour. Cairo does the mixing itself, so image and vector surfaces take the same way and
// no mask is needed.
void Raster::AlphaPaint(P p0, P p1, P p2, const Source& src, double alpha, bool perPixel,
                        bool transparentKey, std::uint32_t key) {
    const DibImage& img = *src.image;
    Affine unit{p1.x - p0.x, p1.y - p0.y, p2.x - p0.x, p2.y - p0.y, p0.x, p0.y};
    Affine inv;
    // A destination without area has no inverse mapping and shows nothing.
    if (!Invert(unit, &inv)) return;
    const Affine toSource = inv.Then(Affine{src.w, 0, 0, src.h, src.x, src.y});
    if (!FiniteAffine(toSource)) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_surface_flush(s);
    auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            std::uint32_t v = img.pixels[std::size_t(y) * img.width + x];
            std::uint32_t a = perPixel ? (v >> 24) : 255;
            // The comparison ignores the alpha byte. A matching pixel becomes fully transparent,
            // and the line that follows then zeroes its colour as well.
            if (transparentKey && (v & 0xFFFFFF) == key) a = 0;
            // Cairo expects colours already multiplied by their alpha. A channel of 200 at alpha
            // 128 is stored as (200*128 + 127) / 255 = 100.
            auto pm = [&](unsigned sh) { return ((((v >> sh) & 0xFF) * a + 127) / 255) << sh; };
            d[y * stride + x] = (a << 24) | pm(16) | pm(8) | pm(0);
        }
    }
    cairo_surface_mark_dirty(s);
    PrepareClip();
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    cairo_matrix_t m;
    cairo_matrix_init(&m, toSource.m11, toSource.m12, toSource.m21, toSource.m22, toSource.dx,
                      toSource.dy);
    cairo_pattern_set_matrix(pat, &m);
    // Nearest sampling in exact mode also keeps the border of a left-out colour hard, as no pixel
    // is mixed with its neighbour.
    cairo_pattern_set_filter(pat, exact_ ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr_, pat);
    cairo_new_path(cr_);
    cairo_move_to(cr_, p0.x, p0.y);
    cairo_line_to(cr_, p1.x, p1.y);
    cairo_line_to(cr_, p1.x + p2.x - p0.x, p1.y + p2.y - p0.y);
    cairo_line_to(cr_, p2.x, p2.y);
    cairo_close_path(cr_);
    // Painting with a factor covers the whole clip instead of a path, so the destination is made
    // part of the clip first.
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    // This removes the records' clip together with the destination's, so the flag below makes the
    // next drawing put the former back.
    cairo_reset_clip(cr_);
    clipDirty_ = true;
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(s);
}

void Raster::Blit(const std::uint8_t* r, std::uint32_t size, std::uint32_t type) {
    // Field offsets of the record families.
    std::int32_t xd, yd, wd, hd;
    // Reads the eight bitmap records into one set of variables: destination, source rectangle,
    // operation, and the places of header and bits. The part after the switch then no longer cares
    // which record it was, save for a few differences it names.
    double xs = 0, ys = 0, ws = 0, hs = 0;
    std::uint32_t rop = 0xCC0020, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    Affine srcXform;
    bool dibCoords = false;  // source y measured from the bitmap's origin (DIB records)
    P p0, p1, p2;
    bool parallelogram = false;
    std::uint32_t maskAt = 0;
    switch (type) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
        case EMR_MASKBLT: {
            // Smaller records would make the reads below run past their end. Each case checks the
            // fixed part of its own layout.
            if (size < 100) return;
            xd = GetS32(r + 24), yd = GetS32(r + 28), wd = GetS32(r + 32), hd = GetS32(r + 36);
            rop = Get32(r + 40);
            xs = GetS32(r + 44), ys = GetS32(r + 48);
            XFORM x{GetFloat(r + 52), GetFloat(r + 56), GetFloat(r + 60),
                    GetFloat(r + 64), GetFloat(r + 68), GetFloat(r + 72)};
            srcXform = Affine::FromXform(x);
            usage = Get32(r + 80), offBmi = Get32(r + 84), cbBmi = Get32(r + 88);
            offBits = Get32(r + 92), cbBits = Get32(r + 96);
            // A plain transfer has no source size of its own and uses the destination's. The
            // stretching records carry theirs further on.
            ws = wd, hs = hd;
            if (type != EMR_BITBLT && type != EMR_MASKBLT) {
                if (size < 108) return;
                ws = GetS32(r + 100), hs = GetS32(r + 104);
            }
            // Position of the mask's block: its starting point, then usage, and the offsets and
            // sizes of its header and bits, 28 bytes in all.
            if (type == EMR_MASKBLT) maskAt = 100;
            break;
        }
        case EMR_PLGBLT: {
            if (size < 140) return;
            // This record names three corners in place of a rectangle, which allows turned and
            // slanted destinations.
            p0 = Map(GetS32(r + 24), GetS32(r + 28));
            p1 = Map(GetS32(r + 32), GetS32(r + 36));
            p2 = Map(GetS32(r + 40), GetS32(r + 44));
            parallelogram = true;
            xs = GetS32(r + 48), ys = GetS32(r + 52), ws = GetS32(r + 56), hs = GetS32(r + 60);
            usage = Get32(r + 92), offBmi = Get32(r + 96), cbBmi = Get32(r + 100);
            offBits = Get32(r + 104), cbBits = Get32(r + 108);
            maskAt = 112;
            xd = yd = wd = hd = 0;
            break;
        }
        case EMR_STRETCHDIBITS:
            if (size < 80) return;
            xd = GetS32(r + 24), yd = GetS32(r + 28);
            xs = GetS32(r + 32), ys = GetS32(r + 36), ws = GetS32(r + 40), hs = GetS32(r + 44);
            offBmi = Get32(r + 48), cbBmi = Get32(r + 52), offBits = Get32(r + 56);
            cbBits = Get32(r + 60), usage = Get32(r + 64), rop = Get32(r + 68);
            wd = GetS32(r + 72), hd = GetS32(r + 76);
            dibCoords = true;
            break;
        case EMR_SETDIBITSTODEVICE:
            if (size < 76) return;
            xd = GetS32(r + 24), yd = GetS32(r + 28);
            xs = GetS32(r + 32), ys = GetS32(r + 36), ws = GetS32(r + 40), hs = GetS32(r + 44);
            offBmi = Get32(r + 48), cbBmi = Get32(r + 52), offBits = Get32(r + 56);
            cbBits = Get32(r + 60), usage = Get32(r + 64);
            // The record has one size for both sides, since it does not stretch.
            wd = std::int32_t(ws), hd = std::int32_t(hs);
            dibCoords = true;
            break;
        default:
            return;
    }
    if (!parallelogram) {
        if (type == EMR_SETDIBITSTODEVICE) {
            // Unstretched: the bitmap's pixels are device pixels from the mapped origin.
            p0 = Map(xd, yd);
            // The size is added after the mapping, so it does not scale: 50 columns stay 50 device
            // pixels at any zoom.
            p1 = {p0.x + wd, p0.y};
            p2 = {p0.x, p0.y + hd};
        } else {
            p0 = Map(xd, yd);
            // Both ends are mapped rather than the width, so that neighbours meet. At a scale of
            // 0.5 a strip from 3 to 7 ends where the strip starting at 7 begins, however the ends
            // round. The sum is formed in double and cannot overflow.
            p1 = Map(double(xd) + wd, yd);
            p2 = Map(xd, double(yd) + hd);
        }
    }
    DibImage image, mask;
    Source src;
    // Without a header there is no source. That is normal for operations that use the brush or the
    // destination alone, so the function carries on.
    const bool hasBits = cbBmi > 0 && FitsIn(offBmi, cbBmi, size) && FitsIn(offBits, cbBits, size);
    if (hasBits) {
        // SetDIBitsToDevice's bits hold its band of cScans rows only.
        const std::uint32_t scans = type == EMR_SETDIBITSTODEVICE && size >= 76 ? Get32(r + 72)
                                                                              : 0xFFFFFFFFu;
        // When the bitmap cannot be decoded the record is dropped, instead of being treated as one
        // without a source.
        if (!DecodeDib(r + offBmi, cbBmi, r + offBits, cbBits, usage, PaletteForDibs(), &image,
                       scans))
            return;
        src.image = &image;
        double sx = xs, sy = ys;
        if (!dibCoords && !srcXform.IsIdentity() && FiniteAffine(srcXform)) {
            double ex, ey;
            // The source rectangle is given in the source's own logical units. The corner takes
            // the whole transform, the size its linear part without the offset.
            srcXform.Apply(xs, ys, &sx, &sy);
            srcXform.ApplyLinear(ws, hs, &ex, &ey);
            ws = ex, hs = ey;
        }
        // In a bitmap 100 rows high, a rectangle 20 high starting at row 10 from the bottom begins
        // at row 100 - 10 - 20 = 70 from the top.
        if (dibCoords && image.bottomUp) sy = image.height - sy - hs;  // from the last row
        if (dibCoords && image.bottomUp) {
            // Rows count upwards in the file: the rectangle's top row is its last in memory.
            src.x = sx, src.y = sy, src.w = ws, src.h = hs;
        } else {
            src.x = sx, src.y = sy, src.w = ws, src.h = hs;
        }
        if (maskAt && FitsIn(maskAt, 28, size)) {
            const std::uint32_t mOffBmi = Get32(r + maskAt + 12), mCbBmi = Get32(r + maskAt + 16);
            const std::uint32_t mOffBits = Get32(r + maskAt + 20), mCbBits = Get32(r + maskAt + 24);
            // The mask has to decode and to have one bit per pixel, since the transfer reads its
            // bit list. Otherwise the bitmap is drawn as if no mask had been given.
            if (mCbBmi > 0 && FitsIn(mOffBmi, mCbBmi, size) && FitsIn(mOffBits, mCbBits, size) &&
                DecodeDib(r + mOffBmi, mCbBmi, r + mOffBits, mCbBits, 0, {}, &mask) &&
                mask.monochrome) {
                src.mask = &mask;
                src.maskX = GetS32(r + maskAt);
                src.maskY = GetS32(r + maskAt + 4);
            }
        }
        // A source without width or height gives no pixels to stretch. This applies only when
        // there is a source at all.
        if (src.w == 0 || src.h == 0) return;
    }
    if (type == EMR_ALPHABLEND) {
        if (!src.image) return;
        // In this record the field of the raster operation holds the blend settings: its third
        // byte is the constant alpha and its fourth the format flag. Per-pixel alpha needs both
        // the flag and a bitmap whose alpha bytes mean something.
        const std::uint8_t constant = r[42], format = r[43];
        AlphaPaint(p0, p1, p2, src, constant / 255.0, (format & 1) && image.hasAlpha, false, 0);
        return;
    }
    if (type == EMR_TRANSPARENTBLT) {
        if (!src.image) return;
        // Here the field holds the colour to leave out, in COLORREF order. The next line swaps it
        // into pixel order, so 0x000000FF becomes 0xFF0000.
        const COLORREF key = rop;
        const std::uint32_t word = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
        AlphaPaint(p0, p1, p2, src, 1.0, false, true, word);
        return;
    }
    // The parallelogram record has no operation field, so a copy is set.
    if (type == EMR_PLGBLT) rop = 0xCC0020;
    Transfer(p0, p1, p2, src.image ? &src : nullptr, rop, state_.Current().stretchBltMode);
}

void Raster::Gradient(const std::uint8_t* r, std::uint32_t size) {
    if (size < 36) return;
    const std::uint64_t nv = Get32(r + 24), nt = Get32(r + 28);
    const std::uint32_t mode = Get32(r + 32);
    if (!FitsIn(36, nv * 16, size)) return;
    // An element is three vertex numbers for a triangle and two for a rectangle, 4 bytes each.
    const std::uint64_t per = mode == 2 ? 12 : 8;
    if (!FitsIn(36 + nv * 16, nt * per, size)) return;
    struct V {
        P p;
        double r, g, b;
    };
    auto vertex = [&](std::uint64_t i) {
        const std::uint8_t* q = r + 36 + i * 16;
        // Colour channels are 16 bits wide with 0xFF00 as full strength, hence the divisor 65280.
        // A value of 0xFFFF comes out slightly above 1, which is why the colours are cut to 1
        // where they are used.
        return V{Map(GetS32(q), GetS32(q + 4)), Get16(q + 8) / 65280.0, Get16(q + 10) / 65280.0,
                 Get16(q + 12) / 65280.0};
    };
    PrepareClip();
    const std::uint8_t* idx = r + 36 + nv * 16;
    for (std::uint64_t k = 0; k < nt; ++k) {
        const std::uint8_t* e = idx + k * per;
        const std::uint32_t a = Get32(e), b = Get32(e + 4);
        // An element that names a vertex beyond the list is skipped and the others are still
        // drawn.
        if (a >= nv || b >= nv) continue;
        const V va = vertex(a), vb = vertex(b);
        cairo_pattern_t* pat;
        if (mode == 2) {
            const std::uint32_t c = Get32(e + 8);
            if (c >= nv) continue;
            const V vc = vertex(c);
            // A mesh patch with one colour at each corner blends across the triangle, which a
            // linear gradient cannot do. The path drawn afterwards limits the fill to the same
            // three points.
            pat = cairo_pattern_create_mesh();
            cairo_mesh_pattern_begin_patch(pat);
            cairo_mesh_pattern_move_to(pat, va.p.x, va.p.y);
            cairo_mesh_pattern_line_to(pat, vb.p.x, vb.p.y);
            cairo_mesh_pattern_line_to(pat, vc.p.x, vc.p.y);
            cairo_mesh_pattern_set_corner_color_rgb(pat, 0, std::min(1.0, va.r), std::min(1.0, va.g), std::min(1.0, va.b));
            cairo_mesh_pattern_set_corner_color_rgb(pat, 1, std::min(1.0, vb.r), std::min(1.0, vb.g), std::min(1.0, vb.b));
            cairo_mesh_pattern_set_corner_color_rgb(pat, 2, std::min(1.0, vc.r), std::min(1.0, vc.g), std::min(1.0, vc.b));
            cairo_mesh_pattern_end_patch(pat);
            cairo_set_source(cr_, pat);
            cairo_new_path(cr_);
            cairo_move_to(cr_, va.p.x, va.p.y);
            cairo_line_to(cr_, vb.p.x, vb.p.y);
            cairo_line_to(cr_, vc.p.x, vc.p.y);
            cairo_close_path(cr_);
        } else {
            // The two vertices are opposite corners in any order, so the rectangle is sorted
            // before use.
            const double l = std::min(va.p.x, vb.p.x), rr = std::max(va.p.x, vb.p.x);
            const double t = std::min(va.p.y, vb.p.y), bb = std::max(va.p.y, vb.p.y);
            // The gradient runs from the first vertex to the second and not from left to right.
            // Each colour thus stays at its own vertex when the mapping mirrors or the corners are
            // swapped.
            pat = mode == 0 ? cairo_pattern_create_linear(va.p.x, 0, vb.p.x, 0)
                            : cairo_pattern_create_linear(0, va.p.y, 0, vb.p.y);
            cairo_pattern_add_color_stop_rgb(pat, 0, std::min(1.0, va.r), std::min(1.0, va.g), std::min(1.0, va.b));
            cairo_pattern_add_color_stop_rgb(pat, 1, std::min(1.0, vb.r), std::min(1.0, vb.g), std::min(1.0, vb.b));
            cairo_set_source(cr_, pat);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, l, t, rr - l, bb - t);
        }
        cairo_fill(cr_);
        // One pattern is made for each element and released here; the context keeps its own
        // reference while it needs one.
        cairo_pattern_destroy(pat);
    }
}

// ---- regions and clipping -------------------------------------------------------------------

bool Raster::RegionRects(const std::uint8_t* r, std::uint32_t size, std::uint32_t cbAt,
                         std::uint32_t dataAt, std::vector<RECTL>* out) const {
    // Reads the rectangles of a region block that starts at `dataAt` and whose size stands at
    // `cbAt`. They come out as the file has them, so the caller decides whether they are logical
    // or device units.
    if (!FitsIn(cbAt, 4, size)) return false;
    const std::uint32_t cb = Get32(r + cbAt);
    if (cb < 32 || !FitsIn(dataAt, cb, size)) return false;
    const std::uint8_t* h = r + dataAt;
    const std::uint64_t n = Get32(h + 8);
    // The block's header takes 32 bytes and each rectangle 16. The test above made sure the size
    // is at least 32, so this subtraction cannot wrap.
    if (n * 16 > cb - 32) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t* p = h + 32 + i * 16;
        out->push_back({GetS32(p), GetS32(p + 4), GetS32(p + 8), GetS32(p + 12)});
    }
    return true;
}

ClipRegion Raster::RegionOfLogicalRect(const RECTL& rc) const {
    const Affine m = M();
    // An axis-aligned mapping keeps a rectangle a rectangle, so the result is computed directly.
    // Anything turned or slanted goes through a path further down.
    if (m.m12 == 0 && m.m21 == 0) {
        double l, t, r, b;
        m.Apply(rc.left, rc.top, &l, &t);
        m.Apply(rc.right, rc.bottom, &r, &b);
        auto clampi = [](double v) { return int(std::clamp(std::lround(v), -(1l << 30), 1l << 30)); };
        // A mirroring mapping swaps the sides, so they are sorted before the region is made.
        int il = clampi(std::min(l, r)), ir = clampi(std::max(l, r));
        int it = clampi(std::min(t, b)), ib = clampi(std::max(t, b));
        if (!std::isfinite(l + t + r + b)) return ClipRegion::Empty();
        // Edges are held to one pixel outside the canvas. This keeps the numbers small without
        // touching any canvas pixel, and an edge that was outside stays outside.
        il = std::max(il, -1), it = std::max(it, -1);
        ir = std::min(ir, w_ + 1), ib = std::min(ib, h_ + 1);
        // A rectangle that has no width or height left is the empty region, which clips
        // everything, and not the absence of a clip.
        if (ir <= il || ib <= it) return ClipRegion::Empty();
        return ClipRegion::Rects({{il, it, ir - il, ib - it}});
    }
    DevicePath p;
    p.MoveTo(Map(rc.left, rc.top));
    p.LineTo(Map(rc.right, rc.top));
    p.LineTo(Map(rc.right, rc.bottom));
    p.LineTo(Map(rc.left, rc.bottom));
    p.Close();
    return RegionOfPath(p, false, Canvas());
}

void Raster::ClipRecord(const std::uint8_t* r, std::uint32_t size, std::uint32_t type) {
    switch (type) {
        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT: {
            if (size < 24) return;
            const RECTL rc{GetS32(r + 8), GetS32(r + 12), GetS32(r + 16), GetS32(r + 20)};
            // The rectangle is mapped now and stored in device units, so the clip stays where it
            // is when the mapping changes later.
            SetClip(saved_.clip.Combine(RegionOfLogicalRect(rc),
                                        type == EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF,
                                        Canvas()));
            return;
        }
        case EMR_OFFSETCLIPRGN: {
            if (size < 16) return;
            double dx, dy;
            // An offset is a distance, so only the linear part of the mapping applies to it.
            M().ApplyLinear(GetS32(r + 8), GetS32(r + 12), &dx, &dy);
            // Rounding a value that is not finite has no defined result, hence the test before it.
            if (!std::isfinite(dx) || !std::isfinite(dy)) return;
            SetClip(saved_.clip.Offset(int(std::clamp(std::lround(dx), -(1l << 30), 1l << 30)),
                                       int(std::clamp(std::lround(dy), -(1l << 30), 1l << 30))));
            return;
        }
        case EMR_EXTSELECTCLIPRGN: {
            if (size < 16) return;
            const std::uint32_t cb = Get32(r + 8);
            const int mode = GetS32(r + 12);
            if (cb == 0) {
                // A copy without region data removes the clip. The other modes have nothing to
                // combine with and leave it as it is.
                if (mode == RGN_COPY) SetClip(ClipRegion());
                return;
            }
            std::vector<RECTL> rects;
            if (!RegionRects(r, size, 8, 16, &rects)) return;
            std::vector<cairo_rectangle_int_t> ir;
            for (const RECTL& q : rects) {
                // These rectangles are device units already and are not mapped. They are held to
                // the same one-pixel margin around the canvas as mapped ones, and those that
                // vanish are dropped.
                const long l = std::max<long>(q.left, -1), t = std::max<long>(q.top, -1);
                const long rr = std::min<long>(q.right, w_ + 1), b = std::min<long>(q.bottom, h_ + 1);
                if (rr > l && b > t) ir.push_back({int(l), int(t), int(rr - l), int(b - t)});
            }
            // The combining modes are numbered 1 to 5 from RGN_AND to RGN_COPY.
            if (mode < RGN_AND || mode > RGN_COPY) return;
            SetClip(saved_.clip.Combine(ClipRegion::Rects(ir), mode, Canvas()));
            return;
        }
        case EMR_SETMETARGN:
            // The current clip moves into the meta region and is then cleared. The area that can
            // be drawn on stays the same at this moment, but later clip records can only narrow it
            // further.
            saved_.meta = Effective();
            if (saved_.meta.IsUnlimited()) saved_.meta = ClipRegion();
            SetClip(ClipRegion());
            return;
        default:
            return;
    }
}

void Raster::RegionPaint(const std::uint8_t* r, std::uint32_t size, std::uint32_t type) {
    std::vector<RECTL> rects;
    // The rectangles follow a fixed part of different length: a fill adds the brush number, a
    // frame adds width and height as well, and the other two have neither.
    const std::uint32_t dataAt = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
    if (!RegionRects(r, size, 24, dataAt, &rects)) return;
    DevicePath p;
    for (const RECTL& q : rects) {
        // Region rectangles are logical here, in contrast to the clip record, and each corner is
        // mapped.
        p.MoveTo(Map(q.left, q.top));
        p.LineTo(Map(q.right, q.top));
        p.LineTo(Map(q.right, q.bottom));
        p.LineTo(Map(q.left, q.bottom));
        p.Close();
    }
    // Painting a region uses the current brush. Fill and frame name their own, and that brush is
    // used without being selected.
    Brush brush = cur_.brush;
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
        const std::uint32_t index = Get32(r + 28);
        if (index & ENHMETA_STOCK_OBJECT) {
            brush = StockBrush(index & ~ENHMETA_STOCK_OBJECT);
        } else if (index < objects_.size() && objects_[index].kind == Object::Kind::Brush) {
            brush = objects_[index].brush;
        } else {
            // A number that is neither stock nor a brush in the table draws nothing; the current
            // brush is not a substitute.
            return;
        }
    }
    PrepareClip();
    if (type == EMR_INVERTRGN) {
        const auto cover = [&](cairo_t* cr) {
            cairo_new_path(cr);
            p.Replay(cr);
            cairo_fill(cr);
        };
        if (!image_) return FromShadow(cover);
        // Inverting depends on the destination alone, so neither pattern nor source is given.
        Bitwise(cover, kRopDstInvert, nullptr, nullptr);
        return;
    }
    if (type == EMR_FRAMERGN) {
        // The frame: the region less the region shrunk by the frame's width and height.
        double fw, fh;
        M().ApplyLinear(GetS32(r + 32), GetS32(r + 36), &fw, &fh);
        // The frame is at least one pixel thick, so that it does not vanish at small scales, and
        // at most 4096.
        const int iw = std::max(1, int(std::min(4096.0, std::fabs(fw)))),
                  ih = std::max(1, int(std::min(4096.0, std::fabs(fh))));
        const ClipRegion whole = RegionOfPath(p, false, Canvas());
        // A pixel is inside when the region still covers it after being moved by the frame's size
        // in each direction. A region from 0 to 10 with a width of 2 gives 2 to 12 and -2 to 8,
        // which share 2 to 8. The frame is then 0 to 2 and 8 to 10.
        ClipRegion inner = whole.Offset(iw, 0).Combine(whole.Offset(-iw, 0), RGN_AND, Canvas());
        inner = inner.Combine(whole.Offset(0, ih), RGN_AND, Canvas());
        inner = inner.Combine(whole.Offset(0, -ih), RGN_AND, Canvas());
        inner = inner.Combine(whole, RGN_AND, Canvas());
        const ClipRegion frame = whole.Combine(inner, RGN_DIFF, Canvas());
        DevicePath fp;
        if (const cairo_region_t* fr = frame.get()) {
            // The region's rectangles are device pixels already, so they go into the path without
            // being mapped again.
            for (int i = 0; i < cairo_region_num_rectangles(fr); ++i) {
                cairo_rectangle_int_t q;
                cairo_region_get_rectangle(fr, i, &q);
                fp.MoveTo({double(q.x), double(q.y)});
                fp.LineTo({double(q.x + q.width), double(q.y)});
                fp.LineTo({double(q.x + q.width), double(q.y + q.height)});
                fp.LineTo({double(q.x), double(q.y + q.height)});
                fp.Close();
            }
        }
        FillPath(fp, brush, false);
        return;
    }
    FillPath(p, brush, false);
}

// ---- paths ----------------------------------------------------------------------------------

void Raster::PathRecord(std::uint32_t type, const std::uint8_t* r, std::uint32_t size) {
    switch (type) {
        case EMR_BEGINPATH:
            // A new bracket starts empty, whatever an earlier one left behind.
            path_.Clear();
            pathWidened_ = false;
            break;
        case EMR_CLOSEFIGURE:
            path_.Close();
            break;
        case EMR_ABORTPATH:
            path_.Clear();
            break;
        case EMR_FLATTENPATH:
            path_.Flatten();
            break;
        case EMR_WIDENPATH:
            // Only remembered here. The pen that counts is the one current when the path is drawn.
            pathWidened_ = true;
            break;
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH: {
            if (state_.Current().inPath) return;  // only a closed bracket can be drawn
            // Works on a copy because filling closes the figures, while the stroke below has to
            // see them as they were left, with open ends.
            DevicePath p = path_;
            if (type != EMR_STROKEPATH) {
                p.Close();
                if (pathWidened_) {
                    // A widened path is the pen's outline: filling it paints the stroke.
                    Pen pen = cur_.pen;
                    // The fill colour belongs to the brush, and the pen lends just its width and
                    // style.
                    pen.color = cur_.brush.color;
                    StrokePath(p, pen);
                } else {
                    FillPath(p, cur_.brush, state_.Current().polyFillMode != 2);
                }
            }
            // Comes after the fill so that the outline lies on top.
            if (type != EMR_FILLPATH) StrokePath(path_, cur_.pen);
            // Drawing uses the path up. A second fill or stroke record without a new bracket finds
            // it empty.
            path_.Clear();
            break;
        }
        case EMR_SELECTCLIPPATH: {
            // As with drawing, the bracket has to be closed before its path can serve.
            if (size < 12 || state_.Current().inPath) return;
            const int mode = GetS32(r + 8);
            if (mode < RGN_AND || mode > RGN_COPY) return;
            DevicePath p = path_;
            // Open figures are closed because a region needs an inside.
            p.Close();
            SetClip(saved_.clip.Combine(
                RegionOfPath(p, state_.Current().polyFillMode != 2, Canvas()), mode, Canvas()));
            path_.Clear();
            break;
        }
        default:
            break;
    }
}

// ---- the record switch ----------------------------------------------------------------------

void Raster::Emit(const std::uint8_t* r, std::uint32_t size) {
    // Type and size take the first 8 bytes. Each handler checks the rest of its own layout, as a
    // record may be shorter than its type calls for.
    if (size < 8) return;
    const std::uint32_t type = Get32(r);
    // Position and depth are read before the record is applied, since applying may change both. A
    // line has to start from the old position, and a restore is measured by how far the depth
    // falls.
    const POINTL cp = state_.CurrentPosition();
    const int depth = state_.SaveDepth();
    const bool applied = state_.Apply(r, size);
    switch (type) {
        case EMR_SAVEDC:
            // The stack here has to move in step with the one in state_. Past the limit the save
            // is counted in overflowSaves_ instead.
            if (int(stack_.size()) < engine::limits::kMaxSaveDepth) {
                stack_.push_back(saved_);
            } else {
                ++overflowSaves_;
            }
            return;
        case EMR_RESTOREDC: {
            if (!applied) return;
            // One record may undo several saves at once, and the fall in depth tells how many.
            int drop = depth - state_.SaveDepth();
            // Uncounted saves are the newest ones and are undone first. If three levels fall and
            // one of them was beyond the limit, two are left to take from the stack.
            const int phantom = std::min(drop, overflowSaves_);
            overflowSaves_ -= phantom;
            drop -= phantom;
            if (drop > 0 && std::size_t(drop) <= stack_.size()) {
                // Restoring two levels takes the second entry from the top and discards both, so
                // what the newer save held is skipped.
                saved_ = stack_[stack_.size() - std::size_t(drop)];
                stack_.resize(stack_.size() - std::size_t(drop));
                // The clip came back by assignment and not through SetClip, so the context has to
                // be told.
                clipDirty_ = true;
            }
            return;
        }
        case EMR_CREATEPEN:
        case EMR_EXTCREATEPEN:
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_EXTCREATEFONTINDIRECTW:
        case EMR_CREATEPALETTE:
            CreateObject(r, size);
            return;
        case EMR_CREATECOLORSPACE:
        case EMR_CREATECOLORSPACEW:
            // Colour spaces are not used for drawing, but their number has to count as taken so
            // that it is not given out again.
            if (size >= 12) table_.Take(Get32(r + 8));
            return;
        case EMR_SELECTOBJECT:
            if (size >= 12) SelectObject(Get32(r + 8));
            return;
        case EMR_DELETEOBJECT:
            if (size >= 12) DeleteObject(Get32(r + 8));
            return;
        case EMR_SETPALETTEENTRIES: {
            if (size < 20) return;
            const std::uint32_t index = Get32(r + 8);
            const std::uint64_t start = Get32(r + 12), n = Get32(r + 16);
            if (index >= objects_.size() || objects_[index].kind != Object::Kind::Palette) return;
            auto& e = objects_[index].palette.entries;
            // Stops at the end of the palette or of the record, whichever comes first. The number
            // of entries does not change, and `start` and `i` are 64 bits wide, so their sum does
            // not wrap.
            for (std::uint64_t i = 0; i < n && start + i < e.size() && FitsIn(20 + i * 4, 4, size); ++i)
                e[start + i] = Get32(r + 20 + i * 4) & 0xFFFFFF;
            return;
        }
        case EMR_SETBRUSHORGEX:
            if (size >= 16) cur_.brushOrg = {GetS32(r + 8), GetS32(r + 12)};
            return;
        case EMR_SETMITERLIMIT:
            if (size >= 12) {
                // Written as a float by the platform, as an integer by some writers.
                const float f = GetFloat(r + 8);
                // An integer 10 read as a float is a tiny number far below 1, so it fails the
                // range test and is taken as an integer. A float 10 passes it.
                const double v = std::isfinite(f) && f >= 1 && f < 1e6 ? f : double(Get32(r + 8));
                cur_.miterLimit = std::clamp(v, 1.0, 1000.0);
            }
            return;

        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            Poly(r, size, type, cp);
            return;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
            PolyPoly(r, size, true, type == EMR_POLYPOLYGON);
            return;
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            PolyPoly(r, size, false, type == EMR_POLYPOLYGON16);
            return;
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16:
            PolyDraw(r, size, type == EMR_POLYDRAW, cp);
            return;
        case EMR_MOVETOEX:
            // Outside a path the position in state_ is all that a move needs to change.
            if (state_.Current().inPath && size >= 16) path_.MoveTo(Map(GetS32(r + 8), GetS32(r + 12)));
            return;
        case EMR_LINETO: {
            if (size < 16) return;
            DevicePath p;
            if (!(state_.Current().inPath && !path_.Empty())) p.MoveTo(Map(cp.x, cp.y));
            p.LineTo(Map(GetS32(r + 8), GetS32(r + 12)));
            if (state_.Current().inPath && !path_.Empty()) {
                // An open figure is extended in place. Adding the separate two-point path would
                // start a new figure and lose the join.
                path_.LineTo(Map(GetS32(r + 8), GetS32(r + 12)));
                return;
            }
            Shape(p, false);
            return;
        }
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_ARCTO:
        case EMR_CHORD:
        case EMR_PIE:
            BoxShape(r, size, type, cp);
            return;
        case EMR_ANGLEARC:
            AngleArc(r, size, cp);
            return;
        case EMR_SETPIXELV:
            SetPixel(r, size);
            return;

        case EMR_BEGINPATH:
        case EMR_CLOSEFIGURE:
        case EMR_ABORTPATH:
        case EMR_FLATTENPATH:
        case EMR_WIDENPATH:
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH:
        case EMR_SELECTCLIPPATH:
            PathRecord(type, r, size);
            return;

        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT:
        case EMR_OFFSETCLIPRGN:
        case EMR_EXTSELECTCLIPRGN:
        case EMR_SETMETARGN:
            ClipRecord(r, size, type);
            return;
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN:
            RegionPaint(r, size, type);
            return;

        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_PLGBLT:
        case EMR_SETDIBITSTODEVICE:
        case EMR_STRETCHDIBITS:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            Blit(r, size, type);
            return;
        case EMR_GRADIENTFILL:
            Gradient(r, size);
            return;

        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            // The text entry follows the fixed part of 36 bytes, while SmallText and the string
            // lists below pass their own position.
            Text(r, size, 36, type == EMR_EXTTEXTOUTW, cp);
            return;
        case EMR_POLYTEXTOUTW:
        case EMR_POLYTEXTOUTA:
            // Strings, each with its own reference point, drawn one after the other.
            if (size >= 40) {
                const std::uint64_t n = Get32(r + 36);
                // All entries have to be present before the first is drawn, so a shortened record
                // does not leave part of its strings on the canvas.
                if (!FitsIn(40, n * 40, size)) return;
                for (std::uint64_t i = 0; i < n; ++i)
                    Text(r, size, std::uint32_t(40 + i * 40), type == EMR_POLYTEXTOUTW, cp);
            }
            return;
        case EMR_SMALLTEXTOUT:
            SmallText(r, size, cp);
            return;
        case EMR_EXTFLOODFILL:
            FloodFill(r, size);
            return;
        default:
            return;
    }
}

}  // namespace

std::unique_ptr<RasterDevice> RasterDevice::Create(cairo_surface_t* surface, int width,
                                                   int height, const RasterOptions& options) {
    // Answers null for a surface that Cairo already reports as failed, since a context made on it
    // would draw nothing.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    // The product is formed in 64 bits, where two int sides cannot overflow it. The limit is on
    // the area, so a long and narrow canvas may have a side above 16384.
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxCanvasPixels)
        return nullptr;
    return std::make_unique<Raster>(surface, width, height, options);
}

}  // namespace kavo::draw
