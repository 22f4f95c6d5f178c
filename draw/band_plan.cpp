#include "draw/band_plan.h"

#include <sched.h>

#include <algorithm>

#include "platform/emf/emf_records.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_catalogue.h"

namespace kavo::draw {
namespace {

// Bands no thinner than this, and no more of them: past it the copies of the drawing state and
// the replays cost more than the rows they share out.
constexpr int kMinBandRows = 64;
constexpr int kMaxBands = 8;
// A picture this small draws faster than threads start.
constexpr std::size_t kMinBandedBytes = 16 * 1024;

// Records by their catalogue shape: those that carry a bitmap (blits, DIB and pattern brushes)
// or text; and the flood fills.
bool EmfOneShape(emf::Shape shape) {
    switch (shape) {
        case emf::Shape::Blt:
        case emf::Shape::SetDIBits:
        case emf::Shape::DibBrush:
        case emf::Shape::TextOut:
        case emf::Shape::PolyTextOut:
        case emf::Shape::SmallTextOut:
            return true;
        default:
            return false;
    }
}

// Both from the catalogues' own lists: the drawing library keeps no copy of their tables.
bool EmfOnePassRecord(std::uint32_t type) {
    // A flood fill spreads from its start point across the whole canvas: a band would stop it
    // at its edges.
    if (type == EMR_EXTFLOODFILL) return true;
    switch (type) {
#define KAVO_EMF_ONE_PASS(type, min, shape, p0, p1, p2, role, flags, wmf) \
    case type:                                                            \
        return EmfOneShape(emf::Shape::shape);
        KAVO_EMF_RECORDS(KAVO_EMF_ONE_PASS)
#undef KAVO_EMF_ONE_PASS
        default:
            return false;
    }
}

bool WmfOneShape(wmf::Shape shape) {
    switch (shape) {
        case wmf::Shape::DibBlt:
        case wmf::Shape::Bitmap16Blt:
        case wmf::Shape::StretchDib:
        case wmf::Shape::SetDibToDev:
        case wmf::Shape::DibBrush:
        case wmf::Shape::Bitmap16Brush:
        case wmf::Shape::TextOut:
        case wmf::Shape::ExtTextOut:
            return true;
        default:
            return false;
    }
}

bool WmfOnePassRecord(std::uint16_t function) {
    if (function == META_FLOODFILL || function == META_EXTFLOODFILL) return true;
    switch (function) {
#define KAVO_WMF_ONE_PASS(fn, min, shape, role, emf) \
    case fn:                                          \
        return WmfOneShape(wmf::Shape::shape);
        KAVO_WMF_RECORDS(KAVO_WMF_ONE_PASS)
#undef KAVO_WMF_ONE_PASS
        default:
            return false;
    }
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

bool KeepsToOnePass(const Picture& p) {
    const std::uint8_t* b = p.bytes.data();
    const std::size_t n = p.bytes.size();
    if (p.kind == Picture::Kind::Emf) {
        for (std::size_t at = 0; n - at >= 8;) {
            const std::uint32_t size = engine::Get32(b + at + 4);
            if (EmfOnePassRecord(engine::Get32(b + at))) return true;
            if (size < 8 || size > n - at) break;
            at += size;
        }
        return false;
    }
    // A Windows metafile: the header's size in words, then records of a size in words and a
    // function.
    if (n < 18) return false;
    std::size_t at = std::size_t(engine::Get16(b + 2)) * 2;
    while (at < n && n - at >= 6) {
        const std::uint64_t words = engine::Get32(b + at);
        if (WmfOnePassRecord(engine::Get16(b + at + 4))) return true;
        if (words < 3 || words * 2 > n - at) break;
        at += std::size_t(words) * 2;
    }
    return false;
}

int BandCount(const Picture& p, int rows, int cpus) {
    if (cpus <= 0) cpus = Processors();
    if (p.bytes.size() < kMinBandedBytes || rows < 2 * kMinBandRows) return 1;
    const int bands = std::min({cpus, kMaxBands, rows / kMinBandRows});
    if (bands <= 1 || KeepsToOnePass(p)) return 1;
    return bands;
}

}  // namespace kavo::draw
