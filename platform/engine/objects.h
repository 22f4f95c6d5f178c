// The objects behind the engine's handles.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/metrics.h"
#include "platform/engine/registry.h"
#include "platform/engine/wmf_form.h"

namespace kavo::engine {

// An enhanced metafile: the bytes of a file that passed SetEnhMetaFileBits' validation, or that
// a recorder produced. Immutable once registered, so it may be read from several threads.
struct EnhMetaFileObject : HandleObject {
    std::vector<std::uint8_t> bytes;
    // Offsets of the records that validation found damaged, in file order: kept in `bytes`, so
    // that the picture's bits come back as they were given, and passed over by every player.
    // Empty for a recording.
    std::vector<std::uint32_t> skipped;

    // The Windows-metafile form that GetWinMetaFileBits made when it was asked for the size, so
    // that the copy asked for next (the same reference metrics and map mode) is not converted a
    // second time. Taken by that copy; otherwise it lives as long as the picture. Not part of
    // the picture: `bytes` stays immutable.
    struct WinForm {
        DeviceMetrics reference;
        int mapMode = 0;
        WmfForm wmf;
    };
    std::mutex winFormMutex;
    std::unique_ptr<WinForm> winForm;  // guarded by winFormMutex
};

// A Windows metafile (no placeable header): bytes that passed SetMetaFileBitsEx' validation.
struct MetaFileObject : HandleObject {
    std::vector<std::uint8_t> bytes;
};

// A device context: the screen DC, a memory DC or an EMF recording. It owns its device.
struct DcObject : HandleObject {
    enum class Kind { Display, Memory, EnhRecording };
    Kind kind = Kind::Display;
    // What SelectObject put into a memory DC beyond the records' state: its bitmap and brush
    // (gdi_bitmaps.cpp); null until then. Declared before the device so that the device, which
    // may draw into the selected bitmap, goes first.
    std::shared_ptr<HandleObject> selection;
    std::unique_ptr<Device> device;
};

}  // namespace kavo::engine
