// The widths of text as the free faces of the face map draw it, without a font engine: the
// generated tables of font_metrics_table.h hold the advances of the faces that stand in for the
// common Windows faces. Converted text carries per-character advances; taking them from the face
// every renderer of the project's fonts draws with keeps the converted string as wide as its
// source.
#pragma once

#include <cstdint>
#include <string>

namespace kavo::text {

struct FaceMetrics;

// A LOGFONT as far as its widths go.
struct FontRequest {
    std::string face;         // the face name, as bytes (ASCII for every face in the map)
    std::int32_t height = 0;  // lfHeight: < 0 the em, > 0 the cell, 0 the default size
    std::int32_t width = 0;   // lfWidth: 0 the face's own proportions
    std::int32_t weight = 0;  // lfWeight
    bool italic = false;
    std::uint8_t pitchAndFamily = 0;
};

class FontMetrics {
  public:
    FontMetrics();  // the default font: the sans face at 12 units (cheap: no face lookup)
    explicit FontMetrics(const FontRequest& request);

    // The advance of one UTF-16 unit in logical units. A unit the face has no glyph for takes
    // the face's average width, and a CJK character a full em.
    double Advance(std::uint16_t unit) const;

    // The character that draws glyph number `glyph` of the face, or 0 when none of the tabled
    // characters does.
    std::uint16_t CharacterOfGlyph(std::uint16_t glyph) const;

    double Em() const { return em_; }
    // Whether the face map names the requested face (rather than choosing by its family bits).
    bool Named() const { return named_; }
    const char* Family() const;

  private:
    const FaceMetrics* face_;
    double em_ = 12;    // logical units
    double scale_ = 0;  // logical units per font unit, horizontally
    bool named_ = false;
    bool symbol_ = false;  // the Symbol face: its text is measured by symbol code
};

}  // namespace kavo::text
