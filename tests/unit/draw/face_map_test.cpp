// The faces pictures name, mapped to the free fonts the project installs.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text/face_map.h"
#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

// Checks the face mapping that picture text depends on: names to font families, Symbol codes to
// Unicode, then the installed fonts behind those families. Matching ignores case and a trailing
// space, as "ARIAL " shows. A name the map does not know falls back on the pitch and family byte:
// 0x12 (roman, variable pitch) gives the serif family, 0x01 (fixed pitch) the monospaced one, and
// 0 the sans one.
TEST(FaceMap, CommonFacesGoToTheirMetricCompatibleFamilies) {
    const struct {
        const char* face;
        int pitchAndFamily;
        const char* family;
    } cases[] = {
        {"Arial", 0, "Liberation Sans"},         {"ARIAL ", 0, "Liberation Sans"},
        {"Helvetica", 0, "Liberation Sans"},     {"Times New Roman", 0, "Liberation Serif"},
        {"Courier New", 0, "Liberation Mono"},   {"Calibri", 0, "Carlito"},
        {"Cambria", 0, "Caladea"},               {"Unknown Roman", 0x12, "Liberation Serif"},
        {"Unknown Fixed", 0x01, "Liberation Mono"}, {"Unknown", 0, "Liberation Sans"},
        // Narrower than Verdana: the Arial metrics are the nearer of the free faces.
        {"Tahoma", 0, "Liberation Sans"},
    };
    for (const auto& k : cases) EXPECT_EQ(text::MapFace(k.face, k.pitchAndFamily).family, k.family) << k.face;
    EXPECT_TRUE(text::MapFace("Symbol").symbol);
    EXPECT_FALSE(text::MapFace("Arial").symbol);
    EXPECT_TRUE(text::MapFace("Courier New").monospace);
}

// Codes follow the Symbol font's own encoding, so the letter 'a' stands for alpha while digits
// keep their value. A result of 0 means the code has no character, as for 0x85 and the control
// code 0x1F.
TEST(FaceMap, SymbolCodesBecomeTheirUnicodeCharacters) {
    EXPECT_EQ(text::SymbolToUnicode('a'), U'\u03B1');  // alpha
    EXPECT_EQ(text::SymbolToUnicode('S'), U'\u03A3');  // capital sigma
    EXPECT_EQ(text::SymbolToUnicode(0xB3), U'\u2265');  // greater or equal
    EXPECT_EQ(text::SymbolToUnicode(0xE5), U'\u2211');  // summation
    EXPECT_EQ(text::SymbolToUnicode(0xF2), U'\u222B');  // integral
    EXPECT_EQ(text::SymbolToUnicode('1'), U'1');
    EXPECT_EQ(text::SymbolToUnicode(0x85), 0u);
    EXPECT_EQ(text::SymbolToUnicode(0x1F), 0u);
}

TEST(FaceMap, ThePrivateConfigurationHoldsOnlyTheMappedFonts) {
    ASSERT_TRUE(kPrivateFonts);
    // An empty pattern matches every font, so the list is the whole current configuration.
    FcPattern* all = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, all, os);
    ASSERT_NE(fonts, nullptr);
    EXPECT_GT(fonts->nfont, 10);
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string belongs to the pattern inside the font set, so it is not freed here and must
        // not be used after FcFontSetDestroy.
        FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file);
        const std::string f = reinterpret_cast<const char*>(file);
        EXPECT_TRUE(f.find("liberation") != std::string::npos ||
                    f.find("crosextra") != std::string::npos || f.find("dejavu") != std::string::npos)
            << f;
    }
    FcFontSetDestroy(fonts);
    FcObjectSetDestroy(os);
    FcPatternDestroy(all);
    // Every family of the face map is there.
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "Calibri", "Cambria"}) {
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(text::MapFace(face).family.c_str()));
        // Both substitutions have to run before FcFontMatch, which expects a pattern already
        // completed by them.
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult r;
        FcPattern* m = FcFontMatch(nullptr, p, &r);
        ASSERT_NE(m, nullptr) << face;
        FcChar8* family = nullptr;
        FcPatternGetString(m, FC_FAMILY, 0, &family);
        // FcFontMatch returns the nearest font even when the family is absent, so only comparing
        // the names shows that the family is really installed.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(family)), text::MapFace(face).family) << face;
        FcPatternDestroy(m);
        FcPatternDestroy(p);
    }
}

}  // namespace
}  // namespace kavo::test
