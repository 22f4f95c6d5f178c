// The screen DC and memory DCs: devices that draw nowhere and keep only their state, so that the
// mapping calls and GetDeviceCaps answer as on the platform.
#pragma once

#include "platform/engine/dc_state.h"
#include "platform/engine/device.h"
#include "platform/engine/object_table.h"

namespace kavo::engine {

class StateDevice : public Device {
  public:
    explicit StateDevice(const DeviceMetrics& metrics) : metrics_(metrics), state_(metrics) {}

    void Emit(const std::uint8_t* record, std::uint32_t size) override;
    std::uint32_t AllocObjectIndex() override { return objects_.Alloc(); }
    const DcState& State() const override { return state_; }
    const DeviceMetrics& Metrics() const override { return metrics_; }
    bool SetGraphicsMode(int mode) override { return state_.SetGraphicsMode(mode); }

  private:
    DeviceMetrics metrics_;
    DcState state_;
    ObjectTable objects_;
};

}  // namespace kavo::engine
