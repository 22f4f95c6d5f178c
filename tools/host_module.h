// The kavo tool's side of the boundary: it loads the module as an application loads a filter
// (dlopen of KAVO_MODULE, or the module found relative to the tool's own executable) and calls its four functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boundary/exports.h"

namespace kavo::tool {

class HostModule {
  public:
    // Loads the module; on failure prints why to stderr and loaded() is false.
    HostModule();
    HostModule(const HostModule&) = delete;
    HostModule& operator=(const HostModule&) = delete;
    ~HostModule();

    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }

    GetFilterInfoFn GetFilterInfo = nullptr;
    GetFileInfoFn GetFileInfo = nullptr;
    LoadImageDataFn LoadImageData = nullptr;
    SaveImageDataFn SaveImageData = nullptr;

  private:
    std::string path_;
    void* handle_ = nullptr;
};

// The module's path: $KAVO_MODULE, else the first module found beside the tool, in the
// installed tree's library folder relative to the tool, or in the build tree.
std::string ModulePath();
std::vector<std::string> ModuleCandidates();

// A HostIo for the tool's calls: pages owned by their list; memory through the C runtime.
// The destructor releases a buffer that a memory write handed over.
class ToolIo {
  public:
    ToolIo();
    ToolIo(const ToolIo&) = delete;
    ToolIo& operator=(const ToolIo&) = delete;
    ~ToolIo();

    // Reads bytes in memory instead of a path (the block must outlive the call).
    void ReadFrom(std::uint8_t* block, std::uint32_t size);
    // The next save goes to a malloc buffer, handed over in io.memData / io.memSize.
    void WriteToMemory();

    HostIo io;

  private:
    bool ownsSink_ = false;
};

// A registration record as the tool makes it (operator new, the four arrays filled).
FilterRecord* ToolRegistrar(std::uint32_t formatId, std::uint32_t headerBytes,
                            std::uint32_t patternLength, const char* pattern, const char* extension,
                            const char* filter, const char* moduleName);

}  // namespace kavo::tool
