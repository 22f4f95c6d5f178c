// The one place where gen storage (and the module's own boundary objects) is obtained. Storage
// comes from the non-throwing global operator new, so that a failure is a null the caller tests,
// not an exception of the runtime's. Release with deallocate (or plain delete for objects).
//
// The test seam: fail_allocation_after(n) lets the next n allocations succeed and makes the one
// after them fail, once. It lives in this header, so every binary (the module, a host, a unit
// test) has its own counter: the module's copy is driven through the test build's export
// KavoTestFailAllocationAfter.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace gen {

namespace detail {
// Allocations left before the failing one; negative when no failure is armed.
inline std::atomic<long> allocations_before_failure{-1};
}  // namespace detail

inline void fail_allocation_after(long n) noexcept {
    detail::allocations_before_failure.store(n < 0 ? -1 : n, std::memory_order_relaxed);
}

// True when the seam makes this allocation fail.
inline bool allocation_fails_now() noexcept {
    long left = detail::allocations_before_failure.load(std::memory_order_relaxed);
    while (left >= 0) {
        const long next = left == 0 ? -1 : left - 1;
        if (detail::allocations_before_failure.compare_exchange_weak(left, next,
                                                                     std::memory_order_relaxed)) {
            return left == 0;
        }
    }
    return false;
}

inline void* allocate(std::size_t bytes) noexcept {
    if (allocation_fails_now()) return nullptr;
    return ::operator new(bytes, std::nothrow);
}

inline void deallocate(void* block) noexcept {
    ::operator delete(block);
}

// An object on storage from allocate, or null when there is none (the constructor may still
// throw; its storage is then released). Delete the object with plain delete.
template <class T, class... Args>
T* make(Args&&... args) {
    void* storage = allocate(sizeof(T));
    if (!storage) return nullptr;
    try {
        return ::new (storage) T(std::forward<Args>(args)...);
    } catch (...) {
        deallocate(storage);
        throw;
    }
}

}  // namespace gen
