/*
 * Each encoder asks the platform for a size with a null buffer, allocates that much, and accepts
 * the second call only if it delivers the same count. The WMF and APM paths share one routine,
 * which leaves room in front for a header. The small structs own the intermediate objects, so a
 * throw at any step releases them.
 */
#include "save/encoders.h"

#include <cstring>

#include "foundation/allocation.h"
#include "foundation/huge_pages.h"
#include "save/placeable_window.h"

namespace kavo::save {
namespace {

struct ReferenceDc {
    HDC dc = CreateCompatibleDC(nullptr);
    ~ReferenceDc() {
        if (dc) DeleteDC(dc);
    }
};

struct WinMetaFile {
    HMETAFILE handle = nullptr;
    ~WinMetaFile() {
        if (handle) DeleteMetaFile(handle);
    }
};

struct GenBlock {
    explicit GenBlock(std::size_t n) : data(static_cast<BYTE*>(gen::allocate(n))) {}
    ~GenBlock() { gen::deallocate(data); }
    BYTE* data;
};

// The Windows metafile made from the picture, as the platform gives it back once it has passed
// through a metafile handle, written `offset` bytes into a new output block.
void EncodeWmfAt(HENHMETAFILE picture, std::uint32_t offset, OutputBlock& out) {
    if (!picture) throw 0;
    // Declared outside the inner scope: the handle must survive it, while the reference DC and the
    // temporary bytes are gone before the output block is allocated.
    WinMetaFile wmf;
    {
        ReferenceDc reference;
        if (!reference.dc) throw 0;
        // Both calls must get the same map mode and reference DC, or the count would not match the
        // copy.
        const UINT n = GetWinMetaFileBits(picture, 0, nullptr, MM_ANISOTROPIC, reference.dc);
        if (n == 0) throw 0;
        GenBlock bytes(n);
        if (!bytes.data) throw 0;
        gen::AdviseHugePages(bytes.data, n);
        std::memset(bytes.data, 0, n);
        if (GetWinMetaFileBits(picture, n, bytes.data, MM_ANISOTROPIC, reference.dc) != n) throw 0;
        wmf.handle = SetMetaFileBitsEx(n, bytes.data);
        if (!wmf.handle) throw 0;
    }
    const UINT m = GetMetaFileBitsEx(wmf.handle, 0, nullptr);
    if (m == 0) throw 0;
    // Added in 64 bits, so a size near 4 GB plus the offset reaches Allocate's limit check instead
    // of wrapping to a small block.
    out.Allocate(std::uint64_t{m} + offset);
    if (GetMetaFileBitsEx(wmf.handle, m, out.data + offset) != m) throw 0;
}

}  // namespace

void EncodeEmf(HENHMETAFILE picture, OutputBlock& out) {
    const UINT n = GetEnhMetaFileBits(picture, 0, nullptr);
    if (n == 0) throw 0;
    out.Allocate(n);
    if (GetEnhMetaFileBits(picture, n, out.data) != n) throw 0;
}

void EncodeWmf(HENHMETAFILE picture, OutputBlock& out) {
    EncodeWmfAt(picture, 0, out);
}

void EncodeApm(HENHMETAFILE picture, const ApmPlacement& placement, OutputBlock& out) {
    EncodeWmfAt(picture, kApmHeaderBytes, out);
    // Passed without the 22 bytes in front, because the record walk expects the metafile's own
    // header at its start.
    NameScaledWindow(out.data + kApmHeaderBytes, out.size - kApmHeaderBytes);
    WriteApmHeader(out.data, placement);
}

}  // namespace kavo::save
