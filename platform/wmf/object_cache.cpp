/*
 * Turns EMF object records into WMF ones while mirroring two tables: objects by EMF index and the
 * slots a WMF reader would fill. A create call drops what the index held, takes the lowest free
 * slot and writes the record; selection then emits that slot number and notes the choice in sel_.
 * Pens and fonts remember the transform generation and measures they were written with, and
 * monochrome brushes their colours. The Ensure calls compare these with the current state, so they
 * must run before a drawing record is written. Slot bookkeeping has to follow the emitted records
 * exactly, or later numbers would name other objects.
 */
#include "platform/wmf/object_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dib/dib.h"
#include "platform/emf/emf_records.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"
#include "platform/wmf/dash_cutter.h"
#include "platform/wmf/round16.h"
#include "platform/wmf/wmf_codepage.h"

namespace kavo::wmfrec {

using engine::FitsIn;
using engine::Put16;
using engine::Put32;

// The starting selection matches a fresh DC: black pen, white brush, system font. It is only noted
// here; no record is written and no slot is taken until a stock object is selected explicitly.
ObjectCache::ObjectCache(RecordWriter& out, const OutputMapping& map, const engine::DcState& state)
    : out_(out), map_(map), state_(state) {
    // Slot 0 is a valid slot, so "not written yet" has to be -1.
    std::fill(std::begin(stockSlots_), std::end(stockSlots_), -1);
    sel_ = {ENHMETA_STOCK_OBJECT | BLACK_PEN, ENHMETA_STOCK_OBJECT | WHITE_BRUSH,
            ENHMETA_STOCK_OBJECT | SYSTEM_FONT};
}

// Hands out indices from 1, because 0 is the failure answer. Every index from 1 up to but not
// including emfLowestFree_ is in use, so the search can start there instead of at the beginning.
std::uint32_t ObjectCache::AllocEmfIndex() {
    std::uint32_t i = emfLowestFree_;
    while (i < emfUsed_.size() && emfUsed_[i]) ++i;
    // The limit itself is still a valid index, as in ObjectAt, since EMF indices count from 1.
    // AllocSlot counts from 0 and so stops one earlier.
    if (i > engine::limits::kMaxObjects) return 0;
    // At least doubles the table so that a long run of creations does not resize it each time; the
    // i + 1 term covers the empty table, where doubling gives 0.
    if (i >= emfUsed_.size()) emfUsed_.resize(std::max<std::size_t>(i + 1, emfUsed_.size() * 2), 0);
    emfUsed_[i] = 1;
    emfLowestFree_ = i + 1;
    return i;
}

// Marks and returns the lowest free slot, or -1 when the table is full. The caller must follow a
// successful call with a record that creates an object, because the reader fills its own lowest
// free slot only then.
std::int32_t ObjectCache::AllocSlot() {
    std::uint32_t i = slotLowestFree_;
    while (i < slots_.size() && slots_[i]) ++i;
    if (i >= engine::limits::kMaxObjects) return -1;
    if (i >= slots_.size()) slots_.resize(std::max<std::size_t>(i + 1, slots_.size() * 2), 0);
    slots_[i] = 1;
    slotLowestFree_ = i + 1;
    // Passes a count, not a slot number: using slot 4 takes a table of 5 entries.
    out_.NoteObjectSlots(i + 1);
    return static_cast<std::int32_t>(i);
}

// Accepts -1 and out-of-range slots as a no-op. It writes nothing itself: the matching
// META_DELETEOBJECT is the caller's job.
void ObjectCache::FreeSlot(std::int32_t slot) {
    if (slot < 0 || std::size_t(slot) >= slots_.size()) return;
    slots_[slot] = 0;
    // Lowering the hint keeps the lowest-first order. With slots 0 to 3 used and the hint at 4,
    // freeing 1 sets the hint to 1; the next allocation returns 1, and the one after scans past 2
    // and 3 to return 4.
    slotLowestFree_ = std::min(slotLowestFree_, std::uint32_t(slot));
}

// Looks up an index and grows the table to hold it, so a non-null answer may still be an empty
// object of Kind::None. Growth can move the table: a pointer from an earlier call must not be used
// after a call with a larger index.
ObjectCache::Object* ObjectCache::ObjectAt(std::uint32_t index) {
    if (index == 0 || index > engine::limits::kMaxObjects) return nullptr;
    if (index >= objects_.size())
        objects_.resize(std::max<std::size_t>(index + 1, objects_.size() * 2));
    return &objects_[index];
}

// An object created again at an index that is still in use replaces the old one.
void ObjectCache::DropObject(std::uint32_t index) {
    Object* o = ObjectAt(index);
    if (o == nullptr || o->kind == Kind::None) return;
    // An object that never got a slot has nothing in the reader's table, so no delete record may
    // be written for it.
    if (o->slot >= 0) {
        out_.Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(o->slot));
        FreeSlot(o->slot);
    }
    *o = Object{};
}

