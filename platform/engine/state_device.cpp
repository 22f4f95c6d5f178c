/*
 * Applies each record to the kept state first, then frees the object index that a long enough
 * delete record names.
 */
#include "platform/engine/state_device.h"

#include "platform/engine/bytes.h"

namespace kavo::engine {

void StateDevice::Emit(const std::uint8_t* record, std::uint32_t size) {
    if (size < 8) return;
    const std::uint32_t type = Get32(record);
    state_.Apply(record, size);
    if (type == EMR_DELETEOBJECT && size >= 12) objects_.Free(Get32(record + 8));
}

}  // namespace kavo::engine
