// The Windows metafile handles: SetMetaFileBitsEx, GetMetaFileBitsEx, DeleteMetaFile.
#include <cstring>
#include <memory>

#include "foundation/huge_pages.h"
#include "platform/engine/limits.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "platform/wmf/wmf_reader.h"

using kavo::engine::HandleKind;
using kavo::engine::MetaFileObject;

// Takes a copy of every byte given, trailing bytes included, so that GetMetaFileBitsEx answers
// the same bytes. Refused (null): no bytes, a header that is not a Windows metafile, or a record
// frame that breaks (see wmf_reader.h); records with bad content are kept and skipped on play.
HMETAFILE SetMetaFileBitsEx(UINT cbBuffer, const BYTE* lpData) {
    if (!lpData || cbBuffer == 0) return nullptr;
    if (!kavo::wmf::CheckWmf(lpData, cbBuffer).ok) return nullptr;
    auto object = std::make_shared<MetaFileObject>();
    object->bytes.reserve(cbBuffer);
    gen::AdviseHugePages(object->bytes.data(), cbBuffer);
    object->bytes.assign(lpData, lpData + cbBuffer);
    return reinterpret_cast<HMETAFILE>(kavo::engine::RegisterHandle(HandleKind::MetaFile, object));
}

// Without a buffer: the byte count. With one: the bytes, when the buffer holds them all;
// a buffer too small gets nothing and the answer 0. 0 for a stale or forged handle.
UINT GetMetaFileBitsEx(HMETAFILE hMF, UINT cbBuffer, void* lpData) {
    auto object = kavo::engine::Find<MetaFileObject>(HandleKind::MetaFile, hMF);
    if (!object) return 0;
    UINT size = UINT(object->bytes.size());
    if (!lpData) return size;
    if (cbBuffer < size) return 0;
    std::memcpy(lpData, object->bytes.data(), size);
    return size;
}

BOOL DeleteMetaFile(HMETAFILE hmf) {
    return kavo::engine::UnregisterHandle(HandleKind::MetaFile,
                                          reinterpret_cast<std::uintptr_t>(hmf)) != nullptr;
}
