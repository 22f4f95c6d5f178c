/*
 * Locates the kavo module, loads it with dlopen and exposes its four entry points, and prepares
 * the data the tool passes across that boundary. The HostModule constructor takes the path chosen
 * by ModulePath, which walks the list from ModuleCandidates, and keeps the handle only if every
 * entry point resolves. ToolIo sets up the io block for a call and tracks whether it must free a
 * memory sink afterwards. ToolRegistrar builds a filter record on the heap.
 */
#include "tools/host_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boundary/image_page.h"

namespace kavo::tool {

namespace {

// Cuts the executable's resolved path at its last slash: /opt/kavo/bin/kavo gives /opt/kavo/bin.
// Empty when the link cannot be read.
std::string ExecutableDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    // readlink writes no terminator, which is why it was offered one byte less than the buffer
    // holds.
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return "";
    *slash = 0;
    return path;
}

}  // namespace

std::vector<std::string> ModuleCandidates() {
    const char* env = std::getenv("KAVO_MODULE");
    // A set KAVO_MODULE is the sole candidate, so a wrong value fails rather than falling back to
    // another module.
    if (env && *env) return {env};
    const std::string here = ExecutableDirectory();
    if (here.empty()) return {};
    // Beside the tool, where the installed tree keeps it, where the build tree keeps it.
    return {here + "/" KAVO_MODULE_NAME, here + "/" KAVO_MODULE_FROM_BINDIR,
            here + "/" KAVO_MODULE_FROM_BUILD_TOOL};
}

std::string ModulePath() {
    const std::vector<std::string> candidates = ModuleCandidates();
    for (const std::string& c : candidates)
        if (access(c.c_str(), R_OK) == 0) return c;
    // With nothing readable, a path is still returned so that dlopen fails on it and supplies the
    // error text.
    return candidates.empty() ? KAVO_MODULE_NAME : candidates.back();
}

HostModule::HostModule() : path_(ModulePath()) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        std::fprintf(stderr, "kavo: cannot load the module %s: %s\n", path_.c_str(),
                     why ? why : "unknown error");
        if (!std::getenv("KAVO_MODULE")) {
            std::fprintf(stderr, "kavo: looked in:");
            for (const std::string& c : ModuleCandidates()) std::fprintf(stderr, " %s", c.c_str());
            std::fprintf(stderr, "\nkavo: set KAVO_MODULE to the module's path\n");
        }
        return;
    }
    GetFilterInfo = reinterpret_cast<GetFilterInfoFn>(dlsym(handle_, "GetFilterInfo"));
    GetFileInfo = reinterpret_cast<GetFileInfoFn>(dlsym(handle_, "GetFileInfo"));
    LoadImageData = reinterpret_cast<LoadImageDataFn>(dlsym(handle_, "LoadImageData"));
    SaveImageData = reinterpret_cast<SaveImageDataFn>(dlsym(handle_, "SaveImageData"));
    // All four or nothing: a partial module is closed and the handle cleared, which turns loaded()
    // false.
    if (!GetFilterInfo || !GetFileInfo || !LoadImageData || !SaveImageData) {
        std::fprintf(stderr, "kavo: %s is not a kavo module (an entry point is missing)\n",
                     path_.c_str());
        dlclose(handle_);
        handle_ = nullptr;
    }
}

// Unloading ends the life of the entry points, so no function pointer taken from this object may
// be called afterwards.
HostModule::~HostModule() {
    if (handle_) dlclose(handle_);
}

ToolIo::ToolIo() {
    io.pages.growBy = 4;
    io.pages.ownsElements = true;
}

ToolIo::~ToolIo() {
    // free accepts null, so a save that produced no buffer needs no special case.
    if (ownsSink_) std::free(io.memData);
}

void ToolIo::ReadFrom(std::uint8_t* block, std::uint32_t size) {
    io.memData = block;
    io.memSize = size;
}

void ToolIo::WriteToMemory() {
    ownsSink_ = true;
    io.memData = nullptr;
    io.memSize = 1;  // nonzero: memory instead of the path
    io.memAlloc = nullptr;
}

namespace {
// A zero length skips the copy, since the array may then have no storage to point at.
void Fill(gen::array<char>& array, const char* bytes, std::uint32_t length) {
    array.reserve(length);
    if (length) std::memcpy(array.data, bytes, length);
    array.count = length;
}
}  // namespace

FilterRecord* ToolRegistrar(std::uint32_t formatId, std::uint32_t headerBytes,
                            std::uint32_t patternLength, const char* pattern, const char* extension,
                            const char* filter, const char* moduleName) {
    auto* record = new FilterRecord;
    record->formatId = formatId;
    record->headerBytes = headerBytes;
    Fill(record->pattern, pattern, patternLength);
    // The three texts are stored with their terminating zero, so "bmp" gets a count of 4; the
    // pattern is raw bytes of the given length and may contain zeros.
    Fill(record->extension, extension, static_cast<std::uint32_t>(std::strlen(extension) + 1));
    Fill(record->filter, filter, static_cast<std::uint32_t>(std::strlen(filter) + 1));
    Fill(record->moduleName, moduleName, static_cast<std::uint32_t>(std::strlen(moduleName) + 1));
    return record;
}

}  // namespace kavo::tool
