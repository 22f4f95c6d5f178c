#include "platform/wmf/wmf_player.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/emf/emf_records.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/geometry.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"
#include "platform/text/font_metrics.h"
#include "platform/wmf/wmf_catalogue.h"
#include "platform/wmf/wmf_codepage.h"
#include "platform/wmf/wmf_reader.h"
#include "platform/wmf/wmf_views.h"

namespace kavo::wmf {
namespace {

using engine::Device;
using engine::FitsIn;
using engine::Get16;
using engine::Get32;
using engine::GetS16;

constexpr std::uint32_t kEmptyBounds[4] = {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
constexpr std::uint32_t kRdhRectangles = 1;

// One EMF record at a time, built in a buffer that is reused for the whole playback.
class RecordOut {
  public:
    explicit RecordOut(Device& device) : device_(device), b_(4096) {}

    void Begin(std::uint32_t type) {
        n_ = 0;
        U32(type);
        U32(0);
    }
    void U32(std::uint32_t v) {
        Room(4);
        engine::Put32(b_.data() + n_, v);
        n_ += 4;
    }
    void S32(std::int32_t v) { U32(std::uint32_t(v)); }
    void U16(std::uint16_t v) {
        Room(2);
        engine::Put16(b_.data() + n_, v);
        n_ += 2;
    }
    void F32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Bounds() { Append(kEmptyBounds, 16); }
    void Append(const void* p, std::size_t n) {
        Room(n);
        if (n) std::memcpy(b_.data() + n_, p, n);
        n_ += n;
    }
    void Zeros(std::size_t n) {
        Room(n);
        std::memset(b_.data() + n_, 0, n);
        n_ += n;
    }
    std::size_t Size() const { return n_; }
    void Patch32(std::size_t at, std::uint32_t v) { engine::Put32(b_.data() + at, v); }
    // A device takes only records that pass the EMF catalogue's check (the Device contract). A
    // WMF record can carry what an EMF record may not (a bitmap past the engine's limits, a
    // header the EMF checks refuse); such a record is dropped here rather than written broken.
    void Emit() {
        Zeros((4 - n_ % 4) % 4);
        Patch32(4, std::uint32_t(n_));
        if (emf::CheckRecord(b_.data(), std::uint32_t(n_), emf::CheckContext{})) return;
        emitted_ += n_;
        device_.Emit(b_.data(), std::uint32_t(n_));
    }
    std::uint64_t Emitted() const { return emitted_; }

    // A record of fixed layout (a type and a few 32-bit fields, no field that addresses other
    // data), written straight to the device. Its size is right by construction, and for these
    // records the catalogue's check looks at the size alone, so it is not repeated.
    template <class... Words>
    void Fixed(std::uint32_t type, Words... words) {
        constexpr std::uint32_t size = 8 + 4 * sizeof...(Words);
        std::uint8_t r[size];
        engine::Put32(r, type);
        engine::Put32(r + 4, size);
        std::uint8_t* p = r + 8;
        ((engine::Put32(p, std::uint32_t(words)), p += 4), ...);
        assert(emf::CheckRecord(r, size, emf::CheckContext{}) == nullptr);
        emitted_ += size;
        device_.Emit(r, size);
    }
    // The same for a record whose first field is an object index. An index the device gave
    // (1 up to the largest table) always passes the catalogue; stock objects and the table's
    // very last index take the full check.
    template <class... Words>
    void WithObject(std::uint32_t type, std::uint32_t index, Words... words) {
        if (index - 1 < engine::limits::kMaxObjects - 1) return Fixed(type, index, words...);
        Begin(type);
        U32(index);
        (U32(std::uint32_t(words)), ...);
        Emit();
    }

  private:
    void Room(std::size_t n) {
        if (n_ + n > b_.size()) [[unlikely]]
            Grow(n);
    }
    [[gnu::noinline]] void Grow(std::size_t n) { b_.resize(std::max(b_.size() * 2, n_ + n)); }

    Device& device_;
    std::vector<std::uint8_t> b_;  // grows to the largest record, never shrinks
    std::size_t n_ = 0;
    std::uint64_t emitted_ = 0;
};

// Half away from zero, as std::lround, without its library call: this runs for every character.
// Below 2^52 the fraction is exact; beyond (and NaN) the library answers.
long RoundHalfAway(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::lround(v);
    const auto t = static_cast<long>(v);
    const double f = v - double(t);
    return t + (f >= 0.5) - (f <= -0.5);
}

struct Slot {
    enum class Kind : std::uint8_t { Free, Empty, Pen, Brush, Font, Palette, Region };
    Kind kind = Kind::Free;
    std::uint8_t charset = 0;   // fonts
    bool symbol = false;        // fonts: a symbol font (its text goes to the private use area)
    text::FontMetrics metrics;  // fonts
    std::uint32_t device = 0;   // the device's index; 0 when the device had no room
    RegionView region;          // regions: points into the metafile's bytes
};

// Whether a face name is the Symbol font's (which programs select with the ANSI character set
// as often as with its own).
bool IsSymbolFace(const std::uint8_t* face, std::uint32_t bytes) {
    static constexpr char kSymbol[] = "symbol";
    if (bytes != sizeof kSymbol - 1) return false;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        if (std::tolower(face[i]) != kSymbol[i]) return false;
    }
    return true;
}

// A symbol font's glyphs stand at U+F020 to U+F0FF of its Unicode map, where the platform puts
// its text. The digits, the space and the punctuation whose glyph there is the character of the
// same code keep their code: a reader without the font draws them right from another one, and
// the private-use code would draw nothing.
std::uint16_t SymbolFontCharacter(std::uint8_t b) {
    static constexpr char kSame[] = " !#%&()+,-./0123456789:;<=>?[]_{|}";
    if (b != 0 && std::memchr(kSame, b, sizeof kSame - 1) != nullptr) return b;
    return std::uint16_t(0xF000 | b);
}

class Player {
  public:
    Player(const std::uint8_t* data, std::size_t size, Device& device)
        : data_(data), size_(size), device_(device), out_(device) {}

