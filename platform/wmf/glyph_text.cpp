#include "platform/wmf/glyph_text.h"

#include "platform/engine/bytes.h"
#include "platform/wmf/wmf_codepage.h"

namespace kavo::wmf {

bool CharactersOfGlyphs(const text::FontRequest& font, std::uint16_t codePage,
                        const std::uint8_t* glyphs, std::size_t n,
                        std::vector<std::uint8_t>* utf16le) {
    const text::FontMetrics face(font);
    utf16le->clear();
    utf16le->reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t c = face.CharacterOfGlyph(engine::Get16(glyphs + 2 * i));
        if (c == 0 || (c != '?' && EncodeChar(codePage, c) == '?')) return false;
        utf16le->push_back(static_cast<std::uint8_t>(c & 0xFF));
        utf16le->push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return true;
}

}  // namespace kavo::wmf