// Writes a pen with its width scaled to output units and returns its slot, or -1 when none is
// free. Width 0 stays 0, the cosmetic pen; a positive width ends up between 1 and 32767. For
// example, width 3 at scale 0.1 gives 0.3, which rounds to 0 and is raised to 1, so a thin
// geometric pen does not turn cosmetic.
std::int32_t ObjectCache::WritePen(const PenDef& def, double scale) {
    std::int32_t width = 0;
    if (def.width > 0) {
        const double w = def.width * scale;
        width = w >= 32767 ? 32767 : static_cast<std::int32_t>(std::lround(w));
        if (width < 1) width = 1;
    }
    const std::int32_t slot = AllocSlot();
    if (slot < 0) return -1;
    // A 16-bit LOGPEN: style, the width as a point whose y is unused and written as 0, then the
    // colour.
    if (std::uint8_t* p = out_.Record(META_CREATEPENINDIRECT, 10)) {
        Put16(p, def.style);
        Put16(p + 2, static_cast<std::uint16_t>(width));
        Put16(p + 4, 0);
        Put32(p + 6, def.color);
    }
    return slot;
}

void ObjectCache::CreatePen(std::uint32_t index, const PenDef& def) {
    DropObject(index);
    Object* o = ObjectAt(index);
    if (o == nullptr) return;
    o->kind = Kind::Pen;
    o->pen = def;
    // The scale and generation are kept so that Refresh can tell later whether this written pen
    // still fits the transform.
    o->key[0] = map_.PenScale();
    o->generation = map_.Generation();
    o->slot = WritePen(def, o->key[0]);
}

void ObjectCache::CreatePen(const std::uint8_t* r, std::uint32_t size) {
    if (size < 28) return;
    const emf::PenView v(r, size);
    // The mask keeps the line style (low four bits) and the end cap and join (high byte). A
    // negative width is taken as 0 and so becomes a cosmetic pen.
    PenDef def{static_cast<std::uint16_t>(v.Style() & 0xFF0F),
               double(std::max<std::int32_t>(v.Width(), 0)), v.Color()};
    CreatePen(v.Index(), def);
}

// Reduces an extended pen to what a WMF pen can hold, then stores it through CreatePen. Dashes of
// a geometric pen are kept beside the object, for SelectedDash to hand out.
void ObjectCache::ExtCreatePen(const std::uint8_t* r, std::uint32_t size) {
    if (size < 52) return;
    const emf::ExtPenView v(r, size);
    const std::uint32_t style = v.PenStyle();
    std::uint16_t s = static_cast<std::uint16_t>(style & 0xFF0F);
    // User and alternate dash patterns have no WMF form: the nearest dash style.
    if ((s & 0x0F) == 7) s = (s & 0xFF00) | 1;
    if ((s & 0x0F) == 8) s = (s & 0xFF00) | 2;
    // A pen with a null brush draws nothing, so the whole style becomes PS_NULL, cap and join
    // included. This also keeps it out of the dash handling below.
    if (v.BrushStyle() == BS_NULL) s = std::uint16_t(PS_NULL);
    // A cosmetic pen's width is not in logical units, so it is stored as 0 and no transform scales
    // it.
    const bool geometric = (style & PS_GEOMETRIC) != 0;
    PenDef def{s, geometric ? double(v.Width()) : 0.0, v.Color()};
    // A geometric dashed pen is written solid and its strokes cut into dashes.
    std::vector<double> dash;
    if (geometric && def.width > 0 && s != PS_NULL) {
        // Widened to 64 bits so that entries * 4 cannot wrap before the bounds check. A count that
        // runs past the record is treated as 0 entries.
        const std::uint64_t entries = v.StyleEntries();
        const std::uint32_t count =
            FitsIn(52, entries * 4, size) ? static_cast<std::uint32_t>(entries) : 0;
        dash = DashPattern(style, def.width, r + 52, count);
        // Clearing the low byte leaves style 0, solid, with the cap and join bits intact. A dashed
        // style here would have the reader dash the pieces a second time.
        if (!dash.empty()) def.style = s & 0xFF00;
    }
    CreatePen(v.Index(), def);
    // Has to come after CreatePen, which resets the object and would discard the dashes. The
    // lookup is repeated because the index may be out of range.
    if (Object* o = ObjectAt(v.Index()); o != nullptr && o->kind == Kind::Pen)
        o->dash = std::move(dash);
}

