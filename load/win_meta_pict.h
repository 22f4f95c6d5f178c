// The conversion of plain WMF bytes that the WMF loader and the placeable loader's fallback
// share.
#pragma once

#include <cstdint>

#include "boundary/glib_desc.h"
#include "load/normalize.h"
#include "load/page_size.h"
#include "platform/gdi.h"

// SetWinMetaFileBits with an isotropic picture of no stated extent on the display, then
// normalisation; null (with nothing left behind) when either fails.
inline HENHMETAFILE ConvertWinMetaFile(const BYTE* bytes, std::uint32_t count,
                                       glib::WMFLoad* options, PageSize& size) {
    const METAFILEPICT picture{MM_ISOTROPIC, 0, 0, nullptr};
    HENHMETAFILE handle = SetWinMetaFileBits(count, bytes, nullptr, &picture);
    if (handle && !NormalizeEnhMetaFile(handle, options, size)) {
        if (handle) DeleteEnhMetaFile(handle);
        handle = nullptr;
    }
    return handle;
}
