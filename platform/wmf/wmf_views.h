// Typed, bounds-checked views of WMF record parameters. Each Parse* function reads one record
// shape from its parameter bytes and answers null when every field it yields lies inside them,
// or a static reason. A view never points outside the bytes it was parsed from.
#pragma once

#include <cstdint>

#include "platform/dib/dib.h"
#include "platform/engine/bytes.h"

namespace kavo::wmf {

// Parameter access by byte offset; callers check offsets first (the Parse* functions do).
struct Params {
    const std::uint8_t* p;
    std::uint32_t n;
    std::int16_t S16(std::uint32_t at) const { return engine::GetS16(p + at); }
    std::uint16_t U16(std::uint32_t at) const { return engine::Get16(p + at); }
    std::uint32_t U32(std::uint32_t at) const { return engine::Get32(p + at); }
};

// A device-independent bitmap: header and colour table (`bmi`), then the bits, packed one after
// the other in the record and read by the DIB rules of platform/dib.
using DibView = dib::Dib;

// The old device-dependent bitmap (Bitmap16): rows of widthBytes, top row first.
struct Bitmap16View {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t widthBytes = 0;
    std::uint8_t planes = 0;
    std::uint8_t bitsPixel = 0;
    const std::uint8_t* bits = nullptr;
    std::uint32_t bitsBytes = 0;
};
// `bitsAt`: where the bits begin; 10 in blit records, 32 in META_CREATEPATTERNBRUSH (after the
// header's bits pointer and 18 reserved bytes).
const char* ParseBitmap16(const std::uint8_t* p, std::uint32_t n, std::uint32_t bitsAt,
                          Bitmap16View* out);

struct PolyView {
    std::uint16_t count = 0;
    const std::uint8_t* points = nullptr;  // count x (x, y) 16-bit
};
const char* ParsePoly(Params in, PolyView* out);

struct PolyPolyView {
    std::uint16_t polygons = 0;
    const std::uint8_t* counts = nullptr;  // polygons x 16-bit
    const std::uint8_t* points = nullptr;
    std::uint32_t totalPoints = 0;
};
const char* ParsePolyPoly(Params in, PolyPolyView* out);

struct TextView {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t length = 0;
    const std::uint8_t* text = nullptr;
    std::uint16_t options = 0;
    bool hasRect = false;
    std::int16_t rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    const std::uint8_t* dx = nullptr;     // length x 16-bit, or null
    bool pairs = false;                   // ETO_PDY: dx holds length x and y pairs
};
const char* ParseTextOut(Params in, TextView* out);
const char* ParseExtTextOut(Params in, TextView* out);

struct FontView {
    std::int16_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    std::uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    const std::uint8_t* face = nullptr;
    std::uint32_t faceBytes = 0;  // up to the first NUL, at most 32
};
const char* ParseFont(Params in, FontView* out);

struct PaletteView {
    std::uint16_t start = 0;
    std::uint16_t count = 0;
    const std::uint8_t* entries = nullptr;  // count x 4 bytes
};
const char* ParsePalette(Params in, PaletteView* out);

struct RegionView {
    std::int16_t bounds[4] = {0, 0, 0, 0};
    std::uint16_t scanCount = 0;
    const std::uint8_t* scans = nullptr;
    std::uint32_t scanBytes = 0;
    std::uint32_t rectCount = 0;  // rectangles that the scans describe
};
const char* ParseRegion(Params in, RegionView* out);
// Calls fn(left, top, right, bottom) for each rectangle of a parsed region.
template <class Fn>
void ForEachRegionRect(const RegionView& r, Fn fn) {
    const std::uint8_t* s = r.scans;
    for (std::uint16_t i = 0; i < r.scanCount; ++i) {
        std::uint16_t count = engine::Get16(s);
        std::int16_t top = engine::GetS16(s + 2), bottom = engine::GetS16(s + 4);
        for (std::uint16_t k = 0; k + 1 < count; k += 2) {
            fn(engine::GetS16(s + 6 + 2 * k), top, engine::GetS16(s + 8 + 2 * k), bottom);
        }
        s += 8 + 2u * count;
    }
}

struct EscapeView {
    std::uint16_t function = 0;
    std::uint16_t count = 0;
    const std::uint8_t* data = nullptr;
};
const char* ParseEscape(Params in, EscapeView* out);

// Every blit and DIB record: META_BITBLT, META_STRETCHBLT, META_DIBBITBLT, META_DIBSTRETCHBLT,
// META_STRETCHDIB, META_SETDIBTODEV. Sizes that a form does not carry are copied from the
// destination (a BITBLT's source is as large as its destination).
struct BltView {
    std::uint32_t rop = 0;
    std::uint16_t usage = 0;
    std::int16_t xDst = 0, yDst = 0, wDst = 0, hDst = 0;
    std::int16_t xSrc = 0, ySrc = 0, wSrc = 0, hSrc = 0;
    std::uint16_t startScan = 0, scanCount = 0;  // META_SETDIBTODEV
    enum class Source { None, Dib, Bitmap16 } source = Source::None;
    DibView dib;
    Bitmap16View bitmap;
};
const char* ParseBlt(std::uint16_t function, Params in, BltView* out);

struct PatternBrushView {
    std::uint16_t style = 0;
    std::uint16_t usage = 0;
    bool isBitmap16 = false;
    DibView dib;
    Bitmap16View bitmap;
};
const char* ParsePatternBrush(std::uint16_t function, Params in, PatternBrushView* out);

}  // namespace kavo::wmf
