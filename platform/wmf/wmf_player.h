// The WMF player: walks the records of a Windows metafile and drives a device with the EMF
// record(s) of the same operation, under the device's own mapping (a WMF's mapping records
// become the device's EMR_SETMAPMODE, EMR_SETWINDOWEXTEX, ... records).
//
// The WMF object table: a record that creates an object takes the lowest free slot, and
// META_DELETEOBJECT frees it for the next one. A create record whose content is bad still takes
// its slot (empty), so that the indices of the records after it keep naming what their writer
// meant. A record that refers to an empty or missing slot is skipped and playback goes on, as
// the platform does. Device indices come from the device (AllocObjectIndex); when the device's
// table is full the object and every use of it are dropped.
//
// At the end of playback the default pen, brush, font and palette are selected again, the clip
// region is reset and the objects the playback created are deleted, so that the device is left
// as the platform leaves it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/device.h"
#include "platform/engine/internal_api.h"

namespace kavo::wmf {

// `data`: a Windows metafile (no placeable header). Answers false when its header or record
// frames are refused (wmf_reader.h) or the output would pass the engine's growth bound;
// otherwise every record it can play has reached the device and it answers true.
KAVO_GDI_INTERNAL bool PlayWmfRecords(const std::uint8_t* data, std::size_t size, engine::Device& device);

// The same for bytes whose record frames the caller has walked already (CheckWmf answered ok).
bool PlayCheckedWmfRecords(const std::uint8_t* data, std::size_t size, engine::Device& device);

// The same in one pass over the bytes, for a device that is thrown away when the answer is false
// (a new recording): the frames are checked as the records play, so a file refused for its frames
// has sent the device the records before the fault.
bool PlayWmfRecordsOnce(const std::uint8_t* data, std::size_t size, engine::Device& device);

}  // namespace kavo::wmf
