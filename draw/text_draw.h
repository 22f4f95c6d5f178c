// Text of the raster device: a LOGFONT made into a FreeType face through fontconfig (with the
// face map of platform/text/face_map.h), sized by the platform's height rules, laid out along its
// escapement with the record's advances, and drawn through Cairo.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/gdi_objects.h"
#include "platform/engine/affine.h"

namespace kavo::draw {

// Metrics of a face per unit of em (the values the platform reads from the font's tables).
struct FaceMetrics {
    double ascent = 0.9, descent = 0.2;  // the cell: usWinAscent, usWinDescent
    double averageWidth = 0.5;           // xAvgCharWidth
    double underlinePosition = 0.1, underlineThickness = 0.05;  // below the baseline
    double strikePosition = 0.3, strikeThickness = 0.05;        // above the baseline
};

struct TextRun {
    std::vector<char32_t> chars;     // characters, or glyph indices with `glyphIndices`
    std::vector<double> advances;    // logical units per character, empty for the font's own
    std::vector<double> advancesY;   // ETO_PDY: the vertical part, when given
    bool glyphIndices = false;
};

struct TextPlacement {
    double x = 0, y = 0;           // reference point, logical
    engine::Affine toDevice;       // logical to device
    bool compatible = true;        // GM_COMPATIBLE: glyphs stay upright on the device
    std::uint32_t align = 0;       // TA_*
};

// What the device gives the text drawer to paint with: the fill of the glyphs, and the box
// of the background when it is opaque.
struct TextPaint {
    double r = 0, g = 0, b = 0;
    bool opaqueBackground = false;
    double br = 1, bg = 1, bb = 1;
};

class TextDrawer {
  public:
    explicit TextDrawer(bool exact) : exact_(exact) {}
    ~TextDrawer() = default;
    TextDrawer(const TextDrawer&) = delete;
    TextDrawer& operator=(const TextDrawer&) = delete;

    // Draws the run (the context's clip and operator as set); answers the advance of the whole
    // run in logical units along the baseline.
    double Draw(cairo_t* cr, const Font& font, const TextRun& run, const TextPlacement& at,
                const TextPaint& paint);

    // The em size (logical units) that a LOGFONT height asks for with this face.
    double EmSize(const Font& font);

  private:
    struct Face {
        cairo_font_face_t* face = nullptr;
        FaceMetrics metrics;
        bool symbol = false;
    };
    // Faces are resolved once per process and kept (a face is shared by every device that
    // draws with it, and Cairo keeps its glyph caches with the face).
    static const Face& Resolve(const Font& font);

    bool DrawOnGrid(cairo_t* cr, const Face& face, const Font& font, const TextRun& run,
                    const TextPlacement& at, const TextPaint& paint, double* logicalWidth);
    cairo_font_options_t* Options(bool gray, bool hinted) const;
    void ShowGlyphs(cairo_t* cr, cairo_font_face_t* face, const cairo_matrix_t& device, bool gray,
                    bool hinted, const std::vector<cairo_glyph_t>& out) const;

    bool exact_;
};

}  // namespace kavo::draw