    enum class Frames { CheckFirst, Checked, CheckWhilePlaying };
    bool Run(Frames frames);

  private:
    void Play(const WmfRecord& r);

    // Object table.
    Slot* Live(std::uint16_t index, Slot::Kind kind);
    Slot* NewSlot();
    void Create(const WmfRecord& r);
    void Select(std::uint16_t index);
    void Delete(std::uint16_t index);
    void Restore();

    // Records of one shape.
    void Value(std::uint32_t type, std::uint32_t v);
    void Pair(std::uint32_t type, std::int32_t a, std::int32_t b);
    void Box(std::uint32_t type, Params in, std::uint32_t at);
    void ArcLike(std::uint32_t type, Params in);
    void Poly(std::uint32_t type, Params in);
    void PolyPoly(Params in);
    void Text(const TextView& t);
    void Blt(WORD function, Params in);
    void Regionish(WORD function, Params in);
    void Palette(Params in);
    void Escape(Params in);
    void RegionData(const RegionView& region);
    void Bitmap16ToDib(const Bitmap16View& bm);
    void OffsetOrigin(bool window, Params in);

    const std::uint8_t* data_;
    std::size_t size_;
    Device& device_;
    RecordOut out_;
    std::vector<Slot> slots_;
    std::size_t lowestFree_ = 0;
    int font_ = -1;     // selected font slot
    int palette_ = -1;  // selected palette slot
    // SetTextJustification: extra logical units spread over the break characters of the text
    // drawn after it. Kept here and applied to the advances the conversion writes: libUEMF (and
    // so Inkscape) refuses a whole EMF that carries EMR_SETTEXTJUSTIFICATION.
    std::int32_t justifyExtra_ = 0, justifyBreaks_ = 0;
    // SetTextCharacterExtra: logical units added to every character's advance, the same way.
    std::int32_t charExtra_ = 0;
    // Scratch space reused across records.
    std::vector<std::uint16_t> text_;
    std::vector<std::uint8_t> units_;
    std::vector<std::uint8_t> dib_;
    std::vector<std::int32_t> rects_;
};

Slot* Player::Live(std::uint16_t index, Slot::Kind kind) {
    if (index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    return s.kind == kind ? &s : nullptr;
}

Slot* Player::NewSlot() {
    while (lowestFree_ < slots_.size() && slots_[lowestFree_].kind != Slot::Kind::Free) {
        ++lowestFree_;
    }
    if (lowestFree_ == slots_.size()) {
        if (slots_.size() >= engine::limits::kMaxObjects) return nullptr;
        slots_.emplace_back();
    }
    Slot* s = &slots_[lowestFree_];
    *s = Slot{};
    s->kind = Slot::Kind::Empty;
    return s;
}

void Player::Value(std::uint32_t type, std::uint32_t v) {
    out_.Fixed(type, v);
}

void Player::Pair(std::uint32_t type, std::int32_t a, std::int32_t b) {
    out_.Fixed(type, a, b);
}

// META_RECTANGLE and its kin give (bottom, right, top, left) at `at`. The platform draws them
// without their right and bottom edges, and records the EMF box inclusive of both, one unit in.
void Player::Box(std::uint32_t type, Params in, std::uint32_t at) {
    std::int32_t b = in.S16(at), r = in.S16(at + 2), t = in.S16(at + 4), l = in.S16(at + 6);
    if (r > l) --r;
    if (b > t) --b;
    if (type == EMR_ROUNDRECT) {
        out_.Fixed(type, l, t, r, b, in.S16(2), in.S16(0));  // then the corner's width, height
    } else {
        out_.Fixed(type, l, t, r, b);
    }
}

void Player::ArcLike(std::uint32_t type, Params in) {
    std::int32_t ye = in.S16(0), xe = in.S16(2), ys = in.S16(4), xs = in.S16(6);
    std::int32_t b = in.S16(8), r = in.S16(10), t = in.S16(12), l = in.S16(14);
    if (r > l) --r;
    if (b > t) --b;
    out_.Fixed(type, l, t, r, b, xs, ys, xe, ye);
}

void Player::Poly(std::uint32_t type, Params in) {
    PolyView v;
    if (ParsePoly(in, &v) || v.count == 0) return;
    out_.Begin(type);
    out_.Bounds();
    out_.U32(v.count);
    out_.Append(v.points, std::size_t(v.count) * 4);  // POINTS, as EMR_POLYGON16 stores them
    out_.Emit();
}

void Player::PolyPoly(Params in) {
    PolyPolyView v;
    if (ParsePolyPoly(in, &v) || v.polygons == 0 || v.totalPoints == 0) return;
    out_.Begin(EMR_POLYPOLYGON16);
    out_.Bounds();
    out_.U32(v.polygons);
    out_.U32(v.totalPoints);
    for (std::uint16_t i = 0; i < v.polygons; ++i) out_.U32(Get16(v.counts + 2u * i));
    out_.Append(v.points, std::size_t(v.totalPoints) * 4);
    out_.Emit();
}

void Player::Text(const TextView& t) {
    if (t.length == 0 && !(t.hasRect && (t.options & 0x0002))) return;  // nothing to draw
    std::uint8_t charset = font_ >= 0 ? slots_[font_].charset : 1;      // DEFAULT_CHARSET
    text_.clear();
    units_.clear();
    if (font_ >= 0 && slots_[font_].symbol) {
        for (std::uint16_t i = 0; i < t.length; ++i) {
            text_.push_back(SymbolFontCharacter(t.text[i]));
            units_.push_back(1);
        }
    } else {
        DecodeText(CodePageOfCharset(charset), t.text, t.length, &text_, &units_);
    }
    std::uint32_t n = std::uint32_t(text_.size());
    std::uint32_t stringBytes = (n * 2 + 3) & ~3u;
    out_.Begin(EMR_EXTTEXTOUTW);
    out_.Bounds();
    out_.U32(GM_COMPATIBLE);
    out_.F32(0);  // exScale, eyScale: unused in the compatible graphics mode
    out_.F32(0);
    out_.S32(t.x);
    out_.S32(t.y);
    out_.U32(n);
    out_.U32(n ? 76 : 0);
    // ETO_PDY stays when the record holds its x and y pairs; without them the advances are
    // plain ones.
    const bool pairs = t.dx != nullptr && t.pairs;
    out_.U32(pairs ? t.options : t.options & ~std::uint32_t{0x2000});
    if (t.hasRect) {
        for (int i = 0; i < 4; ++i) out_.S32(t.rect[i]);
    } else {
        out_.Zeros(16);
    }
    out_.U32(n ? 76 + stringBytes : 0);
    out_.Append(text_.data(), std::size_t(n) * 2);
    out_.Zeros(stringBytes - n * 2);
    if (n && !t.dx) {
        // The advances of the face the text is drawn with, rounded so that their running sum
        // stays on the exact positions.
        const text::FontMetrics m = font_ >= 0 ? slots_[font_].metrics : text::FontMetrics{};
        double pos = 0;
        std::int32_t placed = 0;
        // The justification's extra space, a share of it at each break character (the first
        // ones take the remainder), as many of them as it names.
        const std::int32_t breaks = justifyExtra_ != 0 ? std::max(justifyBreaks_, 0) : 0;
        std::int32_t breaksSeen = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint16_t c = text_[i];
            if (c == 0x20 && breaksSeen < breaks) {
                pos += justifyExtra_ / breaks + (breaksSeen < justifyExtra_ % breaks ? 1 : 0);
                ++breaksSeen;
            }
            pos += units_[i] == 0   ? 0       // the second half of a surrogate pair
                   : units_[i] == 2 ? m.Em()  // double-byte: a full em
                                    : m.Advance(c);
            pos += charExtra_;
            std::int32_t next = std::int32_t(RoundHalfAway(pos));
            out_.S32(next - placed);
            placed = next;
        }
    }
    if (t.dx && n) {
        // WMF spacing is per byte; a character made of two bytes advances by both.
        const std::uint32_t stride = pairs ? 4 : 2;
        std::uint32_t byte = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::int32_t advance = 0, rise = 0;
            for (std::uint8_t k = 0; k < units_[i] && byte < t.length; ++k, ++byte) {
                advance += GetS16(t.dx + stride * byte);
                if (pairs) rise += GetS16(t.dx + stride * byte + 2);
            }
            out_.S32(advance);
            if (pairs) out_.S32(rise);
        }
    }
    out_.Emit();
}

// The old device-dependent bitmaps become top-down DIBs of the same depth. Their colours were
// the device's: black and white for one bit, the standard 16 colours for four, a grey ramp for
// eight (no palette survives in the file).
void Player::Bitmap16ToDib(const Bitmap16View& bm) {
    static constexpr std::uint8_t kVga[16][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    std::uint32_t stride = ((std::uint32_t(bm.width) * bm.bitsPixel + 31) / 32) * 4;
    std::uint32_t entries = bm.bitsPixel <= 8 ? (1u << bm.bitsPixel) : 0;
    dib_.clear();
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) dib_.push_back(std::uint8_t(v >> (8 * i)));
    };
    u32(40);
    u32(std::uint32_t(bm.width));
    u32(std::uint32_t(-std::int32_t(bm.height)));
    dib_.push_back(1);
    dib_.push_back(0);
    dib_.push_back(bm.bitsPixel);
    dib_.push_back(0);
    u32(BI_RGB);
    u32(stride * std::uint32_t(bm.height));
    u32(0);
    u32(0);
    u32(entries);
    u32(0);
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint8_t rgb[3];
        if (entries == 2) {
            rgb[0] = rgb[1] = rgb[2] = i ? 255 : 0;
        } else if (entries == 16) {
            std::memcpy(rgb, kVga[i], 3);
        } else {
            rgb[0] = rgb[1] = rgb[2] = std::uint8_t(i);
        }
        dib_.insert(dib_.end(), {rgb[2], rgb[1], rgb[0], 0});
    }
    std::uint32_t copy = std::min<std::uint32_t>(stride, bm.widthBytes);
    for (std::int32_t y = 0; y < bm.height; ++y) {
        const std::uint8_t* row = bm.bits + std::size_t(y) * bm.widthBytes;
        dib_.insert(dib_.end(), row, row + copy);
        dib_.resize(dib_.size() + (stride - copy), 0);
    }
}

