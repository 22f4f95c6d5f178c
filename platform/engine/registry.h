// The registry of live handles. Every handle the engine gives out names an entry here; a handle
// that was never given out, or whose object was deleted, is not found and the call that got it
// answers null, 0 or FALSE. Handle values are never reused within a process, so a stale handle
// cannot reach a newer object. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>

namespace kavo::engine {

struct HandleObject {
    virtual ~HandleObject() = default;
};

enum class HandleKind : std::uint8_t { EnhMetaFile = 1, MetaFile = 2, Dc = 3, Bitmap = 4, Brush = 5 };

// Registers `object` and answers its handle value (never 0).
std::uintptr_t RegisterHandle(HandleKind kind, std::shared_ptr<HandleObject> object);

// The live object of that kind behind `handle`, or null.
std::shared_ptr<HandleObject> FindHandle(HandleKind kind, std::uintptr_t handle);

// Removes the handle and answers its object (null when it was not live); the object itself lives
// on while another thread still holds it.
std::shared_ptr<HandleObject> UnregisterHandle(HandleKind kind, std::uintptr_t handle);

// Number of live handles of a kind (tests use it to show that nothing leaks).
std::size_t LiveHandleCount(HandleKind kind);

template <class T>
std::shared_ptr<T> Find(HandleKind kind, const void* handle) {
    return std::static_pointer_cast<T>(FindHandle(kind, reinterpret_cast<std::uintptr_t>(handle)));
}

}  // namespace kavo::engine
