// GetWinMetaFileBits: the WMF form of an enhanced metafile, counted first, then copied.
//
// The count keeps its result on the picture; a later call with the same reference metrics and
// map mode uses it instead of converting again (a copy takes it away), and any other call
// converts. So the usual pair of calls converts once, and a picture whose size was asked for
// without a copy holds that form until it is deleted or copied.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/metrics.h"
#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "platform/wmf/emf_to_wmf.h"

using kavo::engine::DcObject;
using kavo::engine::DeviceMetrics;
using kavo::engine::EnhMetaFileObject;
using kavo::engine::HandleKind;

namespace {

bool SameMetrics(const DeviceMetrics& a, const DeviceMetrics& b) {
    return a.horzRes == b.horzRes && a.vertRes == b.vertRes && a.horzSize == b.horzSize &&
           a.vertSize == b.vertSize && a.logPixelsX == b.logPixelsX &&
           a.logPixelsY == b.logPixelsY && a.bitsPixel == b.bitsPixel && a.planes == b.planes &&
           a.technology == b.technology;
}

// The form kept by an earlier count for these metrics and this mode, handed over; or null.
std::unique_ptr<EnhMetaFileObject::WinForm> TakeKept(EnhMetaFileObject& emf,
                                                     const DeviceMetrics& reference, int mapMode) {
    std::lock_guard<std::mutex> lock(emf.winFormMutex);
    if (!emf.winForm || emf.winForm->mapMode != mapMode ||
        !SameMetrics(emf.winForm->reference, reference)) {
        return nullptr;
    }
    return std::move(emf.winForm);
}

}  // namespace

UINT GetWinMetaFileBits(HENHMETAFILE hemf, UINT cbData16, BYTE* pData16, INT iMapMode, HDC hdcRef) {
    const auto emf = kavo::engine::Find<EnhMetaFileObject>(HandleKind::EnhMetaFile, hemf);
    if (!emf) return 0;
    DeviceMetrics reference = kavo::engine::DisplayMetrics();
    if (hdcRef != nullptr) {
        const auto dc = kavo::engine::Find<DcObject>(HandleKind::Dc, hdcRef);
        if (!dc || !dc->device) return 0;
        reference = dc->device->Metrics();
    }
    auto form = TakeKept(*emf, reference, iMapMode);
    if (!form) {
        form = std::make_unique<EnhMetaFileObject::WinForm>();
        form->reference = reference;
        form->mapMode = iMapMode;
        if (!kavo::wmfrec::ConvertEmfToWmf(emf->bytes.data(), emf->bytes.size(), reference,
                                           iMapMode, true, &form->wmf, emf->skipped)) {
            return 0;
        }
    }
    if (form->wmf.Size() > 0xFFFFFFFFu) return 0;
    const UINT size = static_cast<UINT>(form->wmf.Size());
    if (pData16 == nullptr) {
        std::lock_guard<std::mutex> lock(emf->winFormMutex);
        emf->winForm = std::move(form);
        return size;
    }
    if (cbData16 < size) {
        // Not copied: the form stays for the copy that will follow with a larger buffer.
        std::lock_guard<std::mutex> lock(emf->winFormMutex);
        emf->winForm = std::move(form);
        return 0;
    }
    // The picture's bytes are immutable, so the run of the copy comes from them as they were
    // when the form was made.
    kavo::wmfrec::WriteWmf(form->wmf, emf->bytes.data(), pData16);
    return size;
}
