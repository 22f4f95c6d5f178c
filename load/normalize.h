// The last step of every load: the picture a loader made gets its frame and its page size.
#pragma once

#include "boundary/glib_desc.h"
#include "load/page_size.h"
#include "platform/gdi.h"

// Gives a picture without a frame one made from its bounds (recording it anew: the handle may
// be replaced, and the old picture is then deleted) and turns the frame into the page size at
// the load resolution. On false the handle holds what it held (null when a re-recording failed)
// and the caller deletes it; size is written only on true.
bool NormalizeEnhMetaFile(HENHMETAFILE& handle, glib::WMFLoad* options, PageSize& size);
