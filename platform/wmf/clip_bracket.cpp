// Clip brackets: how the WMF recorder takes a clip back. WMF can narrow the clip (intersect,
// exclude) but has one way to widen it that every reader honours: META_RESTOREDC back past the
// records that narrowed it. Selecting a region over the whole plane works in the platform's
// playback, but LibreOffice keeps intersecting. So the first narrowing at a save level opens a
// bracket (META_SAVEDC); replacing the clip (RGN_COPY, no region) closes it (META_RESTOREDC)
// and writes again what the restore took back besides the clip: the selected objects, the
// attributes set since, the reader's current position.
#include <algorithm>
#include <map>

#include "platform/engine/bytes.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_recorder.h"

namespace kavo::wmfrec {

namespace {

// The records whose effect a META_RESTOREDC takes back and the recorder writes again after one
// of its own: the DC's attributes (objects are selected again from the recorder's selection).
bool IsAttribute(std::uint16_t function) {
    switch (function) {
        case META_SETBKCOLOR:
        case META_SETBKMODE:
        case META_SETTEXTCOLOR:
        case META_SETTEXTALIGN:
        case META_SETROP2:
        case META_SETPOLYFILLMODE:
        case META_SETSTRETCHBLTMODE:
        case META_SETTEXTCHAREXTRA:
        case META_SETTEXTJUSTIFICATION:
        case META_SETMAPPERFLAGS:
        case META_SETRELABS:
        case META_SETLAYOUT:
        case META_SELECTPALETTE:
            return true;
        default:
            return false;
    }
}

}  // namespace

void WmfRecorder::OpenClipBracket() {
    // Save levels the recorder does not keep (past the engine's depth) get no bracket.
    if (bracket_.open || overflowSaves_ > 0) return;
    bracket_ = {true, out_.Size(), pos_.wmfX, pos_.wmfY};
    Record0(META_SAVEDC);
}

// Lifts the clip: the bracket of this level closed, and when a clip came from an outer level
// (which only that level's own restore can take back) the region over the whole plane.
void WmfRecorder::LiftClip() {
    const bool bracketed = bracket_.open;
    if (bracketed) CloseClipBracket();
    if (inheritedClip_ || (!bracketed && clipped_)) {
        region_.WholePlane();
        ClipToRegion();
        inheritedClip_ = false;
    }
    clipped_ = false;
}

void WmfRecorder::CloseClipBracket() {
    // The attributes written since the bracket opened, the last of each, leaving out what inner
    // save levels (restored already) set.
    std::vector<std::map<std::uint16_t, std::pair<std::size_t, std::size_t>>> levels(1);
    const std::uint8_t* out = out_.Data();
    for (std::size_t at = bracket_.start, end = out_.Size(); at + 6 <= end;) {
        const std::size_t bytes = std::size_t(engine::Get32(out + at)) * 2;
        if (bytes < 6 || at + bytes > end) break;
        const std::uint16_t function = engine::Get16(out + at + 4);
        if (function == META_SAVEDC) {
            levels.emplace_back();
        } else if (function == META_RESTOREDC && bytes >= 8) {
            const auto rel = static_cast<std::int16_t>(engine::Get16(out + at + 6));
            for (int k = 0; k < -rel && levels.size() > 1; ++k) levels.pop_back();
        } else if (IsAttribute(function)) {
            levels.back()[function] = {at, bytes};
        }
        at += bytes;
    }
    // The scan began with the bracket's own META_SAVEDC: what it found is all since the bracket.
    std::map<std::uint16_t, std::pair<std::size_t, std::size_t>> last;
    for (const auto& level : levels) {
        for (const auto& [function, where] : level) last[function] = where;
    }
    std::vector<std::uint8_t> again;
    for (const auto& [function, where] : last)
        again.insert(again.end(), out + where.first, out + where.first + where.second);
    Record16(META_RESTOREDC, static_cast<std::uint16_t>(-1));
    bracket_.open = false;
    pos_.wmfX = bracket_.cpX;
    pos_.wmfY = bracket_.cpY;
    for (std::size_t at = 0; at < again.size();) {
        const std::size_t bytes = std::size_t(engine::Get32(again.data() + at)) * 2;
        const std::uint16_t function = engine::Get16(again.data() + at + 4);
        if (std::uint8_t* p = Record(function, bytes - 6))
            std::copy(again.begin() + at + 6, again.begin() + at + bytes, p);
        at += bytes;
    }
    // The objects selected now; a stock object the WMF never selected is the reader's default.
    const ObjectCache::Selection s = objects_.Selected();
    for (std::uint32_t index : {s.pen, s.brush, s.font}) {
        if (!(index & ENHMETA_STOCK_OBJECT)) {
            objects_.Select(index);
        } else if (const std::uint32_t n = index & ~ENHMETA_STOCK_OBJECT;
                   n < 20 && objects_.StockSlot(n) >= 0) {
            objects_.SelectStock(n);
        }
    }
    objects_.SetSelection(s);
}

}  // namespace kavo::wmfrec