void Player::Blt(WORD function, Params in) {
    BltView v;
    if (ParseBlt(function, in, &v)) return;
    const std::uint8_t* bmi = v.dib.bmi;
    std::uint32_t bmiBytes = v.dib.bmiBytes;
    const std::uint8_t* bits = v.dib.bits;
    std::uint32_t bitsBytes = v.dib.bitsBytes;
    if (v.source == BltView::Source::Bitmap16) {
        Bitmap16ToDib(v.bitmap);
        std::uint32_t entries = v.bitmap.bitsPixel <= 8 ? (1u << v.bitmap.bitsPixel) : 0;
        bmi = dib_.data();
        bmiBytes = 40 + 4 * entries;
        bits = dib_.data() + bmiBytes;
        bitsBytes = std::uint32_t(dib_.size()) - bmiBytes;
    }
    if (v.source == BltView::Source::None) {
        // No source: a pattern blit of the destination rectangle.
        out_.Begin(EMR_BITBLT);
        out_.Bounds();
        out_.S32(v.xDst);
        out_.S32(v.yDst);
        out_.S32(v.wDst);
        out_.S32(v.hDst);
        out_.U32(v.rop);
        out_.S32(0);
        out_.S32(0);
        out_.F32(1);
        out_.F32(0);
        out_.F32(0);
        out_.F32(1);
        out_.F32(0);
        out_.F32(0);
        out_.U32(0);  // crBkColorSrc
        out_.U32(0);  // iUsageSrc
        out_.Zeros(16);
        out_.Emit();
        return;
    }
    std::uint32_t bmiAt = function == META_SETDIBTODEV ? 76 : 80;
    std::uint32_t bmiPadded = (bmiBytes + 3) & ~3u;
    std::uint32_t bitsAt = bmiAt + bmiPadded;
    if (function == META_SETDIBTODEV) {
        out_.Begin(EMR_SETDIBITSTODEVICE);
        out_.Bounds();
        out_.S32(v.xDst);
        out_.S32(v.yDst);
        out_.S32(v.xSrc);
        out_.S32(v.ySrc);
        out_.S32(v.wDst);
        out_.S32(v.hDst);
        out_.U32(bmiAt);
        out_.U32(bmiBytes);
        out_.U32(bitsAt);
        out_.U32(bitsBytes);
        out_.U32(v.usage);
        out_.U32(v.startScan);
        out_.U32(v.scanCount);
    } else {
        out_.Begin(EMR_STRETCHDIBITS);
        out_.Bounds();
        out_.S32(v.xDst);
        out_.S32(v.yDst);
        out_.S32(v.xSrc);
        out_.S32(v.ySrc);
        out_.S32(v.wSrc);
        out_.S32(v.hSrc);
        out_.U32(bmiAt);
        out_.U32(bmiBytes);
        out_.U32(bitsAt);
        out_.U32(bitsBytes);
        out_.U32(v.usage);
        out_.U32(v.rop);
        out_.S32(v.wDst);
        out_.S32(v.hDst);
    }
    out_.Append(bmi, bmiBytes);
    out_.Zeros(bmiPadded - bmiBytes);
    out_.Append(bits, bitsBytes);
    out_.Emit();
}

