// The file-information worker of GetFileInfo and its header readers.
#pragma once

#include <cstdint>

#include "boundary/glib_desc.h"
#include "stream/vstream.h"

// Fills format id, name, depth and sizes; RCOK, or BADI when an exception was raised.
std::uint32_t ReadFileInfo(VStream* stream, glib::WMFInfo* info);
// From the stream's position. False (info unchanged) when the header is short or broken.
bool ReadPlaceableInfo(VStream* stream, glib::WMFInfo* info);
bool ReadEnhancedInfo(VStream* stream, glib::WMFInfo* info);
