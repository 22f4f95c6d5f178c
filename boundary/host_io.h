// HostIo: the host's I/O descriptor, second argument of the three file functions. The host owns
// it; the module reads it, appends to its page list and, after a memory write, stores the
// buffer and its length in memData and memSize.
#pragma once

#include <cstdint>

#include "boundary/image_page.h"  // a HostIo that owns its pages deletes them
#include "boundary/mem_callbacks.h"
#include "boundary/pointer_list.h"

struct ProgressRecord;  // boundary/progress_record.h (the progress reports of a save)

using ProgressCallback = bool (*)(ProgressRecord* record);  // false asks the save to stop

struct HostIo {
    ProgressCallback progressCallback = nullptr;  // may be null: no reports
    std::uint32_t progressData = 0;               // copied into every progress record
    PointerList<ImagePage> pages;                 // loads append; a save writes element 0
    std::uint8_t* memData = nullptr;  // memory source; after a memory write, the host's buffer
    std::uint32_t memSize = 0;        // nonzero: memory instead of the path
    MemAllocFn memAlloc = nullptr;    // null: malloc, free and realloc replace all three
    MemFreeFn memFree = nullptr;
    MemReallocFn memRealloc = nullptr;  // null: growth allocates, copies and releases
    std::uint32_t memInitialSize = 0;   // 0 means 65535
    std::uint32_t memGrowBy = 0;        // 0 means 65535
};
