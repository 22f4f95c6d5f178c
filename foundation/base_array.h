// The common head of every gen container and of the host's pointer lists: the host reads these
// four words at these places, after the vtable pointer.
#pragma once

#include <cstdint>

#include "foundation/boundary.h"

namespace gen {

class KAVO_BOUNDARY base_array {
  public:
    base_array(std::uint32_t initialCapacity, std::uint32_t growBy) noexcept
        : count(0), capacity(0), initialCapacity(initialCapacity), growBy(growBy) {}
    virtual ~base_array() {}

    std::uint32_t count;            // elements in use
    std::uint32_t capacity;         // elements the block holds
    std::uint32_t initialCapacity;  // reserved when a typed array is constructed
    std::uint32_t growBy;           // pointer lists grow by it; strings grow to the exact size
};

}  // namespace gen
