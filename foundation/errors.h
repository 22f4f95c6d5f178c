// The errors of the foundation library. They are thrown by value and two of them can reach the
// host, so their type information is shared across the boundary.
#pragma once

#include <cstdint>

#include "foundation/boundary.h"

namespace gen {

struct KAVO_BOUNDARY genlib_error {};

struct KAVO_BOUNDARY genlib_out_of_memory : genlib_error {};

struct KAVO_BOUNDARY genlib_out_of_range : genlib_error {
    genlib_out_of_range(std::uint32_t index, std::uint32_t count) : index(index), count(count) {}
    std::uint32_t index;  // the element asked for
    std::uint32_t count;  // the elements the container held
};

}  // namespace gen
