// The three loaders, one per format: from a stream that holds an EMF, a WMF or a placeable WMF
// to an enhanced-metafile handle, normalised, and the page size it has at the load resolution.
//
// Each answers a handle that the caller then owns, or null; on null it has released everything
// it made. The size is written only when a handle is answered. The stream stands at offset 0.
#pragma once

#include "boundary/glib_desc.h"
#include "load/page_size.h"
#include "platform/gdi.h"
#include "stream/vstream.h"

HENHMETAFILE LoadEnhMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);
HENHMETAFILE LoadWinMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);
HENHMETAFILE LoadPlaceableMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);
