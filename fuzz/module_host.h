// What the module's fuzz targets need of a host: memory sources and sinks, the page list, and
// the release of what the module hands over. The targets call the exported functions directly
// (they are linked with the module's objects), the way a host that has resolved them does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "boundary/exports.h"
#include "boundary/image_page.h"

namespace kavo::fuzz {

// A HostIo that reads `size` bytes at `data` (size must not be 0: 0 selects the path).
inline void UseMemorySource(HostIo* io, const std::uint8_t* data, std::size_t size) {
    io->memData = const_cast<std::uint8_t*>(data);  // the module only reads a source
    io->memSize = static_cast<std::uint32_t>(size);
}

// Takes what a memory sink received (the module's malloc'ed block) and gives it back.
inline std::vector<std::uint8_t> TakeMemorySink(HostIo* io) {
    std::vector<std::uint8_t> bytes(io->memData, io->memData + (io->memData ? io->memSize : 0));
    std::free(io->memData);
    io->memData = nullptr;
    io->memSize = 0;
    return bytes;
}

// Drops the pages a load appended; the host deletes the picture of a page it drops (a page made
// by a load does not own it).
inline void DropPages(HostIo* io) {
    for (std::uint32_t i = 0; i < io->pages.count; ++i) {
        ImagePage* page = io->pages.data[i];
        if (page && page->emf && !page->ownsData) DeleteEnhMetaFile(page->emf);
    }
    io->pages.truncate(0);
}

// LoadImageData of `bytes` from memory at the default resolution: RCOK and the page's picture
// bytes, or the answer and nothing.
inline std::uint32_t LoadFromMemory(const std::vector<std::uint8_t>& bytes,
                                    std::vector<std::uint8_t>* picture) {
    if (bytes.empty()) return BADI;
    HostIo io;
    UseMemorySource(&io, bytes.data(), bytes.size());
    const std::uint32_t rc = LoadImageData(nullptr, &io, nullptr);
    if (rc == RCOK && io.pages.count == 1 && picture) {
        HENHMETAFILE h = io.pages.data[0]->emf;
        picture->resize(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, static_cast<UINT>(picture->size()), picture->data());
    }
    DropPages(&io);
    return rc;
}

}  // namespace kavo::fuzz
