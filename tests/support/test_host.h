// The test host: plays the host application for host-level tests. It loads a built module with
// dlopen and calls only its four exported functions, and supplies what a host supplies: the
// FilterRegistrar, page and registration lists grown with realloc, a HostIo with memory sources
// and sinks (with and without allocator callbacks), and a progress callback that keeps a copy of
// every report and can answer false on the N-th call.
//
//   kavo::test::LoadedModule module;                  // KAVO_MODULE_PATH
//   kavo::test::TestHost host;
//   host.UseMemorySource(bytes);
//   glib::WMFInfo* info = nullptr;
//   EXPECT_EQ(module.GetFileInfo("", &host.io, &info), RCOK);
//   delete info;
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boundary/exports.h"

namespace kavo::test {

// A module loaded with dlopen (RTLD_NOW | RTLD_LOCAL), as an application loads a filter.
class LoadedModule {
  public:
    explicit LoadedModule(const std::string& path = KAVO_MODULE_PATH);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }  // dlerror's text when loading failed
    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }
    void* Symbol(const char* name) const;  // null when absent
    template <class F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }

    GetFilterInfoFn GetFilterInfo = nullptr;
    GetFileInfoFn GetFileInfo = nullptr;
    LoadImageDataFn LoadImageData = nullptr;
    SaveImageDataFn SaveImageData = nullptr;

  private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
};

// The test build of the module (KAVO_TESTHOOKS_MODULE_PATH) with its extra exports.
class TestHooksModule : public LoadedModule {
  public:
    TestHooksModule();
    // Inside the module: the next n allocations of gen storage succeed, the one after fails.
    void FailAllocationAfter(long n) const;
    void ResetAllocationFailure() const { FailAllocationAfter(-1); }
    // What the module's dynamic_cast makes of an options object: 1 glib::WMFLoad,
    // 2 glib::WMFSave, 0 neither.
    int CastOptions(glib::BaseFormatDesc* options) const;
    void SetDisplayMetrics(int horzRes, int vertRes, int horzSize, int vertSize, int logPixelsX,
                           int logPixelsY) const;
    void ResetDisplayMetrics() const { SetDisplayMetrics(0, 0, 0, 0, 0, 0); }
};

// One call of the registrar, copied.
struct RegistrarCall {
    std::uint32_t formatId = 0;
    std::uint32_t headerBytes = 0;
    std::string pattern;  // patternLength bytes, zeros included
    std::string extension;
    std::string filter;
    std::string moduleName;
};

// The host's FilterRegistrar. It is a plain function, so its record of calls is global: Reset
// it at the start of a test. Each record it makes holds the four arrays filled from the
// arguments and, when a module path is set, a new reference to that module (dlopen of the
// already loaded module), which the record's destruction releases.
class Registrar {
  public:
    static FilterRegistrar Function();
    static void Reset();
    static void SetModuleToReference(const std::string& path);  // "" for none
    static void ReturnNullOnCall(int n);                        // 1-based; 0 for never
    static const std::vector<RegistrarCall>& Calls();
};

// A registration list as the host makes it: ownsElements, grown with realloc.
std::unique_ptr<FilterList> MakeFilterList(std::uint32_t growBy = 4);

// Gives list exactly capacity slots (realloc), keeping its elements.
template <class T>
void SetCapacity(PointerList<T>& list, std::uint32_t capacity);

// How a memory sink gets its buffer.
enum class SinkAllocator {
    kRuntime,                // memAlloc null: the module uses malloc, free and realloc
    kHost,                   // memAlloc, memFree and memRealloc of the host
    kHostNoRealloc,          // memAlloc and memFree; growth allocates, copies and frees
    kRuntimeIgnoringStrays,  // memAlloc null, but memFree and memRealloc set: they must not run
};

// The host allocator's counters (its callbacks are plain functions: global).
struct HostAllocatorStats {
    int allocs = 0;
    int frees = 0;
    int reallocs = 0;
    int strayCalls = 0;  // calls of memFree / memRealloc when memAlloc was null
    long live = 0;       // blocks allocated and not freed
    std::uint32_t lastAllocSize = 0;
};
HostAllocatorStats& HostAllocator();
// The next n host allocations (alloc or realloc) succeed, the one after fails; -1 disarms.
void FailHostAllocationAfter(long n);

// One progress report, copied during the callback.
struct ProgressCall {
    std::uint32_t total = 0;
    std::int32_t current = 0;
    std::uint32_t hostValue = 0;
    bool hostFlag = false;
    std::string message;
};

// A host with its HostIo. Pages in io.pages are owned by the list and deleted with it.
class TestHost {
  public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
    ~TestHost();  // releases a sink's buffer with the release function that matches

    // Reads and writes go to the path (memSize 0).
    void UseFile();
    // Reads this copy of bytes (it must not be empty: memSize 0 selects the path).
    void UseMemorySource(std::vector<std::uint8_t> bytes);
    // The next write goes to memory.
    void UseMemorySink(SinkAllocator allocator = SinkAllocator::kRuntime,
                       std::uint32_t initialSize = 0, std::uint32_t growBy = 0);
    // The bytes a memory write handed over (memData, memSize).
    std::vector<std::uint8_t> SinkBytes() const;
    // Frees a handed-over buffer with the matching function and clears memData and memSize.
    void ReleaseSink();

    // Installs the recording progress callback; with stopOnCall N > 0 the N-th call answers
    // false. progressData is copied into every report.
    void RecordProgress(int stopOnCall = 0, std::uint32_t progressData = 0);
    const std::vector<ProgressCall>& ProgressCalls() const { return progress_; }

    HostIo io;

  private:
    static bool OnProgress(ProgressRecord* record);
    std::vector<std::uint8_t> source_;
    SinkAllocator sink_ = SinkAllocator::kRuntime;
    bool sinkActive_ = false;
    int stopOnCall_ = 0;
    std::vector<ProgressCall> progress_;
};

// Writes bytes to a fresh file under the test's temporary folder; returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

template <class T>
void SetCapacity(PointerList<T>& list, std::uint32_t capacity) {
    void* block = std::realloc(list.data, std::size_t{capacity} * sizeof(T*));
    if (!block && capacity) std::abort();
    list.data = static_cast<T**>(block);
    list.capacity = capacity;
}

}  // namespace kavo::test
