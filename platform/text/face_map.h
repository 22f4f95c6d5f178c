// Which free font draws a face a picture names: the common faces of the platform map to
// metric-compatible families, so that text keeps its width and line breaks.
#pragma once

#include <string>

#include "platform/engine/internal_api.h"

namespace kavo::text {

struct FaceChoice {
    std::string family;     // the fontconfig family to ask for
    bool symbol = false;    // the face's characters are symbol codes (U+F020..U+F0FF there)
    bool monospace = false;
    bool named = false;     // the face is one the map names (not chosen by its family bits)
};

// `face`: the LOGFONT face name (any case, as UTF-8); `pitchAndFamily` helps an unknown face to
// a serif, sans or monospace substitute.
KAVO_GDI_INTERNAL FaceChoice MapFace(const std::string& face, int pitchAndFamily = 0);

// The Unicode character that the Symbol face draws for a symbol code (0x20..0xFF), or 0.
KAVO_GDI_INTERNAL char32_t SymbolToUnicode(unsigned code);

}  // namespace kavo::text
