/*
 * Turns the record list into a constant table and answers questions about a WMF function number
 * from it. Lookups by number go through FindRecord's switch, whose answer both the name lookup and
 * the content check use. CheckRecord first holds the parameter bytes to the entry's minimum and
 * then picks a checker by the entry's shape. It answers null for a pass and a fixed reason text
 * for a failure.
 */
#include "platform/wmf/wmf_catalogue.h"

#include "platform/engine/limits.h"
#include "platform/wmf/wmf_views.h"

namespace kavo::wmf {
namespace {

#define KAVO_WMF_INFO(fn, min, shape, role, emf) \
    {fn, #fn, min, Shape::shape, Role::role, InEmf::emf},
constexpr RecordInfo kRecords[] = {KAVO_WMF_RECORDS(KAVO_WMF_INFO)};
#undef KAVO_WMF_INFO

// Tests only the upper bound, not whether the slot holds an object. The offsets passed in stay
// inside the listed minimum sizes: FrameRegion reads bytes 4 to 7 of at least 8.
const char* CheckIndex(Params in, std::uint32_t at) {
    return in.U16(at) >= engine::limits::kMaxObjects ? "object index out of range" : nullptr;
}

// Must stay constexpr, since FindRecord's cases evaluate it during compilation.
constexpr const RecordInfo* FindInList(WORD function) {
    for (const RecordInfo& r : kRecords) {
        if (r.function == function) return &r;
    }
    return nullptr;
}

}  // namespace

const RecordInfo* FindRecord(WORD function) {
    // One case per listed record, each answering its entry found at compile time.
    switch (function) {
// Two list lines with the same function number would make duplicate case labels and stop the
// build.
#define KAVO_WMF_CASE(fn, min, shape, role, emf)        \
    case fn: {                                          \
        constexpr const RecordInfo* r = FindInList(fn); \
        return r;                                       \
    }
        KAVO_WMF_RECORDS(KAVO_WMF_CASE)
#undef KAVO_WMF_CASE
        default:
            return nullptr;
    }
}

const char* RecordName(WORD function) {
    const RecordInfo* r = FindRecord(function);
    return r ? r->name : "unknown";
}

const RecordInfo* Records(std::size_t* count) {
    *count = std::size(kRecords);
    return kRecords;
}

const char* CheckRecord(WORD function, const std::uint8_t* p, std::uint32_t n) {
    const RecordInfo* info = FindRecord(function);
    if (!info) return nullptr;
    // Comes before the shape checks because CheckIndex does no length test of its own.
    if (n < info->minParamBytes) return "record shorter than its fields";
    Params in{p, n};
    // Without a default, -Wswitch can report a Shape value that has no checker here.
    switch (info->shape) {
        case Shape::Fixed:
            return nullptr;
        case Shape::Object1:
            return CheckIndex(in, 0);
        case Shape::Object2: {
            if (const char* why = CheckIndex(in, 0)) return why;
            return CheckIndex(in, 2);
        }
        case Shape::FrameRegion: {
            if (const char* why = CheckIndex(in, 4)) return why;
            return CheckIndex(in, 6);
        }
        case Shape::Poly: {
            // The view is parsed only for the verdict and then thrown away.
            PolyView v;
            return ParsePoly(in, &v);
        }
        case Shape::PolyPoly: {
            PolyPolyView v;
            return ParsePolyPoly(in, &v);
        }
        case Shape::TextOut: {
            TextView v;
            return ParseTextOut(in, &v);
        }
        case Shape::ExtTextOut: {
            TextView v;
            return ParseExtTextOut(in, &v);
        }
        case Shape::Font: {
            FontView v;
            return ParseFont(in, &v);
        }
        case Shape::Palette: {
            PaletteView v;
            return ParsePalette(in, &v);
        }
        case Shape::Region: {
            RegionView v;
            return ParseRegion(in, &v);
        }
        case Shape::Escape: {
            EscapeView v;
            return ParseEscape(in, &v);
        }
        case Shape::DibBlt:
        case Shape::Bitmap16Blt:
        case Shape::StretchDib:
        case Shape::SetDibToDev: {
            BltView v;
            // Four shapes share this parser, which is given the function number rather than the
            // shape.
            return ParseBlt(function, in, &v);
        }
        case Shape::DibBrush:
        case Shape::Bitmap16Brush: {
            PatternBrushView v;
            return ParsePatternBrush(function, in, &v);
        }
    }
    return nullptr;
}

}  // namespace kavo::wmf
