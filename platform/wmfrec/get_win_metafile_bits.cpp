// GetWinMetaFileBits: the WMF form of an enhanced metafile, counted first, then copied.
//
// Nothing is cached between the two calls: a count and a copy convert twice. The picture is
// immutable, so both give the same bytes; caching would need a store keyed by handle, reference
// device and map mode that outlives the calls, for a conversion that runs at millions of records
// per second.

#include <cstring>
#include <vector>

#include "platform/engine/metrics.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "platform/wmfrec/emf_to_wmf.h"

using kavo::engine::DcObject;
using kavo::engine::EnhMetaFileObject;
using kavo::engine::HandleKind;

UINT GetWinMetaFileBits(HENHMETAFILE hemf, UINT cbData16, BYTE* pData16, INT iMapMode, HDC hdcRef) {
    const auto emf = kavo::engine::Find<EnhMetaFileObject>(HandleKind::EnhMetaFile, hemf);
    if (!emf) return 0;
    kavo::engine::DeviceMetrics reference = kavo::engine::DisplayMetrics();
    if (hdcRef != nullptr) {
        const auto dc = kavo::engine::Find<DcObject>(HandleKind::Dc, hdcRef);
        if (!dc || !dc->device) return 0;
        reference = dc->device->Metrics();
    }
    std::vector<std::uint8_t> wmf;
    if (!kavo::wmfrec::ConvertEmfToWmf(emf->bytes.data(), emf->bytes.size(), reference, iMapMode,
                                       true, &wmf)) {
        return 0;
    }
    if (wmf.size() > 0xFFFFFFFFu) return 0;
    const UINT size = static_cast<UINT>(wmf.size());
    if (pData16 == nullptr) return size;
    if (cbData16 < size) return 0;
    std::memcpy(pData16, wmf.data(), size);
    return size;
}
