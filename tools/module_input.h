// One input as the tool hands it to the module: a file by its name (the module opens it, and
// GetFileInfo sees its time), standard input as a memory block lent for the call. Before the
// module sees a path, the tool has made sure it is a readable, non-empty regular file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host_module.h"

namespace kavo::tool {

class ModuleInput {
  public:
    // With `inMemory` the bytes are read here for every input, not only for standard input.
    bool Open(const std::string& path, bool inMemory, std::string* error);

    const std::string& Path() const { return path_; }
    // The name for the module's call: "" when the bytes are lent instead.
    const char* NameForModule() const { return lent_ ? "" : path_.c_str(); }
    void Lend(ToolIo& host);
    // The bytes when they were read here (empty otherwise).
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

    // "PATH: why the module refused it": the first fault that check finds, or `fallback` when
    // check finds none.
    std::string WhyRefused(const std::string& fallback);

  private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    bool lent_ = false;
};

}  // namespace kavo::tool
