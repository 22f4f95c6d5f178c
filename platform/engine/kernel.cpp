// The kernel calls beside the graphics ones: MulDiv and committed page blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "foundation/huge_pages.h"
#include "platform/gdi.h"

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    // |a * b| < 2^62 and |c| >= 1, so neither the product nor the rounding can overflow 64 bits.
    const std::int64_t p = std::int64_t(nNumber) * nNumerator;
    std::int64_t c = nDenominator;
    const bool negative = (p < 0) != (c < 0);
    const std::uint64_t up = p < 0 ? std::uint64_t(-p) : std::uint64_t(p);
    const std::uint64_t uc = c < 0 ? std::uint64_t(-c) : std::uint64_t(c);
    const std::uint64_t q = (up + uc / 2) / uc;  // halves away from zero
    // The platform answers -1 for every result outside +-(2^31 - 1), INT_MIN included.
    if (q > 0x7FFFFFFFu) return -1;
    return negative ? -static_cast<int>(q) : static_cast<int>(q);
}

namespace {

struct Blocks {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> live;  // start -> mapped length
};

Blocks& TheBlocks() {
    // A plain static, released with the module when a host unloads it.
    static Blocks blocks;
    return blocks;
}

}  // namespace

void* VirtualAlloc(void* lpAddress, std::size_t dwSize, DWORD flAllocationType, DWORD flProtect) {
    // Only what the module asks for: a fresh block of committed read-write pages.
    if (lpAddress != nullptr || dwSize == 0) return nullptr;
    if (!(flAllocationType & MEM_COMMIT) || (flAllocationType & ~(MEM_COMMIT | MEM_RESERVE))) {
        return nullptr;
    }
    if (flProtect != PAGE_READWRITE) return nullptr;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (dwSize > SIZE_MAX - page) return nullptr;
    const std::size_t length = (dwSize + page - 1) / page * page;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The large blocks are output files, written once from end to end.
    gen::AdviseHugePages(p, length);
    Blocks& b = TheBlocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.live.emplace(p, length);
    return p;
}

BOOL VirtualFree(void* lpAddress, std::size_t dwSize, DWORD dwFreeType) {
    // A block is released whole, by its start, with size 0; decommitting parts is not offered.
    if (dwFreeType != MEM_RELEASE || dwSize != 0 || lpAddress == nullptr) return FALSE;
    std::size_t length;
    {
        Blocks& b = TheBlocks();
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.live.find(lpAddress);
        if (it == b.live.end()) return FALSE;
        length = it->second;
        b.live.erase(it);
    }
    return munmap(lpAddress, length) == 0 ? TRUE : FALSE;
}