// The region's rectangles go into EMF region data unchanged. That is what both uses need: the
// EMF records that paint a region (EMR_FILLRGN, EMR_FRAMERGN, EMR_INVERTRGN, EMR_PAINTRGN) take
// it in logical units, as the WMF records do; a clip region is in device units in both formats,
// and the platform's WMF playback selects the region as the file gives it, without mapping it.
void Player::RegionData(const RegionView& region) {
    rects_.clear();
    std::int32_t l = 0, t = 0, r = 0, b = 0;
    ForEachRegionRect(region, [&](int rl, int rt, int rr, int rb) {
        if (rr <= rl || rb <= rt) return;
        if (rects_.empty()) {
            l = rl, t = rt, r = rr, b = rb;
        } else {
            l = std::min(l, rl), t = std::min(t, rt), r = std::max(r, rr), b = std::max(b, rb);
        }
        rects_.insert(rects_.end(), {rl, rt, rr, rb});
    });
    std::uint32_t count = std::uint32_t(rects_.size() / 4);
    out_.U32(32);
    out_.U32(kRdhRectangles);
    out_.U32(count);
    out_.U32(count * 16);
    out_.S32(l);
    out_.S32(t);
    out_.S32(r);
    out_.S32(b);
    out_.Append(rects_.data(), rects_.size() * 4);
}

