#include "platform/engine/registry.h"

#include <chrono>
#include <mutex>
#include <random>
#include <unordered_map>

namespace kavo::engine {
namespace {

struct Entry {
    HandleKind kind;
    std::shared_ptr<HandleObject> object;
};

// Where this registry's handle values start: random for each process, so that a guessed small
// integer, a value kept from another run or one made by another copy of the engine names nothing
// here. Values step by 16 from it and are never reused.
std::uintptr_t RandomBase() {
    std::uint64_t bits;
    try {
        std::random_device device;
        bits = (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {  // no entropy source: the clock and an address still differ between runs
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               reinterpret_cast<std::uintptr_t>(&bits);
    }
    if constexpr (sizeof(std::uintptr_t) >= 8) {
        // Between 2^40 and 2^41: far above small integers (the values are never dereferenced).
        return static_cast<std::uintptr_t>((std::uint64_t{1} << 40) | (bits & 0xFFFFFFFFF0ull));
    } else {
        return static_cast<std::uintptr_t>(0x40000000u | (bits & 0x0FFFFFF0u));
    }
}

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, Entry> live;
    std::uintptr_t next = RandomBase();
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
