#include "draw/text_draw.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_GASP_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/text/face_map.h"

namespace kavo::draw {
namespace {

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The platform's weights are the OpenType weights; fontconfig has its own scale.
int FcWeight(int weight) {
    if (weight <= 0) weight = 400;
    return FcWeightFromOpenType(std::min(weight, 1000));
}

FaceMetrics ReadMetrics(FT_Face ft) {
    FaceMetrics m;
    if (!ft || ft->units_per_EM == 0) return m;
    const double em = ft->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        m.ascent = os2->usWinAscent / em;
        m.descent = os2->usWinDescent / em;
        if (os2->xAvgCharWidth > 0) m.averageWidth = os2->xAvgCharWidth / em;
        if (os2->yStrikeoutSize > 0) {
            m.strikePosition = os2->yStrikeoutPosition / em;
            m.strikeThickness = os2->yStrikeoutSize / em;
        }
    } else if (ft->ascender - ft->descender > 0) {
        m.ascent = ft->ascender / em;
        m.descent = -ft->descender / em;
    }
    if (ft->underline_thickness > 0) {
        m.underlinePosition = -ft->underline_position / em;
        m.underlineThickness = ft->underline_thickness / em;
    }
    return m;
}

// The font configuration: FONTCONFIG_FILE when the caller names one (the comparisons pin their
// fonts so), otherwise the project's own (fonts.conf beside these sources: the face map's fonts
// and nothing else, so that the fonts of a machine never change a drawing), otherwise the
// system's. Null means fontconfig's current configuration.
FcConfig* FontConfig() {
    static FcConfig* config = []() -> FcConfig* {
        if (std::getenv("FONTCONFIG_FILE")) return nullptr;
        FcConfig* c = FcConfigCreate();
        if (c && FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(KAVO_FONTS_CONF), FcTrue) &&
            FcConfigBuildFonts(c)) {
            return c;
        }
        if (c) FcConfigDestroy(c);
        return nullptr;
    }();
    return config;
}

struct Linear {
    double m11, m12, m21, m22;
    void Apply(double x, double y, double* ox, double* oy) const {
        *ox = x * m11 + y * m21;
        *oy = x * m12 + y * m22;
    }
};

// What the face's 'gasp' table asks for at `ppem` pixels to the em: outlines fitted to the grid
// by the hints, or grey levels without them. The common faces ask for grey alone only at small
// sizes, and that is where the platform draws text into a bitmap in grey; a face without the
// table is drawn hinted in grey.
struct Gasp {
    bool gray = true;
    bool gridfit = true;
};
Gasp GaspAtSize(cairo_font_face_t* face, double ppem) {
    const unsigned size = unsigned(std::clamp(std::lround(ppem), 1l, 4096l));
    cairo_matrix_t m, identity;
    cairo_matrix_init_scale(&m, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &m, &identity, o);
    cairo_font_options_destroy(o);
    Gasp g;
    if (cairo_scaled_font_get_type(sf) == CAIRO_FONT_TYPE_FT) {
        if (FT_Face ft = cairo_ft_scaled_font_lock_face(sf)) {
            const FT_Int flags = FT_Get_Gasp(ft, size);
            if (flags != FT_GASP_NO_TABLE) {
                // Grey only where the table asks for grey without grid-fitting: a size the
                // hints fit to the grid is drawn in whole pixels into a bitmap.
                g.gridfit = (flags & FT_GASP_DO_GRIDFIT) != 0;
                g.gray = (flags & FT_GASP_DO_GRAY) != 0 && !g.gridfit;
            }
            cairo_ft_scaled_font_unlock_face(sf);
        }
    }
    cairo_scaled_font_destroy(sf);
    return g;
}

// Whether any glyph of the run may reach into the clip (its origin within the font's size of it).
bool AnyInsideClip(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
    cairo_matrix_t fm;
    cairo_get_font_matrix(cr, &fm);
    const double reach = 1.5 * std::max(std::hypot(fm.xx, fm.yx), std::hypot(fm.xy, fm.yy)) + 2;
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (!(x2 > x1 && y2 > y1)) return false;
    for (const auto& g : glyphs) {
        if (g.x + reach > x1 && g.x - reach < x2 && g.y + reach > y1 && g.y - reach < y2) return true;
    }
    return false;
}

