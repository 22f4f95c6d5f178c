// The encoded file of one save: one block from VirtualAlloc, of exactly the size the platform
// reported, released on every path.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace kavo::save {

struct OutputBlock {
    OutputBlock() = default;
    OutputBlock(const OutputBlock&) = delete;
    OutputBlock& operator=(const OutputBlock&) = delete;
    ~OutputBlock() {
        if (data) VirtualFree(data, 0, MEM_RELEASE);
    }

    // Throws the integer 0 when the block cannot be had.
    void Allocate(std::uint64_t bytes) {
        if (bytes == 0 || bytes > 0xFFFFFFFFu) throw 0;
        data = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, static_cast<std::size_t>(bytes),
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!data) throw 0;
        size = static_cast<std::uint32_t>(bytes);
    }

    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

}  // namespace kavo::save
