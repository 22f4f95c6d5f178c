// The WMF recorder's objects: the EMF's object table (pens, brushes, fonts, palettes by EMF
// index) and the WMF reader's object table (slots), with what was written into each slot.
//
// A WMF reader puts each new object into the lowest free slot and frees it on
// META_DELETEOBJECT; the cache allocates the same way, so its slot numbers are the reader's. WMF
// has no stock objects: the first selection of one writes its equivalent, kept for the rest of
// the picture. A pen or font depends on the transform it is used under: one selected or drawn
// with under another transform than it was written for is written again (created, selected,
// the old one deleted), and so is a monochrome brush whose colours have changed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/dc_state.h"
#include "platform/wmf/output_mapping.h"
#include "platform/wmf/record_writer.h"

namespace kavo::wmfrec {

class ObjectCache {
  public:
    // What is selected into the reader's DC: EMF indices, stock objects with their flag.
    struct Selection {
        std::uint32_t pen, brush, font;
    };
    // A font as the WMF writes it (its sizes and angles before the mapping).
    struct FontDef {
        std::int32_t height, width, escapement, orientation;
        std::int16_t weight;
        std::uint8_t italic, underline, strikeOut, charset, outPrecision, clipPrecision, quality,
            pitchAndFamily;
        std::uint8_t face[32];  // in the font's code page, NUL-terminated
    };

    ObjectCache(RecordWriter& out, const OutputMapping& map, const engine::DcState& state);

    // The Device's AllocObjectIndex: a free EMF index, or 0.
    std::uint32_t AllocEmfIndex();

    // The object records, from the EMF record and its size (too short ones do nothing).
    void CreatePen(const std::uint8_t* r, std::uint32_t size);
    void ExtCreatePen(const std::uint8_t* r, std::uint32_t size);
    void CreateBrushIndirect(const std::uint8_t* r, std::uint32_t size);
    void CreateDibBrush(const std::uint8_t* r, std::uint32_t size);
    void CreateFont(const std::uint8_t* r, std::uint32_t size);
    void CreatePalette(const std::uint8_t* r, std::uint32_t size);
    void SelectPalette(std::uint32_t index);
    void SetPaletteEntries(const std::uint8_t* r, std::uint32_t size);
    void Select(std::uint32_t index);
    void SelectStock(std::uint32_t number);
    void DeleteObject(std::uint32_t index);

    // Before a drawing: the selected pen (and brush) or font as the transform and colours in
    // force need them.
    void EnsurePen();
    void EnsureBrush();
    void EnsureFont();

    // The selection the reader's DC has; SetSelection tells the cache that the reader went back
    // to an earlier one (a META_RESTOREDC).
    const Selection& Selected() const { return sel_; }
    void SetSelection(const Selection& s) { sel_ = s; }
    // The slot of a stock object written so far, or -1.
    std::int32_t StockSlot(std::uint32_t number) const {
        return stockSlots_[number < 20 ? number : 19];
    }
    // The slot of the brush at an EMF index, or -1 when there is none.
    std::int32_t BrushSlot(std::uint32_t index);
    // The selected pen's dash pattern (logical units) when its strokes are cut into dashes.
    const std::vector<double>* SelectedDash() const;
    // The code page of the selected font's character set.
    std::uint16_t TextCodePage() const;
    // The selected font, or null for a stock font.
    const FontDef* SelectedFont() const;

    // Slots for objects the recorder writes itself (regions, gradient brushes).
    std::int32_t AllocSlot();
    void FreeSlot(std::int32_t slot);

  private:
    enum class Kind : std::uint8_t { None, Pen, Brush, Font, Palette };
    struct PenDef {
        std::uint16_t style;
        double width;  // logical units; 0 for a cosmetic pen
        std::uint32_t color;
    };
    struct Object {
        Kind kind = Kind::None;
        std::int32_t slot = -1;        // WMF object table slot, -1 when it has none
        std::uint32_t generation = 0;  // transform generation it was last written for
        double key[4] = {0, 0, 0, 1};  // the transform measures it was written with
        PenDef pen{};
        FontDef font{};
        // A monochrome brush: its bits, and the text and background colours it was last written
        // in (WMF readers take a pattern's colours from its table, not from the DC).
        std::vector<std::uint8_t> monoBits;
        std::int32_t monoWidth = 0, monoHeight = 0;
        std::uint32_t monoFg = 0, monoBg = 0;
        // A pen whose strokes are cut into dashes: on and off lengths in logical units.
        std::vector<double> dash;
    };

    Object* ObjectAt(std::uint32_t index);
    void DropObject(std::uint32_t index);
    void CreatePen(std::uint32_t index, const PenDef& def);
    std::int32_t WritePen(const PenDef& def, double scale);
    std::int32_t WriteFont(const FontDef& def, const double key[4]);
    std::int32_t WriteMonoBrush(const Object& o);
    void Refresh(std::uint32_t index, Kind kind, bool select);

    RecordWriter& out_;
    const OutputMapping& map_;
    const engine::DcState& state_;

    std::vector<Object> objects_;        // by EMF object index
    std::vector<std::uint8_t> emfUsed_;  // AllocEmfIndex's table
    std::uint32_t emfLowestFree_ = 1;
    std::vector<std::uint8_t> slots_;  // WMF object table
    std::uint32_t slotLowestFree_ = 0;
    std::int32_t stockSlots_[20];
    Selection sel_;
};

}  // namespace kavo::wmfrec
