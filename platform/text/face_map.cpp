/*
 * Turns a requested face name into one of a few free families, and symbol codes into Unicode
 * characters. MapFace normalises the name, tries the symbol and dingbat names, then the table, and
 * falls back on the pitch and family bits when neither knows it, so it always returns a family.
 * FontMetrics builds on that choice: the family selects its metrics table and the flags steer the
 * special cases. SymbolToUnicode is a separate lookup that shares no state with MapFace.
 */
#include "platform/text/face_map.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kavo::text {
namespace {

// The rows that map a free family to itself make a picture that already names one count as named,
// instead of being judged by its family bits.
struct Entry {
    // Compared byte for byte with Lower's result, so a capital or a trailing space here would make
    // the row unreachable.
    const char* face;  // lower case
    const char* family;
    // Becomes FaceChoice::monospace, by which FontMetrics measures with Liberation Mono rather
    // than Liberation Sans when the family has no table.
    bool mono;
};

// Metric-compatible substitutes first (same advance widths), then look-alikes for faces that
// have none among the free fonts the project installs.
constexpr Entry kFaces[] = {
    {"arial", "Liberation Sans", false},
    {"helvetica", "Liberation Sans", false},
    {"arial narrow", "Liberation Sans Narrow", false},
    {"microsoft sans serif", "Liberation Sans", false},
    {"ms sans serif", "Liberation Sans", false},
    {"ms shell dlg", "Liberation Sans", false},
    {"ms shell dlg 2", "Liberation Sans", false},
    {"tahoma", "Liberation Sans", false},
    {"verdana", "DejaVu Sans", false},
    {"segoe ui", "Liberation Sans", false},
    {"system", "Liberation Sans", false},
    {"times new roman", "Liberation Serif", false},
    {"times", "Liberation Serif", false},
    {"tms rmn", "Liberation Serif", false},
    {"ms serif", "Liberation Serif", false},
    {"georgia", "DejaVu Serif", false},
    {"courier new", "Liberation Mono", true},
    {"courier", "Liberation Mono", true},
    {"lucida console", "Liberation Mono", true},
    {"consolas", "DejaVu Sans Mono", true},
    {"fixedsys", "Liberation Mono", true},
    {"terminal", "Liberation Mono", true},
    {"calibri", "Carlito", false},
    {"cambria", "Caladea", false},
    {"cambria math", "Caladea", false},
    {"liberation sans", "Liberation Sans", false},
    {"liberation serif", "Liberation Serif", false},
    {"liberation mono", "Liberation Mono", true},
    {"carlito", "Carlito", false},
    {"caladea", "Caladea", false},
    {"dejavu sans", "DejaVu Sans", false},
    {"dejavu serif", "DejaVu Serif", false},
    {"dejavu sans mono", "DejaVu Sans Mono", true},
};

// Makes the lookup key: "Arial  " becomes "arial". Only trailing spaces go; leading and inner ones
// stay and count in the comparison.
std::string Lower(const std::string& s) {
    std::string r = s;
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which bytes above 0x7F are where char is signed.
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

}  // namespace

// An empty name matches no row, so the bits alone decide; with the default 0 it gives Liberation
// Sans with named false.
FaceChoice MapFace(const std::string& face, int pitchAndFamily) {
    const std::string key = Lower(face);
    FaceChoice c;
    if (key == "symbol" || key == "wingdings" || key == "webdings" || key == "marlett" ||
        key == "mt extra") {
        c.family = "DejaVu Sans";
        // Only these two faces are flagged as symbol; the other three get the same family with the
        // flag left false.
        c.symbol = key == "symbol" || key == "mt extra";
        c.named = true;
        return c;
    }
    // Whole names are compared, so "arial narrow" cannot stop at the "arial" row.
    for (const Entry& e : kFaces) {
        if (key == e.face) {
            c.family = e.family;
            c.monospace = e.mono;
            c.named = true;
            return c;
        }
    }
    // Unknown faces: the family bits of lfPitchAndFamily (FF_ROMAN 0x10, FF_MODERN 0x30), then
    // the pitch (FIXED_PITCH 1), and a sans face otherwise.
    const int family = pitchAndFamily & 0xF0;
    // Fixed pitch is tested before the roman family: 0x11 (roman, fixed) gives Liberation Mono,
    // while 0x12 gives Liberation Serif.
    if ((pitchAndFamily & 3) == 1 || family == 0x30) {
        c.family = "Liberation Mono";
        c.monospace = true;
    } else if (family == 0x10) {
        c.family = "Liberation Serif";
    } else {
        c.family = "Liberation Sans";
    }
    // named is still false here, which tells a caller that the family is a guess from the bits.
    return c;
}

char32_t SymbolToUnicode(unsigned code) {
    // The Symbol face's codes 0x20..0xFF and what Unicode calls those characters (the published
    // Adobe Symbol encoding); 0 where the face has no character.
    static const char32_t k[224] = {
        0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217,
        0x002B, 0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035,
        0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245,
        0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
        0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2,
        0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0xF8E5, 0x03B1,
        0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB,
        0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
        0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,      0,      0,
        0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
        0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
        0,      0,      0,      0,      0,      0,      0,      0,      0x20AC, 0x03D2, 0x2032,
        0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
        0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7,
        0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
        0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208,
        0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227,
        0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122,
        0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
        0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5,
        0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};
    // Without the lower bound, code - 0x20 would wrap to a huge index. Codes in the U+F020 form
    // also return 0, so a caller has to strip them to the low byte first. Code 0x61 reads k[0x41],
    // U+03B1.
    if (code < 0x20 || code > 0xFF) return 0;
    return k[code - 0x20];
}

}  // namespace kavo::text
