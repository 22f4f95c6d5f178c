#include "platform/engine/emf_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/huge_pages.h"
#include "platform/emf/emf_records.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/geometry.h"
#include "platform/engine/limits.h"
#include "platform/engine/object_table.h"

namespace kavo::engine {
namespace {

// The extent of the points of a poly record (count at offset 24, points from 28), the points
// being pairs of C (16- or 32-bit signed) coordinates; false for no point or a short record.
template <class C>
bool PointExtent(const std::uint8_t* r, std::uint32_t size, std::int32_t* x0, std::int32_t* y0,
                 std::int32_t* x1, std::int32_t* y1) {
    constexpr std::uint64_t kStep = 2 * sizeof(C);
    if (size < 28) return false;
    const std::uint64_t n = Get32(r + 24);
    if (n == 0 || !FitsIn(28, n * kStep, size)) return false;
    auto coord = [](const std::uint8_t* q) -> std::int32_t {
        C v;
        std::memcpy(&v, q, sizeof v);
        return v;
    };
    const std::uint8_t* p = r + 28;
    std::int32_t lx = coord(p), ly = coord(p + sizeof(C)), hx = lx, hy = ly;
    for (std::uint64_t i = 1; i < n; ++i) {
        p += kStep;
        const std::int32_t x = coord(p), y = coord(p + sizeof(C));
        lx = std::min(lx, x), hx = std::max(hx, x);
        ly = std::min(ly, y), hy = std::max(hy, y);
    }
    *x0 = lx, *y0 = ly, *x1 = hx, *y1 = hy;
    return true;
}

constexpr std::uint32_t kHeaderSize = 108;
constexpr std::uint32_t kEofSize = 20;

// A stock font of unknown size is taken as a cell this many device pixels high (the display's
// system font is 16).
constexpr double kStockFontPixels = 16;

// What the recorder knows of an object in its table: enough to size what it draws.
struct ObjectInfo {
    enum class Kind : std::uint8_t { None, Pen, Brush, Font, Palette, Other } kind = Kind::None;
    bool nullPen = false;
    double penWidth = 0;    // logical units; 0 or 1 draw one device pixel wide
    double fontHeight = 0;  // lfHeight; 0 means the stock cell
    bool rotatedFont = false;
};

// The common drawing records that RecordFast bounds from their coordinate range.
constexpr bool FastShape(std::uint32_t type) {
    switch (type) {
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIER:
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
            return true;
        default:
            return false;
    }
}

// What the recorder asks of every record type, from the list, asked once per record with one
// load: whether it fills a bounds field, whether DrawnBounds works out what it drew, whether the
// state RecordFast keeps stays good across it (it changes neither the mapping, the world
// transform nor the path bracket; a record that selects, creates or resets the object under the
// selected pen is caught where it does so), and whether RecordFast takes it.
enum Trait : std::uint8_t { kBoundsField = 1, kDrawnBounds = 2, kKeepsFast = 4, kFast = 8 };

constexpr std::uint8_t TraitsFor(const emf::RecordInfo& info) {
    bool keepsFast = true;
    switch (info.role) {
        case emf::Role::Frame:
        case emf::Role::Mapping:
        case emf::Role::Save:
        case emf::Role::Restore:
        case emf::Role::Path:
            keepsFast = false;
            break;
        case emf::Role::Create:
        case emf::Role::UseObject:
        case emf::Role::Region:
        case emf::Role::Draw:
        case emf::Role::Clip:
        case emf::Role::State:
        case emf::Role::Comment:
        case emf::Role::Other:
            break;
    }
    // Only a drawing record (the region painters among them, which carry bounds) is bounded.
    const bool drawn = info.role == emf::Role::Draw || info.Has(emf::kBounds);
    return std::uint8_t((info.Has(emf::kBounds) ? kBoundsField : 0) | (drawn ? kDrawnBounds : 0) |
                        (keepsFast ? kKeepsFast : 0) | (FastShape(info.type) ? kFast : 0));
}

constexpr std::uint32_t kTraitTypes = emf::kLastRecordType + 1;
struct TraitTable {
    std::uint8_t bits[kTraitTypes] = {};
    constexpr TraitTable() {
        for (std::uint32_t t = 0; t < kTraitTypes; ++t) {
            if (emf::Listed(t)) bits[t] = TraitsFor(emf::kRecordTable[t]);
        }
    }
};
constexpr TraitTable kTraits;

// RecordFast's records are drawings that the general path would bound the same way.
constexpr bool FastRecordsDraw() {
    for (std::uint32_t t = 0; t < 256; ++t) {
        if (!FastShape(t)) continue;
        if (!emf::Listed(t)) return false;
        const emf::RecordInfo& info = emf::kRecordTable[t];
        if (info.role != emf::Role::Draw || info.Has(emf::kFromPosition)) return false;
    }
    return true;
}
static_assert(FastRecordsDraw());

inline std::uint8_t Traits(std::uint32_t type) {
    return type < kTraitTypes ? kTraits.bits[type] : 0;
}

class Recorder final : public EmfRecorder {
  public:
    Recorder(const DeviceMetrics& reference, const RECT* frame)
        : metrics_(reference), state_(reference) {
        if (frame) {
            frame_ = *frame;
            haveFrame_ = true;
        }
        out_.reserve(4096);
        out_.Zeros(kHeaderSize);
        records_ = 1;
    }

