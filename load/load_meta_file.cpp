// LoadMetaFile: the converter for the stream's format, chosen by its first four bytes.
#include "load/load_meta_file.h"

#include "boundary/result_codes.h"
#include "load/format_detect.h"

namespace {

constexpr double kDefaultResolution = 72.0;  // dots per inch when the call carries no options

}  // namespace

LoadResolution ResolutionOf(const glib::WMFLoad* options) {
    if (!options) return {kDefaultResolution, kDefaultResolution};
    return {options->resolutionX, options->resolutionY};
}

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
