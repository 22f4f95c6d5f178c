// What a host binary that does not link the engine supplies for the platform calls that the
// boundary classes make inline (ImagePage's release step), and for the pixel blocks a host makes
// for its own bitmap pages. The memory calls are real (mmap); DeleteEnhMetaFile cannot reach the
// module's hidden engine, so it only counts its calls.
#pragma once

#include <cstddef>

namespace kavo::test {

// DeleteEnhMetaFile calls on the host's side since the process started.
long HostDeletedPictures();
// Blocks from the host's VirtualAlloc not yet released.
std::size_t HostLiveBlocks();

}  // namespace kavo::test
