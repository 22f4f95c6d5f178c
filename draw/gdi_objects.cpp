#include "draw/gdi_objects.h"

#include "platform/engine/bytes.h"

namespace kavo::draw {
namespace {

using engine::FitsIn;
using engine::Get32;
using engine::GetS32;

constexpr std::uint32_t kPsGeometric = 0x00010000;
constexpr std::uint32_t kPsUserStyle = 7;

Brush PatternBrush(const std::uint8_t* r, std::uint32_t size, std::uint32_t usage,
                   const PaletteLookup& palette, bool mono) {
    Brush b;
    b.kind = Brush::Kind::Pattern;
    const std::uint32_t offBmi = Get32(r + 16), cbBmi = Get32(r + 20);
    const std::uint32_t offBits = Get32(r + 24), cbBits = Get32(r + 28);
    if (!FitsIn(offBmi, cbBmi, size) || !FitsIn(offBits, cbBits, size)) {
        b.kind = Brush::Kind::Solid;
        return b;
    }
    auto image = std::make_shared<DibImage>();
    if (!DecodeDib(r + offBmi, cbBmi, r + offBits, cbBits, usage, palette, image.get())) {
        b.kind = Brush::Kind::Solid;
        return b;
    }
    // A monochrome brush of EMR_CREATEMONOBRUSH is always drawn in the DC's colours; a 1-bit
    // DIB pattern keeps the colours of its own table.
    if (!mono) image->monochrome = false;
    b.pattern = std::move(image);
    return b;
}

}  // namespace

Object ReadObject(const std::uint8_t* r, std::uint32_t size, const PaletteLookup& palette) {
    Object o;
    o.kind = Object::Kind::Other;
    const std::uint32_t type = Get32(r);
    switch (type) {
        case EMR_CREATEPEN:
            if (size < 28) break;
            o.kind = Object::Kind::Pen;
            // The record's end cap, join and type bits do not count: the platform draws an
            // old-style pen with round ends and joins whatever they say.
            o.pen.style = Get32(r + 12) & 0x0F;
            o.pen.width = GetS32(r + 16);
            o.pen.color = Get32(r + 24);
            // An old-style pen of a width is geometric with round ends and joins: its width is
            // in logical units, so that a width of 1 grows with the picture's scale. Width 0 is
            // one pixel at any scale.
            o.pen.geometric = o.pen.width >= 1;
            // Its dashes are the cosmetic pen's only: a wide dashed pen draws solid.
            if (o.pen.width > 1) {
                const std::uint32_t kind = o.pen.style & 0x0F;
                o.pen.style = kind >= 1 && kind <= 4 ? 0 : kind;
            }
            break;
        case EMR_EXTCREATEPEN: {
            if (size < 52) break;
            o.kind = Object::Kind::Pen;
            o.pen.style = Get32(r + 28);
            o.pen.width = Get32(r + 32);
            const std::uint32_t brushStyle = Get32(r + 36);
            o.pen.color = Get32(r + 40);
            o.pen.geometric = (o.pen.style & kPsGeometric) != 0;
            if (brushStyle == 1) o.pen.style = (o.pen.style & ~0x0Fu) | 5;  // BS_NULL
            const std::uint64_t n = Get32(r + 48);
            if ((o.pen.style & 0x0F) == kPsUserStyle && n > 0 && n <= 16 &&
                FitsIn(52, n * 4, size)) {
                for (std::uint64_t i = 0; i < n; ++i) o.pen.dashes.push_back(Get32(r + 52 + i * 4));
            }
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            if (size < 24) break;
            o.kind = Object::Kind::Brush;
            const std::uint32_t style = Get32(r + 12);
            o.brush.color = Get32(r + 16);
            o.brush.hatch = GetS32(r + 20);
            switch (style) {
                case 1:
                    o.brush.kind = Brush::Kind::Null;
                    break;
                case 2:
                    o.brush.kind = o.brush.hatch >= 0 && o.brush.hatch <= 5 ? Brush::Kind::Hatched
                                                                          : Brush::Kind::Solid;
                    break;
                default:
                    o.brush.kind = Brush::Kind::Solid;
                    break;
            }
            break;
        }
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT:
            if (size < 32) break;
            o.kind = Object::Kind::Brush;
            o.brush = PatternBrush(r, size, Get32(r + 12), palette, type == EMR_CREATEMONOBRUSH);
            break;
        case EMR_EXTCREATEFONTINDIRECTW: {
            if (size < 104) break;
            o.kind = Object::Kind::Font;
            Font& f = o.font;
            f.height = GetS32(r + 12);
            f.width = GetS32(r + 16);
            f.escapement = GetS32(r + 20);
            f.orientation = GetS32(r + 24);
            f.weight = GetS32(r + 28);
            f.italic = r[32] != 0;
            f.underline = r[33] != 0;
            f.strikeOut = r[34] != 0;
            f.charset = r[35];
            f.pitchAndFamily = r[39];
            for (int i = 0; i < 32; ++i) {
                const char16_t c = char16_t(engine::Get16(r + 40 + i * 2));
                if (c == 0) break;
                f.face.push_back(c);
            }
            break;
        }
        case EMR_CREATEPALETTE: {
            if (size < 16) break;
            o.kind = Object::Kind::Palette;
            const std::uint64_t n = engine::Get16(r + 14);
            for (std::uint64_t i = 0; i < n && FitsIn(16 + i * 4, 4, size); ++i)
                o.palette.entries.push_back(Get32(r + 16 + i * 4) & 0x00FFFFFF);
            break;
        }
        default:
            break;
    }
    return o;
}

Pen StockPen(std::uint32_t number) {
    Pen p;
    if (number == WHITE_PEN) p.color = 0xFFFFFF;
    if (number == NULL_PEN) p.style = 5;
    return p;
}

Brush StockBrush(std::uint32_t number) {
    Brush b;
    switch (number) {
        case WHITE_BRUSH:
            b.color = 0xFFFFFF;
            break;
        case LTGRAY_BRUSH:
            b.color = 0xC0C0C0;
            break;
        case GRAY_BRUSH:
            b.color = 0x808080;
            break;
        case DKGRAY_BRUSH:
            b.color = 0x404040;
            break;
        case NULL_BRUSH:
            b.kind = Brush::Kind::Null;
            break;
        default:
            break;
    }
    return b;
}

Font StockFont(std::uint32_t number) {
    Font f;
    // The system font is a 16-pixel cell of a proportional face; the fixed fonts are monospace.
    f.height = 16;
    f.weight = number == SYSTEM_FONT ? 700 : 400;
    const bool fixed = number == OEM_FIXED_FONT || number == ANSI_FIXED_FONT ||
                       number == SYSTEM_FIXED_FONT;
    f.face = fixed ? u"Courier New" : u"Arial";
    if (number == DEFAULT_GUI_FONT) f.height = -11;
    return f;
}

const Palette& DefaultPalette() {
    // The 20 static colours of the platform's default palette.
    static const Palette p{{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                            0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                            0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF}};
    return p;
}

}  // namespace kavo::draw
