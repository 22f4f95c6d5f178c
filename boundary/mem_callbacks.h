// The host's allocator callbacks for a memory sink (HostIo's memAlloc, memFree, memRealloc).
#pragma once

#include <cstdint>

using MemAllocFn = void* (*)(std::uint32_t size);
using MemFreeFn = void (*)(void* block);
using MemReallocFn = void* (*)(void* block, std::uint32_t size);
