/*
 * Raises the integer 0 as an exception and never returns.
 */
#include "pixel/out_of_memory.h"

namespace kavo::pixel {

void ThrowOutOfMemory() {
    throw 0;
}

}  // namespace kavo::pixel
