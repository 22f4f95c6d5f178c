// Glyph-index text (ETO_GLYPH_INDEX) in a WMF. The glyph numbers of an EMF belong to one font
// file, and WMF readers take text for characters (libwmf refuses a record with the option); so
// the glyphs are turned back into the characters that draw them, through the tables of the face
// the font maps to, where those numbers are known to be the font's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text/font_metrics.h"

namespace kavo::wmf {

// Sets `utf16le` to the characters of the `n` glyph numbers at `glyphs` (little-endian 16-bit)
// and answers true when each is a tabled character of the face `font` maps to that `codePage`
// can write, and its number that of the font: any glyph of text made with the stand-in itself
// ("Liberation Sans"), the first 258 (the standard order) of a face whose stand-in keeps that
// order (Arial, Times New Roman). False otherwise.
bool CharactersOfGlyphs(const text::FontRequest& font, std::uint16_t codePage,
                        const std::uint8_t* glyphs, std::size_t n,
                        std::vector<std::uint8_t>* utf16le);

}  // namespace kavo::wmf
