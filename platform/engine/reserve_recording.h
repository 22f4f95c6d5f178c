// An addition of kavo's own to the recording calls: a caller that knows how many bytes of
// records it is about to write (a bitmap page drawn row by row) says so, and the recording grows
// its output once. The platform has no such call; without it a recording only grows more often.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace kavo::engine {

// Room for `bytes` more bytes of records in the enhanced-metafile recording `hdc`. False for a
// handle that is not an open recording; true otherwise, also when the room could not be had
// (the recording then grows as it goes).
bool ReserveRecording(HDC hdc, std::uint64_t bytes);

}  // namespace kavo::engine
