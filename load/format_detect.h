// Which of the three formats a stream holds, by its first four bytes.
#pragma once

#include <cstdint>

#include "stream/vstream.h"

// FORMAT_WMF, FORMAT_APM, FORMAT_EMF, or FORMAT_UNKNOWN (-1); the position is kept.
std::uint32_t DetectFormat(VStream* stream);