void ObjectCache::CreateBrushIndirect(const std::uint8_t* r, std::uint32_t size) {
    if (size < 24) return;
    const emf::BrushView v(r, size);
    const std::uint32_t index = v.Index(), color = v.Color(), hatch = v.Hatch();
    std::uint32_t style = v.Style();
    DropObject(index);
    Object* o = ObjectAt(index);
    if (o == nullptr) return;
    // Pattern styles need a bitmap that a LOGBRUSH cannot carry: they draw as solid.
    if (style > 2) style = 0;
    // The kind is set before the slot is known. If no slot is free, the object stays a brush with
    // slot -1, which Select ignores.
    o->kind = Kind::Brush;
    o->slot = AllocSlot();
    if (o->slot < 0) return;
    if (std::uint8_t* p = out_.Record(META_CREATEBRUSHINDIRECT, 8)) {
        Put16(p, static_cast<std::uint16_t>(style));
        Put32(p + 2, color);
        Put16(p + 6, static_cast<std::uint16_t>(hatch));
    }
}

// Handles both bitmap brush records. A coloured DIB is repacked and copied once; a monochrome one
// keeps its bits in the object, because EnsureBrush has to write it again when the DC's colours
// change.
void ObjectCache::CreateDibBrush(const std::uint8_t* r, std::uint32_t size) {
    if (size < 32) return;
    const emf::DibObjectView v(r, size);
    const std::uint32_t index = v.Index(), usage = v.Usage();
    const std::uint32_t offBmi = v.U32(16), cbBmi = v.U32(20);
    const std::uint32_t offBits = v.U32(24), cbBits = v.U32(28);
    const bool mono = v.Type() == EMR_CREATEMONOBRUSH;
    // The old object goes even if the new bitmap is then rejected, which leaves the index empty.
    DropObject(index);
    dib::Dib dib;
    // The order matters: both ranges are checked against the record before ReadSplit gets pointers
    // into it. A true result from ReadSplit counts as failure.
    if (!FitsIn(offBmi, cbBmi, size) || !FitsIn(offBits, cbBits, size) ||
        dib::ReadSplit(r + offBmi, cbBmi, r + offBits, cbBits, usage, dib::kAllRows, &dib)) {
        return;
    }
    // A monochrome brush paints its 0 bits in the text colour and its 1 bits in the background
    // colour of the moment it is used, whatever its colour table says.
    if (mono && (dib.bitCount != 1 || !dib.Uncompressed())) return;
    // Only coloured brushes need this plan; WriteMonoBrush builds its own header and two-entry
    // table.
    dib::PackedInfo info;
    if (!mono && !dib::PlanPackedInfo(dib, &info)) return;
    // The reading checked that the bits hold every row.
    const std::uint64_t bits = dib.Uncompressed() ? dib.stride * dib.rows : cbBits;
    Object* o = ObjectAt(index);
    if (o == nullptr) return;
    o->kind = Kind::Brush;
    o->slot = AllocSlot();
    if (o->slot < 0) return;
    if (mono) {
        o->monoBits.assign(r + offBits, r + offBits + bits);
        o->monoWidth = dib.width;
        o->monoHeight = dib.height;
        // The colours of this moment are stored as the ones written, which is what EnsureBrush
        // compares with later.
        o->monoFg = state_.Current().textColor;
        o->monoBg = state_.Current().bkColor;
        // No record was written on failure, so the slot is given back; otherwise the cache would
        // count an object that the reader does not have.
        if (WriteMonoBrush(*o) < 0) {
            FreeSlot(o->slot);
            *o = Object{};
        }
        return;
    }
    // WMF records are counted in 16-bit words, so an odd number of bit bytes gets one byte of
    // padding: 5 bytes reserve 6. The copy below still moves only the real bytes.
    if (std::uint8_t* p =
            out_.Record(META_DIBCREATEPATTERNBRUSH, 4 + info.bytes + bits + (bits & 1))) {
        Put16(p, BS_DIBPATTERN);
        Put16(p + 2, static_cast<std::uint16_t>(usage));
        dib::WritePackedInfo(dib, info, p + 4);
        std::memcpy(p + 4 + info.bytes, r + offBits, bits);
    }
}

