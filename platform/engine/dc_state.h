// The drawing state of a device context, driven by EMF records: map mode, window and viewport
// origins and extents (with the isotropic extent adjustment), world transform and graphics mode,
// the SaveDC / RestoreDC stack, the current position, and the attributes recorders need
// (text alignment, background mode, polygon fill mode, arc direction, ...).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/affine.h"
#include "platform/engine/internal_api.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"

namespace kavo::engine {

class DcState {
  public:
    KAVO_GDI_INTERNAL explicit DcState(const DeviceMetrics& metrics);

    // Updates the state from one well-formed EMF record; records that do not change the state
    // are ignored. Answers false for a RestoreDC that names a level that does not exist (the
    // state is then unchanged), true otherwise.
    KAVO_GDI_INTERNAL bool Apply(const std::uint8_t* record, std::uint32_t size);

    // World (logical) space to page space: the world transform (identity in GM_COMPATIBLE).
    Affine WorldToPage() const;
    // Page space to device space: the window / viewport mapping of the map mode.
    Affine PageToDevice() const;
    // Both together: logical coordinates to device units of the (reference) device.
    KAVO_GDI_INTERNAL Affine WorldToDevice() const;

    int MapMode() const;
    KAVO_GDI_INTERNAL int GraphicsMode() const;
    POINTL WindowOrg() const;
    SIZEL WindowExt() const;
    POINTL ViewportOrg() const;
    SIZEL ViewportExt() const;
    KAVO_GDI_INTERNAL POINTL CurrentPosition() const;  // logical
    KAVO_GDI_INTERNAL int SaveDepth() const;  // number of saved states on the stack
    std::uint32_t TextAlign() const;
    KAVO_GDI_INTERNAL int ArcDirection() const;  // AD_COUNTERCLOCKWISE 1, AD_CLOCKWISE 2
    const DeviceMetrics& Metrics() const;

    // The full set of fields; recorders and players that need more read them here.
    struct Fields {
        int mapMode = MM_TEXT;
        int graphicsMode = GM_COMPATIBLE;
        POINTL windowOrg{0, 0};
        SIZEL windowExt{1, 1};
        POINTL viewportOrg{0, 0};
        SIZEL viewportExt{1, 1};
        Affine world;
        POINTL currentPosition{0, 0};
        std::uint32_t textAlign = 0;
        int bkMode = 2;          // OPAQUE
        int polyFillMode = 1;    // ALTERNATE
        int arcDirection = 1;    // AD_COUNTERCLOCKWISE
        int rop2 = 13;           // R2_COPYPEN
        int stretchBltMode = 1;  // BLACKONWHITE
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        bool inPath = false;
        // Selected objects: a device's table index, or ENHMETA_STOCK_OBJECT | stock number.
        std::uint32_t pen = ENHMETA_STOCK_OBJECT | BLACK_PEN;
        std::uint32_t brush = ENHMETA_STOCK_OBJECT | WHITE_BRUSH;
        std::uint32_t font = ENHMETA_STOCK_OBJECT | SYSTEM_FONT;
        std::uint32_t palette = ENHMETA_STOCK_OBJECT | DEFAULT_PALETTE;
    };
    const Fields& Current() const { return cur_; }

    // EMF has no record for the graphics mode: a DC's SetGraphicsMode changes it here. Leaving
    // GM_ADVANCED is refused while the world transform is not the identity, as the platform does.
    // A world-transform record implies GM_ADVANCED (only an advanced DC can have written it).
    KAVO_GDI_INTERNAL bool SetGraphicsMode(int mode);

    // What an EMR_SELECTOBJECT of a table index selects depends on the kind of object the owner
    // of the table created there; Apply selects stock objects itself, and the owner tells the
    // state about table objects with Select after applying the record.
    enum class Slot { Pen, Brush, Font, Palette };
    KAVO_GDI_INTERNAL void Select(Slot slot, std::uint32_t index);

    // Whether a RestoreDC level: true when `relative` (negative: that many levels up;
    // positive: the level of that SaveDC) names a saved state.
    bool CanRestore(int level) const;

  private:
    void ApplyIsotropic();
    // Recomputes the cached transforms after any change of the mapping.
    void Remap();
    void SetMapModeValue(int mode);
    bool Restore(int level);
    void AdvanceByText(const std::uint8_t* record, std::uint32_t size);

    DeviceMetrics metrics_;
    Fields cur_;
    std::vector<Fields> saved_;
    // SaveDC levels past limits::kMaxSaveDepth: counted, not stored (their restore keeps the
    // state), so that a hostile picture cannot grow state memory.
    int overflowSaves_ = 0;
    // Drawing records outnumber mapping records by far: the transforms are kept, not rebuilt.
    Affine pageToDevice_;
    Affine worldToDevice_;
};

}  // namespace kavo::engine
