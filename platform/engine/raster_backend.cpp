#include "platform/engine/raster_backend.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace kavo::engine {
namespace {

std::atomic<RasterFactory> g_factory{nullptr};
std::once_flag g_lookedFor;

// The drawing library beside the library (or program) this code is part of.
RasterFactory LoadBeside() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&FindRasterFactory), &self) || !self.dli_fname)
        return nullptr;
    std::string path = self.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           "libkavo-draw.so";
    // Kept loaded for the life of the process: its devices live in DCs that may outlast any
    // point where it could be closed.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    using Getter = RasterFactory (*)();
    auto get = reinterpret_cast<Getter>(dlsym(lib, "KavoDrawRasterFactory"));
    return get ? get() : nullptr;
}

}  // namespace

void RegisterRasterFactory(RasterFactory factory) {
    g_factory.store(factory);
}

RasterFactory FindRasterFactory() {
    if (RasterFactory f = g_factory.load()) return f;
    std::call_once(g_lookedFor, [] {
        RasterFactory found = LoadBeside();
        RasterFactory expected = nullptr;
        if (found) g_factory.compare_exchange_strong(expected, found);
    });
    return g_factory.load();
}

}  // namespace kavo::engine