// The parameters come in the reverse order of the drawing call's arguments, as in every WMF
// record: META_FILLREGION is (brush, region) and META_FRAMEREGION (height, width, brush,
// region), which is how the platform's playback reads them.
void Player::Regionish(WORD function, Params in) {
    std::uint32_t regionAt = function == META_FILLREGION ? 2 : function == META_FRAMEREGION ? 6 : 0;
    std::uint32_t brushAt = function == META_FRAMEREGION ? 4 : 0;
    Slot* rgn = Live(in.U16(regionAt), Slot::Kind::Region);
    if (!rgn) return;  // a missing region: the record is skipped
    std::uint32_t rectCount = rgn->region.rectCount;
    switch (function) {
        case META_SELECTCLIPREGION:
        case META_SELECTOBJECT: {
            out_.Begin(EMR_EXTSELECTCLIPRGN);
            out_.U32(0);  // cbRgnData, patched below
            out_.U32(RGN_COPY);
            std::size_t at = out_.Size();
            RegionData(rgn->region);
            out_.Patch32(8, std::uint32_t(out_.Size() - at));
            out_.Emit();
            return;
        }
        case META_FILLREGION:
        case META_FRAMEREGION: {
            Slot* brush = Live(in.U16(brushAt), Slot::Kind::Brush);
            if (!brush || !brush->device || rectCount == 0) return;
            out_.Begin(function == META_FILLREGION ? EMR_FILLRGN : EMR_FRAMERGN);
            out_.Bounds();
            out_.U32(0);
            out_.U32(brush->device);
            if (function == META_FRAMEREGION) {
                out_.S32(in.S16(2));  // width
                out_.S32(in.S16(0));  // height
            }
            std::size_t at = out_.Size();
            RegionData(rgn->region);
            out_.Patch32(24, std::uint32_t(out_.Size() - at));
            out_.Emit();
            return;
        }
        case META_INVERTREGION:
        case META_PAINTREGION: {
            if (rectCount == 0) return;
            out_.Begin(function == META_INVERTREGION ? EMR_INVERTRGN : EMR_PAINTRGN);
            out_.Bounds();
            out_.U32(0);
            std::size_t at = out_.Size();
            RegionData(rgn->region);
            out_.Patch32(24, std::uint32_t(out_.Size() - at));
            out_.Emit();
            return;
        }
        default:
            return;
    }
}

void Player::Palette(Params in) {
    PaletteView v;
    if (ParsePalette(in, &v)) return;
    if (palette_ < 0) return;  // the default palette cannot be changed
    const Slot& pal = slots_[palette_];
    if (!pal.device) return;
    out_.Begin(EMR_SETPALETTEENTRIES);
    out_.U32(pal.device);
    out_.U32(v.start);
    out_.U32(v.count);
    out_.Append(v.entries, std::size_t(v.count) * 4);
    out_.Emit();
}

void Player::Escape(Params in) {
    EscapeView v;
    if (ParseEscape(in, &v)) return;
    // The embedded enhanced metafile is the conversion's business (it is given back whole or
    // not at all); other comments travel as EMF comments. Device escapes mean nothing in a
    // picture and are dropped.
    if (v.function != MFCOMMENT || v.count == 0) return;
    if (v.count >= 4 && Get32(v.data) == WMFC_SIGNATURE) return;
    out_.Begin(EMR_GDICOMMENT);
    out_.U32(v.count);
    out_.Append(v.data, v.count);
    out_.Emit();
}

void Player::OffsetOrigin(bool window, Params in) {
    const engine::DcState& s = device_.State();
    POINTL org = window ? s.WindowOrg() : s.ViewportOrg();
    std::int64_t x = std::int64_t(org.x) + in.S16(2), y = std::int64_t(org.y) + in.S16(0);
    Pair(window ? EMR_SETWINDOWORGEX : EMR_SETVIEWPORTORGEX,
         std::int32_t(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
         std::int32_t(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX)));
}

