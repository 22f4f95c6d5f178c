// SetEnhMetaFileBits, GetEnhMetaFileBits, GetEnhMetaFileHeader, DeleteEnhMetaFile.
#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/huge_pages.h"
#include "platform/emf/emf_reader.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"

namespace {

using kavo::engine::EnhMetaFileObject;
using kavo::engine::HandleKind;

std::shared_ptr<EnhMetaFileObject> FindEmf(HENHMETAFILE h) {
    return kavo::engine::Find<EnhMetaFileObject>(HandleKind::EnhMetaFile, h);
}

}  // namespace

// The whole buffer is validated before a handle exists, so every later reader of the handle's
// bytes (players, converters, the header call) may take their frames as sound and needs only
// pass over the damaged records that validation listed. The picture is the file's first nBytes
// bytes: what lies after them is not part of it, and is not kept.
HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb) {
    std::uint32_t length = 0;
    kavo::emf::SkipList skipped;
    if (pb == nullptr || !kavo::emf::ValidateEmf(pb, nSize, nullptr, &length, &skipped)) {
        return nullptr;
    }
    auto object = std::make_shared<EnhMetaFileObject>();
    object->skipped = std::move(skipped);
    // The copy goes to fresh memory, where faulting the pages in one at a time costs several
    // times the copy itself: a large picture's pages are huge pages where the system has them,
    // and are faulted in with one call before the copy writes them.
    object->bytes.reserve(length);
    gen::AdviseHugePages(object->bytes.data(), length);
    gen::PrefaultForWrite(object->bytes.data(), length);
    object->bytes.assign(pb, pb + length);
    return reinterpret_cast<HENHMETAFILE>(
        kavo::engine::RegisterHandle(HandleKind::EnhMetaFile, std::move(object)));
}

UINT GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, BYTE* pbBuffer) {
    auto emf = FindEmf(hEMF);
    if (!emf) return 0;
    const auto count = static_cast<UINT>(emf->bytes.size());
    if (pbBuffer == nullptr) return count;
    if (nSize < count) return 0;
    std::memcpy(pbBuffer, emf->bytes.data(), count);
    return count;
}

// The header record may be shorter than ENHMETAHEADER (88 or 100 bytes), or hold its
// description where the longer forms keep their extension fields: the size asked for without a
// buffer is the record's, capped at the structure, and the fields the header does not have come
// back as zeros, never as description text.
UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, ENHMETAHEADER* lpEnhMetaHeader) {
    auto emf = FindEmf(hemf);
    if (!emf || emf->bytes.size() < 88) return 0;
    const kavo::emf::HeaderView header(emf->bytes.data(),
                                       kavo::engine::Get32(emf->bytes.data() + 4));
    const UINT size = std::min<UINT>(header.Size(), sizeof(ENHMETAHEADER));
    if (lpEnhMetaHeader == nullptr) return size;
    if (nSize < size) return 0;
    const UINT own = std::min<UINT>(header.FixedSize(), size);
    auto* out = reinterpret_cast<BYTE*>(lpEnhMetaHeader);
    std::memcpy(out, emf->bytes.data(), own);
    const UINT zeroTo = std::min<UINT>(nSize, sizeof(ENHMETAHEADER));
    if (zeroTo > own) std::memset(out + own, 0, zeroTo - own);
    return size;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) {
    return kavo::engine::UnregisterHandle(HandleKind::EnhMetaFile,
                                          reinterpret_cast<std::uintptr_t>(hmf)) != nullptr
               ? TRUE
               : FALSE;
}
