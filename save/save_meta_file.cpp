#include "save/save_meta_file.h"

#include "boundary/image_page.h"
#include "boundary/result_codes.h"
#include "save/encoders.h"
#include "save/render_page.h"
#include "save/write_chunked.h"

namespace kavo::save {
namespace {

// The picture of the save; deleted once encoded, or at the end, when the driver recorded it.
struct Picture {
    HENHMETAFILE handle = nullptr;
    bool owned = false;
    ~Picture() { Release(); }
    void Release() {
        if (owned && handle) DeleteEnhMetaFile(handle);
        handle = nullptr;
    }
};

}  // namespace

std::uint32_t SaveMetaFile(VStream* stream, HostIo* io, glib::WMFSave* options) {
    if (!io || !options) return BADA;
    const ImagePage* page = io->pages.at(0);
    if (!page || (!page->pixels && !page->emf)) return BADA;

    std::uint32_t result = WERR;
    Picture picture;
    OutputBlock out;
    try {
        // Checked before any drawing: a header that cannot describe the page is known at once.
        ApmPlacement placement;
        if (options->formatId == FORMAT_APM &&
            !PlaceApm(page->width, page->height, options->resolutionX, options->resolutionY,
                      &placement)) {
            return WERR;
        }
        if (page->emf) {
            picture.handle = page->emf;
        } else {
            picture.owned = true;
            picture.handle = RenderBitmapPage(*page, io, *options);
            if (!picture.handle) return IERR;
        }
        switch (options->formatId) {
            case FORMAT_EMF:
                EncodeEmf(picture.handle, out);
                break;
            case FORMAT_WMF:
                EncodeWmf(picture.handle, out);
                break;
            case FORMAT_APM:
                EncodeApm(picture.handle, placement, out);
                break;
            default:
                break;
        }
        // The encoded block holds all that is written: a recorded picture goes before the
        // writing doubles the output in the target, rather than at the very end.
        picture.Release();
        result = WriteChunked(stream, out.data, out.size, io);
    } catch (...) {
        result = WERR;
    }
    return result;
}

}  // namespace kavo::save
