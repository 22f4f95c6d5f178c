// Helpers for the engine's tests: reading records back out of recorded bytes, and scoped
// display metrics.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/engine/metrics.h"
#include "platform/gdi.h"

namespace kavo::test {

struct RecordAt {
    std::uint32_t type;
    std::uint32_t offset;
    std::uint32_t size;
};

// The record frames of an EMF that the test made itself (the frames are trusted).
inline std::vector<RecordAt> Records(const std::vector<std::uint8_t>& emf) {
    std::vector<RecordAt> out;
    std::size_t at = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t type = engine::Get32(emf.data() + at);
        const std::uint32_t size = engine::Get32(emf.data() + at + 4);
        if (size < 8 || at + size > emf.size()) break;
        out.push_back({type, static_cast<std::uint32_t>(at), size});
        at += size;
        if (type == EMR_EOF) break;
    }
    return out;
}

inline std::vector<std::uint32_t> Types(const std::vector<std::uint8_t>& emf) {
    std::vector<std::uint32_t> t;
    for (const auto& r : Records(emf)) t.push_back(r.type);
    return t;
}

// The first record of `type`, or null.
inline const RecordAt* FindRecord(const std::vector<RecordAt>& all, std::uint32_t type) {
    for (const auto& r : all) {
        if (r.type == type) return &r;
    }
    return nullptr;
}

inline RECT RectAt(const std::vector<std::uint8_t>& emf, std::size_t at) {
    const std::uint8_t* p = emf.data() + at;
    return {engine::GetS32(p), engine::GetS32(p + 4), engine::GetS32(p + 8),
            engine::GetS32(p + 12)};
}

// Replaces the display metrics for one test.
class ScopedDisplay {
  public:
    explicit ScopedDisplay(const engine::DeviceMetrics& m) {
        engine::SetDisplayMetricsForTesting(&m);
    }
    ~ScopedDisplay() { engine::SetDisplayMetricsForTesting(nullptr); }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;
};

inline engine::DeviceMetrics Metrics(int horzRes, int vertRes, int horzSize, int vertSize) {
    engine::DeviceMetrics m;
    m.horzRes = horzRes;
    m.vertRes = vertRes;
    m.horzSize = horzSize;
    m.vertSize = vertSize;
    return m;
}

// The bytes of a closed recording (the handle is deleted).
inline std::vector<std::uint8_t> BytesOf(HENHMETAFILE h) {
    std::vector<std::uint8_t> b(GetEnhMetaFileBits(h, 0, nullptr));
    if (!b.empty()) GetEnhMetaFileBits(h, static_cast<UINT>(b.size()), b.data());
    DeleteEnhMetaFile(h);
    return b;
}

}  // namespace kavo::test

#include <ostream>
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& o, const RECT& r) {
    return o << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