void ObjectCache::CreateFont(const std::uint8_t* r, std::uint32_t size) {
    if (size < 104) return;
    const emf::FontView v(r, size);
    const std::uint32_t index = v.Index();
    DropObject(index);
    Object* o = ObjectAt(index);
    if (o == nullptr) return;
    // The font is stored unscaled, so that Refresh can derive it afresh for another transform
    // without adding up rounding errors.
    FontDef& f = o->font;
    f.height = v.Height();
    f.width = v.Width();
    f.escapement = v.Escapement();
    f.orientation = v.Orientation();
    f.weight = S16(v.Weight());
    f.italic = v.Italic();
    f.underline = v.Underline();
    f.strikeOut = v.StrikeOut();
    f.charset = v.CharSet();
    f.outPrecision = v.OutPrecision();
    f.clipPrecision = v.ClipPrecision();
    f.quality = v.Quality();
    f.pitchAndFamily = v.PitchAndFamily();
    std::memset(f.face, 0, sizeof f.face);
    const std::uint16_t cp = wmf::CodePageForCharset(f.charset);
    // Stops at 31 characters: the 32nd byte stays 0 from the memset and ends the name.
    for (std::uint32_t i = 0; i < 31; ++i) {
        const std::uint16_t u = v.FaceNameAt(i);
        if (u == 0) break;
        // Face names are looked up by their ANSI spelling; a symbol font's name is plain text.
        f.face[i] = wmf::EncodeChar(cp == 42 ? 1252 : cp, u);
    }
    o->kind = Kind::Font;
    // The key holds the height scale, the width scale, the angle to add in tenths of a degree, and
    // the factor applied to the font's own angles, negative for a mirrored transform.
    map_.FontKey(o->key);
    o->generation = map_.Generation();
    o->slot = WriteFont(f, o->key);
}

// Writes a 16-bit LOGFONT from the unscaled font and the key's measures, and returns its slot or
// -1 when none is free. Used for new fonts, refreshed ones and the stock equivalents.
std::int32_t ObjectCache::WriteFont(const FontDef& f, const double key[4]) {
    auto scaled = [](std::int32_t v, double s) {
        // Zero asks for a default height or width, so it must stay zero, and a nonzero size must
        // not become it. Height -1 at scale 0.2 gives -0.2, which rounds to 0 and is put back to
        // -1; the sign matters because it tells character height from cell height.
        if (v == 0) return std::int16_t(0);
        double d = v * s;
        if (!std::isfinite(d)) d = v;
        // Clamped before rounding so that the value fits 16 bits.
        std::int32_t n = static_cast<std::int32_t>(std::lround(std::clamp(d, -32768.0, 32767.0)));
        if (n == 0) n = v < 0 ? -1 : 1;
        return S16(n);
    };
    // Combines the font's angle with the transform's and wraps it into one turn of 3600 tenths of
    // a degree. With 900, factor -1 and 450 to add, the sum is -450, written as 3150.
    auto angle = [&](std::int32_t v, double add) {
        const double a = std::fmod(double(v) * key[3] + std::lround(add), 3600.0);
        return static_cast<std::int16_t>(a < 0 ? a + 3600 : a);
    };
    const std::int32_t slot = AllocSlot();
    if (slot < 0) return -1;
    std::uint8_t* p = out_.Record(META_CREATEFONTINDIRECT, 50);
    if (p == nullptr) return slot;
    Put16(p, static_cast<std::uint16_t>(scaled(f.height, key[0])));
    Put16(p + 2, static_cast<std::uint16_t>(scaled(f.width, key[1])));
    // Without rotation or mirroring the angles are passed on without being wrapped into one turn.
    const bool rotated = key[2] != 0 || key[3] < 0;
    Put16(p + 4,
          static_cast<std::uint16_t>(rotated ? angle(f.escapement, key[2]) : S16(f.escapement)));
    Put16(p + 6,
          static_cast<std::uint16_t>(rotated ? angle(f.orientation, key[2]) : S16(f.orientation)));
    Put16(p + 8, static_cast<std::uint16_t>(f.weight));
    p[10] = f.italic;
    p[11] = f.underline;
    p[12] = f.strikeOut;
    p[13] = f.charset;
    p[14] = f.outPrecision;
    p[15] = f.clipPrecision;
    p[16] = f.quality;
    p[17] = f.pitchAndFamily;
    std::memcpy(p + 18, f.face, 32);
    return slot;
}

