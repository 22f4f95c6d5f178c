#include "platform/wmf/text_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/emf/emf_records.h"
#include "platform/gdi.h"
#include "platform/wmf/glyph_text.h"
#include "platform/wmf/round16.h"
#include "platform/wmf/wmf_codepage.h"

namespace kavo::wmfrec {

using engine::FitsIn;
using engine::Get32;
using engine::GetS32;
using engine::Put16;

namespace {

// The options a WMF text record carries (the others are EMF's or belong to glyph drawing).
constexpr std::uint32_t kWmfTextOptions = 0x0002 | 0x0004 | 0x0080 | 0x0400 | 0x0800 | 0x1000;

}  // namespace

TextWriter::TextWriter(RecordWriter& out, const OutputMapping& map, ObjectCache& objects,
                       const engine::DcState& state, const PathFigures& path, CurrentPosition& pos)
    : out_(out), map_(map), objects_(objects), state_(state), path_(path), pos_(pos) {}

const std::uint8_t* TextWriter::TextOfGlyphs(const std::uint8_t* glyphs, std::size_t n,
                                             std::uint32_t* options) {
    const ObjectCache::FontDef* f = objects_.SelectedFont();
    if (f == nullptr) return nullptr;
    const auto* face = reinterpret_cast<const char*>(f->face);
    text::FontRequest request;
    request.face.assign(face, strnlen(face, sizeof f->face));
    request.weight = f->weight;
    request.italic = f->italic != 0;
    request.pitchAndFamily = f->pitchAndFamily;
    if (!wmf::CharactersOfGlyphs(request, objects_.TextCodePage(), glyphs, n, &glyphText_)) {
        return nullptr;
    }
    *options &= ~std::uint32_t{ETO_GLYPH_INDEX};
    return glyphText_.data();
}

void TextWriter::WriteText(double x, double y, std::uint32_t options, const RECTL* rect,
                           const std::uint8_t* text, std::size_t count, bool wide,
                           const std::uint8_t* dx, std::size_t dxStride) {
    const bool opaque =
        rect != nullptr && (options & ETO_OPAQUE) != 0 && (options & ETO_NO_RECT) == 0;
    // No characters with ETO_OPAQUE is how programs fill a rectangle in the background colour.
    if (path_.Open() || (count == 0 && !opaque)) return;
    objects_.EnsureFont();
    count = std::min<std::size_t>(count, 32767);
    const std::uint32_t align = state_.TextAlign();
    const bool updateCp = (align & 1) != 0;
    // The pen's way through the text, in logical units: the advances and, with ETO_PDY, the
    // offsets across the baseline (a positive one moves the next character up).
    double runX = 0, runY = 0;
    bool rises = false;
    for (std::size_t i = 0; dx != nullptr && i < count; ++i) {
        runX += GetS32(dx + i * dxStride);
        if (dxStride == 8) {
            const std::int32_t dy = GetS32(dx + i * dxStride + 4);
            runY -= dy;
            rises |= dy != 0;
        }
    }
    if (!rises) {
        // Text at the current position starts where the WMF's own current position is.
        if (updateCp) pos_.Sync(out_, map_);
        const std::int32_t moved =
            WriteTextRun(x, y, options, rect, text, count, wide, dx, dxStride);
        if (updateCp && dx != nullptr) {
            // The reader moves its position by the advances it was given; the picture's moves
            // by the file's.
            pos_.cp.x += runX;
            pos_.wmfX = map_.Clamp16(double(pos_.wmfX) + moved);
        }
        return;
    }
    // WMF text has no offsets across the baseline: each character is written at its own place,
    // from the current position when the text starts there, which then moves to the end.
    const PointD start = updateCp ? pos_.cp : PointD{x, y};
    if (updateCp) out_.Record16(META_SETTEXTALIGN, static_cast<std::uint16_t>(align & ~1u));
    double px = start.x, py = start.y;
    for (std::size_t i = 0; i < count; ++i) {
        WriteTextRun(px, py, options, i == 0 ? rect : nullptr, text + i * (wide ? 2 : 1), 1, wide,
                     dx + i * dxStride, dxStride);
        px += GetS32(dx + i * dxStride);
        py -= GetS32(dx + i * dxStride + 4);
    }
    if (updateCp) {
        out_.Record16(META_SETTEXTALIGN, static_cast<std::uint16_t>(align));
        pos_.cp = {start.x + runX, start.y + runY};
        pos_.Sync(out_, map_);
    }
}

// One META_EXTTEXTOUT at (x, y) (logical); answers the sum of the advances written, in output
// units.
std::int32_t TextWriter::WriteTextRun(double x, double y, std::uint32_t options, const RECTL* rect,
                                      const std::uint8_t* text, std::size_t count, bool wide,
                                      const std::uint8_t* dx, std::size_t dxStride) {
    std::int16_t ox, oy;
    map_.Map(x, y, &ox, &oy);
    const std::uint32_t opts = options & kWmfTextOptions;
    const bool withRect = rect != nullptr && (opts & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    const std::size_t textBytes = count + (count & 1);
    const std::size_t params = 8 + (withRect ? 8 : 0) + textBytes + (dx ? count * 2 : 0);
    std::uint8_t* p = out_.Record(META_EXTTEXTOUT, params);
    if (p == nullptr) return 0;
    Put16(p, static_cast<std::uint16_t>(oy));
    Put16(p + 2, static_cast<std::uint16_t>(ox));
    Put16(p + 4, static_cast<std::uint16_t>(count));
    Put16(p + 6, static_cast<std::uint16_t>(opts));
    std::uint8_t* q = p + 8;
    if (withRect) {
        std::int16_t o[4];
        map_.MapRect(*rect, o);
        for (int i = 0; i < 4; ++i) Put16(q + 2 * i, static_cast<std::uint16_t>(o[i]));
        q += 8;
    }
    if (wide) {
        wmf::EncodeText(objects_.TextCodePage(), text, count, q);
    } else {
        std::memcpy(q, text, count);
    }
    q += textBytes;
    if (dx) {
        // Advances are scaled along the baseline; rounding the running sum keeps the last
        // character where the file puts it.
        const double s = map_.XScale();
        double sum = 0;
        std::int64_t written = 0;
        for (std::size_t i = 0; i < count; ++i) {
            sum += GetS32(dx + i * dxStride) * s;
            const std::int64_t at = std::llround(std::clamp(sum, -1e9, 1e9));
            Put16(q + 2 * i, static_cast<std::uint16_t>(S16(static_cast<std::int32_t>(
                                 std::clamp<std::int64_t>(at - written, -32768, 32767)))));
            written = at;
        }
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(written, -32768, 32767));
    }
    return 0;
}

void TextWriter::ExtTextOut(const std::uint8_t* r, std::uint32_t size, std::uint32_t at,
                            bool wide) {
    if (!FitsIn(at, 40, size)) return;
    const emf::EmrText t = emf::EmrTextAt(r, at, wide ? 2 : 1);
    const std::uint64_t n = t.chars;
    std::uint32_t options = t.options;
    if (n != 0 && !FitsIn(t.offString, n * t.charSize, size)) return;
    const std::size_t stride = t.pdy ? 8 : 4;
    const std::uint8_t* dx = nullptr;
    if (t.offDx != 0 && FitsIn(t.offDx, n * stride, size)) dx = r + t.offDx;
    const std::uint8_t* text = r + t.offString;
    if (options & ETO_GLYPH_INDEX) {
        if (!wide || (n != 0 && (text = TextOfGlyphs(text, n, &options)) == nullptr)) return;
    }
    WriteText(t.reference.x, t.reference.y, options, &t.rect, text, n, wide, dx, stride);
}

void TextWriter::PolyTextOut(const std::uint8_t* r, std::uint32_t size) {
    if (size < 40) return;
    const emf::PolyTextOutView v(r, size);
    const std::uint64_t n = v.Strings();
    if (!FitsIn(40, n * 40, size)) return;
    for (std::uint64_t i = 0; i < n; ++i)
        ExtTextOut(r, size, static_cast<std::uint32_t>(40 + i * 40), v.Type() == EMR_POLYTEXTOUTW);
}

void TextWriter::SmallTextOut(const std::uint8_t* r, std::uint32_t size) {
    if (size < 36) return;
    const emf::SmallTextOutView v(r, size);
    const std::uint64_t n = v.Chars();
    std::uint32_t options = v.Options();
    RECTL clip{};
    if (v.HasRect()) {
        if (size < 52) return;
        clip = v.ClipRect();
    }
    const bool wide = v.CharSize() == 2;
    if (!FitsIn(static_cast<std::uint32_t>(v.String() - r), n * v.CharSize(), size)) return;
    const std::uint8_t* text = v.String();
    if (options & ETO_GLYPH_INDEX) {
        if (!wide || (n != 0 && (text = TextOfGlyphs(text, n, &options)) == nullptr)) return;
    }
    WriteText(v.Reference().x, v.Reference().y, options, v.HasRect() ? &clip : nullptr, text, n,
              wide, nullptr, 0);
}

}  // namespace kavo::wmfrec
