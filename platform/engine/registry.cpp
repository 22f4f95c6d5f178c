#include "platform/engine/registry.h"

#include <mutex>
#include <unordered_map>

namespace kavo::engine {
namespace {

struct Entry {
    HandleKind kind;
    std::shared_ptr<HandleObject> object;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, Entry> live;
    // Handle values step by 16 from an odd-looking base, so they are neither small integers nor
    // valid addresses; they are never reused.
    std::uintptr_t next = 0x4B560000;
};

// A plain static: when a host unloads the module, the objects still registered are released
// with it instead of being lost.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::uintptr_t RegisterHandle(HandleKind kind, std::shared_ptr<HandleObject> object) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.next += 16;
    r.live.emplace(r.next, Entry{kind, std::move(object)});
    return r.next;
}

std::shared_ptr<HandleObject> FindHandle(HandleKind kind, std::uintptr_t handle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(handle);
    if (it == r.live.end() || it->second.kind != kind) return nullptr;
    return it->second.object;
}

std::shared_ptr<HandleObject> UnregisterHandle(HandleKind kind, std::uintptr_t handle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(handle);
    if (it == r.live.end() || it->second.kind != kind) return nullptr;
    std::shared_ptr<HandleObject> object = std::move(it->second.object);
    r.live.erase(it);
    return object;
}

std::size_t LiveHandleCount(HandleKind kind) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::size_t n = 0;
    for (const auto& [handle, entry] : r.live) n += entry.kind == kind;
    return n;
}

}  // namespace kavo::engine