void ObjectCache::CreatePalette(const std::uint8_t* r, std::uint32_t size) {
    if (size < 16) return;
    const emf::PaletteView v(r, size);
    const std::uint32_t index = v.Index();
    const std::uint32_t n = v.Count();
    DropObject(index);
    if (!FitsIn(16, std::uint64_t(n) * 4, size)) return;
    Object* o = ObjectAt(index);
    if (o == nullptr) return;
    o->kind = Kind::Palette;
    o->slot = AllocSlot();
    if (o->slot < 0) return;
    if (std::uint8_t* p = out_.Record(META_CREATEPALETTE, 4 + std::size_t(n) * 4)) {
        // The palette version that a LOGPALETTE starts with; the entry count follows it.
        Put16(p, 0x0300);
        Put16(p + 2, static_cast<std::uint16_t>(n));
        std::memcpy(p + 4, r + 16, std::size_t(n) * 4);
    }
}

// The palette is not noted in sel_, so SetSelection does not bring an earlier one back.
void ObjectCache::SelectPalette(std::uint32_t index) {
    if (Object* o = ObjectAt(index); o && o->kind == Kind::Palette && o->slot >= 0) {
        out_.Record16(META_SELECTPALETTE, static_cast<std::uint16_t>(o->slot));
    }
}

void ObjectCache::SetPaletteEntries(const std::uint8_t* r, std::uint32_t size) {
    if (size < 20) return;
    const emf::PaletteView v(r, size);
    const std::uint32_t start = v.Start(), n = v.Count();
    Object* o = ObjectAt(v.Index());
    // The start and count are 16-bit fields in the WMF record, so larger values are refused rather
    // than cut. The entries begin at byte 20 here, not 16, because the start index comes before
    // the count.
    if (o && o->kind == Kind::Palette && o->slot >= 0 && n <= 0xFFFF && start <= 0xFFFF &&
        FitsIn(20, std::uint64_t(n) * 4, size)) {
        // The entries apply to the palette selected into the reader's DC.
        if (std::uint8_t* p = out_.Record(META_SETPALENTRIES, 4 + std::size_t(n) * 4)) {
            Put16(p, static_cast<std::uint16_t>(start));
            Put16(p + 2, static_cast<std::uint16_t>(n));
            std::memcpy(p + 4, r + 20, std::size_t(n) * 4);
        }
    }
}

