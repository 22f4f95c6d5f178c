// A device's object table: the slots that EMR_CREATE* records fill and EMR_DELETEOBJECT empties.
// Index 0 belongs to the metafile itself, so slots start at 1; a new object takes the lowest free
// slot, as the platform's recorder numbers them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/internal_api.h"
#include "platform/engine/limits.h"

namespace kavo::engine {

class ObjectTable {
  public:
    // The lowest free slot, now taken; 0 when all limits::kMaxObjects slots are in use.
    KAVO_GDI_INTERNAL std::uint32_t Alloc();
    // Marks a slot taken (a record that names it created an object there). False for 0 and for
    // slots past the table's size.
    KAVO_GDI_INTERNAL bool Take(std::uint32_t index);
    KAVO_GDI_INTERNAL void Free(std::uint32_t index);
    bool InUse(std::uint32_t index) const;
    // The highest slot ever taken (nHandles is this plus one).
    std::uint32_t HighestUsed() const { return highest_; }

  private:
    std::vector<bool> used_ = std::vector<bool>(1, true);
    std::uint32_t lowestFree_ = 1;  // no free slot lies below it
    std::uint32_t highest_ = 0;
};

}  // namespace kavo::engine
