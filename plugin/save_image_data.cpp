// SaveImageData: the exported save. The target (a file, created or truncated at once, or a
// memory sink) is opened before anything else is looked at, and finished on every path, also
// when the empty page list's exception leaves the call.
#include <cerrno>

#include "boundary/exports.h"
#include "boundary/glib_desc.h"
#include "boundary/result_codes.h"
#include "plugin/io_context.h"
#include "save/save_meta_file.h"

KAVO_EXPORT std::uint32_t SaveImageData(const char* path, HostIo* io,
                                        glib::BaseFormatDesc* options) {
    // Without a HostIo there is no target to open; answered as the driver answers it.
    if (!io) return BADA;
    auto* save = dynamic_cast<glib::WMFSave*>(options);
    IoContext context(path, io, "wb");
    if (context.Unusable()) {
        context.Finish();
        errno = context.WriteErrno();
        return WERR;
    }
    std::uint32_t result = kavo::save::SaveMetaFile(context.stream, io, save);
    // Bytes still in the C runtime's buffer meet the disk only here; a save whose last bytes
    // are lost at the flush or close has failed like one whose write failed.
    if (!context.Finish() && result == RCOK) result = WERR;
    // A host learns why from errno, as from any failed C runtime write: the failed write's own
    // reason, not whatever later calls left there; 0 for a WERR that no write caused.
    if (result == WERR) errno = context.WriteErrno();
    return result;
}