// WMF has no stock objects: the first selection of one creates its equivalent, which stays for
// the rest of the picture. The stock fonts are approximations of the display's (sizes in device
// pixels, mapped like the picture's device units).
void ObjectCache::SelectStock(std::uint32_t number) {
    if (number >= 20 || number == DEFAULT_PALETTE || number == 9) return;
    // A reference, so the slot assigned below is remembered in the table. If creation fails it
    // stays -1, and the next selection tries again.
    std::int32_t& slot = stockSlots_[number];
    if (slot < 0) {
        switch (number) {
            case WHITE_BRUSH:
            case LTGRAY_BRUSH:
            case GRAY_BRUSH:
            case DKGRAY_BRUSH:
            case BLACK_BRUSH:
            case NULL_BRUSH:
            case DC_BRUSH: {
                // Indexed by the stock number, 0 to 5 from white to null. DC_BRUSH lies beyond the
                // table, so it is tested for before the lookup.
                static constexpr std::uint32_t kGrey[] = {0xFFFFFF, 0xC0C0C0, 0x808080,
                                                          0x404040, 0x000000, 0};
                slot = AllocSlot();
                if (slot < 0) return;
                if (std::uint8_t* p = out_.Record(META_CREATEBRUSHINDIRECT, 8)) {
                    Put16(p, number == NULL_BRUSH ? BS_NULL : 0);
                    Put32(p + 2, number == DC_BRUSH ? 0xFFFFFF : kGrey[number]);
                }
                break;
            }
            case WHITE_PEN:
            case BLACK_PEN:
            case NULL_PEN:
            case DC_PEN:
                // The stock pens have width 0, so the scale passed has no effect and the pen suits
                // every transform.
                slot = WritePen({number == NULL_PEN ? std::uint16_t(PS_NULL) : std::uint16_t(0), 0,
                                 number == WHITE_PEN ? 0xFFFFFFu : 0u},
                                1);
                break;
            // The numbers left here are the fonts. Those without a case of their own keep the
            // System face set up first.
            default: {
                FontDef f{};
                const char* face = "System";
                f.height = 16;
                f.weight = 700;
                f.width = 7;
                switch (number) {
                    case OEM_FIXED_FONT:
                        face = "Terminal", f.height = 12, f.width = 8, f.weight = 400;
                        f.charset = 255, f.pitchAndFamily = 0x31;
                        break;
                    case ANSI_FIXED_FONT:
                        face = "Courier", f.height = 13, f.width = 8, f.weight = 400;
                        f.pitchAndFamily = 0x31;
                        break;
                    case ANSI_VAR_FONT:
                        face = "MS Sans Serif", f.height = 13, f.width = 5, f.weight = 400;
                        f.pitchAndFamily = 0x22;
                        break;
                    case SYSTEM_FIXED_FONT:
                        face = "Fixedsys", f.height = 15, f.width = 8, f.weight = 400;
                        f.pitchAndFamily = 0x31;
                        break;
                    case DEFAULT_GUI_FONT:
                        face = "MS Shell Dlg", f.height = -11, f.width = 0, f.weight = 400;
                        f.pitchAndFamily = 0x22;
                        break;
                    default:
                        break;
                }
                std::strncpy(reinterpret_cast<char*>(f.face), face, 31);
                const double s = map_.ToOutput().MeanScale();
                // Height and width share the mean scale, with no angle to add and no mirroring.
                // The fonts are not rewritten when the transform changes later, as EnsureFont
                // skips stock fonts.
                const double key[4] = {s, s, 0, 1};
                slot = WriteFont(f, key);
                break;
            }
        }
        if (slot < 0) return;
    }
    out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(slot));
    // Relies on the stock numbering: brushes come first up to NULL_BRUSH, then the three pens,
    // while the DC brush and pen sit apart at the end.
    if (number <= NULL_BRUSH || number == DC_BRUSH) {
        sel_.brush = ENHMETA_STOCK_OBJECT | number;
    } else if ((number >= WHITE_PEN && number <= NULL_PEN) || number == DC_PEN) {
        sel_.pen = ENHMETA_STOCK_OBJECT | number;
    } else {
        sel_.font = ENHMETA_STOCK_OBJECT | number;
    }
}

// Selects a pen, brush or font by EMF index or stock flag. Palettes, empty indices and objects
// without a slot leave the selection as it is.
void ObjectCache::Select(std::uint32_t index) {
    if (index & ENHMETA_STOCK_OBJECT) {
        SelectStock(index & ~ENHMETA_STOCK_OBJECT);
        return;
    }
    Object* o = ObjectAt(index);
    if (o == nullptr || o->kind == Kind::None || o->kind == Kind::Palette || o->slot < 0) return;
    switch (o->kind) {
        case Kind::Pen:
            sel_.pen = index;
            break;
        case Kind::Brush:
            sel_.brush = index;
            break;
        case Kind::Font:
            sel_.font = index;
            break;
        default:
            break;
    }
    // A pen or font written for another transform is written again here, selected by Refresh.
    if ((o->kind == Kind::Pen || o->kind == Kind::Font) && o->generation != map_.Generation()) {
        // Refresh emits the select record itself on each path reachable from here, so falling
        // through would select twice.
        Refresh(index, o->kind, true);
        return;
    }
    out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(o->slot));
}

