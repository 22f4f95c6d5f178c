// LoadImageData: a WMF, APM or EMF becomes a page holding an enhanced metafile, appended to the
// host's page list.
#include "boundary/exports.h"
#include "boundary/image_page.h"
#include "foundation/allocation.h"
#include "foundation/errors.h"
#include "load/load_meta_file.h"
#include "load/page_size.h"
#include "plugin/io_context.h"

namespace {

// The page for a loaded picture, standing in the host's list. The picture has no other owner,
// so when the page cannot be made or stored it is deleted here, the list is left as it was and
// the host hears of it as of any other failure to store a page: gen::genlib_out_of_memory.
void AppendPage(HostIo* io, HENHMETAFILE picture, const PageSize& size,
                const LoadResolution& resolution) {
    // A failing constructor has deleted the picture already.
    ImagePage* page = gen::make<ImagePage>(static_cast<std::uint32_t>(size.width),
                                           static_cast<std::uint32_t>(size.height), picture,
                                           resolution.x, resolution.y);
    if (!page) {
        DeleteEnhMetaFile(picture);
        throw gen::genlib_out_of_memory();
    }
    if (!io->pages.append(page)) {
        delete page;  // does not own the picture
        DeleteEnhMetaFile(picture);
        throw gen::genlib_out_of_memory();
    }
}

}  // namespace

KAVO_EXPORT std::uint32_t LoadImageData(const char* path, HostIo* io,
                                        glib::BaseFormatDesc* options) {
    glib::WMFLoad* load = dynamic_cast<glib::WMFLoad*>(options);
    IoContext context(path, io, "rb");
    if (context.Unusable()) {
        context.Finish();
        return MISS;
    }
    PageSize size;
    HENHMETAFILE picture = LoadMetaFile(context.stream, load, size);
    if (!picture) {
        context.Finish();
        return BADI;
    }
    // An exception from here on leaves through the context's destructor, which finishes it.
    AppendPage(io, picture, size, ResolutionOf(load));
    context.Finish();
    return RCOK;
}
