#include "platform/text/font_metrics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/face_map.h"
#include "platform/text/font_metrics_table.h"

namespace kavo::text {
namespace {

static_assert(std::string_view(kFaceMetrics[0].family) == "Liberation Sans" &&
                  kFaceMetrics[0].style == 0,
              "the default font is the regular sans face");

constexpr std::size_t kCharacters = std::size(kMetricCharacters);
static_assert(kMetricCharacters[0] == 0x20 && kMetricCharacters[0x7E - 0x20] == 0x7E,
              "the table starts with printable ASCII, which is indexed directly");

constexpr std::uint16_t kNone = 0xFFFF;

// The slot of `unit` in the tables, or kCharacters.
std::size_t Slot(std::uint16_t unit) {
    if (unit >= 0x20 && unit < 0x7F) return unit - 0x20u;
    const auto* end = std::end(kMetricCharacters);
    const auto* at = std::lower_bound(std::begin(kMetricCharacters), end, unit);
    return at != end && *at == unit ? std::size_t(at - std::begin(kMetricCharacters)) : kCharacters;
}

bool IsSymbolFace(const std::string& face) {
    static constexpr std::string_view kSymbol = "symbol";
    std::string_view f(face);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    return f.size() == kSymbol.size() &&
           std::equal(f.begin(), f.end(), kSymbol.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

const FaceMetrics* Find(std::string_view family, int style) {
    const FaceMetrics* regular = nullptr;
    for (const FaceMetrics& f : kFaceMetrics) {
        if (family != std::string_view(f.family)) continue;
        if (f.style == style) return &f;
        if (f.style == 0) regular = &f;
    }
    return regular;
}

}  // namespace

FontMetrics::FontMetrics() : face_(&kFaceMetrics[0]), scale_(em_ / kFaceMetrics[0].unitsPerEm) {}

FontMetrics::FontMetrics(const FontRequest& request) {
    const FaceChoice choice = MapFace(request.face, request.pitchAndFamily);
    const int style = (request.weight > 550 ? 1 : 0) + (request.italic ? 2 : 0);
    // The Symbol face is measured with its metric-compatible stand-in, by symbol code.
    symbol_ = choice.symbol && IsSymbolFace(request.face);
    named_ = choice.named;
    face_ = symbol_ ? Find("Standard Symbols PS", 0) : Find(choice.family, style);
    // Faces without a table of their own (a narrow cut) are measured as the sans face.
    if (!face_) face_ = Find(choice.monospace ? "Liberation Mono" : "Liberation Sans", style);
    const double upem = face_->unitsPerEm;
    // A positive height is the cell, ascent plus descent; the em is the part of it the face's
    // design fills.
    if (request.height < 0) em_ = -double(request.height);
    if (request.height > 0) em_ = double(request.height) * upem / face_->cellHeight;
    scale_ = em_ / upem;
    // A width stretches the face so that its average character is that wide.
    if (request.width != 0 && face_->averageWidth != 0) {
        scale_ = std::abs(double(request.width)) / face_->averageWidth;
    }
}

double FontMetrics::Advance(std::uint16_t unit) const {
    // A symbol font's text stands at U+F020 to U+F0FF, or at the codes themselves.
    if (symbol_ && unit >= 0xF020 && unit <= 0xF0FF) unit &= 0xFF;
    const std::size_t slot = Slot(unit);
    if (slot < kCharacters && face_->advance[slot] != kNone) return face_->advance[slot] * scale_;
    // CJK and the supplementary planes (a surrogate pair's first unit) are a full em; the
    // private use area (symbol fonts) is not.
    if (unit >= 0x2E80 && (unit < 0xE000 || unit >= 0xF900)) return scale_ * face_->unitsPerEm;
    return face_->averageWidth * scale_;
}

std::uint16_t FontMetrics::CharacterOfGlyph(std::uint16_t glyph) const {
    // Each face's (glyph, character) pairs in glyph order, made once: glyph text can be long.
    using Pairs = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    static const std::vector<Pairs> inverse = [] {
        std::vector<Pairs> all(std::size(kFaceMetrics));
        for (std::size_t f = 0; f < all.size(); ++f) {
            for (std::size_t i = 0; i < kCharacters; ++i) {
                const std::uint16_t g = kFaceMetrics[f].glyph[i];
                if (g != kNone) all[f].emplace_back(g, kMetricCharacters[i]);
            }
            // Several characters may share a glyph (a no-break space and a space): the first,
            // the lower code, stands for it.
            std::stable_sort(all[f].begin(), all[f].end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return all;
    }();
    const Pairs& pairs = inverse[std::size_t(face_ - kFaceMetrics)];
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), glyph,
                                     [](const auto& p, std::uint16_t g) { return p.first < g; });
    return at != pairs.end() && at->first == glyph ? at->second : 0;
}

const char* FontMetrics::Family() const {
    return face_->family;
}

}  // namespace kavo::text
