// The host's own copies of DeleteEnhMetaFile, VirtualAlloc and VirtualFree (see host_shim.h).
#include "tests/support/host_shim/host_shim.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/gdi.h"

namespace {

// Counts only non-null handles; atomic, so calls from several threads are not lost.
std::atomic<long> deleted_pictures{0};

struct Blocks {
    std::mutex mutex;
    // munmap needs the length, and VirtualFree is called with size 0, so it has to be remembered
    // here.
    std::unordered_map<void*, std::size_t> live;  // start -> mapped length
};

Blocks& TheBlocks() {
    static Blocks* blocks = new Blocks;  // outlives every static that may still free a block
    return *blocks;
}

}  // namespace

namespace kavo::test {

long HostDeletedPictures() {
    return deleted_pictures.load();
}

std::size_t HostLiveBlocks() {
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.live.size();
}

}  // namespace kavo::test

BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) {
    if (!hmf) return FALSE;
    ++deleted_pictures;
    return TRUE;
}

void* VirtualAlloc(void* lpAddress, std::size_t dwSize, DWORD flAllocationType, DWORD flProtect) {
    // Only a new read-write block with MEM_COMMIT is supported; a fixed address or MEM_RESERVE
    // alone gets null.
    if (lpAddress != nullptr || dwSize == 0 || !(flAllocationType & MEM_COMMIT) ||
        flProtect != PAGE_READWRITE) {
        return nullptr;
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Keeps the rounding sum below from wrapping round to a small length.
    if (dwSize > SIZE_MAX - page) return nullptr;
    // Whole pages: with 4096-byte pages, 5000 bytes become 8192.
    const std::size_t length = (dwSize + page - 1) / page * page;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.live.emplace(p, length);
    return p;
}

BOOL VirtualFree(void* lpAddress, std::size_t dwSize, DWORD dwFreeType) {
    if (dwFreeType != MEM_RELEASE || dwSize != 0 || lpAddress == nullptr) return FALSE;
    std::size_t length;
    {
        Blocks& b = TheBlocks();
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.live.find(lpAddress);
        // An address inside a block, or one already released, is refused before munmap can touch
        // it.
        if (it == b.live.end()) return FALSE;
        length = it->second;
        // Erased before the unmapping: afterwards another thread's mmap may return the same
        // address, and its emplace would do nothing while the old entry stood.
        b.live.erase(it);
    }
    return munmap(lpAddress, length) == 0 ? TRUE : FALSE;
}