void Player::Create(const WmfRecord& r) {
    Slot* s = NewSlot();
    if (!s) return;  // 65535 live objects: the object is dropped
    Params in{r.params, r.paramBytes};
    const RecordInfo* info = FindRecord(r.function);
    if (r.paramBytes < info->minParamBytes) return;  // the slot stays taken and empty
    switch (r.function) {
        case META_CREATEPENINDIRECT: {
            std::uint32_t index = device_.AllocObjectIndex();
            s->kind = Slot::Kind::Pen;
            s->device = index;
            if (!index) return;
            out_.WithObject(EMR_CREATEPEN, index, in.U16(0), in.S16(2), 0, in.U32(6));
            return;
        }
        case META_CREATEBRUSHINDIRECT: {
            std::uint32_t index = device_.AllocObjectIndex();
            s->kind = Slot::Kind::Brush;
            s->device = index;
            if (!index) return;
            std::uint16_t style = in.U16(0);
            // Only solid, hollow and hatched brushes can be described by a LOGBRUSH; the
            // pattern styles need their bitmap, which this record does not carry.
            if (style > 2) style = 0;
            out_.WithObject(EMR_CREATEBRUSHINDIRECT, index, style, in.U32(2), in.U16(6));
            return;
        }
        case META_CREATEFONTINDIRECT: {
            FontView f;
            if (ParseFont(in, &f)) return;
            std::uint32_t index = device_.AllocObjectIndex();
            s->kind = Slot::Kind::Font;
            s->charset = f.charSet;
            s->symbol = f.charSet == 2 || IsSymbolFace(f.face, f.faceBytes);
            s->metrics = text::FontMetrics(
                text::FontRequest{std::string(reinterpret_cast<const char*>(f.face), f.faceBytes),
                                  f.height, f.width, f.weight, f.italic != 0, f.pitchAndFamily});
            s->device = index;
            if (!index) return;
            text_.clear();
            DecodeText(CodePageOfCharset(f.charSet), f.face, f.faceBytes, &text_, nullptr);
            if (text_.size() > 31) text_.resize(31);
            out_.Begin(EMR_EXTCREATEFONTINDIRECTW);
            out_.U32(index);
            out_.S32(f.height);
            out_.S32(f.width);
            out_.S32(f.escapement);
            out_.S32(f.orientation);
            out_.S32(f.weight);
            const std::uint8_t tail[8] = {f.italic,  f.underline,     f.strikeOut,
                                          f.charSet, f.outPrecision,  f.clipPrecision,
                                          f.quality, f.pitchAndFamily};
            out_.Append(tail, 8);
            out_.Append(text_.data(), text_.size() * 2);
            out_.Zeros(64 - text_.size() * 2);
            // The extended form (full name, style, version, panose) that the platform writes.
            out_.Zeros(332 - 12 - 92);
            out_.Emit();
            return;
        }
        case META_CREATEPALETTE: {
            PaletteView v;
            if (ParsePalette(in, &v)) return;
            std::uint32_t index = device_.AllocObjectIndex();
            s->kind = Slot::Kind::Palette;
            s->device = index;
            if (!index) return;
            out_.Begin(EMR_CREATEPALETTE);
            out_.U32(index);
            out_.U16(0x0300);
            out_.U16(v.count);
            out_.Append(v.entries, std::size_t(v.count) * 4);
            out_.Emit();
            return;
        }
        case META_CREATEREGION: {
            RegionView v;
            if (ParseRegion(in, &v)) return;
            s->kind = Slot::Kind::Region;
            s->region = v;
            return;
        }
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH: {
            PatternBrushView v;
            if (ParsePatternBrush(r.function, in, &v)) return;
            std::uint32_t index = device_.AllocObjectIndex();
            s->kind = Slot::Kind::Brush;
            s->device = index;
            if (!index) return;
            const std::uint8_t* bmi = v.dib.bmi;
            std::uint32_t bmiBytes = v.dib.bmiBytes;
            const std::uint8_t* bits = v.dib.bits;
            std::uint32_t bitsBytes = v.dib.bitsBytes;
            bool mono = false;
            if (v.isBitmap16) {
                // A monochrome pattern takes the text and background colours when drawn.
                mono = v.bitmap.bitsPixel == 1;
                Bitmap16ToDib(v.bitmap);
                std::uint32_t entries = v.bitmap.bitsPixel <= 8 ? (1u << v.bitmap.bitsPixel) : 0;
                bmi = dib_.data();
                bmiBytes = 40 + 4 * entries;
                bits = dib_.data() + bmiBytes;
                bitsBytes = std::uint32_t(dib_.size()) - bmiBytes;
            }
            std::uint32_t bmiPadded = (bmiBytes + 3) & ~3u;
            out_.Begin(mono ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
            out_.U32(index);
            out_.U32(v.isBitmap16 ? DIB_RGB_COLORS : v.usage);
            out_.U32(32);
            out_.U32(bmiBytes);
            out_.U32(32 + bmiPadded);
            out_.U32(bitsBytes);
            out_.Append(bmi, bmiBytes);
            out_.Zeros(bmiPadded - bmiBytes);
            out_.Append(bits, bitsBytes);
            out_.Emit();
            return;
        }
        default:
            return;
    }
}

void Player::Select(std::uint16_t index) {
    if (index >= slots_.size()) return;
    Slot& s = slots_[index];
    switch (s.kind) {
        case Slot::Kind::Pen:
        case Slot::Kind::Brush:
        case Slot::Kind::Font:
            if (!s.device) return;
            out_.WithObject(EMR_SELECTOBJECT, s.device);
            if (s.kind == Slot::Kind::Font) font_ = index;
            return;
        case Slot::Kind::Palette:
            if (!s.device) return;
            out_.WithObject(EMR_SELECTPALETTE, s.device);
            palette_ = index;
            return;
        default:
            return;
    }
}

void Player::Delete(std::uint16_t index) {
    if (index >= slots_.size() || slots_[index].kind == Slot::Kind::Free) return;
    Slot& s = slots_[index];
    if (s.device) out_.WithObject(EMR_DELETEOBJECT, s.device);
    if (font_ == index) font_ = -1;
    if (palette_ == index) palette_ = -1;
    s = Slot{};
    lowestFree_ = std::min<std::size_t>(lowestFree_, index);
}

void Player::Restore() {
    out_.WithObject(EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | BLACK_PEN);
    out_.WithObject(EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | WHITE_BRUSH);
    out_.WithObject(EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | SYSTEM_FONT);
    out_.WithObject(EMR_SELECTPALETTE, ENHMETA_STOCK_OBJECT | DEFAULT_PALETTE);
    out_.Begin(EMR_EXTSELECTCLIPRGN);
    out_.U32(0);
    out_.U32(RGN_COPY);
    out_.Emit();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].kind != Slot::Kind::Free) Delete(std::uint16_t(i));
    }
}

