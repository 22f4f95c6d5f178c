// The drawing objects of a raster device's table, read from their EMF creation records: pens,
// brushes, fonts and palettes, with the stock objects beside them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/dib_image.h"
#include "platform/gdi.h"

namespace kavo::draw {

struct Pen {
    std::uint32_t style = 0;  // PS_* style, end cap, join and type bits as the record has them
    double width = 0;         // logical units (geometric) or 0 / 1 for a cosmetic pen
    COLORREF color = 0;
    std::vector<double> dashes;  // PS_USERSTYLE entries
    bool geometric = false;      // width in logical units, caps and joins as given

    int Kind() const { return int(style & 0x0F); }
    bool IsNull() const { return Kind() == 5; }
};

struct Brush {
    enum class Kind { Solid, Null, Hatched, Pattern };
    Kind kind = Kind::Solid;
    COLORREF color = 0;
    int hatch = 0;
    // A pattern brush's tile; a monochrome tile takes the DC's text and background colours
    // when drawn, as the platform paints monochrome patterns.
    std::shared_ptr<const DibImage> pattern;
};

struct Font {
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    std::uint8_t charset = 0, pitchAndFamily = 0;
    std::u16string face;
};

struct Palette {
    std::vector<std::uint32_t> entries;  // 0x00BBGGRR, flags dropped
};

struct Object {
    enum class Kind { Empty, Pen, Brush, Font, Palette, Other };
    Kind kind = Kind::Empty;
    Pen pen;
    Brush brush;
    Font font;
    Palette palette;
};

// Reads the object that an EMR_CREATE* / EMR_EXTCREATE* record makes. `palette` is the one
// selected when the record plays (DIB_PAL_COLORS pattern brushes index it). Answers an Other
// object for a record it cannot read, so that its slot is taken as the picture means it.
Object ReadObject(const std::uint8_t* record, std::uint32_t size, const PaletteLookup& palette);

// The stock objects (GetStockObject numbers).
Pen StockPen(std::uint32_t number);
Brush StockBrush(std::uint32_t number);
Font StockFont(std::uint32_t number);
const Palette& DefaultPalette();

}  // namespace kavo::draw
