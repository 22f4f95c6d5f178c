// LoadWinMetaFile: a plain Windows metafile, converted by the platform.
#include "load/load_buffer.h"
#include "load/loaders.h"
#include "load/win_meta_pict.h"

// Reads the whole stream, from where it stands, into one block for ConvertWinMetaFile, which also
// normalises the picture; an empty stream, a failed allocation or a short read throws and ends in
// null.
HENHMETAFILE LoadWinMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size) {
    HENHMETAFILE handle = nullptr;
    try {
        const std::uint32_t total = stream->Size();
        if (total == 0) throw 0;
        LoadBuffer buffer(total);
        if (!buffer) throw 0;
        if (stream->Read(buffer.data(), total, 1) != 1) throw 0;
        handle = ConvertWinMetaFile(buffer.data(), total, options, size);
    } catch (...) {
        if (handle) DeleteEnhMetaFile(handle);
        return nullptr;
    }
    return handle;
}
