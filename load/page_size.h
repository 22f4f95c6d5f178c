// What a load makes of a picture besides its handle: the page's size in pixels, and the
// resolution that size was taken at.
#pragma once

#include <cstdint>

#include "boundary/glib_desc.h"

// The page's size in pixels.
struct PageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The load resolution of the options, in dots per inch: 72 on both axes without options.
struct LoadResolution {
    double x;
    double y;
};
LoadResolution ResolutionOf(const glib::WMFLoad* options);
