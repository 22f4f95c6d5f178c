// The one block a loader reads a whole stream into. It frees itself on every path out of the
// loader, exceptions included; GDI keeps its own copy of whatever bytes it is handed.
#pragma once

#include <cstddef>
#include <cstring>

#include "foundation/allocation.h"

class LoadBuffer {
  public:
    // Null data when the block cannot be had.
    explicit LoadBuffer(std::size_t bytes) noexcept
        : data_(static_cast<unsigned char*>(gen::allocate(bytes == 0 ? 1 : bytes))),
          size_(data_ ? bytes : 0) {}
    LoadBuffer(const LoadBuffer&) = delete;
    LoadBuffer& operator=(const LoadBuffer&) = delete;
    ~LoadBuffer() { gen::deallocate(data_); }

    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    unsigned char* data_;
    std::size_t size_;
};