// A listed record that the dispatch below does not name is a build failure, not a warning.
#pragma GCC diagnostic error "-Wswitch"

void Player::Play(const WmfRecord& r) {
    const RecordInfo* info = FindRecord(r.function);
    if (!info) return;  // a function the format does not define
    if (CreatesObject(r.function)) {
        Create(r);
        return;
    }
    if (r.paramBytes < info->minParamBytes) return;
    Params in{r.params, r.paramBytes};
    // Over every listed function, with no default: a function added to the list and not here
    // stops the build.
    switch (static_cast<Function>(r.function)) {
        // State.
        case Function::META_SETBKMODE:
            return Value(EMR_SETBKMODE, in.U16(0));
        case Function::META_SETMAPMODE:
            return Value(EMR_SETMAPMODE, in.U16(0));
        case Function::META_SETROP2:
            return Value(EMR_SETROP2, in.U16(0));
        case Function::META_SETPOLYFILLMODE:
            return Value(EMR_SETPOLYFILLMODE, in.U16(0));
        case Function::META_SETSTRETCHBLTMODE:
            return Value(EMR_SETSTRETCHBLTMODE, in.U16(0));
        case Function::META_SETTEXTALIGN:
            return Value(EMR_SETTEXTALIGN, in.U16(0));
        case Function::META_SETTEXTCOLOR:
            return Value(EMR_SETTEXTCOLOR, in.U32(0));
        case Function::META_SETBKCOLOR:
            return Value(EMR_SETBKCOLOR, in.U32(0));
        case Function::META_SETMAPPERFLAGS:
            return Value(EMR_SETMAPPERFLAGS, in.U32(0));
        case Function::META_SETLAYOUT:
            return Value(EMR_SETLAYOUT, in.U16(0));
        case Function::META_SETTEXTJUSTIFICATION:
            justifyExtra_ = in.S16(2);
            justifyBreaks_ = in.S16(0);
            return;
        case Function::META_SAVEDC:
            return out_.Fixed(EMR_SAVEDC);
        case Function::META_RESTOREDC:
            return Value(EMR_RESTOREDC, std::uint32_t(std::int32_t(in.S16(0))));
        case Function::META_SETTEXTCHAREXTRA:
            // No EMF record carries it: it goes into the advances the conversion writes.
            charExtra_ = in.S16(0);
            return;
        case Function::META_SETRELABS:
            return;  // no EMF record carries it, and the platform ignores it

        // Mapping.
        case Function::META_SETWINDOWORG:
            return Pair(EMR_SETWINDOWORGEX, in.S16(2), in.S16(0));
        case Function::META_SETWINDOWEXT:
            return Pair(EMR_SETWINDOWEXTEX, in.S16(2), in.S16(0));
        case Function::META_SETVIEWPORTORG:
            return Pair(EMR_SETVIEWPORTORGEX, in.S16(2), in.S16(0));
        case Function::META_SETVIEWPORTEXT:
            return Pair(EMR_SETVIEWPORTEXTEX, in.S16(2), in.S16(0));
        case Function::META_OFFSETWINDOWORG:
            return OffsetOrigin(true, in);
        case Function::META_OFFSETVIEWPORTORG:
            return OffsetOrigin(false, in);
        case Function::META_SCALEWINDOWEXT:
        case Function::META_SCALEVIEWPORTEXT: {
            std::int16_t yDenom = in.S16(0), yNum = in.S16(2), xDenom = in.S16(4), xNum = in.S16(6);
            if (xDenom == 0 || yDenom == 0) return;
            return out_.Fixed(
                r.function == META_SCALEWINDOWEXT ? EMR_SCALEWINDOWEXTEX : EMR_SCALEVIEWPORTEXTEX,
                xNum, xDenom, yNum, yDenom);
        }

        // Objects.
        case Function::META_SELECTOBJECT:
            if (Live(in.U16(0), Slot::Kind::Region)) return Regionish(r.function, in);
            return Select(in.U16(0));
        case Function::META_SELECTPALETTE:
            if (!Live(in.U16(0), Slot::Kind::Palette)) return;
            return Select(in.U16(0));
        case Function::META_DELETEOBJECT:
            return Delete(in.U16(0));
        case Function::META_REALIZEPALETTE:
            return out_.Fixed(EMR_REALIZEPALETTE);
        case Function::META_SETPALENTRIES:
        case Function::META_ANIMATEPALETTE:
            return Palette(in);
        case Function::META_RESIZEPALETTE:
            if (palette_ < 0 || !slots_[palette_].device) return;
            return out_.WithObject(EMR_RESIZEPALETTE, slots_[palette_].device, in.U16(0));

        // Clipping and regions.
        case Function::META_INTERSECTCLIPRECT:
        case Function::META_EXCLUDECLIPRECT:
            return out_.Fixed(
                r.function == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT,
                in.S16(6), in.S16(4), in.S16(2), in.S16(0));
        case Function::META_OFFSETCLIPRGN:
            return Pair(EMR_OFFSETCLIPRGN, in.S16(2), in.S16(0));
        case Function::META_SELECTCLIPREGION:
        case Function::META_FILLREGION:
        case Function::META_FRAMEREGION:
        case Function::META_INVERTREGION:
        case Function::META_PAINTREGION:
            return Regionish(r.function, in);

        // Drawing.
        case Function::META_MOVETO:
            return Pair(EMR_MOVETOEX, in.S16(2), in.S16(0));
        case Function::META_LINETO:
            return Pair(EMR_LINETO, in.S16(2), in.S16(0));
        case Function::META_RECTANGLE:
            return Box(EMR_RECTANGLE, in, 0);
        case Function::META_ELLIPSE:
            return Box(EMR_ELLIPSE, in, 0);
        case Function::META_ROUNDRECT:
            return Box(EMR_ROUNDRECT, in, 4);
        case Function::META_ARC:
            return ArcLike(EMR_ARC, in);
        case Function::META_PIE:
            return ArcLike(EMR_PIE, in);
        case Function::META_CHORD:
            return ArcLike(EMR_CHORD, in);
        case Function::META_POLYGON:
            return Poly(EMR_POLYGON16, in);
        case Function::META_POLYLINE:
            return Poly(EMR_POLYLINE16, in);
        case Function::META_POLYPOLYGON:
            return PolyPoly(in);
        case Function::META_SETPIXEL:
            return out_.Fixed(EMR_SETPIXELV, in.S16(6), in.S16(4), in.U32(0));
        case Function::META_FLOODFILL:
        case Function::META_EXTFLOODFILL: {
            bool ext = r.function == META_EXTFLOODFILL;
            std::uint32_t at = ext ? 2 : 0;
            return out_.Fixed(EMR_EXTFLOODFILL, in.S16(at + 6), in.S16(at + 4), in.U32(at),
                              ext ? in.U16(0) : 0);  // FLOODFILLBORDER for the plain form
        }
        case Function::META_TEXTOUT: {
            TextView t;
            if (ParseTextOut(in, &t)) return;
            return Text(t);
        }
        case Function::META_EXTTEXTOUT: {
            TextView t;
            if (ParseExtTextOut(in, &t)) return;
            return Text(t);
        }
        case Function::META_PATBLT:
            out_.Begin(EMR_BITBLT);
            out_.Bounds();
            out_.S32(in.S16(10));
            out_.S32(in.S16(8));
            out_.S32(in.S16(6));
            out_.S32(in.S16(4));
            out_.U32(in.U32(0));
            out_.Zeros(8);
            out_.F32(1);
            out_.F32(0);
            out_.F32(0);
            out_.F32(1);
            out_.F32(0);
            out_.F32(0);
            out_.Zeros(24);
            out_.Emit();
            return;
        case Function::META_BITBLT:
        case Function::META_STRETCHBLT:
        case Function::META_DIBBITBLT:
        case Function::META_DIBSTRETCHBLT:
        case Function::META_STRETCHDIB:
        case Function::META_SETDIBTODEV:
            return Blt(r.function, in);
        case Function::META_ESCAPE:
            return Escape(in);

        // Taken above, or the frame of the file.
        case Function::META_CREATEPENINDIRECT:
        case Function::META_CREATEBRUSHINDIRECT:
        case Function::META_CREATEFONTINDIRECT:
        case Function::META_CREATEPALETTE:
        case Function::META_CREATEREGION:
        case Function::META_CREATEPATTERNBRUSH:
        case Function::META_DIBCREATEPATTERNBRUSH:
        case Function::META_EOF:
            return;
    }
}

