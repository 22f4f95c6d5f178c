// Large buffers that are written once from end to end (recordings, output files, their copies)
// fault in a page at a time; on huge pages they take one fault per 2 MiB instead. Advice only:
// the memory and its contents are the same without it, and systems without huge pages ignore it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace gen {

// Below this a buffer is a few hundred pages at most, and the advice costs more than it saves.
inline constexpr std::size_t kHugePagesWorthIt = std::size_t{4} << 20;

// Advises the whole pages inside [start, start + length).
inline void AdviseHugePages(void* start, std::size_t length) {
    if (!start || length < kHugePagesWorthIt) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (at + page - 1) / page * page;
    const std::uintptr_t to = (at + length) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Faults in, in one call, the whole pages inside [start, start + length) that are about to be
// written, instead of one fault per page as the writes reach them. Only for memory that is
// written right after; the contents stay as they are. Kernels without the call ignore it.
inline void PrefaultForWrite(void* start, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kWorthIt = std::size_t{256} << 10;
    if (!start || length < kWorthIt) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (at + page - 1) / page * page;
    const std::uintptr_t to = (at + length) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)length;
#endif
}

}  // namespace gen
