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

// What the face's 'gasp' table asks for at `ppem` pixels to the em. The platform draws text into
// a bitmap in grey wherever the table asks for grey, and in whole pixels elsewhere; its outlines
// are always fitted to the grid by the font's hints. A face without the table is drawn in grey.
bool GrayAtSize(cairo_font_face_t* face, int ppem) {
    const unsigned size = unsigned(std::clamp(ppem, 1, 4096));
    cairo_matrix_t m, identity;
    cairo_matrix_init_scale(&m, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &m, &identity, o);
    cairo_font_options_destroy(o);
    bool gray = true;
    if (cairo_scaled_font_get_type(sf) == CAIRO_FONT_TYPE_FT) {
        if (FT_Face ft = cairo_ft_scaled_font_lock_face(sf)) {
            const FT_Int flags = FT_Get_Gasp(ft, size);
            if (flags != FT_GASP_NO_TABLE) gray = (flags & FT_GASP_DO_GRAY) != 0;
            cairo_ft_scaled_font_unlock_face(sf);
        }
    }
    cairo_scaled_font_destroy(sf);
    return gray;
}

// The platform's rounding of a coordinate to a whole device unit: halves go up.
long Round(double v) { return std::lround(std::floor(v + 0.5)); }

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

// Grey glyphs as the platform blends them into a bitmap: the coverage in 17 levels, the lowest
// two left out, the others through the platform's table of intensities (what a level leaves of
// white under black text), which leaves grey text much lighter than a linear blend does.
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
        static constexpr unsigned char kLeft[17] = {0,    0x4d, 0x68, 0x7c, 0x8c, 0x9a,
                                                    0xa7, 0xb2, 0xbd, 0xc7, 0xd0, 0xd9,
                                                    0xe1, 0xe9, 0xf0, 0xf8, 0xff};
        std::array<unsigned char, 256> r{};
        for (int i = 0; i < 256; ++i) {
            const int level = (i * 17) >> 8;
            r[i] = level <= 1 ? 0 : (unsigned char)(255 - kLeft[16 - level]);
        }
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
    const text::FaceChoice choice = text::MapFace(Utf8(font.face), font.pitchAndFamily);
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

namespace {

// The glyphs of the run's characters in the face: glyph indices as given, symbol codes through
// the symbol face's Unicode mapping, a text face's symbol-area codes as its own 8-bit codes.
std::vector<unsigned long> GlyphsOf(cairo_scaled_font_t* sf, bool symbol, const TextRun& run) {
    const std::size_t n = run.chars.size();
    std::vector<unsigned long> glyphs(n, 0);
    FT_Face ft = cairo_scaled_font_get_type(sf) == CAIRO_FONT_TYPE_FT
                     ? cairo_ft_scaled_font_lock_face(sf)
                     : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t ch = run.chars[i];
        if (run.glyphIndices) {
            glyphs[i] = ch;
            continue;
        }
        if (symbol) {
            const unsigned code =
                (ch >= 0xF020 && ch <= 0xF0FF) ? unsigned(ch - 0xF000) : unsigned(ch);
            if (code <= 0xFF) {
                const char32_t u = text::SymbolToUnicode(code);
                if (u) ch = u;
            }
        } else if (ch >= 0xF020 && ch <= 0xF0FF) {
            ch -= 0xF000;
        }
        glyphs[i] = ft ? FT_Get_Char_Index(ft, FT_ULong(ch)) : 0;
    }
    if (ft) cairo_ft_scaled_font_unlock_face(sf);
    return glyphs;
}

