// The load converters: from a stream that holds an EMF, a WMF or a placeable WMF to an
// enhanced-metafile handle and the page size it has at the load resolution.
//
// Every converter answers a handle that the caller then owns, or null; on null it has released
// everything it made. The size pair is written only when a handle is answered.
#pragma once

#include <cstdint>

#include "boundary/glib_desc.h"
#include "platform/gdi.h"
#include "stream/vstream.h"

// The page's size in pixels.
struct PageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Dispatches on the format of the stream's first four bytes; null for anything else. The stream
// stands at offset 0.
HENHMETAFILE LoadMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);

HENHMETAFILE LoadEnhMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);
HENHMETAFILE LoadWinMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);
HENHMETAFILE LoadPlaceableMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);

// Gives a picture without a frame one made from its bounds (recording it anew: the handle may
// be replaced, and the old picture is then deleted) and turns the frame into the page size at
// the load resolution. On false the handle holds what it held (null when a re-recording failed)
// and the caller deletes it; size is written only on true.
bool NormalizeEnhMetaFile(HENHMETAFILE& handle, glib::WMFLoad* options, PageSize& size);

// The load resolution of the options, in dots per inch: 72 on both axes without options.
struct LoadResolution {
    double x;
    double y;
};
LoadResolution ResolutionOf(const glib::WMFLoad* options);
