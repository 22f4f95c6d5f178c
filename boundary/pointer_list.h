// PointerList: the host's list of object pointers (the page list inside HostIo, the registration
// list of GetFilterInfo). The module appends to the host's lists in place, so the layout and the
// growth rule are the host's: the gen::base_array head, then ownsElements and the slot block,
// which lives in the C runtime heap and grows with realloc.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "foundation/base_array.h"
#include "foundation/errors.h"

template <class T>
class KAVO_BOUNDARY PointerList : public gen::base_array {
  public:
    explicit PointerList(std::uint32_t initialCapacity = 0, std::uint32_t growBy = 16,
                         bool ownsElements = true) noexcept
        : gen::base_array(initialCapacity, growBy), ownsElements(ownsElements), data(nullptr) {}
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;
    // Only a host destroys a list; T must be complete there.
    ~PointerList() override {
        truncate(0);
        std::free(data);
    }

    // Stores p (null too) as the last element. A full list grows by growBy slots. The append is
    // refused, and the list left exactly as it was, when it cannot grow: growBy 0, a capacity
    // that would pass 32 bits (the wrapped sum would cut the list down and delete the host's
    // elements), or a failed realloc (which would otherwise lose the block).
    bool append(T* p) noexcept {
        if (count > capacity) return false;  // not a list this rule can extend safely
        if (count == capacity) {
            const std::uint64_t grown = std::uint64_t{capacity} + growBy;
            if (grown <= capacity || grown > UINT32_MAX) return false;
            void* block = std::realloc(data, static_cast<std::size_t>(grown) * sizeof(T*));
            if (!block) return false;
            data = static_cast<T**>(block);
            capacity = static_cast<std::uint32_t>(grown);
        }
        data[count] = p;
        ++count;
        return true;
    }

    T* at(std::uint32_t i) const {
        if (i >= count) throw gen::genlib_out_of_range(i, count);
        return data[i];
    }

    // Cuts the list down to n elements, deleting the dropped ones that it owns.
    void truncate(std::uint32_t n) {
        static_assert(sizeof(T) > 0, "deleting an element needs its whole type");
        if (n >= count) return;
        if (ownsElements) {
            for (std::uint32_t i = n; i < count; ++i) {
                delete data[i];
                data[i] = nullptr;
            }
        }
        count = n;
    }

    bool ownsElements;  // dropped elements are deleted
    T** data;           // capacity slots of element pointers
};