// Fills the polygon of device points (whole pixels: the platform's fill of their inside).
void FillDevicePolygon(cairo_t* cr, std::initializer_list<std::array<double, 2>> pts) {
    cairo_new_path(cr);
    for (const auto& p : pts) cairo_line_to(cr, p[0], p[1]);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

double TextDrawer::Draw(cairo_t* cr, const Font& font, const TextRun& run,
                        const TextPlacement& at, const TextPaint& paint) {
    const Face& face = Resolve(font);
    const double em = EmSize(font);
    if (!(em > 0) || !std::isfinite(em) || run.chars.empty()) return 0;
    const engine::Affine& L = at.toDevice;
    // The platform lays text out on a raster device in whole pixels when the mapping keeps the
    // axes (a mirrored world transform draws mirrored glyphs, which only the general path does).
    if (exact_ && L.m12 == 0 && L.m21 == 0 && L.m11 != 0 && L.m22 != 0 &&
        (at.compatible || (L.m11 > 0 && L.m22 > 0))) {
        double width = 0;
        if (DrawOnGrid(cr, face, font, run, at, paint, &width)) return width;
    }
    const FaceMetrics& fm = face.metrics;
    const double widthScale = std::clamp(
        font.width != 0 && fm.averageWidth > 0 ? std::fabs(double(font.width)) / (fm.averageWidth * em)
                                               : 1.0,
        1.0 / 16, 16.0);  // no face is drawn sixteen times narrower or wider than it is

    // Text space: origin at the reference point, x along the baseline, y down, logical units.
    const double angle = font.escapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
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
    const std::vector<unsigned long> glyphs = GlyphsOf(metricFont, face.symbol, run);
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
        double px[4], py[4];
        toDevice(l, t, &px[0], &py[0]);
        toDevice(r, t, &px[1], &py[1]);
        toDevice(r, b, &px[2], &py[2]);
        toDevice(l, b, &px[3], &py[3]);
        FillDevicePolygon(cr, {{px[0], py[0]}, {px[1], py[1]}, {px[2], py[2]}, {px[3], py[3]}});
    };
    cairo_save(cr);
    cairo_identity_matrix(cr);
    if (paint.opaqueBackground) {
        cairo_set_source_rgb(cr, paint.br, paint.bg, paint.bb);
        fillBox(x0, base - fm.ascent * em, x0 + width, base + fm.descent * em);
    }
    cairo_set_source_rgb(cr, paint.r, paint.g, paint.b);
    cairo_matrix_t device;
    cairo_matrix_init(&device, T.m11 * em * widthScale, T.m12 * em * widthScale, T.m21 * em,
                      T.m22 * em, 0, 0);
    const int ppem = int(std::clamp(std::lround(em * std::hypot(T.m21, T.m22)), 1l, 4096l));
    std::vector<cairo_glyph_t> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        cairo_glyph_t g;
        g.index = glyphs[i];
        toDevice(x0 + pos[i], base + posY[i], &g.x, &g.y);
        if (glyphs[i] != 0 || run.glyphIndices) out.push_back(g);
    }
    ShowGlyphs(cr, face.face, device, exact_ ? GrayAtSize(face.face, ppem) : true, true, out);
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

// The font options a run is drawn with: in exact mode the platform's (outlines fitted to the
// grid by the font's hints, grey or whole pixels as the face asks, whole-pixel advances), else
// smooth glyphs with light hints.
cairo_font_options_t* TextDrawer::Options(bool gray, bool hinted) const {
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, gray ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(opts, exact_ ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, !exact_  ? CAIRO_HINT_STYLE_SLIGHT
                                            : hinted ? CAIRO_HINT_STYLE_FULL
                                                     : CAIRO_HINT_STYLE_NONE);
    return opts;
}

// Shows glyphs at device positions with the font at the device matrix `device`, or nothing when
// FreeType cannot make that size.
void TextDrawer::ShowGlyphs(cairo_t* cr, cairo_font_face_t* face, const cairo_matrix_t& device,
                            bool gray, bool hinted, const std::vector<cairo_glyph_t>& out) const {
    // Glyphs smaller than half a pixel show nothing, and glyphs larger than half the largest
    // canvas show no more than their parts; FreeType refuses such sizes and Cairo 1.16 loses the
    // scaled font it failed to make, so that text is not drawn at all.
    const double det = device.xx * device.yy - device.xy * device.yx;
    const double across = std::hypot(device.xx, device.yx), up = std::hypot(device.xy, device.yy);
    const bool drawable = std::isfinite(det) && across >= 0.5 && up >= 0.5 &&
                          std::fabs(det) >= 0.25 && across <= 8192 && up <= 8192;
    if (out.empty() || !drawable) return;
    cairo_set_font_face(cr, face);
    cairo_set_font_matrix(cr, &device);
    cairo_font_options_t* opts = Options(gray, hinted);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
    if (exact_ && gray) {
        ShowGlyphsLighter(cr, out);
    } else if (AnyInsideClip(cr, out)) {
        // Cairo 1.16 loses a scaled font when glyphs are shown wholly outside the clip, so
        // those are not shown at all.
        cairo_show_glyphs(cr, out.data(), int(out.size()));
    }
}

