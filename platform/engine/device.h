// The target of drawing. A device receives GDI operations as EMF records: one record per
// operation, in the form the EMF format stores it. Players (the EMF player, the WMF player) and
// the HDC calls drive devices; the EMF recorder, the WMF recorder and the state-only screen and
// memory DCs are devices. So every conversion is play-into-record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/metrics.h"

namespace kavo::engine {

class DcState;

class Device {
  public:
    virtual ~Device() = default;

    // One EMF record: `record` points at its type word, `size` is its whole length. The record is
    // well-formed: size >= 8, a multiple of 4, equal to the record's own size field, and its
    // content passed the EMF catalogue's check (every count, offset and length inside it lies
    // within `size`). Object indices in it are this device's (see AllocObjectIndex).
    // EMR_HEADER and EMR_EOF are never emitted: a device writes its own.
    virtual void Emit(const std::uint8_t* record, std::uint32_t size) = 0;

    // Reserves the lowest free index of the device's object table (indices start at 1) for an
    // object that the caller is about to create with an EMR_CREATE* / EMR_EXTCREATE* record; the
    // index becomes free again when an EMR_DELETEOBJECT for it is emitted. Answers 0 when the
    // table is full (the caller then drops the object and every use of it).
    virtual std::uint32_t AllocObjectIndex() = 0;

    // The drawing state of the device (mapping, world transform, save stack, current position),
    // kept up to date from the records emitted so far.
    virtual const DcState& State() const = 0;

    // The metrics of the device (or of the reference device of a recording).
    virtual const DeviceMetrics& Metrics() const = 0;

    // A hint that about `bytes` more bytes of records are coming (a player knows the size of
    // the picture it plays), so that a recorder can grow its output once. Devices that write
    // nothing ignore it.
    virtual void ExpectRecordBytes(std::size_t bytes) { (void)bytes; }

    // The graphics mode has no EMF record; a DC's SetGraphicsMode reaches the device's state
    // here. Devices that keep no mutable state refuse it.
    virtual bool SetGraphicsMode(int mode) {
        (void)mode;
        return false;
    }

    // The end of one platform call on the device: a device that draws into memory the caller
    // can read (a bitmap selected into a memory DC) makes those bytes current here.
    virtual void Flush() {}
};

}  // namespace kavo::engine
