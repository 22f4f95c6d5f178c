// The converter reports an exhausted allocator the way the rest of the module does, with the
// foundation library's out-of-memory error; this keeps the pixel code free of that header.
#pragma once

namespace kavo::pixel {

[[noreturn]] void ThrowOutOfMemory();

}  // namespace kavo::pixel
