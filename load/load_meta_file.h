// The load dispatcher: from a stream that holds an EMF, a WMF or a placeable WMF to an
// enhanced-metafile handle and the page size it has at the load resolution. It picks one of
// the loaders (load/loaders.h), which hand their picture to normalisation (load/normalize.h).
#pragma once

#include "boundary/glib_desc.h"
#include "load/page_size.h"
#include "platform/gdi.h"
#include "stream/vstream.h"

// Dispatches on the format of the stream's first four bytes; null for anything else. A handle
// answered is the caller's, and size is written only then. The stream stands at offset 0.
HENHMETAFILE LoadMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size);