// Brings a pen or font up to the current transform. A changed generation alone does not force a
// rewrite: the measures are compared first, so a transform that merely moves the picture need not
// cost a new object.
void ObjectCache::Refresh(std::uint32_t index, Kind kind, bool select) {
    Object* o = ObjectAt(index);
    if (o == nullptr || o->kind != kind || o->slot < 0) return;
    const std::uint32_t generation = map_.Generation();
    double key[4];
    bool same;
    if (kind == Kind::Pen) {
        key[0] = map_.PenScale();
        // A cosmetic pen looks the same under every scale. For others a relative tolerance absorbs
        // the noise of recomputing the same scale.
        same = o->pen.width == 0 || std::fabs(key[0] - o->key[0]) <= 1e-9 * std::fabs(key[0]);
    } else {
        map_.FontKey(key);
        same = std::fabs(key[0] - o->key[0]) <= 1e-9 * std::fabs(key[0]) &&
               std::fabs(key[1] - o->key[1]) <= 1e-9 * std::fabs(key[1]) &&
               std::fabs(key[2] - o->key[2]) < 0.05 && key[3] == o->key[3];
    }
    // Set even when nothing is rewritten, so that the next Ensure call returns early instead of
    // comparing again.
    o->generation = generation;
    if (same) {
        if (select) {
            // Select asked for it: the written object is still right.
            out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(o->slot));
        }
        return;
    }
    // Create the replacement first, select it, then delete the old one: a slot is never freed
    // while it is selected, so every reader frees and reuses slots the same way.
    const std::int32_t old = o->slot;
    std::int32_t slot;
    if (kind == Kind::Pen) {
        slot = WritePen(o->pen, key[0]);
    } else {
        slot = WriteFont(o->font, key);
    }
    if (slot < 0) {
        // With no slot for a replacement, the object as written before stays in use and keeps its
        // slot.
        out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(old));
        return;
    }
    o = ObjectAt(index);
    std::copy(key, key + 4, o->key);
    o->slot = slot;
    out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(slot));
    out_.Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(old));
    // If the old slot was 2 and the new one 5, the records read create, select 5, delete 2, and
    // the next object created takes slot 2 on both sides.
    FreeSlot(old);
}