    void Emit(const std::uint8_t* r, std::uint32_t size) override;
    std::uint32_t AllocObjectIndex() override {
        const std::uint32_t i = objects_.Alloc();
        if (i) {
            Info(i) = ObjectInfo{};
            if (i == state_.Current().pen) fastValid_ = false;
        }
        return i;
    }
    const DcState& State() const override { return state_; }
    const DeviceMetrics& Metrics() const override { return metrics_; }
    bool SetGraphicsMode(int mode) override {
        fastValid_ = false;
        return state_.SetGraphicsMode(mode);
    }
    void ExpectRecordBytes(std::size_t bytes) override { Reserve(bytes); }
    std::vector<std::uint8_t> Finish() override;
    void Reserve(std::uint64_t bytes) override;
    void LimitBounds(const RECT& limit) override {
        limit_ = limit;
        limited_ = true;
    }

  private:
    ObjectInfo& Info(std::uint32_t index) {
        if (index >= info_.size()) info_.resize(index + 1);
        return info_[index];
    }
    const ObjectInfo* Selected(std::uint32_t index) const {
        if (index & ENHMETA_STOCK_OBJECT) return nullptr;
        return index < info_.size() ? &info_[index] : nullptr;
    }
    void NoteObject(const std::uint8_t* r, std::uint32_t size, std::uint32_t type);
    // Device pixels that the selected pen adds around a stroked outline.
    LONG PenMargin(const Affine& w2d) const;
    double FontCell(const Affine& w2d, bool* rotated) const;
    // The device bounds of a drawing record; false for records that draw nothing.
    bool DrawnBounds(const std::uint8_t* r, std::uint32_t size, std::uint32_t type, IntBox* out);
    IntBox TextBounds(const std::uint8_t* r, std::uint32_t size, std::uint32_t at, bool advanced,
                      const Affine& w2d);
    // The common drawing records (polygons, polylines, rectangles, ellipses) under a transform
    // without rotation: their device box is the mapped box of their coordinates, found without
    // mapping each point. False when the record needs the general path.
    bool RecordFast(const std::uint8_t* r, std::uint32_t size, std::uint32_t type);
    void AppendWithBounds(const std::uint8_t* r, std::uint32_t size, const IntBox& drawn);
    bool ExtendBand(const std::uint8_t* r, std::uint32_t size, const IntBox& drawn);

