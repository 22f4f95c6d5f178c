// gen::array<T>: a growable block of one-byte elements (the module uses char and unsigned char).
// Storage never shrinks; a failed allocation throws gen::genlib_out_of_memory and leaves the
// array as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/allocation.h"
#include "foundation/base_array.h"
#include "foundation/errors.h"

namespace gen {

template <class T>
class KAVO_BOUNDARY array : public base_array {
    static_assert(sizeof(T) == 1 && std::is_trivially_copyable_v<T>,
                  "gen arrays count, copy and allocate in bytes");

  public:
    // A match is 0, as with memcmp; the key is handed over unchanged.
    using compare_fn = int (*)(const T* element, std::uint32_t key);

    explicit array(std::uint32_t initialCapacity = 64, std::uint32_t growBy = 32)
        : base_array(initialCapacity, growBy), data(nullptr) {
        reserve(initialCapacity);
    }
    array(const array&) = delete;
    array& operator=(const array&) = delete;
    ~array() override { deallocate(data); }

    // Index of the first element for which compare answers 0, or -1.
    virtual std::int32_t find(std::uint32_t key, compare_fn compare) const {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (compare(data + i, key) == 0) return static_cast<std::int32_t>(i);
        }
        return -1;
    }

    // At least n elements of storage; n below the count cuts the count down to n.
    void reserve(std::uint32_t n) {
        if (n <= capacity) {
            if (n < count) count = n;
            return;
        }
        replace_block(n);
    }

    // Hands the block to the caller (free it with operator delete) and leaves the array empty
    // with no block.
    T* release() noexcept {
        T* block = data;
        data = nullptr;
        count = 0;
        capacity = 0;
        return block;
    }

    T* data;

  protected:
    // A block of exactly n elements holding the first count elements of the old one.
    void replace_block(std::uint32_t n) {
        T* block = static_cast<T*>(allocate(n));
        if (!block) throw genlib_out_of_memory();
        if (count) std::memcpy(block, data, count);
        deallocate(data);
        data = block;
        capacity = n;
    }
};

}  // namespace gen
