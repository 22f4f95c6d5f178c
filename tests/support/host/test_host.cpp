/*
 * Plays the host's side of the module interface: it sets up the source or sink in `io`, supplies
 * allocators and records progress reports. The allocator and progress callbacks are plain
 * functions, so their counters, the planned failure and the recording host are process-wide. Each
 * Use function first releases an earlier sink. Read a sink with SinkBytes() before releasing it,
 * since ReleaseSink() frees the buffer.
 */
#include "tests/support/test_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "boundary/image_page.h"
#include "boundary/progress_record.h"
#include "gtest/gtest.h"

namespace kavo::test {
namespace {

HostAllocatorStats g_stats;
long g_hostFailAfter = -1;
TestHost* g_recordingHost = nullptr;

// Counts down over HostAlloc and HostRealloc together. After FailHostAllocationAfter(2) two calls
// pass, the third fails, and the countdown is then off; a negative value means no failure is
// planned.
bool HostAllocationFails() {
    if (g_hostFailAfter < 0) return false;
    if (g_hostFailAfter-- == 0) {
        g_hostFailAfter = -1;
        return true;
    }
    return false;
}

void* HostAlloc(std::uint32_t size) {
    if (HostAllocationFails()) return nullptr;
    // A request for 0 bytes still gets a block, so it does not look like a failed allocation.
    void* block = std::malloc(size ? size : 1);
    ++g_stats.allocs;
    ++g_stats.live;
    g_stats.lastAllocSize = size;
    return block;
}

void HostFree(void* block) {
    if (!block) return;
    ++g_stats.frees;
    --g_stats.live;
    std::free(block);
}

void* HostRealloc(void* block, std::uint32_t size) {
    // As with realloc itself, a failure leaves the old block valid and still the caller's to free.
    if (HostAllocationFails()) return nullptr;
    ++g_stats.reallocs;
    void* grown = std::realloc(block, size ? size : 1);
    // Resizing replaces one live block with another; just a call with a null block adds one.
    if (grown && !block) ++g_stats.live;
    return grown;
}

// Set beside a null memAlloc: the module must use the C runtime instead of these.
void StrayFree(void*) {
    ++g_stats.strayCalls;
}
void* StrayRealloc(void*, std::uint32_t) {
    ++g_stats.strayCalls;
    return nullptr;
}

}  // namespace

HostAllocatorStats& HostAllocator() {
    return g_stats;
}
void FailHostAllocationAfter(long n) {
    g_hostFailAfter = n < 0 ? -1 : n;
}

TestHost::TestHost() {
    io.pages.growBy = 4;
    io.pages.ownsElements = true;
    // The counters belong to the process, so making a second host also clears the figures of one
    // still in use.
    g_stats = HostAllocatorStats{};
    g_hostFailAfter = -1;
}

TestHost::~TestHost() {
    ReleaseSink();
    if (g_recordingHost == this) g_recordingHost = nullptr;
}

void TestHost::UseFile() {
    ReleaseSink();
    io.memData = nullptr;
    io.memSize = 0;
}

void TestHost::UseMemorySource(std::vector<std::uint8_t> bytes) {
    // Must come before memData is changed: with a sink still active, the release would otherwise
    // free the vector's own storage.
    ReleaseSink();
    source_ = std::move(bytes);
    io.memData = source_.data();
    io.memSize = static_cast<std::uint32_t>(source_.size());
}

void TestHost::UseMemorySink(SinkAllocator allocator, std::uint32_t initialSize,
                             std::uint32_t growBy) {
    ReleaseSink();
    sink_ = allocator;
    sinkActive_ = true;
    io.memData = nullptr;
    io.memSize = 1;  // any nonzero value asks for memory instead of the path
    io.memInitialSize = initialSize;
    io.memGrowBy = growBy;
    // Cleared first because an earlier sink may have set them; the cases below fill in just what
    // their allocator offers.
    io.memAlloc = nullptr;
    io.memFree = nullptr;
    io.memRealloc = nullptr;
    switch (allocator) {
        case SinkAllocator::kRuntime:
            break;
        case SinkAllocator::kHost:
            io.memAlloc = HostAlloc;
            io.memFree = HostFree;
            io.memRealloc = HostRealloc;
            break;
        case SinkAllocator::kHostNoRealloc:
            io.memAlloc = HostAlloc;
            io.memFree = HostFree;
            break;
        case SinkAllocator::kRuntimeIgnoringStrays:
            io.memFree = StrayFree;
            io.memRealloc = StrayRealloc;
            break;
    }
}

std::vector<std::uint8_t> TestHost::SinkBytes() const {
    // Until a buffer is handed over, memSize is the 1 set by UseMemorySink() and not a length.
    if (!io.memData) return {};
    return {io.memData, io.memData + io.memSize};
}

void TestHost::ReleaseSink() {
    // Makes a second release harmless and keeps this function away from a memory source, whose
    // bytes belong to source_.
    if (!sinkActive_) return;
    sinkActive_ = false;
    // Before a write memData is null; afterwards it is the handed-over buffer.
    if (io.memData) {
        // The buffer must go back to the allocator it came from; HostFree also brings the live
        // count down.
        if (sink_ == SinkAllocator::kHost || sink_ == SinkAllocator::kHostNoRealloc) {
            HostFree(io.memData);
        } else {
            std::free(io.memData);
        }
    }
    io.memData = nullptr;
    io.memSize = 0;
}

void TestHost::RecordProgress(int stopOnCall, std::uint32_t progressData) {
    stopOnCall_ = stopOnCall;
    progress_.clear();
    io.progressData = progressData;
    io.progressCallback = OnProgress;
    // The callback has no `this`, so reports go to the host that called RecordProgress() last.
    g_recordingHost = this;
}

bool TestHost::OnProgress(ProgressRecord* record) {
    TestHost* host = g_recordingHost;
    if (!host) return true;
    ProgressCall call;
    call.total = record->total;
    call.current = record->current;
    call.hostValue = record->hostValue;
    call.hostFlag = record->hostFlag;
    call.message = record->message.c_str();
    host->progress_.push_back(call);
    // The report is stored before the comparison, so calls count from 1: a stopOnCall_ of 3
    // answers false to the third report, and 0 never does.
    return host->stopOnCall_ != static_cast<int>(host->progress_.size());
}

std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // files; the same name within one process is overwritten.
    const std::string path = ::testing::TempDir() + "kavo_" + std::to_string(getpid()) + "_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kavo::test