bool Player::Run(Frames frames) {
    WmfReader reader(data_, size_, false);
    if (reader.Failed()) return false;
    // Frames first: a file refused for its frames draws nothing at all.
    if (frames == Frames::CheckFirst) {
        WmfReader frames(data_, size_, false);
        WmfRecord r;
        while (frames.Next(&r)) {
        }
        if (frames.Failed()) return false;
    }
    const std::uint64_t budget = engine::limits::MaxConvertedBytes(size_);
    WmfRecord r;
    while (reader.Next(&r)) {
        Play(r);
        if (out_.Emitted() > budget) return false;
    }
    if (reader.Failed()) return false;
    Restore();
    return true;
}

}  // namespace

bool PlayWmfRecords(const std::uint8_t* data, std::size_t size, Device& device) {
    Player player(data, size, device);
    return player.Run(Player::Frames::CheckFirst);
}

bool PlayCheckedWmfRecords(const std::uint8_t* data, std::size_t size, Device& device) {
    Player player(data, size, device);
    return player.Run(Player::Frames::Checked);
}

bool PlayWmfRecordsOnce(const std::uint8_t* data, std::size_t size, Device& device) {
    Player player(data, size, device);
    return player.Run(Player::Frames::CheckWhilePlaying);
}

}  // namespace kavo::wmf
