/*
 * Replaces the global operator new and delete so that a probe can measure what a call allocates.
 * The operators go through one allocate and release pair, which updates shared atomic counters
 * while a probe is open. A probe clears the counters, runs the function and reports the largest
 * request and the peak.
 */
#include "tests/unit/hardening/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_live{0}, g_peak{0}, g_largest{0};

// Each block carries its size in front, so that delete knows what to subtract. 16 bytes keep
// the alignment malloc gives.
constexpr std::size_t kPrefix = 16;

// The size is stored even when no probe is open, because the block may be freed during one. The
// counters see n without the prefix.
void* Allocate(std::size_t n) {
    void* p = std::malloc(n + kPrefix);
    if (!p) return nullptr;
    *static_cast<std::size_t*>(p) = n;
    if (g_counting.load(std::memory_order_relaxed)) {
        // fetch_add returns the total before the addition, hence the second n.
        std::size_t live = g_live.fetch_add(n) + n;
        std::size_t peak = g_peak.load();
        // A failed exchange reloads peak, so the loop ends once this total is stored or another
        // thread has stored one at least as high.
        while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
        }
        std::size_t largest = g_largest.load();
        while (n > largest && !g_largest.compare_exchange_weak(largest, n)) {
        }
    }
    return static_cast<char*>(p) + kPrefix;
}

void Release(void* q) {
    if (!q) return;
    void* p = static_cast<char*>(q) - kPrefix;
    std::size_t n = *static_cast<std::size_t*>(p);
    if (g_counting.load(std::memory_order_relaxed)) {
        // Blocks from before the probe may be freed during it; live bytes never go below zero.
        std::size_t live = g_live.load();
        // Freeing an older block of 100 bytes with 40 live gives 0, where plain unsigned
        // subtraction would wrap to a huge value.
        while (!g_live.compare_exchange_weak(live, live >= n ? live - n : 0)) {
        }
    }
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
// The size passed in is not needed, as the prefix holds it.
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace kavo::test {

// Probes do not nest: an inner one would clear the counters and stop the outer one's counting.
AllocationReport ProbeAllocations(const std::function<void()>& fn) {
    g_live = 0;
    g_peak = 0;
    g_largest = 0;
    g_counting = true;
    fn();
    g_counting = false;
    return {g_largest.load(), g_peak.load()};
}

}  // namespace kavo::test