    DeviceMetrics metrics_;
    DcState state_;
    ObjectTable objects_;
    std::vector<ObjectInfo> info_;
    ByteWriter out_;
    std::uint32_t records_ = 0;
    // The bitmap band that the next rows may join: where its record starts, where the output
    // ended after it (any other record moves the end, and then nothing joins), what it covers.
    std::size_t bandAt_ = 0;
    std::size_t bandEnd_ = SIZE_MAX;
    IntBox bandDrawn_;
    IntBox bounds_;
    IntBox path_;
    RECT frame_{};
    bool haveFrame_ = false;
    RECT limit_{};
    bool limited_ = false;
    bool failed_ = false;
    bool finished_ = false;
    // What RecordFast needs of the state, kept while only fast records arrive (they change
    // neither the transform nor the selected pen); any other record drops it.
    bool fastValid_ = false;
    bool axisAligned_ = false;
    double sx_ = 1, sy_ = 1, dx_ = 0, dy_ = 0;
    LONG penMargin_ = 0;
};

void Recorder::NoteObject(const std::uint8_t* r, std::uint32_t size, std::uint32_t type) {
    if (size < 12) return;
    const std::uint32_t index = Get32(r + 8);
    if (!objects_.Take(index)) return;
    if (index == state_.Current().pen) fastValid_ = false;
    ObjectInfo& o = Info(index);
    o = ObjectInfo{};
    switch (type) {
        case EMR_CREATEPEN:
            o.kind = ObjectInfo::Kind::Pen;
            if (size >= 20) {
                o.nullPen = (Get32(r + 12) & PS_STYLE_MASK) == PS_NULL;
                o.penWidth = std::fabs(double(GetS32(r + 16)));
            }
            break;
        case EMR_EXTCREATEPEN:
            o.kind = ObjectInfo::Kind::Pen;
            if (size >= 36) {
                o.nullPen = (Get32(r + 28) & PS_STYLE_MASK) == PS_NULL;
                o.penWidth = double(Get32(r + 32));
            }
            break;
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT:
            o.kind = ObjectInfo::Kind::Brush;
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            o.kind = ObjectInfo::Kind::Font;
            if (size >= 24) {
                o.fontHeight = std::fabs(double(GetS32(r + 12)));
                if (GetS32(r + 12) < 0) o.fontHeight *= 1.25;  // character height: add leading
                o.rotatedFont = GetS32(r + 20) != 0;
            }
            break;
        case EMR_CREATEPALETTE:
            o.kind = ObjectInfo::Kind::Palette;
            break;
        default:
            o.kind = ObjectInfo::Kind::Other;
            break;
    }
}

LONG Recorder::PenMargin(const Affine& w2d) const {
    const ObjectInfo* pen = Selected(state_.Current().pen);
    if (!pen || pen->nullPen) return 0;
    const double device = pen->penWidth * w2d.MeanScale();
    if (!(device > 1)) return 0;
    return static_cast<LONG>(std::min(std::ceil(device / 2), 1e9));
}

double Recorder::FontCell(const Affine& w2d, bool* rotated) const {
    const ObjectInfo* font = Selected(state_.Current().font);
    *rotated = font && font->rotatedFont;
    if (!font || font->fontHeight == 0) {
        // Logical units that come to the stock cell on the device.
        const double s = std::hypot(w2d.m21, w2d.m22);
        return s > 0 ? kStockFontPixels / s : kStockFontPixels;
    }
    return font->fontHeight;
}

// One EMRTEXT at `at`: the cell of nChars characters from the reference point, each as wide as
// the font is high unless the Dx array gives the advances, placed by the text alignment; with
// ETO_OPAQUE the rectangle counts too. Conservative: the platform's own bounds come from the
// glyphs, which this cell always contains for ordinary fonts.
IntBox Recorder::TextBounds(const std::uint8_t* r, std::uint32_t size, std::uint32_t at,
                            bool advanced, const Affine& w2d) {
    IntBox none;
    if (!FitsIn(at, 40, size)) return none;
    const std::uint32_t align = state_.TextAlign();
    POINTL ref{GetS32(r + at), GetS32(r + at + 4)};
    if (align & TA_UPDATECP) ref = state_.CurrentPosition();
    const std::uint64_t nChars = Get32(r + at + 8);
    const std::uint32_t options = Get32(r + at + 16);
    const std::uint32_t offDx = Get32(r + at + 36);

    bool rotated = false;
    const double cell = FontCell(w2d, &rotated);
    double width = 0;
    const std::uint64_t perChar = (options & ETO_PDY) ? 2 : 1;
    if (offDx != 0 && FitsIn(offDx, nChars * perChar * 4, size)) {
        for (std::uint64_t i = 0; i < nChars; ++i) {
            width += std::fabs(double(GetS32(r + offDx + i * perChar * 4)));
            if (perChar == 2) width += std::fabs(double(GetS32(r + offDx + i * 8 + 4)));
        }
    } else {
        width = double(nChars) * cell;
    }

    Box box;
    if (nChars > 0) {
        if (advanced || rotated) {
            // Any direction: everything within reach of the reference point.
            const double reach = width + cell;
            box.AddMapped(w2d, ref.x - reach, ref.y - reach);
            box.AddMapped(w2d, ref.x + reach, ref.y - reach);
            box.AddMapped(w2d, ref.x - reach, ref.y + reach);
            box.AddMapped(w2d, ref.x + reach, ref.y + reach);
        } else {
            // Upright on the device: the cell runs right and down from its top-left corner.
            double rx, ry;
            w2d.Apply(ref.x, ref.y, &rx, &ry);
            const double w = width * std::hypot(w2d.m11, w2d.m12);
            const double h = cell * std::hypot(w2d.m21, w2d.m22);
            double left = rx, top = ry;
            if ((align & TA_HORIZONTAL_MASK) == TA_CENTER) {
                left = rx - w / 2;
            } else if ((align & TA_HORIZONTAL_MASK) == TA_RIGHT) {
                left = rx - w;
            }
            double bottom = top + h;
            if ((align & TA_VERTICAL_MASK) == TA_BASELINE) {
                top = ry - h;
                bottom = ry + h / 2;
            } else if ((align & TA_VERTICAL_MASK) == TA_BOTTOM) {
                top = ry - h;
                bottom = ry;
            }
            box.Add(left, top);
            box.Add(left + w, bottom);
        }
    }
    IntBox out = IntBox::FromArea(box);
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        Box rect;
        rect.AddMapped(w2d, GetS32(r + at + 20), GetS32(r + at + 24));
        rect.AddMapped(w2d, GetS32(r + at + 28), GetS32(r + at + 24));
        rect.AddMapped(w2d, GetS32(r + at + 20), GetS32(r + at + 32));
        rect.AddMapped(w2d, GetS32(r + at + 28), GetS32(r + at + 32));
        const IntBox rc = IntBox::FromArea(rect);
        if (options & ETO_CLIPPED) {
            if (!out.empty && !rc.empty) {
                out.l = std::max(out.l, rc.l);
                out.t = std::max(out.t, rc.t);
                out.r = std::min(out.r, rc.r);
                out.b = std::min(out.b, rc.b);
                if (out.l > out.r || out.t > out.b) out = IntBox{};
            }
        }
        if (options & ETO_OPAQUE) out.Add(rc);
    }
    return out;
}

bool Recorder::DrawnBounds(const std::uint8_t* r, std::uint32_t size, std::uint32_t type,
                           IntBox* out) {
    if (!(Traits(type) & kDrawnBounds)) return false;
    const Affine w2d = state_.WorldToDevice();
    Box box;
    bool area = false;  // excludes its right and bottom edges
    bool stroked = false;
    auto s32 = [&](std::uint32_t at) { return GetS32(r + at); };
    auto addPoints = [&](std::uint32_t at, std::uint64_t n, bool wide) {
        const std::uint64_t bytes = wide ? 8 : 4;
        if (!FitsIn(at, n * bytes, size)) return;
        const std::uint8_t* p = r + at;
        for (std::uint64_t i = 0; i < n; ++i, p += bytes) {
            if (wide) {
                box.AddMapped(w2d, GetS32(p), GetS32(p + 4));
            } else {
                box.AddMapped(w2d, GetS16(p), GetS16(p + 2));
            }
        }
    };
    auto addCurrent = [&] {
        const POINTL cp = state_.CurrentPosition();
        box.AddMapped(w2d, cp.x, cp.y);
    };
    auto addRect = [&](double l, double t, double rr, double b) {
        box.AddMapped(w2d, l, t);
        box.AddMapped(w2d, rr, t);
        box.AddMapped(w2d, l, b);
        box.AddMapped(w2d, rr, b);
    };

    switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16: {
            if (size < 28) return false;
            const bool wide = type < EMR_POLYBEZIER16;
            if (emf::kRecordTable[type].Has(emf::kFromPosition)) addCurrent();
            addPoints(28, Get32(r + 24), wide);
            stroked = true;
            break;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16: {
            if (size < 32) return false;
            const bool wide = type < EMR_POLYBEZIER16;
            const std::uint64_t polys = Get32(r + 24), points = Get32(r + 28);
            if (!FitsIn(32, polys * 4, size)) return false;
            addPoints(32 + static_cast<std::uint32_t>(polys * 4), points, wide);
            stroked = true;
            break;
        }
        case EMR_LINETO:
            if (size < 16) return false;
            addCurrent();
            box.AddMapped(w2d, s32(8), s32(12));
            stroked = true;
            break;
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO:
            if (size < 24) return false;
            addRect(s32(8), s32(12), s32(16), s32(20));
            if (type == EMR_ARCTO) addCurrent();
            area = stroked = true;
            break;
        case EMR_ANGLEARC: {
            if (size < 20) return false;
            const double cx = s32(8), cy = s32(12), rad = Get32(r + 16);
            addCurrent();
            addRect(cx - rad, cy - rad, cx + rad, cy + rad);
            stroked = true;
            break;
        }
        case EMR_SETPIXELV:
        case EMR_EXTFLOODFILL:
            if (size < 16) return false;
            box.AddMapped(w2d, s32(8), s32(12));
            break;
        case EMR_FILLPATH:
        case EMR_STROKEPATH:
        case EMR_STROKEANDFILLPATH: {
            IntBox p = path_;
            if (type != EMR_FILLPATH) p.Inflate(PenMargin(w2d));
            path_ = IntBox{};
            *out = p;
            return !p.empty;
        }
        case EMR_FILLRGN:
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
        case EMR_PAINTRGN: {
            // The region of a painting record is in logical units (only a clip region is given
            // in device units), so its bounding box goes through the mapping like a rectangle.
            const std::uint32_t data = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
            if (size < 28 || !FitsIn(data, 32, size) || Get32(r + 24) < 32) return false;
            const std::uint8_t* h = r + data;
            const std::int32_t l = GetS32(h + 16), t = GetS32(h + 20);
            const std::int32_t rr = GetS32(h + 24), b = GetS32(h + 28);
            if (rr <= l || b <= t) return false;
            addRect(l, t, rr, b);
            area = true;
            break;
        }
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            if (size < 40) return false;
            addRect(s32(24), s32(28), double(s32(24)) + s32(32), double(s32(28)) + s32(36));
            area = true;
            break;
        case EMR_STRETCHDIBITS:
            if (size < 80) return false;
            addRect(s32(24), s32(28), double(s32(24)) + s32(72), double(s32(28)) + s32(76));
            area = true;
            break;
        case EMR_SETDIBITSTODEVICE: {
            // The destination's size is in device pixels: the bitmap is not stretched.
            if (size < 48) return false;
            double x, y;
            w2d.Apply(s32(24), s32(28), &x, &y);
            box.Add(x, y);
            box.Add(x + Get32(r + 40), y + Get32(r + 44));
            area = true;
            break;
        }
        case EMR_PLGBLT: {
            if (size < 48) return false;
            const double x0 = s32(24), y0 = s32(28), x1 = s32(32), y1 = s32(36);
            const double x2 = s32(40), y2 = s32(44);
            box.AddMapped(w2d, x0, y0);
            box.AddMapped(w2d, x1, y1);
            box.AddMapped(w2d, x2, y2);
            box.AddMapped(w2d, x1 + x2 - x0, y1 + y2 - y0);
            area = true;
            break;
        }
        case EMR_GRADIENTFILL:
            if (size < 36) return false;
            {
                const std::uint64_t n = Get32(r + 24);
                if (!FitsIn(36, n * 16, size)) return false;
                for (std::uint64_t i = 0; i < n; ++i) {
                    box.AddMapped(w2d, GetS32(r + 36 + i * 16), GetS32(r + 40 + i * 16));
                }
            }
            area = true;
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW: {
            if (size < 76) return false;
            const bool advanced = Get32(r + 24) == GM_ADVANCED;
            *out = TextBounds(r, size, 36, advanced, w2d);
            return !out->empty;
        }
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW: {
            if (size < 40) return false;
            const bool advanced = Get32(r + 24) == GM_ADVANCED;
            const std::uint64_t n = Get32(r + 36);
            if (!FitsIn(40, n * 40, size)) return false;
            IntBox all;
            for (std::uint64_t i = 0; i < n; ++i) {
                all.Add(
                    TextBounds(r, size, static_cast<std::uint32_t>(40 + i * 40), advanced, w2d));
            }
            *out = all;
            return !all.empty;
        }
        case EMR_SMALLTEXTOUT: {
            if (size < 36) return false;
            // Rebuilt as one EMRTEXT so that it shares the text rule.
            std::uint8_t t[40 + 36] = {};
            std::memcpy(t, r, 8);
            Put32(t + 4, sizeof t);
            const std::uint32_t options = Get32(r + 20);
            Put32(t + 36, Get32(r + 8));
            Put32(t + 40, Get32(r + 12));
            Put32(t + 44, Get32(r + 16));
            Put32(t + 52, options & (ETO_OPAQUE | ETO_CLIPPED));
            if (!(options & ETO_NO_RECT) && size >= 52) {
                std::memcpy(t + 56, r + 36, 16);
            } else {
                Put32(t + 52, 0);
            }
            *out = TextBounds(t, sizeof t, 36, Get32(r + 24) == GM_ADVANCED, w2d);
            return !out->empty;
        }
        default:
            return false;
    }
    IntBox ib = area ? IntBox::FromArea(box) : IntBox::FromPoints(box);
    if (ib.empty) return false;
    if (state_.Current().inPath) {
        // Inside a path bracket nothing is drawn yet: the outline counts when the path is
        // stroked or filled, with the pen of that moment.
        path_.Add(ib);
        *out = ib;
        return false;
    }
    if (stroked) ib.Inflate(PenMargin(w2d));
    *out = ib;
    return true;
}

void Recorder::AppendWithBounds(const std::uint8_t* r, std::uint32_t size, const IntBox& drawn) {
    const std::size_t at = out_.size();
    out_.Append(r, size);
    std::uint8_t* p = out_.data() + at;
    Put32(p + 8, static_cast<std::uint32_t>(drawn.empty ? 0 : drawn.l));
    Put32(p + 12, static_cast<std::uint32_t>(drawn.empty ? 0 : drawn.t));
    Put32(p + 16, static_cast<std::uint32_t>(drawn.empty ? -1 : drawn.r));
    Put32(p + 20, static_cast<std::uint32_t>(drawn.empty ? -1 : drawn.b));
}

namespace {

constexpr std::uint32_t kStretchFixed = 80;
// A band grows to this many bytes of bits at most, so that no reader meets a giant record.
constexpr std::uint32_t kMostBandBits = 16u << 20;

// An unstretched EMR_STRETCHDIBITS that copies a whole top-down, uncompressed bitmap of
// cySrc rows: the form SetDIBitsToDevice gives the rows of a bitmap page.
bool IsBand(const std::uint8_t* r, std::uint32_t size) {
    if (size < kStretchFixed + 40) return false;
    const std::uint32_t cbBmi = Get32(r + 52), cbBits = Get32(r + 60), rows = Get32(r + 44);
    const std::uint8_t* bmi = r + kStretchFixed;
    return Get32(r + 48) == kStretchFixed && cbBmi >= 40 &&
           Get32(r + 56) == kStretchFixed + std::uint64_t{cbBmi} &&
           Get32(r + 56) + std::uint64_t{cbBits} == size && GetS32(r + 36) == 0 && rows > 0 &&
           rows < 0x10000 && Get32(r + 40) == Get32(r + 72) && rows == Get32(r + 76) &&
           Get32(r + 68) == SRCCOPY && GetS32(bmi + 8) == -static_cast<std::int32_t>(rows) &&
           Get32(bmi + 16) == BI_RGB && cbBits % rows == 0;
}

// Whether `next` continues `band` on the rows below it: the same bitmap layout, colours, place
// and width, starting where the band ends.
bool ContinuesBand(const std::uint8_t* band, const std::uint8_t* next) {
    const std::uint32_t cbBmi = Get32(band + 52);
    if (Get32(next + 52) != cbBmi) return false;
    const std::uint8_t* a = band + kStretchFixed;
    const std::uint8_t* b = next + kStretchFixed;
    // The headers may differ only in biHeight (8) and biSizeImage (20).
    if (std::memcmp(a, b, 8) != 0 || std::memcmp(a + 12, b + 12, 8) != 0 ||
        std::memcmp(a + 24, b + 24, cbBmi - 24) != 0) {
        return false;
    }
    const std::uint32_t bandRows = Get32(band + 44), nextRows = Get32(next + 44);
    return GetS32(band + 24) == GetS32(next + 24) && GetS32(band + 32) == GetS32(next + 32) &&
           Get32(band + 40) == Get32(next + 40) && Get32(band + 64) == Get32(next + 64) &&
           std::int64_t{GetS32(band + 28)} + bandRows == GetS32(next + 28) &&
           Get32(band + 60) / bandRows == Get32(next + 60) / nextRows;
}

}  // namespace

// Rows drawn one call at a time join the band above them, so that the picture holds one bitmap
// instead of one per row: readers that draw each record as an image of its own (Inkscape's
// WMF import after a conversion) otherwise show a seam between every two rows.
bool Recorder::ExtendBand(const std::uint8_t* r, std::uint32_t size, const IntBox& drawn) {
    if (!IsBand(r, size)) {
        bandEnd_ = SIZE_MAX;
        return false;
    }
    const bool joins = bandEnd_ == out_.size() && ContinuesBand(out_.data() + bandAt_, r) &&
                       std::uint64_t{Get32(out_.data() + bandAt_ + 60)} + Get32(r + 60) <=
                           kMostBandBits;
    if (!joins) {
        // Appended as a record of its own by the caller; it starts the next band.
        bandAt_ = out_.size();
        bandEnd_ = out_.size() + size;
        bandDrawn_ = drawn;
        return false;
    }
    const std::uint32_t bits = Get32(r + 60), rows = Get32(r + 44);
    out_.Append(r + Get32(r + 56), bits);
    std::uint8_t* band = out_.data() + bandAt_;
    const std::uint32_t allRows = Get32(band + 44) + rows;
    const std::uint32_t allBits = Get32(band + 60) + bits;
    Put32(band + 4, Get32(band + 4) + bits);
    Put32(band + 44, allRows);
    Put32(band + 60, allBits);
    Put32(band + 76, allRows);
    Put32(band + kStretchFixed + 8, static_cast<std::uint32_t>(-static_cast<std::int32_t>(allRows)));
    Put32(band + kStretchFixed + 20, allBits);
    bandDrawn_.Add(drawn);
    Put32(band + 8, static_cast<std::uint32_t>(bandDrawn_.empty ? 0 : bandDrawn_.l));
    Put32(band + 12, static_cast<std::uint32_t>(bandDrawn_.empty ? 0 : bandDrawn_.t));
    Put32(band + 16, static_cast<std::uint32_t>(bandDrawn_.empty ? -1 : bandDrawn_.r));
    Put32(band + 20, static_cast<std::uint32_t>(bandDrawn_.empty ? -1 : bandDrawn_.b));
    bandEnd_ = out_.size();
    return true;
}

bool Recorder::RecordFast(const std::uint8_t* r, std::uint32_t size, std::uint32_t type) {
    if (!(Traits(type) & kFast)) return false;
    if (!fastValid_) {
        if (state_.Current().inPath) return false;
        const Affine w2d = state_.WorldToDevice();
        axisAligned_ = w2d.m12 == 0 && w2d.m21 == 0;
        sx_ = w2d.m11, sy_ = w2d.m22, dx_ = w2d.dx, dy_ = w2d.dy;
        penMargin_ = PenMargin(w2d);
        fastValid_ = true;
    }
    if (!axisAligned_) return false;
    std::int32_t x0, y0, x1, y1;
    bool area = false;
    switch (type) {
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIER16:
            if (!PointExtent<std::int16_t>(r, size, &x0, &y0, &x1, &y1)) return false;
            break;
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIER:
            if (!PointExtent<std::int32_t>(r, size, &x0, &y0, &x1, &y1)) return false;
            break;
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
            if (size < 24) return false;
            x0 = GetS32(r + 8), y0 = GetS32(r + 12), x1 = GetS32(r + 16), y1 = GetS32(r + 20);
            if (x0 > x1) std::swap(x0, x1);
            if (y0 > y1) std::swap(y0, y1);
            area = true;
            break;
        default:
            return false;
    }
    // Scaling by a constant and adding one are monotonic in floating point, so the mapped ends
    // of the coordinate range are exactly the extremes that mapping every point would find.
    double l = x0 * sx_ + dx_, rr = x1 * sx_ + dx_;
    double t = y0 * sy_ + dy_, b = y1 * sy_ + dy_;
    if (!std::isfinite(l) || !std::isfinite(rr) || !std::isfinite(t) || !std::isfinite(b)) {
        return false;
    }
    if (l > rr) std::swap(l, rr);
    if (t > b) std::swap(t, b);
    const Box box{l, t, rr, b, false};
    IntBox drawn = area ? IntBox::FromArea(box) : IntBox::FromPoints(box);
    drawn.Inflate(penMargin_);
    if (type == EMR_RECTANGLE || type == EMR_ELLIPSE || type == EMR_ROUNDRECT) {
        // These records carry no bounds field: they are written as they came.
        out_.Append(r, size);
    } else {
        AppendWithBounds(r, size, drawn);
    }
    bounds_.Add(drawn);
    ++records_;
    return true;
}

void Recorder::Emit(const std::uint8_t* r, std::uint32_t size) {
    if (finished_ || failed_) return;
    if (size < 8 || size % 4 != 0 || Get32(r + 4) != size) return;
    const std::uint32_t type = Get32(r);
    if (type == EMR_HEADER || type == EMR_EOF) return;
    if (!FitsIn(out_.size(), std::uint64_t(size) + kEofSize, limits::kMaxMetafileBytes)) {
        failed_ = true;  // nBytes could not say how long the file is
        return;
    }
    if (RecordFast(r, size, type)) return;
    const std::uint8_t traits = Traits(type);
    const std::uint32_t penBefore = state_.Current().pen;
    // A restore that names no saved level would leave readers and this state apart.
    if (type == EMR_RESTOREDC && (size < 12 || !state_.CanRestore(GetS32(r + 8)))) return;

    IntBox drawn;
    const bool counts = DrawnBounds(r, size, type, &drawn);
    if (type == EMR_BEGINPATH || type == EMR_ABORTPATH) path_ = IntBox{};
    if (type == EMR_SELECTCLIPPATH) path_ = IntBox{};
    if (type == EMR_WIDENPATH) path_.Inflate(PenMargin(state_.WorldToDevice()));

    if (type == EMR_STRETCHDIBITS && ExtendBand(r, size, drawn)) {
        if (counts) bounds_.Add(drawn);
        return;
    }
    if ((traits & kBoundsField) && size >= 24) {
        AppendWithBounds(r, size, drawn);
    } else {
        out_.Append(r, size);
    }
    if (counts) bounds_.Add(drawn);
    ++records_;

    state_.Apply(r, size);
    // A type the format does not define is carried, not interpreted.
    const emf::RecordInfo& info =
        type <= emf::kLastRecordType ? emf::kRecordTable[type] : emf::kRecordTable[0];
    if (info.name && info.role == emf::Role::Create) {
        NoteObject(r, size, type);
    } else if (info.Has(emf::kFreesObject)) {
        if (size >= 12 && !(Get32(r + 8) & ENHMETA_STOCK_OBJECT)) objects_.Free(Get32(r + 8));
    } else if (type == EMR_SELECTOBJECT && size >= 12) {
        const std::uint32_t index = Get32(r + 8);
        const ObjectInfo* o = Selected(index);
        if (o && objects_.InUse(index)) {
            if (o->kind == ObjectInfo::Kind::Pen) state_.Select(DcState::Slot::Pen, index);
            if (o->kind == ObjectInfo::Kind::Brush) state_.Select(DcState::Slot::Brush, index);
            if (o->kind == ObjectInfo::Kind::Font) state_.Select(DcState::Slot::Font, index);
        }
    }
    if (!(traits & kKeepsFast) || state_.Current().pen != penBefore) fastValid_ = false;
}

void Recorder::Reserve(std::uint64_t bytes) {
    if (finished_ || failed_) return;
    // Room past the largest file there can be is never used: Emit fails the recording first.
    const std::uint64_t want =
        std::min<std::uint64_t>(out_.size() + bytes + kEofSize, limits::kMaxMetafileBytes);
    try {
        out_.reserve(static_cast<std::size_t>(want));
    } catch (const std::exception&) {
        // Without the room the output grows record by record, as without the hint.
        return;
    }
    gen::AdviseHugePages(out_.data() + out_.size(), out_.capacity() - out_.size());
}

std::vector<std::uint8_t> Recorder::Finish() {
    if (finished_) return {};
    finished_ = true;
    if (failed_) return {};

    // EMR_EOF without a palette: nPalEntries 0, the (empty) palette at offset 16.
    out_.U32(EMR_EOF);
    out_.U32(kEofSize);
    out_.U32(0);
    out_.U32(16);
    out_.U32(kEofSize);
    ++records_;

    IntBox b = bounds_;
    if (limited_ && !b.empty) {
        // A picture drawn wholly outside the limit keeps its bounds: an empty frame would refuse
        // a picture that has a drawing.
        IntBox cut = b;
        cut.l = std::max(b.l, limit_.left), cut.t = std::max(b.t, limit_.top);
        cut.r = std::min(b.r, limit_.right), cut.b = std::min(b.b, limit_.bottom);
        if (cut.l <= cut.r && cut.t <= cut.b) b = cut;
    }
    RECT frame = frame_;
    if (!haveFrame_) {
        // The frame of what was drawn: device pixels to hundredths of a millimetre of the
        // reference device, truncated toward zero as the platform does.
        auto mm = [](LONG v, int size, int res) {
            return static_cast<LONG>(std::int64_t(v) * size * 100 / res);
        };
        if (b.empty) {
            frame = {0, 0, -1, -1};
        } else {
            const int hs = metrics_.horzSize, vs = metrics_.vertSize;
            const int hr = std::max(1, metrics_.horzRes), vr = std::max(1, metrics_.vertRes);
            frame = {mm(b.l, hs, hr), mm(b.t, vs, vr), mm(b.r, hs, hr), mm(b.b, vs, vr)};
        }
    }

    std::uint8_t* h = out_.data();
    Put32(h + 0, EMR_HEADER);
    Put32(h + 4, kHeaderSize);
    Put32(h + 8, static_cast<std::uint32_t>(b.empty ? 0 : b.l));
    Put32(h + 12, static_cast<std::uint32_t>(b.empty ? 0 : b.t));
    Put32(h + 16, static_cast<std::uint32_t>(b.empty ? -1 : b.r));
    Put32(h + 20, static_cast<std::uint32_t>(b.empty ? -1 : b.b));
    Put32(h + 24, static_cast<std::uint32_t>(frame.left));
    Put32(h + 28, static_cast<std::uint32_t>(frame.top));
    Put32(h + 32, static_cast<std::uint32_t>(frame.right));
    Put32(h + 36, static_cast<std::uint32_t>(frame.bottom));
    Put32(h + 40, ENHMETA_SIGNATURE);
    Put32(h + 44, ENHMETA_VERSION);
    Put32(h + 48, static_cast<std::uint32_t>(out_.size()));
    Put32(h + 52, records_);
    Put16(h + 56, static_cast<std::uint16_t>(objects_.HighestUsed() + 1));
    Put16(h + 58, 0);
    Put32(h + 60, 0);  // no description
    Put32(h + 64, 0);
    Put32(h + 68, 0);  // nPalEntries, as EMR_EOF says
    Put32(h + 72, static_cast<std::uint32_t>(metrics_.horzRes));
    Put32(h + 76, static_cast<std::uint32_t>(metrics_.vertRes));
    Put32(h + 80, static_cast<std::uint32_t>(metrics_.horzSize));
    Put32(h + 84, static_cast<std::uint32_t>(metrics_.vertSize));
    Put32(h + 88, 0);  // no pixel format
    Put32(h + 92, 0);
    Put32(h + 96, 0);  // not OpenGL
    Put32(h + 100, static_cast<std::uint32_t>(metrics_.horzSize * 1000));
    Put32(h + 104, static_cast<std::uint32_t>(metrics_.vertSize * 1000));
    return out_.Take();
}

}  // namespace

std::unique_ptr<EmfRecorder> EmfRecorder::Create(const DeviceMetrics& reference,
                                                 const RECT* frame) {
    return std::make_unique<Recorder>(reference, frame);
}

}  // namespace kavo::engine