// Exact text on a mapping that keeps the axes, laid out as the platform lays it out on a raster
// device: the font realised at a whole number of pixels to the em (the height is mapped with
// the vertical scale alone, and the glyphs keep their shape when the two scales differ), the
// reference point rounded to a pixel, advances in whole pixels (the hinted font's own, or the
// record's, accumulated in logical units and each total mapped and rounded), the ascent,
// descent and line positions in whole pixels too.
bool TextDrawer::DrawOnGrid(cairo_t* cr, const Face& face, const Font& font, const TextRun& run,
                            const TextPlacement& at, const TextPaint& paint, double* logicalWidth) {
    const engine::Affine& L = at.toDevice;
    const FaceMetrics& fm = face.metrics;
    const double sx = std::fabs(L.m11), sy = std::fabs(L.m22);
    constexpr double kLimit = 1 << 24;  // beyond any canvas: positions stay within an int
    auto finite = [&](double v) { return std::isfinite(v) && std::fabs(v) < kLimit; };
    // Whole pixels stay whole numbers only on a mapping of reasonable scale and origin; the
    // general path takes any other.
    if (!(sx < 1e6 && sy < 1e6 && finite(L.dx) && finite(L.dy))) return false;
    // Heights: negative the em, positive the cell, zero a cell of 16 logical units.
    // The compatible mode realises the font at its height on the device; the advanced mode at
    // its logical height, its outlines (hinted at that size) and metrics then mapped onto the
    // device.
    const double mapped = at.compatible ? 1.0 : sy;
    const double toReal = at.compatible ? sy : 1.0;
    const double asked = font.height == 0 ? 16.0 : double(font.height);
    if (!finite(asked * toReal)) return false;
    const long h = Round(asked * toReal);
    const double cell = fm.ascent + fm.descent;
    const long ppem = h < 0 ? -h : cell > 0 ? Round(double(h) / cell) : h;
    if (ppem < 1 || ppem > 4096) return false;  // the general path decides what shows
    double widthScale = 1;
    if (font.width != 0 && fm.averageWidth > 0) {
        const double avg = double(Round(fm.averageWidth * double(ppem)));
        const double w = double(Round(std::fabs(double(font.width)) * toReal));
        if (avg > 0 && finite(w)) widthScale = std::clamp(w / avg, 1.0 / 16, 16.0);
    }

    // The escapement as the device sees it: a mapping that mirrors one axis turns it the other
    // way, and advances keep the device's own directions.
    const double angle = font.escapement / 10.0 * M_PI / 180.0;
    const double flip = at.compatible && L.m11 * L.m22 < 0 ? -1 : 1;
    const double c = std::cos(angle), s = flip * std::sin(angle);
    const bool turned = font.escapement % 3600 != 0;
    double ux = sx * c, uy = -sy * s;
    const double ulen = std::hypot(ux, uy);
    ux /= ulen, uy /= ulen;
    const double devEm = double(ppem) * mapped;
    cairo_matrix_t device;
    cairo_matrix_init(&device, devEm * widthScale * ux, devEm * widthScale * uy, -devEm * uy,
                      devEm * ux, 0, 0);
    const bool gray = GrayAtSize(face.face, int(ppem));
    // Outlines hinted at one size and drawn at another keep no grid: drawn unhinted.
    const bool hinted = mapped == 1.0;
    // Two sets of advances: the glyphs step by those of the outlines they are drawn with (whole
    // pixels, hinted for grey or for whole pixels), while the extent of the run, which aligns
    // it and spans its lines and background, is measured with the outlines hinted for grey.
    cairo_matrix_t identity, upright;
    cairo_matrix_init_identity(&identity);
    cairo_matrix_init_scale(&upright, double(ppem), double(ppem));
    auto measuring = [&](bool grey) {
        cairo_font_options_t* opts = Options(grey, true);
        cairo_scaled_font_t* f = cairo_scaled_font_create(face.face, &upright, &identity, opts);
        cairo_font_options_destroy(opts);
        return f;
    };
    cairo_scaled_font_t* steps = measuring(gray);
    cairo_scaled_font_t* extents = measuring(true);
    if (cairo_scaled_font_status(steps) != CAIRO_STATUS_SUCCESS ||
        cairo_scaled_font_status(extents) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(steps);
        cairo_scaled_font_destroy(extents);
        return false;
    }
    const std::size_t n = run.chars.size();
    const std::vector<unsigned long> glyphs = GlyphsOf(steps, face.symbol, run);

    // Logical units to device pixels along each axis, rounded as the platform rounds a point.
    auto devX = [&](double lx) { return Round(L.dx + lx * L.m11) - Round(L.dx); };
    auto devY = [&](double ly) { return Round(L.dy + ly * L.m22) - Round(L.dy); };
    // A total advance (logical, along and across the baseline) to device pixels.
    auto place = [&](double tx, double ty, long* px, long* py) {
        const double vx = std::trunc(c * tx + s * ty), vy = std::trunc(-s * tx + c * ty);
        *px = devX(vx), *py = devY(vy);
        if (at.compatible && L.m11 < 0) *px = -*px;
        if (at.compatible && L.m22 < 0) *py = -*py;
    };
    // The font's own advances, whole pixels along the unturned baseline.
    auto advance = [&](cairo_scaled_font_t* f, unsigned long glyph) {
        cairo_glyph_t g{glyph, 0, 0};
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(f, &g, 1, &ext);
        if (!finite(ext.x_advance)) return 0l;
        // The hinted advance of the square font; a narrowed or mapped font's is that advance
        // scaled, and then rounded up to a whole pixel.
        const double hintedAdvance = double(Round(ext.x_advance));
        const double scale = mapped * widthScale;
        return scale == 1.0 ? long(hintedAdvance) : long(std::ceil(hintedAdvance * scale - 1e-9));
    };
    std::vector<long> own(n, 0), extent(n, 0);
    for (std::size_t i = run.advances.size(); i < n; ++i) {
        own[i] = advance(steps, glyphs[i]);
        extent[i] = advance(extents, glyphs[i]);
    }
    cairo_scaled_font_destroy(steps);
    cairo_scaled_font_destroy(extents);
    std::vector<long> px(n + 1, 0), py(n + 1, 0);
    long wx = 0, wy = 0;
    if (!run.advances.empty() || turned) {
        // Totals in logical units: the record's advances, or the font's in logical units.
        double given = 0, ty = 0, ownTotal = 0, tx = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < run.advances.size()) {
                given += run.advances[i];
                ty -= i < run.advancesY.size() ? run.advancesY[i] : 0;
            } else {
                ownTotal += double(extent[i]);
            }
            tx = given + std::fabs(double(Round(ownTotal / sx)));
            if (!finite(tx) || !finite(ty)) return false;
            place(tx, ty, &px[i + 1], &py[i + 1]);
        }
        wx = px[n], wy = py[n];
    } else {
        // The font's advances place the glyphs; the extent of the run goes through logical
        // units (and their rounding) before it moves the reference point.
        long total = 0;
        for (std::size_t i = 0; i < n; ++i) px[i + 1] = px[i] + own[i], total += extent[i];
        if (!finite(double(total) / sx)) return false;
        place(std::fabs(double(Round(double(total) / sx))), 0, &wx, &wy);
    }

    // Ascent and descent in pixels, as the platform's metrics hand them back through logical
    // units.
    auto viaLogical = [&](long dev) {
        const long lg = Round(double(dev) / sy);
        const long back = std::labs(devY(double(lg)));
        return lg < 0 ? -back : back;
    };
    auto metric = [&](double em) { return Round(double(Round(em * double(ppem))) * mapped); };
    const long ascent = std::labs(viaLogical(metric(fm.ascent)));
    const long descent = std::labs(viaLogical(metric(fm.descent)));

    if (!finite(L.dx + at.x * L.m11) || !finite(L.dy + at.y * L.m22)) return false;
    double x = double(Round(L.dx + at.x * L.m11)), y = double(Round(L.dy + at.y * L.m22));
    const std::uint32_t h6 = at.align & 6, v24 = at.align & 24;
    if (h6 == 6) {
        x -= double(wx / 2), y -= double(wy / 2);
    } else if (h6 == 2) {
        x -= double(wx), y -= double(wy);
    }
    if (v24 == 0) {  // top
        y = std::trunc(y + double(ascent) * c), x = std::trunc(x + double(ascent) * s);
    } else if (v24 == 8) {  // bottom
        y = std::trunc(y - double(descent) * c), x = std::trunc(x - double(descent) * s);
    }

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (paint.opaqueBackground && wx > 0) {
        cairo_set_source_rgb(cr, paint.br, paint.bg, paint.bb);
        cairo_rectangle(cr, x, y - double(ascent), double(wx), double(ascent + descent));
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, paint.r, paint.g, paint.b);
    std::vector<cairo_glyph_t> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (glyphs[i] == 0 && !run.glyphIndices) continue;
        out.push_back({glyphs[i], x + double(px[i]), y + double(py[i])});
    }
    ShowGlyphs(cr, face.face, device, gray, hinted, out);
    // Underline and strike-out: bands of whole pixels from the reference point along the run,
    // their offsets from the baseline and thicknesses (at least a pixel) the font's.
    auto band = [&](long offset, long thickness) {
        const double k = double(offset + thickness / 2);
        const double x0 = std::trunc(x - k * s), y0 = std::trunc(y - k * c);
        const double x1 = std::trunc(x + double(wx) - k * s), y1 = std::trunc(y + double(wy) - k * c);
        const double t = double(thickness);
        FillDevicePolygon(cr, {{x0, y0},
                               {x1, y1},
                               {std::trunc(x1 + t * s), std::trunc(y1 + t * c)},
                               {std::trunc(x0 + t * s), std::trunc(y0 + t * c)}});
    };
    auto thick = [&](double em) { return std::max(1l, std::labs(viaLogical(metric(em)))); };
    if (font.underline) {
        // FreeType gives the middle of the line; the platform takes the table's top edge.
        band(viaLogical(metric(fm.underlineThickness / 2 - fm.underlinePosition)), thick(fm.underlineThickness));
    }
    if (font.strikeOut) band(viaLogical(metric(fm.strikePosition)), thick(fm.strikeThickness));
    cairo_restore(cr);
    *logicalWidth = std::hypot(double(wx) / sx, double(wy) / sy);
    return true;
}

}  // namespace kavo::draw
