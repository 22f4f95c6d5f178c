// The EMF player: walks the records of a validated enhanced metafile and emits them into a
// device. It keeps the picture's own drawing state, renumbers the picture's object indices into
// the device's table (AllocObjectIndex), and maps the picture's logical space onto the device:
// the picture's mapping records (map mode, window / viewport, world transform) are absorbed into
// its own state and reach the device as EMR_SETWORLDTRANSFORM records that carry the picture's
// world-to-device transform followed by `placement`. Region data (device units of the picture)
// is transformed the same way. The whole playback is bracketed by EMR_SAVEDC / EMR_RESTOREDC so
// that the device's state after playback is what it was before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/engine/affine.h"
#include "platform/engine/device.h"
#include "platform/engine/internal_api.h"

namespace kavo::engine {

// `emf`: bytes that passed the EMF validation (SetEnhMetaFileBits' checks); `skipped`: the
// offsets of the records that validation found damaged, in file order (the picture's list).
// `placement`: from the picture's device space (device units of the picture's reference
// device, as its rclBounds and region data are given) to the target device's logical space.
// Answers false when the bytes are not a valid EMF; otherwise plays every record it can
// (a damaged record, or one that refers to a missing object, is skipped) and answers true.
KAVO_GDI_INTERNAL bool PlayEnhRecords(const std::uint8_t* emf, std::size_t size,
                    std::span<const std::uint32_t> skipped, Device& target,
                    const Affine& placement);

// The placement that maps the picture's frame (rclFrame, hundredths of a millimetre, converted
// to the picture's device units through its szlDevice / szlMillimeters) onto `rect`, a rectangle
// in the target's logical units — what PlayEnhMetaFile(hdc, emf, rect) does.
KAVO_GDI_INTERNAL Affine PlacementForRect(const std::uint8_t* emf, std::size_t size, const RECT& rect);

}  // namespace kavo::engine