namespace {

// Swaps red and blue: a COLORREF keeps red in its low byte, a DIB colour table entry keeps blue
// there. Pure red 0x0000FF becomes 0xFF0000.
std::uint32_t RgbQuad(std::uint32_t color) {
    return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

}  // namespace

// The brush as a two-colour DIB pattern in the colours of `o`: its 0 bits in the text colour,
// its 1 bits in the background colour, as the DC paints a monochrome pattern. Written into
// o.slot; answers it, or -1 when the output is full.
std::int32_t ObjectCache::WriteMonoBrush(const Object& o) {
    // A 40-byte bitmap header and two colour table entries of 4 bytes.
    constexpr std::uint32_t kHeader = 40 + 8;
    const std::size_t bits = o.monoBits.size();
    std::uint8_t* p = out_.Record(META_DIBCREATEPATTERNBRUSH, 4 + kHeader + bits + (bits & 1));
    // Takes or frees no slot itself, so the callers undo their own allocation on -1.
    if (p == nullptr) return -1;
    Put16(p, BS_DIBPATTERN);
    Put16(p + 2, DIB_RGB_COLORS);
    std::uint8_t* h = p + 4;
    Put32(h, 40);
    Put32(h + 4, static_cast<std::uint32_t>(o.monoWidth));
    Put32(h + 8, static_cast<std::uint32_t>(o.monoHeight));
    // One plane of one bit per pixel; the table below therefore has two entries, the first for 0
    // bits.
    Put16(h + 12, 1);
    Put16(h + 14, 1);
    Put32(h + 20, static_cast<std::uint32_t>(bits));
    Put32(h + 32, 2);
    Put32(h + 40, RgbQuad(o.monoFg));
    Put32(h + 44, RgbQuad(o.monoBg));
    if (bits != 0) std::memcpy(h + kHeader, o.monoBits.data(), bits);
    return o.slot;
}

// A selected monochrome brush whose colours have changed since it was written is written again
// in the new ones, selected, and the old one deleted.
void ObjectCache::EnsureBrush() {
    if (sel_.brush & ENHMETA_STOCK_OBJECT) return;
    Object* o = ObjectAt(sel_.brush);
    // A width of 0 marks a brush that is not monochrome; those do not depend on the DC's colours.
    if (o == nullptr || o->kind != Kind::Brush || o->monoWidth == 0 || o->slot < 0) return;
    const std::uint32_t fg = state_.Current().textColor, bg = state_.Current().bkColor;
    if (fg == o->monoFg && bg == o->monoBg) return;
    const std::int32_t old = o->slot;
    // Taken while the old slot is still held, so the two numbers differ and the old brush is
    // deleted only after the new one is selected.
    const std::int32_t slot = AllocSlot();
    if (slot < 0) return;
    o->slot = slot;
    o->monoFg = fg;
    o->monoBg = bg;
    if (WriteMonoBrush(*o) < 0) {
        FreeSlot(slot);
        o->slot = old;
        return;
    }
    out_.Record16(META_SELECTOBJECT, static_cast<std::uint16_t>(slot));
    out_.Record16(META_DELETEOBJECT, static_cast<std::uint16_t>(old));
    FreeSlot(old);
}

// Also brings the brush up to date, so a shape with outline and fill needs just this call.
void ObjectCache::EnsurePen() {
    EnsureBrush();
    if (sel_.pen & ENHMETA_STOCK_OBJECT) return;
    Object* o = ObjectAt(sel_.pen);
    if (o != nullptr && o->kind == Kind::Pen && o->generation != map_.Generation()) {
        // With select false, a pen that still fits adds no record; a rewritten one is selected all
        // the same.
        Refresh(sel_.pen, Kind::Pen, false);
    }
}

void ObjectCache::EnsureFont() {
    if (sel_.font & ENHMETA_STOCK_OBJECT) return;
    Object* o = ObjectAt(sel_.font);
    if (o != nullptr && o->kind == Kind::Font && o->generation != map_.Generation()) {
        Refresh(sel_.font, Kind::Font, false);
    }
}

// Frees the reader's slot through DropObject, then the EMF index. An index that AllocEmfIndex did
// not hand out is not marked in emfUsed_, so only its object goes.
void ObjectCache::DeleteObject(std::uint32_t index) {
    if (index & ENHMETA_STOCK_OBJECT) return;
    DropObject(index);
    if (index < emfUsed_.size() && emfUsed_[index]) {
        emfUsed_[index] = 0;
        emfLowestFree_ = std::min(emfLowestFree_, index);
    }
}

std::int32_t ObjectCache::BrushSlot(std::uint32_t index) {
    const Object* o = ObjectAt(index);
    return o != nullptr && o->kind == Kind::Brush ? o->slot : -1;
}

// Checks the range itself because ObjectAt may grow the table and is not const. The pointer refers
// into objects_ and is good only until that table grows or the pen is replaced.
const std::vector<double>* ObjectCache::SelectedDash() const {
    if (sel_.pen & ENHMETA_STOCK_OBJECT || sel_.pen >= objects_.size()) return nullptr;
    const Object& o = objects_[sel_.pen];
    return o.kind == Kind::Pen && !o.dash.empty() ? &o.dash : nullptr;
}

const ObjectCache::FontDef* ObjectCache::SelectedFont() const {
    if (sel_.font & ENHMETA_STOCK_OBJECT || sel_.font >= objects_.size() ||
        objects_[sel_.font].kind != Kind::Font) {
        return nullptr;
    }
    return &objects_[sel_.font].font;
}

// Picks the code page for text in the selected font. A stock font has no stored charset, so the
// OEM font is given 437 and the others 1252, which is also the fallback when the index holds no
// font.
std::uint16_t ObjectCache::TextCodePage() const {
    if (sel_.font & ENHMETA_STOCK_OBJECT) {
        return (sel_.font & ~ENHMETA_STOCK_OBJECT) == OEM_FIXED_FONT ? 437 : 1252;
    }
    if (sel_.font < objects_.size() && objects_[sel_.font].kind == Kind::Font) {
        return wmf::CodePageForCharset(objects_[sel_.font].font.charset);
    }
    return 1252;
}

}  // namespace kavo::wmfrec
