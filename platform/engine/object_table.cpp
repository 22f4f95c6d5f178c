/*
 * Hands out slot numbers from a growing vector of flags, with lowestFree_ as the search start that
 * Take moves up and Free moves down.
 */
#include "platform/engine/object_table.h"

namespace kavo::engine {

std::uint32_t ObjectTable::Alloc() {
    std::uint32_t i = lowestFree_;
    while (i < used_.size() && used_[i]) ++i;
    // Indices stop one short of the table's size: nHandles (highest index + 1) is 16-bit.
    if (i >= limits::kMaxObjects) return 0;
    Take(i);
    return i;
}

// A slot already in use is accepted again and still answers true.
bool ObjectTable::Take(std::uint32_t index) {
    if (index == 0 || index >= limits::kMaxObjects) return false;
    if (index >= used_.size()) used_.resize(index + 1, false);
    used_[index] = true;
    if (index > highest_) highest_ = index;
    // With 1 and 3 in use, taking 2 moves lowestFree_ from 2 to 4.
    if (index == lowestFree_) {
        while (lowestFree_ < used_.size() && used_[lowestFree_]) ++lowestFree_;
    }
    return true;
}

void ObjectTable::Free(std::uint32_t index) {
    if (index == 0 || index >= used_.size()) return;
    used_[index] = false;
    if (index < lowestFree_) lowestFree_ = index;
}

bool ObjectTable::InUse(std::uint32_t index) const {
    return index != 0 && index < used_.size() && used_[index];
}

}  // namespace kavo::engine