// Grey glyphs as the platform blends them into a bitmap: the coverage through its gamma curve
// (1.4 by default), which leaves small grey text lighter than a linear blend does.
void ShowGlyphsLighter(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
    // The box of the run: the glyph origins widened by the font's size on the device.
    cairo_matrix_t fm;
    cairo_get_font_matrix(cr, &fm);
    const double reach =
        1.5 * std::max(std::hypot(fm.xx, fm.yx), std::hypot(fm.xy, fm.yy)) + 2;
    double minX = glyphs[0].x, minY = glyphs[0].y, maxX = minX, maxY = minY;
    for (const auto& g : glyphs) {
        minX = std::min(minX, g.x), maxX = std::max(maxX, g.x);
        minY = std::min(minY, g.y), maxY = std::max(maxY, g.y);
    }
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    const double x1 = std::floor(std::max(cx1, minX - reach));
    const double y1 = std::floor(std::max(cy1, minY - reach));
    const double x2 = std::ceil(std::min(cx2, maxX + reach));
    const double y2 = std::ceil(std::min(cy2, maxY + reach));
    const double w = x2 - x1, h = y2 - y1;
    if (!(w > 0 && h > 0)) return;  // nothing of it inside the clip
    if (w * h > 4096.0 * 4096.0) {
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        return;
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
    cairo_t* m = cairo_create(mask);
    cairo_translate(m, -x1, -y1);
    cairo_set_font_face(m, cairo_get_font_face(cr));
    cairo_set_font_matrix(m, &fm);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_get_font_options(cr, o);
    cairo_set_font_options(m, o);
    cairo_font_options_destroy(o);
    cairo_show_glyphs(m, glyphs.data(), int(glyphs.size()));
    cairo_destroy(m);
    cairo_surface_flush(mask);
    static const auto ramp = [] {
        std::array<unsigned char, 256> r{};
        for (int i = 0; i < 256; ++i) r[i] = (unsigned char)std::lround(255 * std::pow(i / 255.0, 1.4));
        return r;
    }();
    unsigned char* d = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) d[y * stride + x] = ramp[d[y * stride + x]];
    cairo_surface_mark_dirty(mask);
    cairo_mask_surface(cr, mask, x1, y1);
    cairo_surface_destroy(mask);
}

}  // namespace

const TextDrawer::Face& TextDrawer::Resolve(const Font& font) {
    static std::mutex mutex;
    static std::map<std::string, Face> faces;
    std::lock_guard<std::mutex> lock(mutex);
    const text::FaceChoice choice = text::MapFace(Utf8(font.face));
    const int weight = FcWeight(font.weight);
    const std::string key = choice.family + "|" + std::to_string(weight) + (font.italic ? "i" : "");
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;

    Face f;
    f.symbol = choice.symbol;
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(choice.family.c_str()));
    FcPatternAddInteger(want, FC_WEIGHT, weight);
    FcPatternAddInteger(want, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfig* config = FontConfig();
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    FcPattern* match = FcFontMatch(config, want, &result);
    FcPatternDestroy(want);
    if (match) {
        f.face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
    } else {
        f.face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                            CAIRO_FONT_WEIGHT_NORMAL);
    }
    // The cell metrics, read once from the face's tables.
    cairo_matrix_t unit, identity;
    cairo_matrix_init_scale(&unit, 1, 1);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_scaled_font_t* sf = cairo_scaled_font_create(f.face, &unit, &identity, opts);
    if (cairo_scaled_font_get_type(sf) == CAIRO_FONT_TYPE_FT) {
        FT_Face ft = cairo_ft_scaled_font_lock_face(sf);
        f.metrics = ReadMetrics(ft);
        cairo_ft_scaled_font_unlock_face(sf);
    }
    cairo_scaled_font_destroy(sf);
    cairo_font_options_destroy(opts);
    return faces.emplace(key, f).first->second;
}

double TextDrawer::EmSize(const Font& font) {
    const Face& f = Resolve(font);
    // Negative: the character height (the em); positive: the cell height (ascent plus
    // descent); zero: the default size of a 16-unit cell.
    const double cell = f.metrics.ascent + f.metrics.descent;
    if (font.height < 0) return -double(font.height);
    const double h = font.height == 0 ? 16.0 : double(font.height);
    return cell > 0 ? h / cell : h;
}

