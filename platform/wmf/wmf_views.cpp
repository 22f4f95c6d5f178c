/*
 * Turns the parameter bytes of single WMF records into field values and pointers into those same
 * bytes, copying no pixels, points or text. Each parser first checks the fixed fields, then works
 * out in 64 bits where the variable part ends and refuses the record if that passes its length.
 * ParseBlt and ParsePatternBrush share ParseBitmap16 for old bitmaps and hand packed DIBs to
 * dib::ReadPacked. These three build a local view and store it only on success, while several
 * others fill `out` as they go, so a view is usable only after a null answer. The record's bytes
 * must outlive the view.
 */
#include "platform/wmf/wmf_views.h"

#include "platform/gdi.h"

namespace kavo::wmf {
namespace {

using engine::FitsIn;
using engine::Get16;
using engine::Get32;
using engine::GetS16;
using engine::GetS32;

// Rounds an odd byte count up to the next 16-bit word, since strings in these records are padded:
// 5 gives 6, 4 stays 4.
std::uint32_t Even(std::uint32_t n) {
    return n + (n & 1);
}

bool ValidBitCount(std::uint16_t b) {
    return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
}

// META_SETDIBTODEV's scan count; 0 stands for the whole bitmap.
std::uint32_t Scans(std::uint16_t count) {
    return count != 0 ? count : dib::kAllRows;
}

}  // namespace

// `n` counts from the bitmap header at `p`, not from the bits, and `bitsAt` is measured from the
// same place.
const char* ParseBitmap16(const std::uint8_t* p, std::uint32_t n, std::uint32_t bitsAt,
                          Bitmap16View* out) {
    if (n < 10 || n < bitsAt) return "bitmap header truncated";
    Bitmap16View v;
    v.width = GetS16(p + 2);
    v.height = GetS16(p + 4);
    v.widthBytes = Get16(p + 6);
    v.planes = p[8];
    v.bitsPixel = p[9];
    if (v.width <= 0 || v.height <= 0) return "bitmap size not positive";
    if (v.planes != 1) return "bitmap planes not 1";
    if (!ValidBitCount(v.bitsPixel)) return "bitmap bit count not valid";
    // Compared in bits, so that depths below 8 need no rounding: 10 pixels at 24 bits need 240
    // bits, so a row of 30 bytes passes and one of 29 is refused.
    if (std::uint32_t(v.widthBytes) * 8 < std::uint32_t(v.width) * v.bitsPixel) {
        return "bitmap row shorter than its width";
    }
    // The format sizes the bits from the width, in rows padded to 16 bits. Writers that set
    // WidthBytes to a 32-bit padded row still store 16-bit padded rows (libUEMF does), so the
    // declared row length is taken only when the bytes for it are really there.
    std::uint32_t wordRow = ((std::uint32_t(v.width) * v.bitsPixel + 15) >> 4) << 1;
    std::uint64_t bits = std::uint64_t(v.widthBytes) * std::uint64_t(v.height);
    if (!FitsIn(bitsAt, bits, n)) {
        // The second try only helps when the 16-bit padded row is shorter. Nine pixels at 8 bits
        // with a declared row of 12 give a word row of 10: three rows then need 30 bytes instead
        // of 36. Being below widthBytes, the new row length also fits its 16-bit field.
        if (wordRow >= v.widthBytes) return "bitmap bits past the record";
        v.widthBytes = std::uint16_t(wordRow);
        bits = std::uint64_t(wordRow) * std::uint64_t(v.height);
        if (!FitsIn(bitsAt, bits, n)) return "bitmap bits past the record";
    }
    v.bits = p + bitsAt;
    v.bitsBytes = std::uint32_t(bits);
    *out = v;
    return nullptr;
}

// A count of 0 is accepted and gives a view without points, so callers must not assume a first
// point.
const char* ParsePoly(Params in, PolyView* out) {
    if (in.n < 2) return "point count truncated";
    out->count = in.U16(0);
    if (!FitsIn(2, std::uint64_t(out->count) * 4, in.n)) return "points past the record";
    out->points = in.p + 2;
    return nullptr;
}

const char* ParsePolyPoly(Params in, PolyPolyView* out) {
    if (in.n < 2) return "polygon count truncated";
    std::uint16_t polys = in.U16(0);
    // The table of counts must lie inside the record before the loop below sums it.
    if (!FitsIn(2, std::uint64_t(polys) * 2, in.n)) return "point counts past the record";
    std::uint64_t total = 0;
    for (std::uint16_t i = 0; i < polys; ++i) total += in.U16(2 + 2u * i);
    std::uint64_t at = 2 + std::uint64_t(polys) * 2;
    // With two polygons of 3 and 4 points, the points start at byte 6 and take 28 bytes, so the
    // record needs 34. The product is taken in 64 bits because four times the largest possible
    // total does not fit in 32.
    if (!FitsIn(at, total * 4, in.n)) return "points past the record";
    out->polygons = polys;
    out->counts = in.p + 2;
    out->points = in.p + at;
    out->totalPoints = std::uint32_t(total);
    return nullptr;
}

// The position follows the padded string: with 5 characters, y is at byte 8 and x at byte 10.
// Options, rectangle and spacing are not written here, so they keep what the caller's view held;
// pass a fresh one.
const char* ParseTextOut(Params in, TextView* out) {
    if (in.n < 2) return "string length truncated";
    std::uint16_t len = in.U16(0);
    std::uint64_t at = 2 + std::uint64_t(Even(len));
    if (!FitsIn(at, 4, in.n)) return "string past the record";
    out->length = len;
    out->text = in.p + 2;
    out->y = in.S16(std::uint32_t(at));
    out->x = in.S16(std::uint32_t(at + 2));
    return nullptr;
}

const char* ParseExtTextOut(Params in, TextView* out) {
    if (in.n < 8) return "text fields truncated";
    out->y = in.S16(0);
    out->x = in.S16(2);
    out->length = in.U16(4);
    out->options = in.U16(6);
    std::uint32_t at = 8;
    // The rectangle takes up space in the record only when one of these options is set. Without
    // them the string starts at byte 8 and `rect` is left as it was.
    out->hasRect = (out->options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    if (out->hasRect) {
        if (in.n < 16) return "text rectangle past the record";
        for (int i = 0; i < 4; ++i) out->rect[i] = in.S16(8 + 2 * i);
        at = 16;
    }
    // Only the characters themselves are required, so a record that ends without the pad byte
    // still passes.
    if (!FitsIn(at, out->length, in.n)) return "string past the record";
    out->text = in.p + at;
    // Five characters after a rectangle start at byte 16, which puts the spacing at 22. Single
    // offsets then need a record of 32 bytes and pairs one of 42; an empty string gets no spacing
    // at all.
    std::uint64_t dxAt = at + std::uint64_t(Even(out->length));
    // The spacing array is optional: writers that leave it out end the record after the string.
    out->dx = FitsIn(dxAt, std::uint64_t(out->length) * 2, in.n) && out->length > 0 ? in.p + dxAt
                                                                                    : nullptr;
    // ETO_PDY: an x and a y offset per byte, when the record holds both.
    out->pairs = out->dx != nullptr && (out->options & ETO_PDY) != 0 &&
                 FitsIn(dxAt, std::uint64_t(out->length) * 4, in.n);
    return nullptr;
}

const char* ParseFont(Params in, FontView* out) {
    if (in.n < 18) return "font fields truncated";
    out->height = in.S16(0);
    out->width = in.S16(2);
    out->escapement = in.S16(4);
    out->orientation = in.S16(6);
    out->weight = in.S16(8);
    out->italic = in.p[10];
    out->underline = in.p[11];
    out->strikeOut = in.p[12];
    out->charSet = in.p[13];
    out->outPrecision = in.p[14];
    out->clipPrecision = in.p[15];
    out->quality = in.p[16];
    out->pitchAndFamily = in.p[17];
    out->face = in.p + 18;
    // The name may be cut short by the end of the record. A record of exactly 18 bytes gives a
    // limit of 0, so no byte of `face` is read.
    std::uint32_t max = in.n - 18 < 32 ? in.n - 18 : 32;
    std::uint32_t len = 0;
    while (len < max && out->face[len] != 0) ++len;
    // A name that fills all 32 bytes has no NUL, so readers of `face` must go by this length.
    out->faceBytes = len;
    return nullptr;
}

const char* ParsePalette(Params in, PaletteView* out) {
    if (in.n < 4) return "palette fields truncated";
    out->start = in.U16(0);
    out->count = in.U16(2);
    if (!FitsIn(4, std::uint64_t(out->count) * 4, in.n)) return "palette entries past the record";
    out->entries = in.p + 4;
    return nullptr;
}

// Walks the scans once to validate them and count their rectangles. ForEachRegionRect later takes
// the same steps without a length to check against, so it relies on what is checked here.
const char* ParseRegion(Params in, RegionView* out) {
    if (in.n < 22) return "region header truncated";
    out->scanCount = in.U16(10);
    for (int i = 0; i < 4; ++i) out->bounds[i] = in.S16(14 + 2 * i);
    std::uint32_t at = 22;
    std::uint32_t rects = 0;
    // Each scan takes at least 8 bytes, so the walk is bounded by the record, not by the count.
    for (std::uint16_t i = 0; i < out->scanCount; ++i) {
        // Eight bytes are an empty scan: count, top, bottom and the count repeated. They must be
        // there before the count is read.
        if (!FitsIn(at, 8, in.n)) return "region scans past the record";
        std::uint16_t count = in.U16(at);
        // Coordinates come as left and right pairs, one pair for each rectangle.
        if (count & 1) return "region scan with an odd coordinate count";
        if (!FitsIn(at, 8 + std::uint64_t(count) * 2, in.n)) return "region scan past the record";
        // The repeated count follows the coordinates. For a count of 4 it lies 14 bytes into the
        // scan, which is 16 bytes long and holds two rectangles.
        if (in.U16(at + 6 + 2u * count) != count) return "region scan counts disagree";
        rects += count / 2;
        at += 8 + 2u * count;
    }
    out->scans = in.p + 22;
    out->scanBytes = at - 22;
    out->rectCount = rects;
    return nullptr;
}

const char* ParseEscape(Params in, EscapeView* out) {
    if (in.n < 4) return "escape fields truncated";
    out->function = in.U16(0);
    out->count = in.U16(2);
    // The count is in bytes; a record longer than its data is accepted.
    if (!FitsIn(4, out->count, in.n)) return "escape data past the record";
    out->data = in.p + 4;
    return nullptr;
}

const char* ParseBlt(std::uint16_t function, Params in, BltView* out) {
    BltView v;
    // The forms without a bitmap are exactly (function >> 8) parameter words long.
    bool noSource = in.n == std::uint32_t(function >> 8) * 2u;
    switch (function) {
        case META_BITBLT:
        case META_DIBBITBLT: {
            if (in.n < 16) return "blit fields truncated";
            v.rop = in.U32(0);
            v.ySrc = in.S16(4);
            v.xSrc = in.S16(6);
            // Without a bitmap an unused word at byte 8 pushes the destination back by two. That
            // form is 18 bytes long, so the last field, at 16, still fits although only 16 bytes
            // were checked above.
            std::uint32_t at = noSource ? 10 : 8;
            v.hDst = in.S16(at);
            v.wDst = in.S16(at + 2);
            v.yDst = in.S16(at + 4);
            v.xDst = in.S16(at + 6);
            v.wSrc = v.wDst;
            v.hSrc = v.hDst;
            if (!noSource) {
                const char* why = function == META_DIBBITBLT
                                      ? dib::ReadPacked(in.p + 16, in.n - 16, DIB_RGB_COLORS,
                                                        dib::kAllRows, &v.dib)
                                      : ParseBitmap16(in.p + 16, in.n - 16, 10, &v.bitmap);
                if (why) return why;
                // Set only once the bitmap has been read; the form without one leaves None, which
                // tells callers that `dib` and `bitmap` are empty.
                v.source =
                    function == META_DIBBITBLT ? BltView::Source::Dib : BltView::Source::Bitmap16;
            }
            break;
        }
        case META_STRETCHBLT:
        case META_DIBSTRETCHBLT: {
            if (in.n < 20) return "blit fields truncated";
            v.rop = in.U32(0);
            v.hSrc = in.S16(4);
            v.wSrc = in.S16(6);
            v.ySrc = in.S16(8);
            v.xSrc = in.S16(10);
            // The same shift as in the plain blits: the form without a bitmap has 22 bytes, and
            // its destination fields run from 14 to the end.
            std::uint32_t at = noSource ? 14 : 12;
            v.hDst = in.S16(at);
            v.wDst = in.S16(at + 2);
            v.yDst = in.S16(at + 4);
            v.xDst = in.S16(at + 6);
            if (!noSource) {
                const char* why = function == META_DIBSTRETCHBLT
                                      ? dib::ReadPacked(in.p + 20, in.n - 20, DIB_RGB_COLORS,
                                                        dib::kAllRows, &v.dib)
                                      : ParseBitmap16(in.p + 20, in.n - 20, 10, &v.bitmap);
                if (why) return why;
                v.source = function == META_DIBSTRETCHBLT ? BltView::Source::Dib
                                                          : BltView::Source::Bitmap16;
            }
            break;
        }
        case META_STRETCHDIB: {
            // `noSource` plays no part in this case: the record must carry a DIB, and ReadPacked
            // decides whether the bytes after the fields are one.
            if (in.n < 22) return "blit fields truncated";
            v.rop = in.U32(0);
            v.usage = in.U16(4);
            v.hSrc = in.S16(6);
            v.wSrc = in.S16(8);
            v.ySrc = in.S16(10);
            v.xSrc = in.S16(12);
            v.hDst = in.S16(14);
            v.wDst = in.S16(16);
            v.yDst = in.S16(18);
            v.xDst = in.S16(20);
            // Only DIB_RGB_COLORS (0) and DIB_PAL_COLORS (1) pass; the check comes first because
            // ReadPacked reads the DIB by this value.
            if (v.usage > DIB_PAL_COLORS) return "bitmap colour usage not known";
            if (const char* why =
                    dib::ReadPacked(in.p + 22, in.n - 22, v.usage, dib::kAllRows, &v.dib))
                return why;
            v.source = BltView::Source::Dib;
            break;
        }
        case META_SETDIBTODEV: {
            // This record has no raster operation, so `rop` keeps its 0 and says nothing about how
            // to draw.
            if (in.n < 18) return "blit fields truncated";
            v.usage = in.U16(0);
            v.scanCount = in.U16(2);
            v.startScan = in.U16(4);
            v.ySrc = in.S16(6);
            v.xSrc = in.S16(8);
            v.hDst = in.S16(10);
            v.wDst = in.S16(12);
            v.yDst = in.S16(14);
            v.xDst = in.S16(16);
            v.wSrc = v.wDst;
            v.hSrc = v.hDst;
            if (v.usage > DIB_PAL_COLORS) return "bitmap colour usage not known";
            if (v.scanCount == 0) return "bitmap scan count zero";
            // The other DIB blits ask for all rows; this one passes its own scan count, as the
            // record may hold only a band of the bitmap.
            if (const char* why =
                    dib::ReadPacked(in.p + 18, in.n - 18, v.usage, Scans(v.scanCount), &v.dib)) {
                return why;
            }
            v.source = BltView::Source::Dib;
            break;
        }
        default:
            return "not a blit record";
    }
    *out = v;
    return nullptr;
}

const char* ParsePatternBrush(std::uint16_t function, Params in, PatternBrushView* out) {
    PatternBrushView v;
    // Any other function is read as the DIB form, so the caller must pass only pattern brush
    // records.
    if (function == META_CREATEPATTERNBRUSH) {
        // A Bitmap16 header with its (meaningless) bits pointer, 18 reserved bytes, the bits.
        if (in.n < 32) return "pattern brush fields truncated";
        // The whole record goes in, not a slice after the header, because the offset of 32 counts
        // from the header. `style` and `usage` stay 0 in this form.
        if (const char* why = ParseBitmap16(in.p, in.n, 32, &v.bitmap)) return why;
        v.isBitmap16 = true;
    } else {
        if (in.n < 4) return "pattern brush fields truncated";
        v.style = in.U16(0);
        v.usage = in.U16(2);
        // A BS_PATTERN brush ignores the colour usage: its table holds RGB colours.
        std::uint32_t usage = v.style == BS_PATTERN ? DIB_RGB_COLORS : v.usage;
        if (usage > DIB_PAL_COLORS) return "bitmap colour usage not known";
        if (const char* why = dib::ReadPacked(in.p + 4, in.n - 4, usage, dib::kAllRows, &v.dib))
            return why;
        // Keeps the usage that the DIB was read with, not the one in the record: a BS_PATTERN
        // brush that says 7 passes and comes out as DIB_RGB_COLORS.
        v.usage = std::uint16_t(usage);
    }
    *out = v;
    return nullptr;
}

}  // namespace kavo::wmf
