// The EMF recorder: a device that writes the records it receives into a new enhanced metafile,
// keeping the DC state that recording needs and the bounds of what was drawn in device units.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/device.h"
#include "platform/gdi.h"

namespace kavo::engine {

class EmfRecorder : public Device {
public:
    // `reference`: the metrics of the reference device (szlDevice, szlMillimeters, the mapping
    // of the metric map modes). `frame`: the picture frame in hundredths of a millimetre, or null
    // (the frame then comes from the bounds of what was drawn when the recording is closed).
    static std::unique_ptr<EmfRecorder> Create(const DeviceMetrics& reference, const RECT* frame);

    // Writes EMR_EOF, fills in the header (nBytes, nRecords, nHandles, rclBounds, rclFrame,
    // szlDevice, szlMillimeters, szlMicrometers, nPalEntries) and hands over the bytes.
    // The recorder takes no more records afterwards.
    virtual std::vector<std::uint8_t> Finish() = 0;

    // Makes room for `bytes` more bytes of records, so that a caller that knows how much it is
    // about to record (a bitmap drawn row by row) grows the output once instead of by doubling.
    // Only a hint: a recording that cannot have the room goes on growing as it needs.
    virtual void Reserve(std::uint64_t bytes) { (void)bytes; }

    // The bounds of what is drawn are cut to `limit` (device units) when the recording is
    // closed, unless nothing at all was drawn inside it: drawing outside a picture's own area
    // then leaves the frame made from the bounds alone.
    virtual void LimitBounds(const RECT& limit) { (void)limit; }
};

}  // namespace kavo::engine