double TextDrawer::Draw(cairo_t* cr, const Font& font, const TextRun& run,
                        const TextPlacement& at, const TextPaint& paint) {
    const Face& face = Resolve(font);
    const double em = EmSize(font);
    if (!(em > 0) || !std::isfinite(em) || run.chars.empty()) return 0;
    const FaceMetrics& fm = face.metrics;
    const double widthScale = std::clamp(
        font.width != 0 && fm.averageWidth > 0 ? std::fabs(double(font.width)) / (fm.averageWidth * em)
                                               : 1.0,
        1.0 / 16, 16.0);  // no face is drawn sixteen times narrower or wider than it is

    // Text space: origin at the reference point, x along the baseline, y down, logical units.
    const double angle = font.escapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const engine::Affine& L = at.toDevice;
    Linear T;
    if (at.compatible) {
        // The escapement turns the baseline in logical space (so a mapping that flips y turns
        // it the other way on the device), but the glyphs stay upright and unmirrored.
        const double sx = std::hypot(L.m11, L.m12), sy = std::hypot(L.m21, L.m22);
        double ux, uy;
        L.ApplyLinear(c, -s, &ux, &uy);
        const double len = std::hypot(ux, uy);
        if (len > 0) {
            ux /= len, uy /= len;
        } else {
            ux = 1, uy = 0;
        }
        T = {sx * ux, sx * uy, -sy * uy, sy * ux};
    } else {
        T = {c * L.m11 + -s * L.m21, c * L.m12 + -s * L.m22, s * L.m11 + c * L.m21,
             s * L.m12 + c * L.m22};
    }
    double ox, oy;
    L.Apply(at.x, at.y, &ox, &oy);
    auto toDevice = [&](double x, double y, double* dx, double* dy) {
        T.Apply(x, y, dx, dy);
        *dx += ox;
        *dy += oy;
    };

    // Glyphs and natural advances from a scaled font in text space.
    cairo_matrix_t textMatrix, identity;
    // Measured at a fixed size of 100 and scaled to the em: FreeType refuses sizes near zero or
    // beyond reason, which logical units can be, and Cairo 1.16 loses a scaled font it failed to
    // make.
    constexpr double kMetricEm = 100;
    cairo_matrix_init_scale(&textMatrix, kMetricEm * widthScale, kMetricEm);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* metricOpts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(metricOpts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(metricOpts, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* metricFont =
        cairo_scaled_font_create(face.face, &textMatrix, &identity, metricOpts);
    cairo_font_options_destroy(metricOpts);

    const std::size_t n = run.chars.size();
    std::vector<unsigned long> glyphs(n, 0);
    {
        FT_Face ft = cairo_scaled_font_get_type(metricFont) == CAIRO_FONT_TYPE_FT
                         ? cairo_ft_scaled_font_lock_face(metricFont)
                         : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            char32_t ch = run.chars[i];
            if (run.glyphIndices) {
                glyphs[i] = ch;
                continue;
            }
            if (face.symbol) {
                const unsigned code = (ch >= 0xF020 && ch <= 0xF0FF) ? unsigned(ch - 0xF000)
                                                                    : unsigned(ch);
                if (code <= 0xFF) {
                    const char32_t u = text::SymbolToUnicode(code);
                    if (u) ch = u;
                }
            } else if (ch >= 0xF020 && ch <= 0xF0FF) {
                ch -= 0xF000;  // symbol-area codes of a text face: the face's own 8-bit codes
            }
            glyphs[i] = ft ? FT_Get_Char_Index(ft, FT_ULong(ch)) : 0;
        }
        if (ft) cairo_ft_scaled_font_unlock_face(metricFont);
    }
    std::vector<double> pos(n + 1, 0), posY(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        double adv;
        if (i < run.advances.size()) {
            adv = run.advances[i];
        } else {
            cairo_glyph_t g{glyphs[i], 0, 0};
            cairo_text_extents_t ext;
            cairo_scaled_font_glyph_extents(metricFont, &g, 1, &ext);
            adv = ext.x_advance * em / kMetricEm;
            // The platform advances by whole device pixels at the size it draws.
            const double scale = std::hypot(T.m11, T.m12);
            if (exact_ && scale > 0) adv = std::round(adv * scale) / scale;
        }
        pos[i + 1] = pos[i] + adv;
        posY[i + 1] = posY[i] + (i < run.advancesY.size() ? -run.advancesY[i] : 0);
    }
    cairo_scaled_font_destroy(metricFont);

    const double width = pos[n];
    const std::uint32_t h = at.align & 6, v = at.align & 24;
    const double x0 = h == 6 ? -width / 2 : h == 2 ? -width : 0;
    const double base = v == 24 ? 0 : v == 8 ? -fm.descent * em : fm.ascent * em;

    auto fillBox = [&](double l, double t, double r, double b) {
        double px, py;
        toDevice(l, t, &px, &py);
        cairo_move_to(cr, px, py);
        toDevice(r, t, &px, &py);
        cairo_line_to(cr, px, py);
        toDevice(r, b, &px, &py);
        cairo_line_to(cr, px, py);
        toDevice(l, b, &px, &py);
        cairo_line_to(cr, px, py);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    cairo_save(cr);
    cairo_identity_matrix(cr);
    if (paint.opaqueBackground) {
        cairo_set_source_rgb(cr, paint.br, paint.bg, paint.bb);
        fillBox(x0, base - fm.ascent * em, x0 + width, base + fm.descent * em);
    }
    cairo_set_source_rgb(cr, paint.r, paint.g, paint.b);
    cairo_set_font_face(cr, face.face);
    cairo_matrix_t device;
    cairo_matrix_init(&device, T.m11 * em * widthScale, T.m12 * em * widthScale, T.m21 * em,
                      T.m22 * em, 0, 0);
    // Glyphs smaller than half a pixel show nothing, and glyphs larger than half the largest
    // canvas show no more than their parts; FreeType refuses such sizes and Cairo 1.16 loses the
    // scaled font it failed to make, so that text is not drawn at all.
    const double det = device.xx * device.yy - device.xy * device.yx;
    const double across = std::hypot(device.xx, device.yx), up = std::hypot(device.xy, device.yy);
    const bool drawable = std::isfinite(det) && across >= 0.5 && up >= 0.5 &&
                          std::fabs(det) >= 0.25 && across <= 8192 && up <= 8192;
    if (drawable) cairo_set_font_matrix(cr, &device);
    cairo_font_options_t* opts = cairo_font_options_create();
    // Exact mode draws glyphs as the platform draws them into a bitmap: the outlines fitted to
    // the grid by the font's own hints, in whole pixels or in grey at the sizes where the font's
    // grid-fitting table asks for grey.
    const Gasp gasp = exact_ ? GaspAtSize(face.face, em * std::hypot(T.m21, T.m22)) : Gasp{};
    cairo_font_options_set_antialias(opts, gasp.gray ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, !exact_        ? CAIRO_HINT_STYLE_SLIGHT
                                            : gasp.gridfit ? CAIRO_HINT_STYLE_FULL
                                                           : CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
    std::vector<cairo_glyph_t> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        cairo_glyph_t g;
        g.index = glyphs[i];
        toDevice(x0 + pos[i], base + posY[i], &g.x, &g.y);
        if (glyphs[i] != 0 || run.glyphIndices) out.push_back(g);
    }
    if (!out.empty() && drawable) {
        if (exact_ && gasp.gray) {
            ShowGlyphsLighter(cr, out);
        } else if (AnyInsideClip(cr, out)) {
            // Cairo 1.16 loses a scaled font when glyphs are shown wholly outside the clip, so
            // those are not shown at all.
            cairo_show_glyphs(cr, out.data(), int(out.size()));
        }
    }
    if (font.underline) {
        const double y = base + fm.underlinePosition * em;
        const double t = std::max(fm.underlineThickness * em, 0.5);
        fillBox(x0, y - t / 2, x0 + width, y + t / 2);
    }
    if (font.strikeOut) {
        const double y = base - fm.strikePosition * em;
        const double t = std::max(fm.strikeThickness * em, 0.5);
        fillBox(x0, y - t / 2, x0 + width, y + t / 2);
    }
    cairo_restore(cr);
    return width;
}

}  // namespace kavo::draw
