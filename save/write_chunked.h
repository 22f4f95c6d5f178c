// WriteChunked: writes the encoded file to the stream in ProgressStepCount(length) chunks and a
// remainder, with a "saving..." report before each chunk. RCOK when every byte went out, USRA
// when the host's callback asked to stop (no byte is written after it), WERR when a write
// failed. The first (-1) and last (-2) reports come whenever the host has a callback, also
// after a stop or a failure and when there is nothing to write.
#pragma once

#include <cstdint>

#include "boundary/host_io.h"
#include "stream/vstream.h"

namespace kavo::save {

std::uint32_t WriteChunked(VStream* stream, const std::uint8_t* block, std::uint32_t length,
                           HostIo* io);

}  // namespace kavo::save
