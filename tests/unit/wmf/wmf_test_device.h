// A device for the WMF tests that keeps every EMF record it is given, with the DC state and
// object table a real device keeps.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/device.h"
#include "platform/engine/metrics.h"
#include "platform/engine/object_table.h"
#include "platform/gdi.h"

namespace kavo::test {

// Offsets passed to the readers count from the start of the record, header included: the type is
// at 0, the size at 4 and the first parameter at 8. They are not checked against the size of
// bytes.
struct EmfRec {
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
    std::int32_t S32(std::size_t at) const { return engine::GetS32(bytes.data() + at); }
    std::uint32_t U32(std::size_t at) const { return engine::Get32(bytes.data() + at); }
    std::int16_t S16(std::size_t at) const { return engine::GetS16(bytes.data() + at); }
};

class CollectingDevice : public engine::Device {
  public:
    // The same metrics seed both metrics_ and state_, so Metrics() and State() describe one
    // display.
    explicit CollectingDevice(const engine::DeviceMetrics& m = engine::DisplayMetrics())
        : metrics_(m), state_(m) {}

    void Emit(const std::uint8_t* r, std::uint32_t size) override {
        // These expectations mark the test as failed but do not return, so the record is still
        // stored and applied.
        EXPECT_GE(size, 8u);
        EXPECT_EQ(size % 4, 0u);
        EXPECT_EQ(engine::Get32(r + 4), size);
        std::uint32_t type = engine::Get32(r);
        records.push_back({type, std::vector<std::uint8_t>(r, r + size)});
        state_.Apply(r, size);
        // A deleted object's index goes back to the table AllocObjectIndex draws from. Stock
        // handles carry the flag bit and hold no index there, so they are skipped.
        if (type == EMR_DELETEOBJECT && !(engine::Get32(r + 8) & ENHMETA_STOCK_OBJECT)) {
            objects_.Free(engine::Get32(r + 8));
        }
    }
    std::uint32_t AllocObjectIndex() override { return objects_.Alloc(); }
    const engine::DcState& State() const override { return state_; }
    const engine::DeviceMetrics& Metrics() const override { return metrics_; }

    std::vector<std::uint32_t> Types() const {
        std::vector<std::uint32_t> t;
        for (const auto& r : records) t.push_back(r.type);
        return t;
    }
    // The records of one type, in order.
    std::vector<EmfRec> OfType(std::uint32_t type) const {
        // The result holds copies, so it stays valid when a later Emit makes records reallocate.
        std::vector<EmfRec> out;
        for (const auto& r : records) {
            if (r.type == type) out.push_back(r);
        }
        return out;
    }

    std::vector<EmfRec> records;

  private:
    engine::DeviceMetrics metrics_;
    engine::DcState state_;
    engine::ObjectTable objects_;
};

}  // namespace kavo::test
