// LoadEnhMetaFile: an EMF file handed to the platform whole, after its header's length test.
#include <cstring>

#include "foundation/byte_order.h"
#include "load/load_buffer.h"
#include "load/loaders.h"
#include "load/normalize.h"

namespace {

// Bytes of the header read before the whole file; nBytes lies within them.
constexpr std::uint32_t kHeaderBlock = 100;
constexpr std::size_t kNBytesOffset = 48;

}  // namespace

HENHMETAFILE LoadEnhMetaFile(VStream* stream, glib::WMFLoad* options, PageSize& size) {
    HENHMETAFILE handle = nullptr;
    try {
        unsigned char header[kHeaderBlock];
        if (stream->Read(header, kHeaderBlock, 1) != 1) throw 0;
        // A picture must be exactly the file: a shorter nBytes means bytes the platform would
        // drop, a longer one a truncated file.
        const std::uint32_t total = stream->Size();
        if (gen::Get32(header + kNBytesOffset) != total) throw 0;
        LoadBuffer buffer(total);
        if (!buffer) throw 0;
        if (!stream->Seek(0, 0)) throw 0;
        if (stream->Read(buffer.data(), total, 1) != 1) throw 0;
        handle = SetEnhMetaFileBits(total, buffer.data());
        if (handle && !NormalizeEnhMetaFile(handle, options, size)) {
            if (handle) DeleteEnhMetaFile(handle);
            handle = nullptr;
        }
    } catch (...) {
        // Nothing after SetEnhMetaFileBits throws; were it ever to, no picture may escape half
        // made.
        if (handle) DeleteEnhMetaFile(handle);
        return nullptr;
    }
    return handle;
}
