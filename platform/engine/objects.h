// The objects behind the engine's handles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/registry.h"

namespace kavo::engine {

// An enhanced metafile: the bytes of a file that passed SetEnhMetaFileBits' validation, or that
// a recorder produced. Immutable once registered, so it may be read from several threads.
struct EnhMetaFileObject : HandleObject {
    std::vector<std::uint8_t> bytes;
};

// A Windows metafile (no placeable header): bytes that passed SetMetaFileBitsEx' validation.
struct MetaFileObject : HandleObject {
    std::vector<std::uint8_t> bytes;
};

// A device context: the screen DC, a memory DC or an EMF recording. It owns its device.
struct DcObject : HandleObject {
    enum class Kind { Display, Memory, EnhRecording };
    Kind kind = Kind::Display;
    std::unique_ptr<Device> device;
};

}  // namespace kavo::engine
