// An addition of kavo's own to the recording calls: a caller that knows how many bytes of
// records it is about to write (a bitmap page drawn row by row) says so, and the recording grows
// its output once. The platform has no such call; without it a recording only grows more often.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace kavo::engine {

// Room for `bytes` more bytes of records in the enhanced-metafile recording `hdc`: the
// platform library's KavoReserveRecording, for C++ callers.
inline bool ReserveRecording(HDC hdc, std::uint64_t bytes) {
    return KavoReserveRecording(hdc, bytes) != FALSE;
}

}  // namespace kavo::engine
