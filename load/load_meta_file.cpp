// LoadMetaFile: the converter for the stream's format, chosen by its first four bytes.
#include "load/load_meta_file.h"

#include "boundary/result_codes.h"
#include "load/format_detect.h"
#include "load/loaders.h"

HENHMETAFILE LoadMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size) {
    switch (DetectFormat(stream)) {
        case FORMAT_EMF:
            return LoadEnhMetaFile(stream, options, size);
        case FORMAT_WMF:
            return LoadWinMetaFile(stream, options, size);
        case FORMAT_APM:
            return LoadPlaceableMetaFile(stream, options, size);
        default:
            return nullptr;
    }
}
