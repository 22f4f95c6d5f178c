// GetFileInfo: a fresh descriptor filled from the header of the host's file or memory block.
#include "boundary/exports.h"
#include "foundation/allocation.h"
#include "load/file_info.h"
#include "plugin/io_context.h"

KAVO_EXPORT std::uint32_t GetFileInfo(const char* path, HostIo* io, glib::WMFInfo** info) {
    glib::WMFInfo* desc = gen::make<glib::WMFInfo>();
    *info = desc;
    // Without a descriptor there is nothing to read the header into.
    if (!desc) return BADI;
    IoContext context(path, io, "rb");
    if (context.Unusable()) {
        context.Finish();
        return MISS;
    }
    desc->fileSize = context.stream->Size();
    desc->modifiedTime = context.stream->ModTime();
    const std::uint32_t result = ReadFileInfo(context.stream, desc);
    context.Finish();
    return result;
}
