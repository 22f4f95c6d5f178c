/*
 * Keeps a device context's state in step with a stream of EMF records. Apply reads the type from
 * the raw bytes, leaves at once for types that a compile-time table marks as of no concern, and
 * otherwise changes fields of cur_. Two transforms derived from cur_ are cached, so a change of
 * mapping, world transform or graphics mode must be followed by Remap before they are read again.
 * Saves push whole copies of cur_, up to a limit past which they are only counted, and Restore
 * unwinds both kinds as one stack. Truncated or unusable values leave the state as it was.
 */
#include "platform/engine/dc_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/emf/emf_records.h"
#include "platform/engine/bytes.h"
#include "platform/engine/geometry.h"
#include "platform/engine/limits.h"

namespace kavo::engine {
namespace {

bool IsStock(std::uint32_t index) {
    return (index & ENHMETA_STOCK_OBJECT) != 0;
}

// The slot a stock object fills, or false for numbers that name no stock object.
bool StockSlot(std::uint32_t number, DcState::Slot* slot) {
    // Brushes are numbers 0 to 5 and pens 6 to 8, with DC_BRUSH and DC_PEN apart at the end.
    // DEFAULT_PALETTE lies inside the font range, so that range has to exclude it. Number 9 falls
    // in none of them and answers false, leaving *slot unwritten.
    if (number <= NULL_BRUSH || number == DC_BRUSH) {
        *slot = DcState::Slot::Brush;
    } else if ((number >= WHITE_PEN && number <= NULL_PEN) || number == DC_PEN) {
        *slot = DcState::Slot::Pen;
    } else if (number >= OEM_FIXED_FONT && number <= DEFAULT_GUI_FONT &&
               number != DEFAULT_PALETTE) {
        *slot = DcState::Slot::Font;
    } else if (number == DEFAULT_PALETTE) {
        *slot = DcState::Slot::Palette;
    } else {
        return false;
    }
    return true;
}

bool Finite(const Affine& a) {
    return std::isfinite(a.m11) && std::isfinite(a.m12) && std::isfinite(a.m21) &&
           std::isfinite(a.m22) && std::isfinite(a.dx) && std::isfinite(a.dy);
}

// A world transform the platform accepts: finite and invertible.
bool UsableWorld(const Affine& a) {
    // The finite test is not redundant: a NaN determinant compares unequal to 0 and would pass the
    // second test alone.
    return Finite(a) && a.Determinant() != 0;
}

// The scaled extent, or 0 (which the caller refuses like any zero extent) when it leaves 32 bits.
LONG ScaleExtent(LONG ext, LONG num, LONG den) {
    // The product of two 32-bit values fits in 64 bits, so only the quotient needs a range test.
    // The division truncates towards zero: 100 * 3 / 2 gives 150, while 1 * 1 / 2 gives 0 and is
    // refused. The caller must rule out den == 0 first.
    const std::int64_t v = static_cast<std::int64_t>(ext) * num / den;
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<LONG>(v);
}

// Which records the state follows: the mapping (after which the transforms are rebuilt), the
// save stack, the attributes, the path bracket, selections and whatever moves the current
// position. Drawing records far outnumber the rest, and most of them leave here at once.
enum class Concern : std::uint8_t { None, Mapping, Other };

// Built at compile time from the record table. A type without a named entry stays None, so a case
// in Apply is reached only if the table gives its type one of the roles below or, for the last
// group, the kMovesPosition flag.
constexpr std::array<Concern, emf::kLastRecordType + 1> kConcerns = [] {
    std::array<Concern, emf::kLastRecordType + 1> c{};
    for (const emf::RecordInfo& info : emf::kRecordTable) {
        if (!info.name) continue;
        Concern& here = c[info.type];
        switch (info.role) {
            case emf::Role::Mapping:
                here = Concern::Mapping;
                break;
            case emf::Role::Save:
            case emf::Role::Restore:
            case emf::Role::State:
            case emf::Role::Path:
            case emf::Role::UseObject:
                here = Concern::Other;
                break;
            case emf::Role::Frame:
            case emf::Role::Create:
            case emf::Role::Region:
            case emf::Role::Draw:
            case emf::Role::Clip:
            case emf::Role::Comment:
            case emf::Role::Other:
                if (info.Has(emf::kMovesPosition)) here = Concern::Other;
                break;
        }
    }
    return c;
}();

// The type comes straight from the record, so the bound is tested before it indexes the table.
constexpr Concern ConcernOf(std::uint32_t type) {
    return type <= emf::kLastRecordType ? kConcerns[type] : Concern::None;
}

}  // namespace

DcState::DcState(const DeviceMetrics& metrics) : metrics_(metrics) {
    // A device that reports no size would make every metric mode divide by zero.
    if (metrics_.horzRes <= 0) metrics_.horzRes = 1;
    if (metrics_.vertRes <= 0) metrics_.vertRes = 1;
    // The physical size becomes the window extent in the metric modes, and Remap divides by that;
    // the resolution is a divisor in ApplyIsotropic.
    if (metrics_.horzSize <= 0) metrics_.horzSize = 1;
    if (metrics_.vertSize <= 0) metrics_.vertSize = 1;
    Remap();
}

int DcState::MapMode() const {
    return cur_.mapMode;
}
int DcState::GraphicsMode() const {
    return cur_.graphicsMode;
}
POINTL DcState::WindowOrg() const {
    return cur_.windowOrg;
}
SIZEL DcState::WindowExt() const {
    return cur_.windowExt;
}
POINTL DcState::ViewportOrg() const {
    return cur_.viewportOrg;
}
SIZEL DcState::ViewportExt() const {
    return cur_.viewportExt;
}
POINTL DcState::CurrentPosition() const {
    return cur_.currentPosition;
}
int DcState::SaveDepth() const {
    // Counted-only levels are included, so the depth matches the number of saves the picture has
    // open and its RestoreDC levels keep their meaning.
    return static_cast<int>(saved_.size()) + overflowSaves_;
}
std::uint32_t DcState::TextAlign() const {
    return cur_.textAlign;
}
int DcState::ArcDirection() const {
    return cur_.arcDirection;
}
const DeviceMetrics& DcState::Metrics() const {
    return metrics_;
}

Affine DcState::WorldToPage() const {
    return cur_.graphicsMode == GM_ADVANCED ? cur_.world : Affine{};
}

Affine DcState::PageToDevice() const {
    return pageToDevice_;
}

Affine DcState::WorldToDevice() const {
    return worldToDevice_;
}

// Rebuilds both cached transforms from cur_. The mapping is x' = (x - windowOrg) * scale +
// viewportOrg, multiplied out into a scale and an offset. With window origin 100 and extent 200,
// viewport origin 10 and extent 400, the scale is 2 and dx is 10 - 200 = -190, so x = 150 lands on
// 110. The window extents must not be 0, which is why zero extents are refused wherever they are
// set.
void DcState::Remap() {
    const double sx = double(cur_.viewportExt.cx) / double(cur_.windowExt.cx);
    const double sy = double(cur_.viewportExt.cy) / double(cur_.windowExt.cy);
    Affine a;
    a.m11 = sx;
    a.m22 = sy;
    a.dx = cur_.viewportOrg.x - cur_.windowOrg.x * sx;
    a.dy = cur_.viewportOrg.y - cur_.windowOrg.y * sy;
    pageToDevice_ = a;
    worldToDevice_ = WorldToPage().Then(a);
}

// Sets the extents that belong to a map mode; the origins stay as they are. An unknown mode
// returns before anything is changed. The cached transforms are stale afterwards until the caller
// runs Remap.
void DcState::SetMapModeValue(int mode) {
    const LONG hs = metrics_.horzSize, vs = metrics_.vertSize;
    const LONG hr = metrics_.horzRes, vr = metrics_.vertRes;
    // The metric modes put the device's physical size on the window and its pixels on the
    // viewport, y growing upwards. Extents in inch-based units are rounded to whole units, as the
    // platform keeps them as integers.
    auto metric = [&](std::int64_t perMmNum, std::int64_t perMmDen) {
        // A picture may claim any device size; its extents saturate rather than wrap.
        auto conv = [&](LONG mm) {
            // Adding half the divisor rounds to the nearest unit. In MM_LOENGLISH 320 mm is
            // 1259.84 units: (320000 + 127) / 254 gives 1260, where plain truncation would give
            // 1259. perMmNum is 64 bits wide, so the product is too.
            const std::int64_t n = (mm * perMmNum + perMmDen / 2) / perMmDen;
            return static_cast<LONG>(std::min<std::int64_t>(n, INT32_MAX));
        };
        cur_.windowExt = {conv(hs), conv(vs)};
        cur_.viewportExt = {hr, -vr};
    };
    switch (mode) {
        case MM_TEXT:
            cur_.windowExt = {1, 1};
            cur_.viewportExt = {1, 1};
            break;
        case MM_LOMETRIC:
            metric(10, 1);
            break;
        case MM_HIMETRIC:
            metric(100, 1);
            break;
        case MM_LOENGLISH:
            // An inch is 25.4 mm, so 100 units to the inch are 1000 / 254 units to the millimetre.
            // The next two modes, with 1000 and 1440 units to the inch, follow the same way.
            metric(1000, 254);
            break;
        case MM_HIENGLISH:
            metric(10000, 254);
            break;
        case MM_TWIPS:
            metric(14400, 254);
            break;
        case MM_ISOTROPIC:
            // Starts from the extents of MM_LOMETRIC, which are already isotropic.
            metric(10, 1);
            break;
        case MM_ANISOTROPIC:
            // Keeps the extents of the mode it leaves.
            break;
        default:
            return;
    }
    cur_.mapMode = mode;
}

// In MM_ISOTROPIC one logical unit measures the same on both axes: the viewport extent of the
// axis with the larger scale shrinks to match the other, keeping its sign.
void DcState::ApplyIsotropic() {
    // The result overwrites the viewport extent, and the requested one is not kept. A later window
    // extent therefore starts from the already reduced viewport, which makes the order of the
    // extent records matter.
    if (cur_.mapMode != MM_ISOTROPIC) return;
    const SIZEL w = cur_.windowExt;
    SIZEL& v = cur_.viewportExt;
    if (w.cx == 0 || w.cy == 0 || v.cx == 0 || v.cy == 0) return;
    const double mmPerPxX = double(metrics_.horzSize) / metrics_.horzRes;
    const double mmPerPxY = double(metrics_.vertSize) / metrics_.vertRes;
    // xdim and ydim are the millimetres one logical unit covers on each axis. At 0.25 mm per
    // pixel, a 100 x 100 window on a 400 x 200 viewport gives 1.0 and 0.5, so the viewport width
    // becomes 400 * 0.5 / 1.0 = 200.
    const double xdim = std::fabs(double(v.cx) * mmPerPxX / w.cx);
    const double ydim = std::fabs(double(v.cy) * mmPerPxY / w.cy);
    if (xdim > ydim) {
        const double cx = std::llround(std::fabs(double(v.cx)) * ydim / xdim);
        // The floor of 1 keeps a strong reduction from rounding the extent to 0, which would
        // collapse the axis.
        v.cx = static_cast<LONG>(v.cx < 0 ? -std::max(cx, 1.0) : std::max(cx, 1.0));
    } else if (ydim > xdim) {
        const double cy = std::llround(std::fabs(double(v.cy)) * xdim / ydim);
        v.cy = static_cast<LONG>(v.cy < 0 ? -std::max(cy, 1.0) : std::max(cy, 1.0));
    }
}

bool DcState::SetGraphicsMode(int mode) {
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return false;
    // Apply switches to GM_ADVANCED whenever it stores a world transform. With this refusal, the
    // stored world transform is the identity whenever the mode is GM_COMPATIBLE.
    if (mode == GM_COMPATIBLE && !cur_.world.IsIdentity()) return false;
    cur_.graphicsMode = mode;
    Remap();
    return true;
}

// Stores the index unchecked and unaltered. The stock bit must still be set in a stock index, as
// it is what tells the two kinds apart in Fields.
void DcState::Select(Slot slot, std::uint32_t index) {
    switch (slot) {
        case Slot::Pen:
            cur_.pen = index;
            break;
        case Slot::Brush:
            cur_.brush = index;
            break;
        case Slot::Font:
            cur_.font = index;
            break;
        case Slot::Palette:
            cur_.palette = index;
            break;
    }
}

bool DcState::CanRestore(int level) const {
    const int depth = SaveDepth();
    // Widened before the negation because the most negative int has no positive counterpart. At
    // depth 3 the levels -3 to -1 and 1 to 3 are accepted, and 0 is not.
    if (level < 0) return -static_cast<std::int64_t>(level) <= depth;
    return level > 0 && level <= depth;
}

bool DcState::Restore(int level) {
    if (!CanRestore(level)) return false;
    // The level to return to, as the number of saved states left on the stack.
    const int depth = SaveDepth();
    // A positive level names the save to return to, and that save is itself popped, hence level -
    // 1. At depth 3, level -1 keeps 2 states and drops 1, while level 1 keeps none and drops 3.
    const int keep = level < 0 ? depth + level : level - 1;
    int drop = depth - keep;
    // Levels past the storage limit hold nothing to go back to.
    const int phantom = std::min(drop, overflowSaves_);
    // The counted levels are the newest, so they go first. With 4 stored and 2 counted, level -3
    // uses up both counted ones and then restores saved_[3], leaving 3 stored. If counted levels
    // cover the whole drop, cur_ stays as it is.
    overflowSaves_ -= phantom;
    drop -= phantom;
    if (drop > 0) {
        // Copied out before the resize, which destroys this element along with those above it.
        cur_ = saved_[saved_.size() - static_cast<std::size_t>(drop)];
        saved_.resize(saved_.size() - static_cast<std::size_t>(drop));
        // The cached transforms are not part of Fields, so they have to be rebuilt from the
        // restored mapping.
        Remap();
    }
    return true;
}

// With TA_UPDATECP text starts at the current position and leaves it at the text's other end.
// The advances come from the record's Dx array; a record without one (the glyph widths are the
// renderer's) leaves the position where it was.
void DcState::AdvanceByText(const std::uint8_t* r, std::uint32_t size) {
    constexpr std::uint32_t kText = 36;  // the EMRTEXT of EMR_EXTTEXTOUTA / W
    if (!FitsIn(kText, 40, size)) return;
    const std::uint64_t chars = Get32(r + kText + 8);
    const std::uint32_t options = Get32(r + kText + 16);
    const std::uint32_t offDx = Get32(r + kText + 36);
    const std::uint64_t perChar = (options & ETO_PDY) ? 2 : 1;
    // offDx counts from the start of the record. The products are 64 bits wide and cannot wrap for
    // a 32-bit count, so passing this test also bounds the loop below by the record's size.
    if (offDx == 0 || !FitsIn(offDx, chars * perChar * 4, size)) return;
    std::int64_t dx = 0, dy = 0;
    for (std::uint64_t i = 0; i < chars; ++i) {
        dx += GetS32(r + offDx + i * perChar * 4);
        // With ETO_PDY the array holds pairs of 4-byte values, so the vertical advance sits 4
        // bytes after the horizontal one in each 8-byte step.
        if (perChar == 2) dy += GetS32(r + offDx + i * 8 + 4);
    }
    // The alignment is compared as a whole field, since TA_CENTER contains the bit of TA_RIGHT.
    // Advances of 10, 12 and 8 move a position of 100 to 130 for left-aligned text and to 70 for
    // right-aligned text.
    const std::uint32_t h = cur_.textAlign & TA_HORIZONTAL_MASK;
    if (h == TA_CENTER) return;  // centred text keeps the position at its middle
    if (h == TA_RIGHT) dx = -dx, dy = -dy;
    auto clamp = [](std::int64_t v) {
        return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    cur_.currentPosition = {clamp(cur_.currentPosition.x + dx), clamp(cur_.currentPosition.y + dy)};
}

// Offsets below count from the start of the record, with its type and size in the first 8 bytes. A
// record too short for its fields is skipped and still answers true, except for RestoreDC.
bool DcState::Apply(const std::uint8_t* r, std::uint32_t size) {
    if (size < 8) return true;
    const std::uint32_t type = Get32(r);
    if (ConcernOf(type) == Concern::None) return true;
    auto has = [&](std::uint32_t n) { return size >= n; };
    auto point = [&](std::uint32_t at) { return POINTL{GetS32(r + at), GetS32(r + at + 4)}; };
    auto xform = [&](std::uint32_t at) {
        XFORM x;
        x.eM11 = GetFloat(r + at);
        x.eM12 = GetFloat(r + at + 4);
        x.eM21 = GetFloat(r + at + 8);
        x.eM22 = GetFloat(r + at + 12);
        x.eDx = GetFloat(r + at + 16);
        x.eDy = GetFloat(r + at + 20);
        return Affine::FromXform(x);
    };
    // The other modes fix their own extents, so extent and scaling records have an effect only in
    // these two.
    const bool scalable = cur_.mapMode == MM_ISOTROPIC || cur_.mapMode == MM_ANISOTROPIC;

    switch (type) {
        case EMR_SETMAPMODE:
            if (has(12)) SetMapModeValue(GetS32(r + 8));
            break;
        case EMR_SETWINDOWORGEX:
            if (has(16)) cur_.windowOrg = point(8);
            break;
        case EMR_SETVIEWPORTORGEX:
            if (has(16)) cur_.viewportOrg = point(8);
            break;
        case EMR_SETWINDOWEXTEX:
            if (has(16) && scalable) {
                const POINTL e = point(8);
                // Both axes are taken or neither: a single zero leaves the old extent in place.
                if (e.x != 0 && e.y != 0) {
                    cur_.windowExt = {e.x, e.y};
                    ApplyIsotropic();
                }
            }
            break;
        case EMR_SETVIEWPORTEXTEX:
            if (has(16) && scalable) {
                const POINTL e = point(8);
                if (e.x != 0 && e.y != 0) {
                    cur_.viewportExt = {e.x, e.y};
                    ApplyIsotropic();
                }
            }
            break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX:
            if (has(24) && scalable) {
                const LONG xn = GetS32(r + 8), xd = GetS32(r + 12);
                const LONG yn = GetS32(r + 16), yd = GetS32(r + 20);
                if (xd == 0 || yd == 0) break;
                SIZEL& e = type == EMR_SCALEVIEWPORTEXTEX ? cur_.viewportExt : cur_.windowExt;
                const LONG cx = ScaleExtent(e.cx, xn, xd), cy = ScaleExtent(e.cy, yn, yd);
                // Both results are checked before either is stored, so a refused axis does not
                // leave the other one scaled.
                if (cx == 0 || cy == 0) break;
                e = {cx, cy};
                ApplyIsotropic();
            }
            break;
        case EMR_SETWORLDTRANSFORM:
            if (has(32)) {
                const Affine a = xform(8);
                if (UsableWorld(a)) {
                    cur_.world = a;
                    cur_.graphicsMode = GM_ADVANCED;
                }
            }
            break;
        case EMR_MODIFYWORLDTRANSFORM:
            if (has(36)) {
                const Affine a = xform(8);
                Affine next;
                // The six floats end at offset 32, where the mode follows. Left multiplication
                // applies the record's matrix before the current one, right multiplication after
                // it. With a current scale of 2 and a record that shifts by 10, left gives 2x + 20
                // and right gives 2x + 10.
                switch (Get32(r + 32)) {
                    case MWT_IDENTITY:
                        next = Affine{};
                        break;
                    case MWT_LEFTMULTIPLY:
                        next = a.Then(cur_.world);
                        break;
                    case MWT_RIGHTMULTIPLY:
                        next = cur_.world.Then(a);
                        break;
                    case MWT_SET:
                        next = a;
                        break;
                    default:
                        return true;
                }
                // The product is tested, not just the record's matrix, because the stored result
                // is what must stay invertible.
                if (UsableWorld(next)) {
                    cur_.world = next;
                    cur_.graphicsMode = GM_ADVANCED;
                }
            }
            break;
        case EMR_SAVEDC:
            // Counting starts only when the stack is full, and Restore removes counted levels
            // first. Counted levels thus always lie above the stored ones.
            if (static_cast<int>(saved_.size()) < limits::kMaxSaveDepth) {
                saved_.push_back(cur_);
            } else {
                ++overflowSaves_;
            }
            break;
        case EMR_RESTOREDC:
            if (has(12)) return Restore(GetS32(r + 8));
            return false;
        case EMR_MOVETOEX:
        case EMR_LINETO:
            if (has(16)) cur_.currentPosition = point(8);
            break;
        case EMR_POLYLINETO:
        case EMR_POLYBEZIERTO:
        case EMR_POLYDRAW:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYDRAW16:
            if (has(28)) {
                const bool wide =
                    type == EMR_POLYLINETO || type == EMR_POLYBEZIERTO || type == EMR_POLYDRAW;
                // The bounds rectangle fills offsets 8 to 24, the count follows, and the points
                // begin at 28.
                const std::uint64_t n = Get32(r + 24);
                const std::uint64_t bytes = wide ? 8 : 4;
                // A zero count must leave here, as n - 1 below would wrap. Three 16-bit points put
                // the last one at 28 + 2 * 4 = 36. It is located by the count and not from the
                // record's end, because PolyDraw records carry type bytes after the points.
                if (n == 0 || !FitsIn(28, n * bytes, size)) break;
                const std::uint8_t* last = r + 28 + (n - 1) * bytes;
                cur_.currentPosition = wide ? POINTL{GetS32(last), GetS32(last + 4)}
                                            : POINTL{GetS16(last), GetS16(last + 2)};
            }
            break;
        case EMR_ARCTO:
            if (has(40)) {
                const RECTL box{GetS32(r + 8), GetS32(r + 12), GetS32(r + 16), GetS32(r + 20)};
                // Offset 32 holds the point that sets the arc's end; the start point at 24 has no
                // bearing on the final position.
                cur_.currentPosition = ArcEndPoint(box, point(32));
            }
            break;
        case EMR_ANGLEARC:
            if (has(28)) {
                const POINTL c = point(8);
                const double radius = Get32(r + 16);
                // The end angle is start plus sweep, in degrees. The sine is subtracted because
                // angles run counterclockwise while y grows downwards: centre (100, 100), radius
                // 50, start 0 and sweep 90 end at (100, 50).
                const double end = (double(GetFloat(r + 20)) + GetFloat(r + 24)) * M_PI / 180.0;
                const double x = c.x + radius * std::cos(end), y = c.y - radius * std::sin(end);
                // The angles are raw floats and may be NaN or infinite; the position is then kept.
                if (std::isfinite(x) && std::isfinite(y)) {
                    cur_.currentPosition = {RoundToLong(x), RoundToLong(y)};
                }
            }
            break;
        case EMR_SETTEXTALIGN:
            if (has(12)) cur_.textAlign = Get32(r + 8);
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            if (cur_.textAlign & TA_UPDATECP) AdvanceByText(r, size);
            break;
        // This and the attributes below are stored as read, so users of Fields may meet values
        // other than the named constants.
        case EMR_SETBKMODE:
            if (has(12)) cur_.bkMode = GetS32(r + 8);
            break;
        case EMR_SETPOLYFILLMODE:
            if (has(12)) cur_.polyFillMode = GetS32(r + 8);
            break;
        case EMR_SETARCDIRECTION:
            if (has(12)) cur_.arcDirection = GetS32(r + 8);
            break;
        case EMR_SETROP2:
            if (has(12)) cur_.rop2 = GetS32(r + 8);
            break;
        case EMR_SETSTRETCHBLTMODE:
            if (has(12)) cur_.stretchBltMode = GetS32(r + 8);
            break;
        case EMR_SETTEXTCOLOR:
            if (has(12)) cur_.textColor = Get32(r + 8);
            break;
        case EMR_SETBKCOLOR:
            if (has(12)) cur_.bkColor = Get32(r + 8);
            break;
        case EMR_BEGINPATH:
            cur_.inPath = true;
            break;
        case EMR_ENDPATH:
        case EMR_ABORTPATH:
            cur_.inPath = false;
            break;
        case EMR_SELECTOBJECT:
            if (has(12)) {
                const std::uint32_t index = Get32(r + 8);
                Slot slot;
                // The stock bit is masked off for the lookup, but the index is stored with it. A
                // table index changes nothing here.
                if (IsStock(index) && StockSlot(index & ~ENHMETA_STOCK_OBJECT, &slot)) {
                    Select(slot, index);
                }
            }
            break;
        case EMR_SELECTPALETTE:
            if (has(12)) cur_.palette = Get32(r + 8);
            break;
        default:
            break;
    }
    // One rebuild serves all the mapping cases. It also runs when a value was refused, and then
    // yields the same transforms again. Restore returns from the switch directly and does its own
    // rebuild.
    if (ConcernOf(type) == Concern::Mapping) Remap();
    return true;
}

}  // namespace kavo::engine
