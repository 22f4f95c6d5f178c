#include "platform/wmf/glyph_text.h"

#include <cctype>
#include <string>

#include "platform/engine/bytes.h"
#include "platform/wmf/wmf_codepage.h"

namespace kavo::wmf {

namespace {

bool SameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == 0;
}

// TrueType faces that keep the standard order of the first 258 glyphs (space 3, A 36, a 68)
// number those glyphs alike, whichever file they come from.
constexpr std::uint16_t kStandardGlyphs = 258;

}  // namespace

bool CharactersOfGlyphs(const text::FontRequest& font, std::uint16_t codePage,
                        const std::uint8_t* glyphs, std::size_t n,
                        std::vector<std::uint8_t>* utf16le) {
    const text::FontMetrics face(font);
    // The stand-in's own numbers are those of the text when the text was made with it; for the
    // face it stands in for, only the standard ones hold, if the stand-in keeps that order.
    const bool sameFile = SameName(font.face, face.Family());
    // An unnamed face (a Hebrew or a decorative one drawn with the sans face) has numbers of
    // its own.
    const bool standard = face.Named() && face.CharacterOfGlyph(3) == ' ' &&
                          face.CharacterOfGlyph(36) == 'A' && face.CharacterOfGlyph(68) == 'a';
    if (!sameFile && !standard) return false;
    utf16le->clear();
    utf16le->reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t g = engine::Get16(glyphs + 2 * i);
        if (!sameFile && g >= kStandardGlyphs) return false;
        const std::uint16_t c = face.CharacterOfGlyph(g);
        if (c == 0 || (c != '?' && EncodeChar(codePage, c) == '?')) return false;
        utf16le->push_back(static_cast<std::uint8_t>(c & 0xFF));
        utf16le->push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return true;
}

}  // namespace kavo::wmf
