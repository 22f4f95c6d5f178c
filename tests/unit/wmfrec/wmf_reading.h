// Helpers of the WMF recorder's tests: EMF records built in place, a recorder driven with them
// directly, and the records of the WMF it writes, read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine/affine.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_recorder.h"
#include "tests/support/emf_builder.h"

namespace kavo::test {

inline std::vector<std::uint8_t> EmfRecord(std::uint32_t type, const Payload& payload = {}) {
    Payload p = payload;
    p.Align4();
    const std::vector<std::uint8_t>& body = p.bytes();
    std::vector<std::uint8_t> r(8 + body.size());
    engine::Put32(r.data(), type);
    engine::Put32(r.data() + 4, static_cast<std::uint32_t>(r.size()));
    if (!body.empty()) std::memcpy(r.data() + 8, body.data(), body.size());
    return r;
}

struct WmfRecord {
    std::uint16_t function;
    std::vector<std::uint8_t> params;
    std::int16_t W(std::size_t i) const {
        return static_cast<std::int16_t>(engine::Get16(params.data() + 2 * i));
    }
    std::uint32_t U32(std::size_t at) const { return engine::Get32(params.data() + at); }
    std::size_t Words() const { return params.size() / 2; }
};

// The records after the 18-byte header, META_EOF included. Stops at a record that does not fit.
inline std::vector<WmfRecord> WmfRecords(const std::vector<std::uint8_t>& wmf) {
    std::vector<WmfRecord> out;
    std::size_t at = 18;
    while (at + 6 <= wmf.size()) {
        const std::uint64_t bytes = std::uint64_t(engine::Get32(wmf.data() + at)) * 2;
        if (bytes < 6 || at + bytes > wmf.size()) break;
        WmfRecord r{engine::Get16(wmf.data() + at + 4),
                    std::vector<std::uint8_t>(wmf.begin() + at + 6, wmf.begin() + at + bytes)};
        out.push_back(std::move(r));
        at += bytes;
    }
    return out;
}

inline std::vector<std::uint16_t> Functions(const std::vector<WmfRecord>& records) {
    std::vector<std::uint16_t> f;
    for (const auto& r : records) f.push_back(r.function);
    return f;
}

// WMF units per pixel in GetWinMetaFileBits' output for a picture of EmfBuilder's default size
// (100 pixels a side of the default display, far from the 16-bit edge): the finest grid.
constexpr int kGrid = static_cast<int>(wmfrec::OutputGrid::kFinest);

// GetWinMetaFileBits of an EMF, through the handle calls as a caller makes them.
inline std::vector<std::uint8_t> WinMetaFileBits(const std::vector<std::uint8_t>& emf,
                                                 int mapMode = MM_ANISOTROPIC, HDC ref = nullptr) {
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    EXPECT_NE(h, nullptr);
    const UINT n = GetWinMetaFileBits(h, 0, nullptr, mapMode, ref);
    std::vector<std::uint8_t> wmf(n);
    if (n != 0) {
        EXPECT_EQ(GetWinMetaFileBits(h, n, wmf.data(), mapMode, ref), n);
    }
    DeleteEnhMetaFile(h);
    return wmf;
}

// The records after the embedded copy (the MFCOMMENT escapes at the start).
inline std::vector<WmfRecord> AfterEmbedding(const std::vector<std::uint8_t>& wmf) {
    auto records = WmfRecords(wmf);
    std::size_t i = 0;
    while (i < records.size() && records[i].function == META_ESCAPE &&
           engine::Get16(records[i].params.data()) == MFCOMMENT) {
        ++i;
    }
    records.erase(records.begin(), records.begin() + i);
    return records;
}

// A WMF recorder on the default display, fed records straight from a test; logical units of the
// picture's device map 1:1 to WMF units unless a test says otherwise.
class Recording {
  public:
    explicit Recording(const engine::Affine& toOutput = {})
        : recorder_(engine::DeviceMetrics{}, engine::DeviceMetrics{}, toOutput, 1u << 30) {}
    Recording& operator()(std::uint32_t type, const Payload& payload = {}) {
        const auto r = EmfRecord(type, payload);
        recorder_.Emit(r.data(), static_cast<std::uint32_t>(r.size()));
        return *this;
    }
    Recording& Raw(const std::vector<std::uint8_t>& r) {
        recorder_.Emit(r.data(), static_cast<std::uint32_t>(r.size()));
        return *this;
    }
    wmfrec::WmfRecorder& recorder() { return recorder_; }
    std::vector<std::uint8_t> Bytes() { return recorder_.Finish(); }
    // The records written, META_EOF left out.
    std::vector<WmfRecord> Drawing() {
        auto records = WmfRecords(Bytes());
        if (!records.empty() && records.back().function == META_EOF) records.pop_back();
        return records;
    }

  private:
    wmfrec::WmfRecorder recorder_;
};

}  // namespace kavo::test
